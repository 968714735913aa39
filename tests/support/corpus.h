// The shared corpus of BMP pictures wrapped as CDR previews, when present.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cdr_builder.h"

namespace cdrtest {

struct CorpusEntry {
    std::string file;       // path relative to the corpus folder
    std::string expect;     // rows, prefix, refused, no-rows, safe
    std::string reference;  // relative path of a PPM, or empty
};

// Names the entry in test output (and keeps the printer off its padding).
inline void PrintTo(const CorpusEntry& e, std::ostream* out) { *out << e.file << " (" << e.expect << ")"; }

// The corpus folder, or empty when it is not there.
std::string corpusDir();
std::vector<CorpusEntry> corpusEntries();

bool readFile(const std::string& path, Bytes* out);

struct Ppm {
    int width = 0;
    int height = 0;
    Bytes rgb;  // top row first
};
bool readPpm(const std::string& path, Ppm* out);

}  // namespace cdrtest
