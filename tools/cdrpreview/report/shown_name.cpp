/*
 * Decodes UTF-8 strictly, one sequence at a time, and uses that to decide how a name is shown.
 * shownName returns a name that isPlain accepts untouched; otherwise it walks the name again,
 * copying good characters and escaping the rest byte by byte.
 */
#include "shown_name.h"

#include <cstdio>

namespace cdrpreview {
namespace {

// Besides the ASCII controls this takes in DEL and 0x80 to 0x9F, which some terminals also obey.
bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool isPlain(const std::string& name) {
    for (size_t i = 0; i < name.size();) {
        uint32_t c = 0;
        const size_t length = utf8SequenceAt(name, i, &c);
        if (length == 0 || isControl(c)) return false;
        i += length;
    }
    return true;
}

}  // namespace

size_t utf8SequenceAt(const std::string& text, size_t at, uint32_t* codePoint) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t c = 0;
    // The smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused.
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // gives 0.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (c < least || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return 0;
    *codePoint = c;
    return length;
}

std::string shownName(const std::string& name) {
    if (isPlain(name)) return name;
    std::string out = "$'";
    for (size_t i = 0; i < name.size();) {
        uint32_t c = 0;
        const size_t length = utf8SequenceAt(name, i, &c);
        if (length > 0 && !isControl(c)) {
            if (c == '\'' || c == '\\') out += '\\';
            out.append(name, i, length);
            i += length;
            continue;
        }
        // A control character of two bytes, such as C2 85, comes out as \xc2\x85: once the first
        // byte is escaped, the second does not start a sequence.
        const auto byte = static_cast<uint8_t>(name[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
        i += 1;
    }
    return out + "'";
}

}  // namespace cdrpreview
