// cdrpicture for C++: a drawing's preview, opened and delivered through the
// reader module's three entry points. The C API in cdrpicture.h is a thin
// layer over this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cdrpicture.h"

namespace cdrpicture {

using Status = cdrp_status;

// A failure or an early end, with its one-line reason.
struct Error {
    Status status = CDRP_OK;
    int64_t rowsArrived = 0;
    std::string message;

    bool failed() const { return status >= CDRP_NO_PREVIEW; }
};

// True for the statuses that say the bytes are not a drawing at all (too
// short to tell, not RIFF, RIFF of another kind); see cdrp_is_not_a_drawing.
bool isNotADrawing(int status);

// The drawing signature for content sniffing: "RIFF", four bytes, "CDR"
// (CDRP_SIGNATURE_BYTES bytes).
bool looksLikeDrawing(const void* bytes, size_t size);

// "no compression", "RLE8", "RLE4", "bit fields", "JPEG", "PNG", else
// "compression code N".
std::string compressionName(int compression);

// "none", "rle8", "rle4", "bitfields", "jpeg", "png"; null for other codes.
const char* compressionId(int compression);

// The status's token, "OK" ... "TOO_LARGE"; null for a number that is no status.
const char* statusId(int status);

struct Description {
    int32_t width = 0;   // as delivered
    int32_t height = 0;  // always 0 or more; topDown says which row is stored first
    double widthInches = 0;
    double heightInches = 0;
    int32_t storedBits = 0;
    int32_t compression = 0;  // cdrp_compression
    int32_t deliveredBits = 0;
    int32_t pixelKind = 0;  // cdrp_pixel_kind
    int32_t rowBytes = 0;
    int32_t paletteEntries = 0;
    std::vector<uint8_t> palette;  // red, green, blue per entry
    int32_t headerOffset = 0;
    int32_t pixelDataOffset = 0;
    bool topDown = false;  // stored top row first: such a picture is not delivered

    bool indexed() const { return pixelKind != CDRP_PIXELS_RGB; }
};

struct Options {
    bool padMono = false;
    // 0: CDRP_DEFAULT_MAX_PIXELS; -1: no limit; else the most pixels (width
    // x height as the header gives them) a picture may have to be delivered.
    int64_t maxPixels = 0;
};

// Where a drawing's bytes come from. read returns the bytes placed, 0 at
// the end, -1 on failure; seek (may be empty) goes to an absolute position.
// A seek that says false is taken as one past the end: reads give nothing
// until the next seek.
struct Source {
    std::function<int64_t(void* dest, size_t count)> read;
    std::function<bool(int64_t position)> seek;
};

class Drawing {
public:
    // Null with the reason in *error when the drawing cannot be opened.
    static std::unique_ptr<Drawing> openPath(const std::string& path, const Options& options, Error* error);
    // The bytes are not copied and must outlive the drawing.
    static std::unique_ptr<Drawing> openMemory(const void* bytes, size_t size, const Options& options,
                                               Error* error);
    static std::unique_ptr<Drawing> openSource(Source source, const Options& options, Error* error);
    // Over an open file descriptor (a file, a pipe, a terminal), which the
    // drawing then owns; one that cannot seek keeps its first 64 KiB.
    static std::unique_ptr<Drawing> openDescriptor(int fd, const Options& options, Error* error);

    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    const Description& description() const;
    // The C API's view of the same description.
    const cdrp_description& plainDescription() const;

    // Why the picture cannot be delivered at all (no pixels, top-down, over
    // the pixel limit), or OK. Reads nothing.
    Error deliverable() const;

    // Rows as the reader delivers them, in stored order (the bottom row
    // first), rowBytes bytes each. False once no more rows come.
    bool nextRow(uint8_t* dest);
    // Once nextRow has said false: OK when every row arrived or the
    // preview's own end code ended it, else why the rows stopped, with the
    // count of rows that arrived.
    Error rowsOutcome();
    // Starts the rows over. False when the reader cannot.
    bool rewind();

    // Bytes of one row of form; 0 when the picture does not take the form.
    size_t rowBytes(cdrp_form form) const;
    // One delivered row turned into form (width pixels).
    void convertRow(const uint8_t* delivered, cdrp_form form, uint8_t* out) const;

    // The whole picture, top row first. Returns OK, an early end (rows
    // blank past those that arrived, filled at once) or a failure.
    Error readPicture(cdrp_form form, uint8_t* dest, size_t stride);
    // Bands of at most maxRows rows, bottom band first; see cdrp_read_band.
    int readBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, Error* error);
    // The same bands for a caller that takes no partial picture: the band
    // the rows stop short in ends them; see cdrp_next_band.
    int nextBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, Error* error);
    // Every row read, none kept; the outcome as readPicture's.
    Error verify();
    // The drawing's bytes its rows need; see cdrp_bytes_for_rows.
    int64_t bytesForRows(bool* exact) const;
    // Scaled by area averaging to width x height, RGB8 or RGBA8.
    Error readScaled(cdrp_form form, int32_t width, int32_t height, uint8_t* dest, size_t stride);

private:
    friend Error startRows(Drawing& drawing);
    struct State;
    explicit Drawing(std::unique_ptr<State> state);
    static std::unique_ptr<Drawing> open(std::unique_ptr<State> state, const Options& options, Error* error);
    int placeBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, bool wholeOnly,
                  Error* error);
    std::unique_ptr<State> state_;
};

}  // namespace cdrpicture
