/*
 * Renders one preview description, or one failure, as a single line ending in a newline, in plain
 * text or as a JSON object. Numbers become text first, through number or std::to_string, and in
 * JSON each string value passes through jsonString. The functions keep no state and print nothing;
 * the caller gets the finished string.
 */
#include "describe.h"

#include <cstdio>

namespace cdrpreview {
namespace {

// The format must take exactly one double: 2.5 gives "2.500" with "%.3f" and "2.5" with "%.6g".
// snprintf cuts anything past 63 characters and still terminates it.
std::string number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Names the delivered depth only when it differs: 4 stored and 8 delivered give "4 bits per pixel
// (delivered as 8)".
std::string bitsText(const PreviewDescription& p) {
    std::string text = std::to_string(p.storedBits) + " bits per pixel";
    if (p.deliveredBits != p.storedBits) text += " (delivered as " + std::to_string(p.deliveredBits) + ")";
    return text;
}

}  // namespace

// The number of the pixel kind follows its name, so kinds that are all named "unknown" can still
// be told apart.
std::string describeAsText(const std::string& name, const PreviewDescription& p) {
    const std::string compression = p.compression == 0 ? "no compression" : compressionName(p.compression);
    return name + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels (" +
           number(p.widthInches, "%.3f") + " x " + number(p.heightInches, "%.3f") + " in), " + bitsText(p) +
           ", " + compression + ", " + pixelKindName(p.pixelKind) + " (pixel kind " +
           std::to_string(p.pixelKind) + "), " + std::to_string(p.paletteEntries) + " palette entries, header at byte " +
           std::to_string(p.headerOffset) + ", pixels at byte " + std::to_string(p.pixelDataOffset) + "\n";
}

// Built by appending, field after field, in the order the fields are listed.
std::string describeAsJson(const std::string& name, const PreviewDescription& p) {
    std::string out = "{";
    auto field = [&out](const char* key, const std::string& value) {
        // out holds only the brace before the first field, so a size above 1 means a comma is due.
        // The value is appended as it stands, so strings must arrive already quoted by jsonString.
        if (out.size() > 1) out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += value;
    };
    auto integer = [&field](const char* key, int64_t value) { field(key, std::to_string(value)); };
    field("file", jsonString(name));
    integer("width", p.width);
    integer("height", p.height);
    field("widthInches", number(p.widthInches, "%.6g"));
    field("heightInches", number(p.heightInches, "%.6g"));
    integer("bitsPerPixel", p.storedBits);
    integer("deliveredBitsPerPixel", p.deliveredBits);
    field("compression", jsonString(compressionName(p.compression)));
    integer("pixelKind", p.pixelKind);
    field("pixelKindName", jsonString(pixelKindName(p.pixelKind)));
    integer("paletteEntries", p.paletteEntries);
    integer("rowBytes", p.rowBytes);
    integer("headerOffset", p.headerOffset);
    integer("pixelDataOffset", p.pixelDataOffset);
    out += "}\n";
    return out;
}

// Shares the "file" key with describeAsJson; the "error" key, which descriptions lack, marks a
// failed drawing.
std::string failureAsJson(const std::string& name, const std::string& error) {
    return "{\"file\":" + jsonString(name) + ",\"error\":" + jsonString(error) + "}\n";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Without the unsigned type, a UTF-8 byte such as 0xC3 could be negative, fall below 0x20
        // and be escaped. As it is, bytes from 0x80 up are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace cdrpreview
