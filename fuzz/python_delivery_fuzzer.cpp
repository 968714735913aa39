// Fuzz target for the Python extension's decoding: its delivery part
// (python/src/delivery.cpp, plain C++ on the picture library's C API)
// compiled natively, over drawings opened as the extension opens them: from
// bytes in memory, and from a read function that cannot seek (a pipe, a
// stream). Whole delivery, partial delivery and both verifies must agree on
// the outcome and the rows that arrived; a whole picture equals the partial
// one; the read-once source gives what memory gives; a second delivery gives
// the first one's picture. The pixel limit is small (CDR_FUZZ_MAX_PIXELS) so
// that no run fills much memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cdrpicture.h"
#include "delivery.h"

#ifndef CDR_FUZZ_MAX_PIXELS
#define CDR_FUZZ_MAX_PIXELS 65536
#endif

namespace {

void require(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "python delivery fuzz check failed: %s\n", what);
    std::abort();
}

// A source read once, as a pipe is: no seek, and reads that give what a
// pipe gives, a few bytes or a whole buffer.
struct Pipe {
    static constexpr size_t kPieces[] = {1, 4096, 7, 65536, 512};
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t reads = 0;

    static int64_t read(void* user, void* dest, size_t count) {
        auto* pipe = static_cast<Pipe*>(user);
        const size_t piece = kPieces[pipe->reads++ % (sizeof kPieces / sizeof kPieces[0])];
        const size_t n = std::min({count, piece, pipe->size - pipe->at});
        std::memcpy(dest, pipe->data + pipe->at, n);
        pipe->at += n;
        return static_cast<int64_t>(n);
    }
};

struct Delivered {
    int status;
    cdrp_error error;
    std::vector<uint8_t> picture;
};

// What the extension's tobytes() does: the size first (nothing allocated
// for a picture that cannot be delivered), then the rows.
Delivered deliver(cdrp_drawing* drawing, bool partial) {
    Delivered out{};
    const int form = cdrpy::formOf(cdrp_describe(drawing)->pixel_kind);
    size_t stride = 0, total = 0;
    if (!cdrpy::pictureBytes(drawing, form, &stride, &total, &out.error)) {
        out.status = out.error.status;
        require(out.status != CDRP_OK, "a picture that cannot be sized is no success");
        return out;
    }
    require(total <= static_cast<size_t>(CDR_FUZZ_MAX_PIXELS) * 3, "a picture larger than the pixel limit allows");
    out.picture.assign(total, 0xA5);
    out.status = cdrpy::deliverPicture(drawing, form, out.picture.data(), stride, partial, &out.error);
    return out;
}

bool sameRows(const cdrp_error& a, const cdrp_error& b) {
    return a.rows_arrived == b.rows_arrived && std::strcmp(a.message, b.message) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const cdrp_options options{0, CDR_FUZZ_MAX_PIXELS};
    cdrp_error opening{};
    cdrp_drawing* drawing = cdrp_open_memory(data, size, &options, &opening);
    if (drawing == nullptr) {
        require(opening.status >= CDRP_NO_PREVIEW, "a drawing that does not open gives a failure");
        return 0;
    }
    const cdrp_description* description = cdrp_describe(drawing);
    require(description->width >= 0 && description->height >= 0, "a size is never negative");
    require(std::strlen(cdrpy::modeOf(description->pixel_kind)) > 0, "every picture has a mode");

    const Delivered whole = deliver(drawing, false);
    const Delivered partial = deliver(drawing, true);
    cdrp_error checked{}, checkedPartly{};
    const int verified = cdrpy::verifyPicture(drawing, false, &checked);
    const int verifiedPartly = cdrpy::verifyPicture(drawing, true, &checkedPartly);

    require(whole.status == partial.status && whole.status == verified, "every way in gives one outcome");
    require(verifiedPartly == (cdrpy::stoppedEarly(verified) ? CDRP_OK : verified),
            "a partial verify takes an early end");
    if (cdrpy::stoppedEarly(whole.status)) {
        require(sameRows(whole.error, partial.error) && sameRows(whole.error, checked),
                "an early end tells the same rows everywhere");
    }
    if (whole.status == CDRP_OK) require(whole.picture == partial.picture, "whole and partial pictures differ");
    if (whole.status == CDRP_OK || cdrpy::stoppedEarly(whole.status)) {
        const Delivered again = deliver(drawing, true);
        require(again.status == partial.status && again.picture == partial.picture,
                "a second delivery gives another picture");
    }

    // A source read once, as a pipe or a stream without seek is.
    Pipe pipe{data, size};
    const cdrp_callbacks callbacks{&pipe, Pipe::read, nullptr};
    cdrp_error streamOpening{};
    cdrp_drawing* streamed = cdrp_open_callbacks(&callbacks, &options, &streamOpening);
    require(streamed != nullptr, "what opens from memory opens from a stream");
    const Delivered fromStream = deliver(streamed, false);
    require(fromStream.status == whole.status, "a stream gives memory's outcome");
    if (whole.status == CDRP_OK) require(fromStream.picture == whole.picture, "a stream gives memory's picture");
    cdrp_close(streamed);
    cdrp_close(drawing);
    return 0;
}
