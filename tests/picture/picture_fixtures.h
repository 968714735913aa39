// Drawings for the library's tests and ways to open them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cdr_builder.h"
#include "cdrhost/session.h"
#include "cdrtesthost/delivered_picture.h"
#include "cdrtesthost/services.h"
#include "cdrtesthost/stream.h"
#include "cdrpicture.h"

namespace picturetest {

using cdrtest::Bytes;

// How a test hands the library a drawing: every form of source it takes.
enum class Way { Memory, Path, Callbacks, CallbacksRefusingPastEnd, CallbacksWithoutSeek, CappedReads };
inline constexpr Way kAllWays[] = {Way::Memory,
                                   Way::Path,
                                   Way::Callbacks,
                                   Way::CallbacksRefusingPastEnd,
                                   Way::CallbacksWithoutSeek,
                                   Way::CappedReads};
inline const char* wayName(Way w) {
    switch (w) {
        case Way::Memory: return "memory";
        case Way::Path: return "a file's path";
        case Way::Callbacks: return "callbacks";
        case Way::CallbacksRefusingPastEnd: return "callbacks whose seek refuses past the end";
        case Way::CallbacksWithoutSeek: return "callbacks without seek";
        case Way::CappedReads: return "reads of at most 7 bytes, no seek";
    }
    return "?";
}

// Bytes read through callbacks, as a file or a pipe would give them.
struct Reader {
    const Bytes* bytes;
    size_t at = 0;
    size_t cap = 0;  // 0: no cap

    static int64_t read(void* user, void* dest, size_t count) {
        auto* r = static_cast<Reader*>(user);
        size_t n = std::min(count, r->bytes->size() - std::min(r->at, r->bytes->size()));
        if (r->cap > 0 && n > r->cap) n = r->cap;
        if (n > 0) std::memcpy(dest, r->bytes->data() + r->at, n);
        r->at += n;
        return static_cast<int64_t>(n);
    }
    static int seek(void* user, int64_t position) {
        static_cast<Reader*>(user)->at = static_cast<size_t>(position);
        return 0;
    }
    // As a buffer in memory whose seek refuses a position past its end.
    static int seekWithin(void* user, int64_t position) {
        auto* r = static_cast<Reader*>(user);
        if (position < 0 || static_cast<uint64_t>(position) > r->bytes->size()) return -1;
        r->at = static_cast<size_t>(position);
        return 0;
    }
};

// A drawing and the outcome it should give, for tables of cases.
struct DrawingCase {
    const char* what;
    Bytes drawing;
    int status;
    std::string message;
};

// Read callbacks that count their calls.
struct CountedReads {
    Reader reader;
    int64_t calls = 0;
    static int64_t read(void* user, void* dest, size_t count) {
        auto* c = static_cast<CountedReads*>(user);
        c->calls += 1;
        return Reader::read(&c->reader, dest, count);
    }
    static int seek(void* user, int64_t position) { return Reader::seek(&static_cast<CountedReads*>(user)->reader, position); }
};

// The bytes in a file of their own, removed again at the end.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cdrpicture-test-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) return;
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A drawing opened one way; closes it at the end.
class Opened {
public:
    Opened(const Bytes& bytes, Way way, const cdrp_options* options = nullptr) : reader_{&bytes} {
        cdrp_callbacks c{&reader_, Reader::read, nullptr};
        if (way == Way::Callbacks) c.seek = Reader::seek;
        if (way == Way::CallbacksRefusingPastEnd) c.seek = Reader::seekWithin;
        if (way == Way::CappedReads) reader_.cap = 7;
        if (way == Way::Memory) {
            drawing_ = cdrp_open_memory(bytes.data(), bytes.size(), options, &error_);
        } else if (way == Way::Path) {
            file_ = std::make_unique<TempFile>(bytes);
            drawing_ = cdrp_open_path(file_->path().c_str(), options, &error_);
        } else {
            drawing_ = cdrp_open_callbacks(&c, options, &error_);
        }
    }
    ~Opened() { cdrp_close(drawing_); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    cdrp_drawing* get() const { return drawing_; }
    const cdrp_error& error() const { return error_; }
    const cdrp_description& describe() const { return *cdrp_describe(drawing_); }

private:
    Reader reader_;
    std::unique_ptr<TempFile> file_;
    cdrp_error error_{};
    cdrp_drawing* drawing_ = nullptr;
};

// The picture of a drawing as RGB, top row first, straight from the
// module's rows, for comparison.
inline Bytes moduleRgb(const Bytes& drawing, bool padMono = false) {
    cdrtesthost::MemoryStream stream(drawing);
    cdrtesthost::Services services;
    SrcInfo info = cdrtesthost::makeSrcInfo(services.record(), padMono ? 1 : 0);
    auto session = cdrhost::Session::open(stream, services, info);
    if (!session) return {};
    CDRobject* picture = session->nextPicture();
    const int32_t entries = picture->bitCount <= 8 ? 1 << picture->bitCount : 0;
    return cdrtesthost::toRgbTopDown(cdrtesthost::takeRows(picture, entries));
}

// The whole picture in form, with stride bytes a row.
inline Bytes readWhole(cdrp_drawing* d, int form, int* status, cdrp_error* error = nullptr) {
    const size_t stride = cdrp_row_bytes(d, form);
    const cdrp_description* p = cdrp_describe(d);
    Bytes out(stride * static_cast<size_t>(p->height));
    cdrp_error ignored{};
    *status = cdrp_read_picture(d, form, out.data(), stride, error != nullptr ? error : &ignored);
    return out;
}

}  // namespace picturetest
