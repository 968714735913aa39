/*
 * Parses an expectation file line by line: readExpectation splits off the key and readLine stores
 * the values after it. An unknown key, an empty line or a value that does not parse fails the
 * whole read. Fields whose key is absent keep the struct's defaults, while results and row lines
 * add to what is there.
 */
#include "expectation.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool fromHex(const std::string& text, std::vector<uint8_t>* out) {
    out->clear();
    // A lone "-" stands for no bytes, because with nothing written the >> in readLine would fail.
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // At most two digits are read at a time, so "0aff" gives 0x0a and then 0xff.
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
        out->push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool readLine(const std::string& key, std::istringstream& values, Expectation* e) {
    if (key == "padMono") return static_cast<bool>(values >> e->padMono);
    if (key == "maxRead") return static_cast<bool>(values >> e->maxRead);
    if (key == "rewindAfter") return static_cast<bool>(values >> e->rewindAfter);
    if (key == "open") {
        int opens = 0;
        values >> opens;
        e->opens = opens == 1;
        return static_cast<bool>(values);
    }
    if (key == "info") return static_cast<bool>(values >> e->pixelKind >> e->boundsRight >> e->boundsBottom);
    // std::hex stays set on the stream, but each line has a stream of its own, so later lines are
    // read as decimal again.
    if (key == "inches") return static_cast<bool>(values >> std::hex >> e->widthInchesBits >> e->heightInchesBits);
    if (key == "object")
        return static_cast<bool>(values >> e->width >> e->height >> e->bitCount >> e->rowBytes >> e->objectPixelKind);
    if (key == "palette") {
        std::string hex;
        return values >> e->paletteEntries >> hex && fromHex(hex, &e->palette);
    }
    if (key == "results") {
        for (int32_t r; values >> r;) e->results.push_back(r);
        return !e->results.empty();
    }
    if (key == "row") {
        std::string hex;
        // The row is added first so that fromHex can fill it in place, and it stays, empty, for a
        // "-" line.
        e->rows.emplace_back();
        return values >> hex && fromHex(hex, &e->rows.back());
    }
    return false;
}

}  // namespace

bool readExpectation(const std::string& path, Expectation* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    *out = Expectation{};
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream values(line);
        std::string key;
        values >> key;
        if (!readLine(key, values, out)) {
            *error = path + ":" + std::to_string(number) + ": cannot read \"" + line.substr(0, 60) + "\"";
            return false;
        }
    }
    return true;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
