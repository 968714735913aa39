// Fuzz target for the picture library: the input is a drawing, opened from
// memory and from a read function that gives a few bytes at a time and
// cannot seek, with the fuzz build's pixel limit. Both ways must agree on
// the outcome and on the description; every way of reading a picture (whole
// in any form, the bands of cdrp_read_band and of cdrp_next_band, verify,
// scaled to its own size, each row converted from the packed form) must
// give the same status, rows and pixels as the packed picture read whole;
// rows that did not arrive are blank; a picture that cannot be delivered is
// refused the same way by every call; and the bytes cdrp_bytes_for_rows
// counts are the bytes the rows take.
// The last byte chooses, so that each run reads the picture only a few
// times: bit 0 asks for 1-bit pictures widened; bits 4-5 which reading is
// checked against the packed picture: the stream's bands, another form
// (bits 1-3: index, RGB, RGBA, BGR, BGRA) with its rows converted and its
// scaling to its own size, next_band and verify, or scaling into a box of
// 1, 5, 16 or 64 pixels (bits 6-7).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cdrpicture.h"

#ifndef CDR_FUZZ_MAX_PIXELS
#error "CDR_FUZZ_MAX_PIXELS comes from fuzz/CMakeLists.txt"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

struct Trickle {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    static int64_t read(void* user, void* dest, size_t count) {
        auto* t = static_cast<Trickle*>(user);
        size_t n = std::min(count, t->size - t->at);
        n = std::min<size_t>(n, 1 + t->at % 61);  // short reads of changing length
        std::memcpy(dest, t->data + t->at, n);
        t->at += n;
        return static_cast<int64_t>(n);
    }
};

void require(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "picture fuzz check failed: %s\n", what);
    std::abort();
}

// The outcomes of a read that delivered the picture (the rows may have
// stopped short); every other status is a failure.
bool delivered(int status) {
    return status == CDRP_OK || status == CDRP_ENDED_EARLY || status == CDRP_RUN_LENGTH_JUMP;
}

bool sameError(const cdrp_error& a, const cdrp_error& b) {
    return a.status == b.status && a.rows_arrived == b.rows_arrived && std::strcmp(a.message, b.message) == 0;
}

bool sameDescription(const cdrp_description& a, const cdrp_description& b) {
    const size_t paletteBytes = 3 * static_cast<size_t>(std::max(a.palette_entries, 0));
    return a.width == b.width && a.height == b.height && a.stored_bits == b.stored_bits &&
           a.compression == b.compression && a.delivered_bits == b.delivered_bits && a.pixel_kind == b.pixel_kind &&
           a.row_bytes == b.row_bytes && a.palette_entries == b.palette_entries &&
           (a.palette == nullptr) == (b.palette == nullptr) &&
           (a.palette == nullptr || std::memcmp(a.palette, b.palette, paletteBytes) == 0) &&
           a.header_offset == b.header_offset && a.pixel_data_offset == b.pixel_data_offset &&
           a.top_down == b.top_down;
}

constexpr int kForms[] = {CDRP_FORM_PACKED, CDRP_FORM_INDEX8, CDRP_FORM_RGB8,
                          CDRP_FORM_RGBA8,  CDRP_FORM_BGR8,   CDRP_FORM_BGRA8};

// A drawing that cannot be delivered: every call says so as
// cdrp_deliverable does, without touching the caller's memory.
void requireRefusedEverywhere(cdrp_drawing* d, const cdrp_error& refusal) {
    for (const int form : kForms) require(cdrp_row_bytes(d, form) == 0, "an undeliverable picture has rows");
    int exact = 1;
    require(cdrp_bytes_for_rows(d, &exact) == 0 && exact == 0, "an undeliverable picture's rows need bytes");
    uint8_t room[4] = {};
    cdrp_error e{};
    require(cdrp_read_picture(d, CDRP_FORM_RGBA8, room, 4, &e) == refusal.status && sameError(e, refusal),
            "cdrp_read_picture refuses otherwise than cdrp_deliverable");
    cdrp_band band{};
    require(cdrp_read_band(d, CDRP_FORM_RGBA8, room, 4, 1, &band, &e) == -1 && sameError(e, refusal),
            "cdrp_read_band refuses otherwise than cdrp_deliverable");
    require(cdrp_next_band(d, CDRP_FORM_RGBA8, room, 4, 1, &band, &e) == -1 && sameError(e, refusal),
            "cdrp_next_band refuses otherwise than cdrp_deliverable");
    require(cdrp_verify(d, &e) == refusal.status && sameError(e, refusal),
            "cdrp_verify refuses otherwise than cdrp_deliverable");
    require(cdrp_read_scaled(d, CDRP_FORM_RGB8, 1, 1, room, 4, &e) == refusal.status && sameError(e, refusal),
            "cdrp_read_scaled refuses otherwise than cdrp_deliverable");
    require(cdrp_convert_row(d, room, CDRP_FORM_RGBA8, room) == CDRP_BAD_ARGUMENT,
            "cdrp_convert_row converts an undeliverable picture's row");
    for (const uint8_t b : room) require(b == 0, "a refused read wrote into the caller's memory");
}

// The picture in one form, whole, from d.
struct Whole {
    size_t stride = 0;
    Bytes pixels;
    cdrp_error error{};
    int status = -1;
};

Whole readWhole(cdrp_drawing* d, int form, int32_t height) {
    Whole w;
    w.stride = cdrp_row_bytes(d, form);
    if (w.stride == 0) return w;
    w.pixels.assign(w.stride * static_cast<size_t>(height), 0xA5);
    w.status = cdrp_read_picture(d, form, w.pixels.data(), w.stride, &w.error);
    return w;
}

// Rows that did not arrive are blank: palette entry 0, or black.
void requireBlankRest(const Whole& packed, int32_t height) {
    if (packed.status != CDRP_ENDED_EARLY && packed.status != CDRP_RUN_LENGTH_JUMP) return;
    require(packed.error.rows_arrived >= 0 && packed.error.rows_arrived < height,
            "rows stopped short with a count of rows outside the picture");
    const size_t blank = packed.stride * static_cast<size_t>(height - packed.error.rows_arrived);
    require(std::all_of(packed.pixels.begin(), packed.pixels.begin() + static_cast<ptrdiff_t>(blank),
                        [](uint8_t b) { return b == 0; }),
            "a row that did not arrive is not blank");
}

// Each packed row converted to form must be the picture read in form.
void requireConverted(cdrp_drawing* d, const Whole& packed, const Whole& other, int form, int32_t height) {
    Bytes row(other.stride);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = packed.pixels.data() + packed.stride * static_cast<size_t>(y);
        require(cdrp_convert_row(d, from, form, row.data()) == CDRP_OK, "a packed row was not converted");
        require(std::memcmp(row.data(), other.pixels.data() + other.stride * static_cast<size_t>(y), other.stride) == 0,
                "a converted row differs from the row read in that form");
    }
}

// cdrp_read_band from the trickle: every row placed, the outcome at the end.
void requireSameBands(cdrp_drawing* d, const Whole& whole, int form, int32_t height) {
    Bytes banded(whole.pixels.size(), 0), band(whole.stride * 5);
    cdrp_band b{};
    cdrp_error e{};
    int r = 0;
    int32_t placed = 0;
    while ((r = cdrp_read_band(d, form, band.data(), whole.stride, 5, &b, &e)) == 1) {
        require(b.rows >= 1 && b.rows <= 5 && b.top == height - placed - b.rows, "a band out of place");
        std::memcpy(banded.data() + whole.stride * static_cast<size_t>(b.top), band.data(),
                    whole.stride * static_cast<size_t>(b.rows));
        placed += b.rows;
    }
    if (r == -1) {
        require(!delivered(whole.status), "bands failed where the whole picture was read");
        require(e.status == whole.status, "bands failed otherwise than the whole picture");
        return;
    }
    require(r == 0 && placed == height, "bands ended before the last row");
    require(e.status == whole.error.status && e.rows_arrived == whole.error.rows_arrived,
            "bands give another outcome than the whole picture");
    require(banded == whole.pixels, "bands differ from the whole picture");
}

// cdrp_next_band straight into a picture: whole bands only, ending where
// the rows stop, each where its predicted top says.
void requireNextBands(cdrp_drawing* d, const Whole& packed, int32_t height) {
    const int32_t most = 7;
    Bytes picture(packed.pixels.size(), 0);
    cdrp_band b{};
    cdrp_error e{};
    int r = 0;
    int32_t given = 0;
    for (;;) {
        const int32_t top = height - given - std::min(most, height - given);
        uint8_t* dest = picture.data() + packed.stride * static_cast<size_t>(std::max(top, 0));
        r = cdrp_next_band(d, CDRP_FORM_PACKED, dest, packed.stride, most, &b, &e);
        if (r != 1) break;
        require(b.top == top && b.rows == std::min(most, height - given), "a band is not where it was predicted");
        const size_t at = packed.stride * static_cast<size_t>(b.top);
        const size_t bytes = packed.stride * static_cast<size_t>(b.rows);
        require(std::memcmp(picture.data() + at, packed.pixels.data() + at, bytes) == 0,
                "a band differs from the whole picture");
        given += b.rows;
    }
    if (r == -1) {
        require(!delivered(packed.status) && e.status == packed.status, "next_band failed otherwise than the picture");
        return;
    }
    require(r == 0 && e.status == packed.error.status && e.rows_arrived == packed.error.rows_arrived,
            "next_band gives another outcome than the whole picture");
    if (e.status == CDRP_OK) {
        require(given == height, "next_band gave OK before the last row");
    } else if (delivered(e.status)) {
        // No band after the one the rows stopped in; that one is not given.
        require(given <= e.rows_arrived, "next_band gave a band past where the rows stopped");
    }
}

// What cdrp_bytes_for_rows says of the rows' bytes holds of the input and
// of the input cut there. Stored rows need exactly that many bytes: a cut
// there gives the same picture. Run-length rows can take more than the
// count (codes after a row is full are still that row's), so of them only
// this holds: rows that all arrive from the cut arrive alike from the whole.
void requireBytesForRows(cdrp_drawing* d, const uint8_t* data, size_t size, const cdrp_options& options,
                         const Whole& packed, int32_t height) {
    int exact = -1;
    const int64_t need = cdrp_bytes_for_rows(d, &exact);
    require(need > 0 && (exact == 0 || exact == 1), "a deliverable picture's rows need no bytes");
    if (exact == 1 && delivered(packed.status)) {
        require((static_cast<uint64_t>(need) <= size) == (packed.status == CDRP_OK),
                "the stored rows end early exactly when the input holds fewer bytes than they need");
    }
    if (static_cast<uint64_t>(need) >= size) return;
    cdrp_error e{};
    // A palette may lie past the rows' start and end (offsets overlap): a
    // cut that loses it does not open, and says nothing of the rows.
    cdrp_drawing* cut = cdrp_open_memory(data, static_cast<size_t>(need), &options, &e);
    if (cut == nullptr) return;
    const Whole again = readWhole(cut, CDRP_FORM_PACKED, height);
    if (exact == 1 || again.status == CDRP_OK) {
        require(again.status == packed.status && again.error.rows_arrived == packed.error.rows_arrived &&
                    (!delivered(packed.status) || again.pixels == packed.pixels),
                "the input cut to the bytes its rows need gives another picture");
    }
    cdrp_close(cut);
}

// Scaled to its own size, the picture itself (read whole in a form that
// scales).
void requireScaledToItsSize(cdrp_drawing* d, const Whole& whole, int form, const cdrp_description& p) {
    Bytes same(whole.pixels.size(), 0);
    cdrp_error e{};
    const int s = cdrp_read_scaled(d, form, p.width, p.height, same.data(), whole.stride, &e);
    require(s == whole.status && e.rows_arrived == whole.error.rows_arrived,
            "the picture at its own size gives another outcome");
    require(!delivered(s) || same == whole.pixels, "the picture scaled to its own size differs from the picture");
}

// Scaled into a box, the picture's outcome.
void requireScaledIntoBox(cdrp_drawing* d, const Whole& packed, const cdrp_description& p, int32_t box) {
    int32_t w = 0, h = 0;
    cdrp_fit_within(p.width, p.height, box, &w, &h);
    Bytes small(4 * static_cast<size_t>(w) * static_cast<size_t>(h));
    cdrp_error e{};
    require(cdrp_read_scaled(d, CDRP_FORM_RGBA8, w, h, small.data(), 4 * static_cast<size_t>(w), &e) == packed.status &&
                e.rows_arrived == packed.error.rows_arrived,
            "the scaled picture gives another outcome");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    cdrp_options options{};
    options.pad_mono = choice & 1;
    options.max_pixels = CDR_FUZZ_MAX_PIXELS;
    cdrp_error memoryError{}, trickleError{};
    cdrp_drawing* fromMemory = cdrp_open_memory(data, size, &options, &memoryError);
    Trickle trickle{data, size};
    const cdrp_callbacks callbacks{&trickle, Trickle::read, nullptr};
    cdrp_drawing* fromTrickle = cdrp_open_callbacks(&callbacks, &options, &trickleError);
    require((fromMemory == nullptr) == (fromTrickle == nullptr), "one source opened and the other did not");
    require(sameError(memoryError, trickleError), "the sources opened with different outcomes");
    if (fromMemory == nullptr) {
        require(memoryError.status != CDRP_OK && cdrp_status_id(memoryError.status) != nullptr,
                "a drawing was refused without a status");
        return 0;
    }

    const cdrp_description& p = *cdrp_describe(fromMemory);
    require(sameDescription(p, *cdrp_describe(fromTrickle)), "the sources describe the picture differently");
    cdrp_error refusal{}, trickleRefusal{};
    const int deliverable = cdrp_deliverable(fromMemory, &refusal);
    require(deliverable == cdrp_deliverable(fromTrickle, &trickleRefusal) && sameError(refusal, trickleRefusal),
            "the sources differ on whether the picture can be delivered");
    if (deliverable != CDRP_OK) {
        require(refusal.status == deliverable && !delivered(deliverable), "a refusal without a failure status");
        requireRefusedEverywhere(fromMemory, refusal);
    } else {
        require(p.width > 0 && p.height > 0 && int64_t{p.width} * p.height <= CDR_FUZZ_MAX_PIXELS,
                "a picture over the pixel limit is deliverable");
        const bool rgb = p.pixel_kind == CDRP_PIXELS_RGB;
        require(rgb == (cdrp_row_bytes(fromMemory, CDRP_FORM_INDEX8) == 0), "indices for RGB, or none for indices");
        const Whole packed = readWhole(fromMemory, CDRP_FORM_PACKED, p.height);
        require(packed.stride == static_cast<size_t>(p.row_bytes), "rows of another length than described");
        if (delivered(packed.status)) requireBlankRest(packed, p.height);
        switch ((choice >> 4) & 3) {
            case 0: requireSameBands(fromTrickle, packed, CDRP_FORM_PACKED, p.height); break;
            case 1: {
                int form = kForms[1 + ((choice >> 1) & 7) % 5];
                if (rgb && form == CDRP_FORM_INDEX8) form = CDRP_FORM_RGB8;
                const size_t pixelBytes[] = {0, 1, 3, 4, 3, 4};
                const Whole other = readWhole(fromMemory, form, p.height);
                require(other.stride == pixelBytes[form] * static_cast<size_t>(p.width),
                        "rows of another length than described");
                require(other.status == packed.status && other.error.rows_arrived == packed.error.rows_arrived,
                        "two forms of the picture give different outcomes");
                if (delivered(packed.status)) requireConverted(fromMemory, packed, other, form, p.height);
                if (form != CDRP_FORM_INDEX8) requireScaledToItsSize(fromMemory, other, form, p);
                break;
            }
            case 2: {
                requireNextBands(fromMemory, packed, p.height);
                cdrp_error v{};
                require(cdrp_verify(fromMemory, &v) == packed.status && v.rows_arrived == packed.error.rows_arrived,
                        "verify gives another outcome than the picture");
                break;
            }
            default: {
                const int32_t boxes[] = {1, 5, 16, 64};
                requireScaledIntoBox(fromMemory, packed, p, boxes[choice >> 6]);
            }
        }
        requireBytesForRows(fromMemory, data, size, options, packed, p.height);
    }
    cdrp_close(fromMemory);
    cdrp_close(fromTrickle);
    return 0;
}
