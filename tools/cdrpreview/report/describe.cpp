/*
 * Turns a preview's description, or the reason there is none, into a line of text or JSON. The
 * text form passes the name through shownName; the JSON forms pass it through jsonString, which
 * cannot keep bytes that are not UTF-8. A name that isUtf8 rejects therefore also goes out as
 * hexadecimal digits in fileBytes, so the exact name can still be recovered. Sizes that are not
 * known become null in JSON.
 */
#include "describe.h"

#include <cstdio>

#include "shown_name.h"

namespace cdrpreview {
namespace {

std::string number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Names the delivered depth only when it differs: 4 stored and 8 delivered give "4 bits per pixel
// (delivered as 8)".
std::string bitsText(const PreviewDescription& p) {
    std::string text = std::to_string(p.storedBits) + (p.storedBits == 1 ? " bit per pixel" : " bits per pixel");
    if (p.deliveredBits != p.storedBits) text += " (delivered as " + std::to_string(p.deliveredBits) + ")";
    return text;
}

bool isUtf8(const std::string& text) {
    uint32_t c = 0;
    // The body sets length and the step uses it; a length of 0 returns first, so the loop cannot
    // stall. An empty text passes.
    for (size_t i = 0, length = 0; i < text.size(); i += length) {
        if ((length = utf8SequenceAt(text, i, &c)) == 0) return false;
    }
    return true;
}

// A name's bytes as a JSON string of hexadecimal digits, two a byte.
std::string hexString(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // The cast comes first because char may be signed, and a byte such as 0xE9 would then
        // shift to a negative index. As 233 it gives 14 and 9, so "e9".
        out += kDigits[static_cast<uint8_t>(c) >> 4];
        out += kDigits[static_cast<uint8_t>(c) & 15];
    }
    return out + "\"";
}

}  // namespace

std::string describeAsText(const std::string& name, const PreviewDescription& p, const StoredBytes& bytes) {
    // An unknown cut counts as none here, so the text reports one only when it is certain.
    const std::string cut = bytes.cut().value_or(false)
                                ? ", cut short inside its rows (the file holds " + std::to_string(bytes.held) + " of the " +
                                      std::to_string(bytes.needed) + " bytes they need)"
                                : "";
    return shownName(name) + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels (" +
           number(p.widthInches, "%.3f") + " x " + number(p.heightInches, "%.3f") + " in), " +
           (p.topDown ? "stored top row first, " : "") + bitsText(p) + ", " +
           cdrpicture::compressionName(p.compression) + ", " + pixelKindName(p.pixelKind) + " (pixel kind " +
           std::to_string(p.pixelKind) + "), " + std::to_string(p.paletteEntries) + " palette entries, header at byte " +
           std::to_string(p.headerOffset) + ", pixels at byte " + std::to_string(p.pixelDataOffset) + cut + "\n";
}

// Built by appending, field after field, in the order the fields are listed.
std::string describeAsJson(const std::string& name, const PreviewDescription& p, const StoredBytes& bytes) {
    std::string out = "{";
    // The value goes in as given, so callers must pass finished JSON. The opening brace alone
    // makes the size 1, which is how the first field gets no comma.
    auto field = [&out](const char* key, const std::string& value) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += value;
    };
    auto integer = [&field](const char* key, int64_t value) { field(key, std::to_string(value)); };
    auto text = [&field](const char* key, const char* value) { field(key, value ? jsonString(value) : "null"); };
    field("file", jsonString(name));
    if (!isUtf8(name)) field("fileBytes", hexString(name));
    integer("width", p.width);
    integer("height", p.height);
    field("topDown", p.topDown ? "true" : "false");
    field("widthInches", number(p.widthInches, "%.6g"));
    field("heightInches", number(p.heightInches, "%.6g"));
    integer("bitsPerPixel", p.storedBits);
    integer("deliveredBitsPerPixel", p.deliveredBits);
    text("compression", cdrpicture::compressionId(p.compression));
    field("compressionName", jsonString(cdrpicture::compressionName(p.compression)));
    integer("pixelKind", p.pixelKind);
    field("pixelKindName", jsonString(pixelKindName(p.pixelKind)));
    integer("paletteEntries", p.paletteEntries);
    integer("rowBytes", p.rowBytes);
    integer("headerOffset", p.headerOffset);
    integer("pixelDataOffset", p.pixelDataOffset);
    field("fileSize", bytes.held >= 0 ? std::to_string(bytes.held) : "null");
    field("bytesForRows", bytes.needed > 0 ? std::to_string(bytes.needed) : "null");
    field("bytesForRowsExact", bytes.needed <= 0 ? "null" : bytes.exact ? "true" : "false");
    // With 1000 bytes needed and 900 held, this is true for an exact count and null for an upper
    // limit; with 1000 held it is false.
    const std::optional<bool> cut = bytes.cut();
    field("cutInRows", !cut ? "null" : *cut ? "true" : "false");
    out += "}\n";
    return out;
}

std::string failureAsJson(const std::string& name, const std::string& error, const char* status) {
    const std::string bytes = isUtf8(name) ? "" : ",\"fileBytes\":" + hexString(name);
    return "{\"file\":" + jsonString(name) + bytes + ",\"error\":" + jsonString(error) +
           ",\"status\":" + (status ? jsonString(status) : "null") + "}\n";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        const size_t length = utf8SequenceAt(text, i, &c);
        if (length == 0) {
            out += "\\ufffd";  // a byte that is not UTF-8: the name's bytes are in another field
            i += 1;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace cdrpreview
