// The command line: what the user asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../writers/picture_format.h"

namespace cdrpreview {

struct Options {
    std::vector<std::string> inputs;  // files, directories, "-" for standard input
    std::string output;               // -o: a folder, a file, "-", or empty
    std::optional<Format> format;     // --format, when given
    bool info = false;
    bool json = false;
    bool padMono = false;
    int size = 0;  // 0: no scaling
    // --max-pixels: the most pixels (width x height as the header gives
    // them) a picture or thumbnail may have; 0: the picture library's
    // default, -1 (none): no limit.
    int64_t maxPixels = 0;
    // "--size N IN OUT": OUT is the thumbnail whatever its name; an OUT
    // that exists is written in place, and only a whole picture is written.
    bool thumbnailForm = false;
    bool recursive = false;
    int jobs = 0;  // 0: one a core
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // empty when the command line is right
};

ParsedCommandLine parseCommandLine(int argc, char** argv);

// Whether a name ends in .cdr (in any case).
bool namesDrawing(const std::string& path);
// The format a picture file name asks for by its extension, if any.
std::optional<Format> formatOfName(const std::string& path);
const char* extensionOf(Format format);

std::string usageText();
std::string helpText();
std::string versionText();

}  // namespace cdrpreview
