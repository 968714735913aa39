// Every way into a picture with the allocator failing after N allocations,
// for every N up to the point where the drawing opens and reads whole: each
// call ends cleanly, with the picture the drawing holds or CDRP_NO_MEMORY,
// never an exception, an abort or another status, and gives back every
// block it took.
//
// This program replaces operator new and, outside sanitizer builds, the C
// allocator, with versions that fail once a countdown has run out, as
// image libraries' low-memory tests make every allocation past a limit fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "picture_fixtures.h"

namespace {

// Allocations left before they fail; -1 while nothing fails. Only the
// thread that set it is failed.
thread_local long countdown = -1;
std::atomic<long> live{0};  // blocks handed out and not given back

bool takeOne() {
    if (countdown == 0) return false;
    if (countdown > 0) --countdown;
    return true;
}

}  // namespace

#if !defined(CDR_SANITIZED) && defined(__GLIBC__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    if (!takeOne()) return nullptr;
    void* block = __libc_malloc(size);
    if (block != nullptr) ++live;
    return block;
}
void* calloc(size_t count, size_t size) {
    if (!takeOne()) return nullptr;
    void* block = __libc_calloc(count, size);
    if (block != nullptr) ++live;
    return block;
}
void* realloc(void* block, size_t size) {
    if (block == nullptr) return malloc(size);
    if (!takeOne()) return nullptr;
    return __libc_realloc(block, size);
}
void free(void* block) {
    if (block == nullptr) return;
    --live;
    __libc_free(block);
}
}  // extern "C"
#define CDR_TEST_CATCHES_MALLOC 1
#endif

namespace {

void* allocate(size_t size) {
#ifdef CDR_TEST_CATCHES_MALLOC
    void* block = std::malloc(size == 0 ? 1 : size);  // counted there
#else
    void* block = takeOne() ? std::malloc(size == 0 ? 1 : size) : nullptr;
    if (block != nullptr) ++live;
#endif
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
#ifndef CDR_TEST_CATCHES_MALLOC
    --live;
#endif
    std::free(block);
}

}  // namespace

void* operator new(size_t size) {
    void* block = allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t) noexcept { release(block); }
void operator delete[](void* block, size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace picturetest {
namespace {

using cdrtest::Form;

// Allocations fail after n more while it lives.
class FailAfter {
public:
    explicit FailAfter(long n) { countdown = n; }
    ~FailAfter() { countdown = -1; }
    FailAfter(const FailAfter&) = delete;
    FailAfter& operator=(const FailAfter&) = delete;
    // True when every allocation it allowed was made and one more was asked for.
    static bool ranOut() { return countdown == 0; }
};

// What one pass over a drawing gives: the status of each step (OK when it
// succeeded) and the pictures read. Its rooms are made before allocations
// start to fail, so that only the library's own can.
struct Pass {
    int open = CDRP_OK;
    int whole = CDRP_OK;
    int bands = CDRP_OK;
    int scaled = CDRP_OK;
    int verified = CDRP_OK;
    Bytes rgba, banded, thumbnail;

    Pass(int32_t width, int32_t height)
        : rgba(4 * static_cast<size_t>(width) * static_cast<size_t>(height)),
          banded(rgba.size()),
          thumbnail(3 * 7 * 7) {}
};

// The bytes a pass reads, one way, all made beforehand: the callbacks'
// reader, or the file for a path.
class Source {
public:
    Source(const Bytes& bytes, Way way) : bytes_(bytes), way_(way), reader_{&bytes} {
        if (way == Way::Path) file_ = std::make_unique<TempFile>(bytes);
    }
    cdrp_drawing* open(cdrp_error* error) {
        reader_ = Reader{&bytes_};
        if (way_ == Way::CappedReads) reader_.cap = 7;
        cdrp_callbacks c{&reader_, Reader::read, nullptr};
        if (way_ == Way::Callbacks) c.seek = Reader::seek;
        if (way_ == Way::CallbacksRefusingPastEnd) c.seek = Reader::seekWithin;
        switch (way_) {
            case Way::Memory: return cdrp_open_memory(bytes_.data(), bytes_.size(), nullptr, error);
            case Way::Path: return cdrp_open_path(file_->path().c_str(), nullptr, error);
            default: return cdrp_open_callbacks(&c, nullptr, error);
        }
    }

private:
    const Bytes& bytes_;
    Way way_;
    Reader reader_;
    std::unique_ptr<TempFile> file_;
};

// Opens the drawing and reads it every way: whole, in bands that stop
// where the rows stop, scaled, and verified. Calls nothing but the C API.
void readEveryWay(Source& source, Pass* pass) {
    cdrp_error error{};
    cdrp_drawing* d = source.open(&error);
    if (d == nullptr) {
        pass->open = error.status;
        return;
    }
    const cdrp_description* p = cdrp_describe(d);
    const size_t stride = 4 * static_cast<size_t>(p->width);
    pass->whole = cdrp_read_picture(d, CDRP_FORM_RGBA8, pass->rgba.data(), stride, &error);
    cdrp_band band{};
    int32_t given = 0;
    for (;;) {
        const int32_t rows = std::min(5, p->height - given);
        uint8_t* dest = pass->banded.data() + static_cast<size_t>(std::max(0, p->height - given - rows)) * stride;
        if (cdrp_next_band(d, CDRP_FORM_RGBA8, dest, stride, 5, &band, &error) != 1) break;
        given += band.rows;
    }
    pass->bands = error.status;
    int32_t w = 0, h = 0;
    cdrp_fit_within(p->width, p->height, 7, &w, &h);
    pass->scaled = cdrp_read_scaled(d, CDRP_FORM_RGB8, w, h, pass->thumbnail.data(), 3 * static_cast<size_t>(w), &error);
    pass->verified = cdrp_verify(d, &error);
    cdrp_close(d);
}

void expectCleanly(const Pass& failing, const Pass& whole, const std::string& where) {
    SCOPED_TRACE(where);
    for (const int status : {failing.open, failing.whole, failing.bands, failing.scaled, failing.verified}) {
        EXPECT_TRUE(status == CDRP_OK || status == CDRP_NO_MEMORY) << "status " << cdrp_status_id(status);
    }
    if (failing.open != CDRP_OK) return;
    if (failing.whole == CDRP_OK) {
        EXPECT_TRUE(failing.rgba == whole.rgba) << "the picture differs";
    }
    if (failing.bands == CDRP_OK) {
        EXPECT_TRUE(failing.banded == whole.banded) << "the bands differ";
    }
    if (failing.scaled == CDRP_OK) {
        EXPECT_TRUE(failing.thumbnail == whole.thumbnail) << "the thumbnail differs";
    }
}

TEST(LowMemory, EveryAllocationFailingInTurnFailsCleanlyAndGivesEverythingBack) {
    struct Case {
        const char* what;
        Bytes drawing;
    };
    const int32_t width = 19, height = 9;
    const Case cases[] = {
        {"pal1", cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal1, width, height))},
        {"pal4", cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal4, width, height))},
        {"pal8", cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal8, width, height))},
        {"rgb24", cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, width, height))},
        {"rgb565", cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb565, width, height))},
        {"rle8", cdrtest::cdrFile(cdrtest::patternPicture(Form::Rle8, width, height))},
        {"rle4", cdrtest::cdrFile(cdrtest::patternPicture(Form::Rle4, width, height))},
    };
    for (const Case& c : cases) {
        for (const Way way : kAllWays) {
            const std::string where = std::string(c.what) + " through " + wayName(way);
            Source source(c.drawing, way);
            Pass whole(width, height);
            readEveryWay(source, &whole);
            ASSERT_EQ(whole.open, CDRP_OK) << where;
            ASSERT_EQ(whole.whole, CDRP_OK) << where;
            ASSERT_EQ(whole.bands, CDRP_OK) << where;
            long n = 0;
            for (;; ++n) {
                Pass failing(width, height);
                const long before = live.load();
                bool ranOut = false;
                try {
                    FailAfter limit(n);
                    readEveryWay(source, &failing);
                    ranOut = FailAfter::ranOut();
                } catch (...) {
                    ADD_FAILURE() << where << ": an exception came through the C API with allocation " << n
                                  << " failing";
                    break;
                }
                const long after = live.load();
                EXPECT_EQ(after, before) << where << ": blocks not given back with allocation " << n << " failing";
                expectCleanly(failing, whole, where + ", allocation " + std::to_string(n) + " failing");
                if (!ranOut) break;  // every allocation of the pass was had: all N are covered
                ASSERT_LT(n, 100000) << where;
            }
            EXPECT_GT(n, 0) << where << ": the pass made no allocation to fail";
        }
    }
}

}  // namespace
}  // namespace picturetest
