/*
 * Turns bytes that gave no preview into a status and a readable sentence. explainRefusal tests
 * from the front, RIFF name, form type, preview chunk name, then header, and stops at the first
 * point that settles the answer; explainHeader takes over once the header is reached.
 * refusalMayChange goes through the later points again to tell whether a longer prefix could end
 * differently. The small builders add sizes and counts to the fixed phrases, and the switch
 * functions map bare codes to texts or ids. No changing state is kept between calls.
 */
#include "refusal_reason.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cdrpicture.hpp"
#include "preview/header_analysis.h"

namespace cdrpicture {
namespace {

// The start of the reasons that name a stored form the reader does not
// take, and of the others that recur with a detail after them.
constexpr const char* kFormNotTaken = "its preview is stored in a form this reader does not take";
// These phrases must read well in two ways: statusText returns several of them bare, while
// detailed and rowsStoppedReason put a detail after them.
constexpr const char* kTooWide = "its preview is wider than this reader takes";
constexpr const char* kNoPixels = "its preview has no pixels";
constexpr const char* kTopDown = "its preview is stored top row first, which this reader does not deliver";
constexpr const char* kTooLarge = "its preview is larger than this application takes";
constexpr const char* kEndedEarly = "its preview ends early";
constexpr const char* kJump = "its preview uses a run-length jump (delta code), which the reader does not follow";
constexpr const char* kDamaged =
    "the drawing is cut short inside its preview's palette, or its preview's header is damaged";
constexpr const char* kNoPreview = "the drawing has no preview: was it saved without one?";
constexpr const char* kNotRiff = "not a CDR drawing: it is not a RIFF file";
constexpr const char* kOtherRiff = "not a CDR drawing but a RIFF file of another kind";
// Also used when one to three header bytes are there, since they cannot yet give the header's
// size.
constexpr const char* kCutBefore = "the drawing is cut short before its preview's header";
constexpr const char* kCutInside = "the drawing is cut short inside its preview's header";

// Where the form type ends and the preview chunk's name begins.
constexpr int64_t kFormTypeEnd = 12;
// The name is four bytes, 22 to 25, so this end and kChunkNameAt have to move together.
constexpr int64_t kChunkNameEnd = 26;
constexpr int64_t kChunkNameAt = 22;

std::string bitsText(int32_t bits) {
    return std::to_string(bits) + (bits == 1 ? " bit per pixel" : " bits per pixel");
}

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::string detailed(const char* reason, const std::string& detail) {
    return std::string(reason) + " (" + detail + ")";
}

// A RIFF form type as a person can read it: trailing spaces trimmed, bytes
// outside printable ASCII as \xNN.
std::string formTypeText(const uint8_t* type) {
    // Trimming stops at the first byte from the end that is not a space, so "AVI " gives "AVI",
    // inner spaces stay, and four spaces give an empty text.
    int32_t n = 4;
    while (n > 0 && type[n - 1] == ' ') --n;
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = type[i];
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminator; a byte needs no
            // more than two digits. A zero byte becomes \x00 and so cannot cut the message short.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        }
    }
    return text;
}

std::string tooShort(int64_t count) {
    return "the file is too short to be a CDR drawing (" + std::to_string(count) + " bytes)";
}

// header points just past the drawing's start and got counts the bytes there. The size field is
// judged before the length, so a header of a size not taken is named as such even when the file
// ends inside it.
Refusal explainHeader(const uint8_t* header, int64_t got) {
    if (got < 4) return {CDRP_HEADER_CUT_SHORT, kCutBefore};
    const int32_t size = cdr::takenHeaderSize(header);
    if (size == 0) {
        // The size is little-endian. The top byte is widened to unsigned before its shift, because
        // a value of 128 or more moved up 24 bits would not fit a signed int.
        const uint32_t stated = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
        return {CDRP_NOT_A_BITMAP, detailed(kFormNotTaken, "a " + std::to_string(stated) +
                                                               "-byte header; it takes 12-, 40- and 108-byte headers")};
    }
    // The reader reads the first 18 bytes of every header form at once.
    if (got < size || got < cdr::kFirstHeaderBytes) return {CDRP_HEADER_CUT_SHORT, kCutInside};
    cdr::HeaderFacts h{};
    // The facts found go into h even when the verdict is a refusal, and the messages below quote
    // them.
    switch (cdr::analyseHeader(header, cdr::kDrawingStartBytes, &h)) {
        case cdr::HeaderVerdict::FormNotTaken: {
            char buffer[32];
            // compressionText may return a pointer into buffer, so the text is joined into a
            // string while buffer is still in scope.
            return {CDRP_FORM_NOT_TAKEN,
                    detailed(kFormNotTaken, bitsText(h.bitCount) + ", " + compressionText(h.compression, buffer))};
        }
        case cdr::HeaderVerdict::TooWide: return tooWide(h.width, h.bitCount);
        // An Accepted verdict lands here too: the header itself passes, which leaves the palette
        // after it as the place the bytes can fall short.
        default: return {CDRP_DAMAGED, kDamaged};
    }
}

}  // namespace

// What the bytes are, decided on as few of them as can tell.
Refusal explainRefusal(const uint8_t* start, int64_t count) {
    // Taken first, so start is not read when there are no bytes.
    if (count <= 0) return {CDRP_TOO_SHORT, "the file is empty"};
    // Four bytes are enough to rule out RIFF, so a 5-byte text file is called not RIFF rather than
    // too short. With fewer than four, the length check below answers.
    if (count >= 4 && std::memcmp(start, "RIFF", 4) != 0) return {CDRP_NOT_RIFF, kNotRiff};
    if (count < kFormTypeEnd) return {CDRP_TOO_SHORT, tooShort(count)};
    // Three of the form type's four bytes are compared; the fourth may differ between drawings, so
    // CDR9 and CDRA both pass.
    if (std::memcmp(start + 8, "CDR", 3) != 0) {
        return {CDRP_OTHER_RIFF, detailed(kOtherRiff, formTypeText(start + 8))};
    }
    if (count < kChunkNameEnd) return {CDRP_TOO_SHORT, tooShort(count)};
    if (std::memcmp(start + kChunkNameAt, "DISP", 4) != 0) {
        return {CDRP_NO_PREVIEW, detailed(kNoPreview, "no preview chunk at byte " + std::to_string(kChunkNameAt))};
    }
    if (count < cdr::kDrawingStartBytes) return {CDRP_HEADER_CUT_SHORT, kCutBefore};
    return explainHeader(start + cdr::kDrawingStartBytes, count - cdr::kDrawingStartBytes);
}

// Answers false once the bytes at hand already hold the point that decided the refusal. The checks
// run in the order the data lies in, and each length test guards the reads after it.
bool refusalMayChange(int status, const uint8_t* start, int64_t count) {
    switch (status) {
        case CDRP_TOO_SHORT:
        case CDRP_NOT_RIFF:
        case CDRP_OTHER_RIFF:
        case CDRP_NO_PREVIEW:
        case CDRP_HEADER_CUT_SHORT:
        case CDRP_NOT_A_BITMAP:
        case CDRP_FORM_NOT_TAKEN:
        case CDRP_TOO_WIDE:
        case CDRP_DAMAGED: break;
        default: return false;  // not a refusal of the bytes
    }
    // Bytes of another kind stay so; too few to tell may become a drawing.
    if (status == CDRP_NOT_RIFF || status == CDRP_OTHER_RIFF) return false;
    // Answered from the status alone, before start and count are looked at.
    if (status == CDRP_TOO_SHORT) return true;
    // The reader decides on its own points: the preview chunk, the header,
    // then the palette. Until the bytes reach the point it refuses at, more
    // of them may open the drawing.
    const int64_t headerAt = cdr::kDrawingStartBytes;
    if (start == nullptr || count < kChunkNameEnd) return true;
    if (!cdr::hasPreviewChunk(start)) return false;
    if (count < headerAt + 4) return true;
    const int32_t size = cdr::takenHeaderSize(start + headerAt);
    // The size field is complete and will not change, so neither will a refusal that rests on it.
    if (size == 0) return false;
    // A 12-byte header still waits for 18 bytes, because the reader takes that many at once; a
    // 40-byte header waits for its own 40.
    if (count < headerAt + std::max(size, cdr::kFirstHeaderBytes)) return true;
    cdr::HeaderFacts h{};
    // The whole header is present here, so a verdict against it is final.
    if (cdr::analyseHeader(start + headerAt, headerAt, &h) != cdr::HeaderVerdict::Accepted) return false;
    // With an accepted header just the palette can still be incomplete. A 40-byte header with 256
    // entries of 4 bytes needs 40 + 1024 = 1064 bytes after headerAt: one fewer gives true, 1064
    // gives false. The product is worked out in 64 bits.
    return count < headerAt + size + int64_t{h.paletteEntryBytes} * h.form.paletteCount;
}

Refusal tooWide(int32_t width, int32_t bitCount) {
    return {CDRP_TOO_WIDE, detailed(kTooWide, std::to_string(width) + " pixels at " + bitsText(bitCount))};
}

Refusal noPixels(int32_t storedWidth, int32_t height) {
    // A width below 0 is no size: the header's value is given as it stands.
    if (storedWidth < 0) {
        return {CDRP_NO_PIXELS, detailed(kNoPixels, "its header gives a width of " + std::to_string(storedWidth))};
    }
    return {CDRP_NO_PIXELS, detailed(kNoPixels, sizeText(storedWidth, height))};
}

Refusal storedTopDown(int32_t width, int32_t height) {
    return {CDRP_TOP_DOWN, detailed(kTopDown, sizeText(width, height))};
}

Refusal tooLarge(int32_t width, int32_t height, int64_t limit) {
    return {CDRP_TOO_LARGE,
            detailed(kTooLarge, sizeText(width, height) + "; the limit is " + std::to_string(limit) + " pixels")};
}

// A status other than CDRP_RUN_LENGTH_JUMP is worded as an early end, for example "its preview
// ends early: 120 of 480 rows arrived".
std::string rowsStoppedReason(cdrp_status status, int64_t arrived, int64_t height) {
    const std::string count = std::to_string(arrived) + " of " + std::to_string(height) + " rows arrived";
    return std::string(status == CDRP_RUN_LENGTH_JUMP ? kJump : kEndedEarly) + ": " + count;
}

// Returns fixed strings that the caller must not free, and never null: an unlisted code gives
// "unknown status". Details such as sizes are left out, as a code alone does not carry them.
const char* statusText(int status) {
    switch (status) {
        case CDRP_OK: return "ok";
        case CDRP_ENDED_EARLY: return kEndedEarly;
        case CDRP_RUN_LENGTH_JUMP: return kJump;
        case CDRP_NO_PREVIEW: return kNoPreview;
        // The status covers both cut-short cases, so this text names both, where explainRefusal
        // can tell them apart.
        case CDRP_HEADER_CUT_SHORT: return "the drawing is cut short before or inside its preview's header";
        case CDRP_NOT_A_BITMAP:
        case CDRP_FORM_NOT_TAKEN: return kFormNotTaken;
        case CDRP_TOO_WIDE: return kTooWide;
        case CDRP_DAMAGED: return kDamaged;
        case CDRP_NO_PIXELS: return kNoPixels;
        case CDRP_TOP_DOWN: return kTopDown;
        case CDRP_READ_FAILED: return "the drawing cannot be read";
        case CDRP_NO_MEMORY: return "not enough memory";
        case CDRP_BAD_ARGUMENT: return "a wrong argument";
        case CDRP_TOO_SHORT: return "the file is too short to be a CDR drawing";
        case CDRP_NOT_RIFF: return kNotRiff;
        case CDRP_OTHER_RIFF: return kOtherRiff;
        case CDRP_TOO_LARGE: return kTooLarge;
        default: return "unknown status";
    }
}

// Unlike statusText, gives a distinct id for each listed status, and null for an unlisted one,
// which callers must check for.
const char* statusId(int status) {
    switch (status) {
        case CDRP_OK: return "OK";
        case CDRP_ENDED_EARLY: return "ENDED_EARLY";
        case CDRP_RUN_LENGTH_JUMP: return "RUN_LENGTH_JUMP";
        case CDRP_NO_PREVIEW: return "NO_PREVIEW";
        case CDRP_HEADER_CUT_SHORT: return "HEADER_CUT_SHORT";
        case CDRP_NOT_A_BITMAP: return "NOT_A_BITMAP";
        case CDRP_FORM_NOT_TAKEN: return "FORM_NOT_TAKEN";
        case CDRP_TOO_WIDE: return "TOO_WIDE";
        case CDRP_DAMAGED: return "DAMAGED";
        case CDRP_NO_PIXELS: return "NO_PIXELS";
        case CDRP_TOP_DOWN: return "TOP_DOWN";
        case CDRP_READ_FAILED: return "READ_FAILED";
        case CDRP_NO_MEMORY: return "NO_MEMORY";
        case CDRP_BAD_ARGUMENT: return "BAD_ARGUMENT";
        case CDRP_TOO_SHORT: return "TOO_SHORT";
        case CDRP_NOT_RIFF: return "NOT_RIFF";
        case CDRP_OTHER_RIFF: return "OTHER_RIFF";
        case CDRP_TOO_LARGE: return "TOO_LARGE";
        default: return nullptr;
    }
}

// The code is the index into the table, so the order of the names matters and the bound of 6 must
// follow the table's length. Codes outside 0 to 5 give null.
const char* compressionId(int compression) {
    static const char* const kIds[] = {"none", "rle8", "rle4", "bitfields", "jpeg", "png"};
    return compression >= 0 && compression < 6 ? kIds[compression] : nullptr;
}

// The result is either a fixed string or buffer itself, so it must not outlive buffer.
const char* compressionText(int64_t compression, char (&buffer)[32]) {
    static const char* const kNames[] = {"no compression", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
    if (compression >= 0 && compression < 6) return kNames[compression];
    // The words take 17 of the 31 usable characters, leaving 14 for the number: a 32-bit code
    // fits, and a longer one is cut off, not written past the end.
    std::snprintf(buffer, sizeof buffer, "compression code %lld", static_cast<long long>(compression));
    return buffer;
}

}  // namespace cdrpicture
