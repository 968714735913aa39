// A drawing opened through the reader module's three entry points with the
// host library's services, as the conversion host does, and its preview
// delivered in the forms applications take.
#include <cmath>
#include <cstring>

#include "cdrhost/services.h"
#include "cdrhost/session.h"
#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"
#include "delivery.h"
#include "preview/header_analysis.h"
#include "rows/window_sizes.h"
#include "refusal_reason.h"
#include "row_forms.h"
#include "run_length_walk.h"
#include "source_stream.h"

namespace cdrpicture {

struct Drawing::State {
    std::unique_ptr<SourceStream> stream;
    cdrhost::Services services;
    SrcInfo info{};
    std::unique_ptr<cdrhost::Session> session;
    CDRobject* picture = nullptr;
    Description description;
    cdrp_description plain{};
    int32_t storedWidth = 0;   // as the header gives it, 0 or less included
    int64_t bytesForRows = 0;  // see cdrp_bytes_for_rows
    bool bytesExact = false;
    cdr::RunLengthWalk walk{0};
    bool runLength = false;
    int64_t maxPixels = CDRP_DEFAULT_MAX_PIXELS;  // -1: none
    int64_t rowsDelivered = 0;
    bool ended = false;
    bool touched = false;  // rows were taken since the last rewind
    int32_t bandRowsPlaced = 0;
    std::vector<uint8_t> row;

    RowShape shape() const {
        return {description.width, description.deliveredBits, static_cast<size_t>(description.rowBytes),
                &description.palette};
    }
};

Error failure(cdrp_status status, std::string message) {
    Error e;
    e.status = status;
    e.message = std::move(message);
    return e;
}

namespace {

Error refused(Refusal refusal) { return failure(refusal.status, std::move(refusal.message)); }

void setError(Error* error, Error value) {
    if (error != nullptr) *error = std::move(value);
}

std::vector<uint8_t> paletteOf(const CDRobject* picture, int32_t entries) {
    if (picture->palette == nullptr || entries <= 0) return {};
    const auto* first = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
    return {first, first + CDR_PALETTE_ENTRY_BYTES * static_cast<size_t>(entries)};
}

// The description: the picture object's, the host record's inches, and the
// stored form from the header the reader read. A top-down preview's height
// is stored negative; described, it is its size, and the flag says the rest
// (the one height of 2^31 that int32 cannot hold is taken as 2^31 - 1: such
// a picture is not delivered in any case).
Description describe(const CDRobject* picture, const SrcInfo& info, const cdr::HeaderFacts& h) {
    Description d;
    const int64_t height = picture->height;
    d.width = std::max<int32_t>(picture->width, 0);
    d.height = static_cast<int32_t>(std::min<int64_t>(height < 0 ? -height : height, INT32_MAX));
    d.topDown = height < 0;
    d.widthInches = std::max(info.widthInches, 0.0);
    d.heightInches = std::fabs(info.heightInches);
    d.storedBits = h.bitCount;
    d.compression = static_cast<int32_t>(h.compression);
    d.deliveredBits = picture->bitCount;
    d.pixelKind = picture->pixelKind;
    d.rowBytes = picture->rowBytes;
    d.paletteEntries = h.form.paletteCount;
    d.palette = paletteOf(picture, h.form.paletteCount);
    d.headerOffset = cdr::kDrawingStartBytes;
    d.pixelDataOffset = static_cast<int32_t>(h.bitsOffset);
    return d;
}

cdrp_description plainOf(const Description& d) {
    cdrp_description p{};
    p.width = d.width;
    p.height = d.height;
    p.width_inches = d.widthInches;
    p.height_inches = d.heightInches;
    p.stored_bits = d.storedBits;
    p.compression = d.compression;
    p.delivered_bits = d.deliveredBits;
    p.pixel_kind = d.pixelKind;
    p.row_bytes = d.rowBytes;
    p.palette_entries = d.paletteEntries;
    p.palette = d.palette.empty() ? nullptr : d.palette.data();
    p.header_offset = d.headerOffset;
    p.pixel_data_offset = d.pixelDataOffset;
    p.top_down = d.topDown ? 1 : 0;
    return p;
}

// The bytes of the drawing its rows need, from the header: exact for
// stored rows (the last row's padding may be missing); for run-length rows
// what they take when each row's codes end as it fills (two bytes a pixel,
// an end code a row and the picture's end code), which codes after a full
// row exceed.
int64_t rowsReach(const cdr::HeaderFacts& h, bool runLength, int64_t height) {
    const int64_t width = h.width;
    if (width <= 0 || height <= 0) return 0;
    if (runLength) return h.bitsOffset + height * (width * 2 + 2) + 2;
    const int64_t rowBits = width * h.bitCount;
    const int64_t paddedRow = (rowBits + 31) / 32 * 4;
    return h.bitsOffset + paddedRow * (height - 1) + (rowBits + 7) / 8;
}

// Why the reader refused: memory it could not have, else the drawing's
// start read again and analysed.
Error refusalOf(SourceStream& stream, const cdrhost::Services& services) {
    if (stream.outOfMemory() || services.allocationFailed()) {
        return failure(CDRP_NO_MEMORY, "not enough memory to read the drawing");
    }
    uint8_t start[SourceStream::kStartBytes] = {};
    const int64_t got = stream.readStartAgain(start, sizeof start);
    if (stream.outOfMemory()) return failure(CDRP_NO_MEMORY, "not enough memory to read the drawing");
    if (stream.readFailed()) return failure(CDRP_READ_FAILED, "the drawing cannot be read");
    if (got < 0) return failure(CDRP_READ_FAILED, "the drawing cannot be read again from its start");
    return refused(explainRefusal(start, got));
}

}  // namespace

Drawing::Drawing(std::unique_ptr<State> state) : state_(std::move(state)) {}
Drawing::~Drawing() = default;

std::unique_ptr<Drawing> Drawing::openMemory(const void* bytes, size_t size, const Options& options, Error* error) {
    if (bytes == nullptr && size > 0) {
        setError(error, failure(CDRP_BAD_ARGUMENT, "no bytes given"));
        return nullptr;
    }
    std::unique_ptr<State> state(new State());
    state->stream = std::make_unique<SourceStream>(static_cast<const uint8_t*>(bytes), size);
    return open(std::move(state), options, error);
}

std::unique_ptr<Drawing> Drawing::openSource(Source source, const Options& options, Error* error) {
    if (!source.read) {
        setError(error, failure(CDRP_BAD_ARGUMENT, "no read function given"));
        return nullptr;
    }
    std::unique_ptr<State> state(new State());
    state->stream = std::make_unique<SourceStream>(std::move(source.read), std::move(source.seek));
    return open(std::move(state), options, error);
}

std::unique_ptr<Drawing> Drawing::open(std::unique_ptr<State> state, const Options& options, Error* error) {
    State& s = *state;
    if (options.maxPixels < -1) {
        setError(error, failure(CDRP_BAD_ARGUMENT, "a pixel limit is positive, 0 for the default or -1 for none"));
        return nullptr;
    }
    if (options.maxPixels != 0) s.maxPixels = options.maxPixels;
    s.info = cdrhost::makeSrcInfo(s.services.record(), options.padMono ? 1 : 0);
    s.session = cdrhost::Session::open(*s.stream, s.services, s.info);
    if (!s.session) {
        setError(error, refusalOf(*s.stream, s.services));
        return nullptr;
    }
    s.picture = s.session->nextPicture();
    if (s.stream->outOfMemory() || s.services.allocationFailed()) {
        setError(error, failure(CDRP_NO_MEMORY, "not enough memory to read the drawing"));
        return nullptr;
    }
    // The reader looks for the preview chunk alone; a drawing is also what
    // the signature says, so bytes of another kind are refused here as
    // they are when cut short, and as every integration sniffs them.
    const std::vector<uint8_t>& start = s.stream->start();
    if (!looksLikeDrawing(start.data(), start.size())) {
        setError(error, refused(explainRefusal(start.data(), static_cast<int64_t>(start.size()))));
        return nullptr;
    }
    cdr::HeaderFacts facts{};
    const bool analysed = start.size() >= static_cast<size_t>(cdr::kDrawingStartBytes + cdr::kFirstHeaderBytes) &&
                          cdr::analyseHeader(start.data() + cdr::kDrawingStartBytes, cdr::kDrawingStartBytes,
                                             &facts) == cdr::HeaderVerdict::Accepted;
    if (s.picture == nullptr || !analysed) {
        setError(error, failure(CDRP_NO_MEMORY, "the reader gave no picture for its preview"));
        return nullptr;
    }
    s.description = describe(s.picture, s.info, facts);
    s.plain = plainOf(s.description);
    s.storedWidth = s.picture->width;
    // Run-length rows have no stored length for the reader to check, so a
    // header of a few bytes could ask for rows of gigabytes: they are taken
    // up to the longest stored row the reader takes, as uncompressed rows are.
    const bool runLength = facts.compression == CDRP_COMPRESSION_RLE8 || facts.compression == CDRP_COMPRESSION_RLE4;
    if (runLength && s.description.rowBytes > cdr::kWindowFillBytes) {
        setError(error, refused(tooWide(s.description.width, facts.bitCount)));
        return nullptr;
    }
    s.row.assign(static_cast<size_t>(s.description.rowBytes > 0 ? s.description.rowBytes : 0), 0);
    s.runLength = runLength;
    // The stored rows: those a widened 1-bit picture adds take no bytes.
    s.bytesForRows = rowsReach(facts, runLength, facts.height);
    s.bytesExact = !runLength;
    if (s.runLength) {
        s.walk = cdr::RunLengthWalk(static_cast<int32_t>(facts.compression));
        // When the window's first bytes are no longer at hand, the walk
        // starts with a rewind.
        if (!s.stream->watchPixelData(facts.bitsOffset, &s.walk)) s.touched = true;
    }
    setError(error, Error{});
    return std::unique_ptr<Drawing>(new Drawing(std::move(state)));
}

const Description& Drawing::description() const { return state_->description; }
const cdrp_description& Drawing::plainDescription() const { return state_->plain; }

Error Drawing::deliverable() const {
    const Description& d = state_->description;
    if (d.width <= 0 || d.height <= 0) return refused(noPixels(state_->storedWidth, d.height));
    if (d.topDown) return refused(storedTopDown(d.width, d.height));
    const int64_t limit = state_->maxPixels;
    if (limit >= 0 && int64_t{d.width} * d.height > limit) return refused(tooLarge(d.width, d.height, limit));
    return Error{};
}

bool Drawing::nextRow(uint8_t* dest) {
    State& s = *state_;
    if (s.ended) return false;
    s.touched = true;
    const int32_t left = cdrhost::Session::row(s.picture, dest);
    if (left < 0) {
        s.ended = true;
        return false;
    }
    s.rowsDelivered += 1;
    if (left == 0) s.ended = true;
    return true;
}

int64_t Drawing::bytesForRows(bool* exact) const {
    const State& s = *state_;
    if (exact != nullptr) *exact = s.bytesExact;
    return deliverable().failed() ? 0 : s.bytesForRows;
}

Error Drawing::rowsOutcome() {
    const State& s = *state_;
    const int64_t height = s.description.height;
    Error e;
    e.rowsArrived = s.rowsDelivered;
    // Memory that ran out while the reader read may have cost it bytes it
    // was told were not there: no row after that can be trusted.
    if (s.stream->outOfMemory() || s.services.allocationFailed()) {
        e.status = CDRP_NO_MEMORY;
        e.message = "not enough memory to read the drawing";
        return e;
    }
    if (s.rowsDelivered >= height) return e;
    // Rows that stopped because the source failed did not end early: that
    // is the cause to give.
    if (s.stream->readFailed()) {
        e.status = CDRP_READ_FAILED;
        e.message = "the drawing cannot be read: reading failed after " + std::to_string(s.rowsDelivered) + " of " +
                    std::to_string(height) + " rows";
        return e;
    }
    const cdr::RunLengthStop stop = s.runLength ? s.walk.stop() : cdr::RunLengthStop::None;
    if (stop == cdr::RunLengthStop::EndOfPicture) return e;  // the rest is background
    e.status = stop == cdr::RunLengthStop::Jump ? CDRP_RUN_LENGTH_JUMP : CDRP_ENDED_EARLY;
    e.message = rowsStoppedReason(e.status, s.rowsDelivered, height);
    return e;
}

bool Drawing::rewind() {
    State& s = *state_;
    s.bandRowsPlaced = 0;
    if (!s.touched) return true;
    if (s.session->rewind(1) == 0) return false;
    CDRobject* picture = s.session->nextPicture();
    if (picture == nullptr) return false;
    s.picture = picture;
    s.rowsDelivered = 0;
    s.ended = false;
    s.touched = false;
    return true;
}

size_t Drawing::rowBytes(cdrp_form form) const { return formRowBytes(state_->shape(), form); }

void Drawing::convertRow(const uint8_t* delivered, cdrp_form form, uint8_t* out) const {
    cdrpicture::convertRow(state_->shape(), delivered, form, out);
}

Error startRows(Drawing& drawing) {
    Error e = drawing.deliverable();
    if (e.failed()) return e;
    if (!drawing.rewind()) {
        const Drawing::State& s = *drawing.state_;
        if (s.stream->outOfMemory() || s.services.allocationFailed()) {
            return failure(CDRP_NO_MEMORY, "not enough memory to read the drawing");
        }
        return failure(CDRP_READ_FAILED, "the drawing cannot be read again from its preview's rows");
    }
    return Error{};
}

namespace {

Error checkRoom(const uint8_t* dest, size_t stride, size_t rowBytes) {
    if (rowBytes == 0) return failure(CDRP_BAD_ARGUMENT, "the picture does not come in that form");
    if (dest == nullptr || stride < rowBytes) return failure(CDRP_BAD_ARGUMENT, "no room for a row at that stride");
    return Error{};
}

// Checks what a delivery of the picture's own size needs and starts the
// rows over.
Error startDelivery(Drawing& drawing, cdrp_form form, size_t stride, const uint8_t* dest) {
    Error e = drawing.deliverable();
    if (e.failed()) return e;
    if (!formKnown(form)) return failure(CDRP_BAD_ARGUMENT, "unknown picture form");
    e = checkRoom(dest, stride, drawing.rowBytes(form));
    return e.failed() ? e : startRows(drawing);
}

}  // namespace

// Once the rows stop, the rest of the picture is blank and filled at once;
// the reader is asked for nothing more.
Error Drawing::readPicture(cdrp_form form, uint8_t* dest, size_t stride) {
    Error e = startDelivery(*this, form, stride, dest);
    if (e.failed()) return e;
    const int64_t height = state_->description.height;
    std::vector<uint8_t>& row = state_->row;
    int64_t k = 0;
    for (; k < height && nextRow(row.data()); ++k) {
        convertRow(row.data(), form, dest + static_cast<size_t>(height - 1 - k) * stride);
    }
    fillBlankRows(state_->shape(), form, dest, stride, height - k);
    return rowsOutcome();
}

int Drawing::readBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, Error* error) {
    return placeBand(form, dest, stride, maxRows, band, false, error);
}

int Drawing::nextBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, Error* error) {
    return placeBand(form, dest, stride, maxRows, band, true, error);
}

// One band, or the end; with wholeOnly the band in which the rows stop
// short is the end.
int Drawing::placeBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band,
                       bool wholeOnly, Error* error) {
    State& s = *state_;
    const int32_t height = s.description.height;
    if (s.bandRowsPlaced == 0) {
        Error e = startDelivery(*this, form, stride, dest);
        if (!e.failed() && (maxRows <= 0 || band == nullptr)) e = failure(CDRP_BAD_ARGUMENT, "no band to fill");
        if (e.failed()) {
            setError(error, std::move(e));
            return -1;
        }
    } else if (!formKnown(form) || dest == nullptr || band == nullptr || maxRows <= 0 || stride < rowBytes(form)) {
        setError(error, failure(CDRP_BAD_ARGUMENT, "no room for a band"));
        return -1;
    }
    if (s.bandRowsPlaced >= height) {
        Error outcome = rowsOutcome();
        const bool failed = outcome.failed();
        setError(error, std::move(outcome));
        return failed ? -1 : 0;
    }
    const int32_t rows = std::min(maxRows, height - s.bandRowsPlaced);
    const int32_t top = height - s.bandRowsPlaced - rows;
    // Rows past the last that arrived are blank: the band's rest at once,
    // and every later band whole.
    int32_t i = 0;
    for (; i < rows && nextRow(s.row.data()); ++i) {
        convertRow(s.row.data(), form, dest + static_cast<size_t>(rows - 1 - i) * stride);
    }
    if (i < rows && wholeOnly) {
        Error outcome = rowsOutcome();
        if (outcome.status != CDRP_OK) {
            // The band the rows stopped in ends the delivery: no later band
            // is placed, and every later call gives the same outcome.
            s.bandRowsPlaced = height;
            if (outcome.failed()) {
                setError(error, std::move(outcome));
                return -1;
            }
            setError(error, std::move(outcome));
            return 0;
        }
    }
    fillBlankRows(s.shape(), form, dest, stride, rows - i);
    s.bandRowsPlaced += rows;
    band->top = top;
    band->rows = rows;
    // The outcome is known once the rows have stopped: said with this band,
    // so that a caller who takes no partial picture can stop here.
    if (i < rows) {
        Error outcome = rowsOutcome();
        if (outcome.failed()) {
            s.bandRowsPlaced = height;
            setError(error, std::move(outcome));
            return -1;
        }
        setError(error, std::move(outcome));
    }
    return 1;
}

Error Drawing::verify() {
    Error e = startRows(*this);
    if (e.failed()) return e;
    while (nextRow(state_->row.data())) {
    }
    return rowsOutcome();
}

Error Drawing::readScaled(cdrp_form form, int32_t width, int32_t height, uint8_t* dest, size_t stride) {
    if (form != CDRP_FORM_RGB8 && form != CDRP_FORM_RGBA8 && form != CDRP_FORM_BGR8 && form != CDRP_FORM_BGRA8) {
        return failure(CDRP_BAD_ARGUMENT, "scaled pictures are RGB8, RGBA8, BGR8 or BGRA8");
    }
    ScaledRows rows(*this, {width, height});
    if (rows.status().failed()) return rows.status();
    const size_t channels = form == CDRP_FORM_RGBA8 || form == CDRP_FORM_BGRA8 ? 4 : 3;
    const bool swapped = form == CDRP_FORM_BGR8 || form == CDRP_FORM_BGRA8;
    const size_t bytes = channels * static_cast<size_t>(width);
    if (Error e = checkRoom(dest, stride, bytes); e.failed()) return e;
    std::vector<uint8_t> scaled(3 * static_cast<size_t>(width));
    // Rows come bottom first. Once the rest are alike, the one taken goes to
    // the top row and is repeated down to its own place.
    while (rows.rowsGiven() < height) {
        const bool restAlike = rows.restAlike();
        const int32_t k = height - 1 - rows.rowsGiven();
        uint8_t* out = dest + static_cast<size_t>(restAlike ? 0 : k) * stride;
        if (!rows.next(form == CDRP_FORM_RGB8 ? out : scaled.data())) break;
        if (form != CDRP_FORM_RGB8) {
            const uint8_t* in = scaled.data();
            for (size_t x = 0; x < static_cast<size_t>(width); ++x, in += 3) {
                uint8_t* o = out + channels * x;
                o[0] = in[swapped ? 2 : 0];
                o[1] = in[1];
                o[2] = in[swapped ? 0 : 2];
                if (channels == 4) o[3] = 255;
            }
        }
        if (restAlike) {
            repeatRow(dest, stride, bytes, int64_t{k} + 1);
            break;
        }
    }
    return rows.outcome();
}

}  // namespace cdrpicture
