// A drawing opened through the reader module's three entry points with the
// stand-in host's services, as the conversion host does, and its preview
// delivered in the forms applications take.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cdrhost/services.h"
#include "cdrhost/session.h"
#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"
#include "preview/header_analysis.h"
#include "rows/window_sizes.h"
#include "refusal_reason.h"
#include "row_forms.h"
#include "rows/run_length_walk.h"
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
    cdr::RunLengthWalk walk{0};
    bool runLength = false;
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

namespace {

Error failure(cdrp_status status, std::string message) {
    Error e;
    e.status = status;
    e.message = std::move(message);
    return e;
}

void setError(Error* error, Error value) {
    if (error != nullptr) *error = std::move(value);
}

std::vector<uint8_t> paletteOf(const CDRobject* picture, int32_t entries) {
    if (picture->palette == nullptr || entries <= 0) return {};
    const auto* first = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
    return {first, first + CDR_PALETTE_ENTRY_BYTES * static_cast<size_t>(entries)};
}

std::string sizeText(const Description& d) {
    return std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels";
}

// The description: the picture object's, the host record's inches, and the
// stored form from the header the reader read.
Description describe(const CDRobject* picture, const SrcInfo& info, const cdr::HeaderFacts& h) {
    Description d;
    d.width = picture->width;
    d.height = picture->height;
    d.widthInches = info.widthInches;
    d.heightInches = info.heightInches;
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
    return p;
}

// Why the reader refused: the drawing's start read again and analysed.
Error refusalOf(SourceStream& stream) {
    uint8_t start[SourceStream::kStartBytes] = {};
    const int64_t got = stream.readStartAgain(start, sizeof start);
    if (stream.readFailed()) return failure(CDRP_READ_FAILED, "the drawing cannot be read");
    if (got < 0) return failure(CDRP_READ_FAILED, "the drawing cannot be read again from its start");
    Refusal refusal = explainRefusal(start, got);
    return failure(refusal.status, std::move(refusal.message));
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
    s.info = cdrhost::makeSrcInfo(s.services.record(), options.padMono ? 1 : 0, 0);
    s.session = cdrhost::Session::open(*s.stream, s.services, s.info);
    if (!s.session) {
        setError(error, refusalOf(*s.stream));
        return nullptr;
    }
    s.picture = s.session->nextPicture();
    cdr::HeaderFacts facts{};
    const std::vector<uint8_t>& start = s.stream->start();
    const bool analysed = start.size() >= static_cast<size_t>(cdr::kDrawingStartBytes + cdr::kFirstHeaderBytes) &&
                          cdr::analyseHeader(start.data() + cdr::kDrawingStartBytes, cdr::kDrawingStartBytes,
                                             &facts) == cdr::HeaderVerdict::Accepted;
    if (s.picture == nullptr || !analysed) {
        setError(error, failure(CDRP_NO_MEMORY, "the reader gave no picture for its preview"));
        return nullptr;
    }
    s.description = describe(s.picture, s.info, facts);
    s.plain = plainOf(s.description);
    // Run-length rows have no stored length for the reader to check, so a
    // header of a few bytes could ask for rows of gigabytes: they are taken
    // up to the longest stored row the reader takes, as uncompressed rows are.
    const bool runLength = facts.compression == CDRP_COMPRESSION_RLE8 || facts.compression == CDRP_COMPRESSION_RLE4;
    if (runLength && s.description.rowBytes > cdr::kWindowFillBytes) {
        Refusal refusal = tooWide(s.description.width, facts.bitCount);
        setError(error, failure(refusal.status, std::move(refusal.message)));
        return nullptr;
    }
    s.row.assign(static_cast<size_t>(s.description.rowBytes > 0 ? s.description.rowBytes : 0), 0);
    s.runLength = runLength;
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
    if (d.height < 0) {
        return failure(CDRP_TOP_DOWN,
                       "its preview stores its rows top row first (negative height), which the reader does not deliver");
    }
    if (d.width <= 0 || d.height == 0) return failure(CDRP_NO_PIXELS, "its preview has no pixels (" + sizeText(d) + ")");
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

Error Drawing::rowsOutcome() {
    const State& s = *state_;
    const int64_t height = s.description.height;
    Error e;
    e.rowsArrived = s.rowsDelivered;
    if (s.rowsDelivered >= height) return e;
    const cdr::RunLengthStop stop = s.runLength ? s.walk.stop() : cdr::RunLengthStop::None;
    if (stop == cdr::RunLengthStop::EndOfPicture) return e;  // the rest is background
    const std::string count = std::to_string(s.rowsDelivered) + " of " + std::to_string(height) + " rows arrived";
    if (stop == cdr::RunLengthStop::Jump) {
        e.status = CDRP_RUN_LENGTH_JUMP;
        e.message = "its preview uses a run-length jump (delta code), which the reader does not follow: " + count;
    } else {
        e.status = CDRP_ENDED_EARLY;
        e.message = "its preview ends early: " + count;
    }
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

namespace {

bool formKnown(cdrp_form form) { return form >= CDRP_FORM_PACKED && form <= CDRP_FORM_RGBA8; }

}  // namespace

// Checks what every delivery needs and starts the rows over. rowWidth is
// the width of the rows placed at dest.
static Error startDelivery(Drawing& drawing, cdrp_form form, size_t stride, const uint8_t* dest, int32_t rowWidth) {
    Error e = drawing.deliverable();
    if (e.failed()) return e;
    if (!formKnown(form)) return failure(CDRP_BAD_ARGUMENT, "unknown picture form");
    const size_t pixelBytes = form == CDRP_FORM_RGBA8 ? 4 : 3;  // scaled rows are RGB8 or RGBA8
    const size_t bytes = rowWidth == drawing.description().width ? drawing.rowBytes(form)
                                                                 : pixelBytes * static_cast<size_t>(rowWidth);
    if (bytes == 0) return failure(CDRP_BAD_ARGUMENT, "the picture does not come in that form");
    if (dest == nullptr || stride < bytes) return failure(CDRP_BAD_ARGUMENT, "no room for a row at that stride");
    if (!drawing.rewind()) return failure(CDRP_READ_FAILED, "the drawing cannot be read again from its preview's rows");
    return Error{};
}

Error Drawing::readPicture(cdrp_form form, uint8_t* dest, size_t stride) {
    Error e = startDelivery(*this, form, stride, dest, state_->description.width);
    if (e.failed()) return e;
    const int64_t height = state_->description.height;
    std::vector<uint8_t>& row = state_->row;
    for (int64_t k = 0; k < height; ++k) {
        if (!nextRow(row.data())) std::fill(row.begin(), row.end(), 0);
        convertRow(row.data(), form, dest + static_cast<size_t>(height - 1 - k) * stride);
    }
    return rowsOutcome();
}

int Drawing::readBand(cdrp_form form, uint8_t* dest, size_t stride, int32_t maxRows, cdrp_band* band, Error* error) {
    State& s = *state_;
    const int32_t height = s.description.height;
    if (s.bandRowsPlaced == 0) {
        Error e = startDelivery(*this, form, stride, dest, s.description.width);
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
        setError(error, rowsOutcome());
        return 0;
    }
    const int32_t rows = std::min(maxRows, height - s.bandRowsPlaced);
    const int32_t top = height - s.bandRowsPlaced - rows;
    for (int32_t i = 0; i < rows; ++i) {
        if (!nextRow(s.row.data())) std::fill(s.row.begin(), s.row.end(), 0);
        convertRow(s.row.data(), form, dest + static_cast<size_t>(rows - 1 - i) * stride);
    }
    s.bandRowsPlaced += rows;
    band->top = top;
    band->rows = rows;
    return 1;
}

Error Drawing::readScaled(cdrp_form form, int32_t width, int32_t height, uint8_t* dest, size_t stride) {
    if (form != CDRP_FORM_RGB8 && form != CDRP_FORM_RGBA8) return failure(CDRP_BAD_ARGUMENT, "scaled pictures are RGB8 or RGBA8");
    const Description& d = state_->description;
    if (Error why = deliverable(); why.failed()) return why;
    if (width <= 0 || height <= 0 || width > d.width || height > d.height) {
        return failure(CDRP_BAD_ARGUMENT, "a scaled size must be positive and no larger than the picture");
    }
    Error e = startDelivery(*this, form, stride, dest, width);
    if (e.failed()) return e;
    AreaScaler scaler({d.width, d.height}, {width, height});
    std::vector<uint8_t> rgb(3 * static_cast<size_t>(d.width));
    std::vector<uint8_t>& row = state_->row;
    int32_t emitted = 0;
    const auto place = [&](const uint8_t* scaled) {
        uint8_t* out = dest + static_cast<size_t>(height - 1 - emitted) * stride;
        emitted += 1;
        if (form == CDRP_FORM_RGB8) {
            std::memcpy(out, scaled, 3 * static_cast<size_t>(width));
        } else {
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(out + 4 * static_cast<size_t>(x), scaled + 3 * static_cast<size_t>(x), 3);
                out[4 * static_cast<size_t>(x) + 3] = 255;
            }
        }
        return true;
    };
    int32_t k = 0;
    for (; k < d.height && nextRow(row.data()); ++k) {
        convertRow(row.data(), CDRP_FORM_RGB8, rgb.data());
        scaler.push(rgb.data(), place);
    }
    // Rows that did not arrive are blank. Once the output row they begin in
    // is complete, every later output row is blank through and through:
    // those are filled at once, however many rows the header claims.
    std::fill(row.begin(), row.end(), 0);
    convertRow(row.data(), CDRP_FORM_RGB8, rgb.data());
    const int32_t partlyFilled = emitted;
    for (; k < d.height && emitted == partlyFilled; ++k) scaler.push(rgb.data(), place);
    if (emitted < height) {
        std::vector<uint8_t> blank(3 * static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) std::memcpy(blank.data() + 3 * static_cast<size_t>(x), rgb.data(), 3);
        while (emitted < height) place(blank.data());
    }
    return rowsOutcome();
}

}  // namespace cdrpicture
