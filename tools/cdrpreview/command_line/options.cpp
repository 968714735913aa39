/*
 * Turns argv into Options, or into a sentence saying what is wrong with it. parseCommandLine lets
 * getopt_long split the words, hands each option to applyOption, which checks its value and stores
 * it, and collects the remaining words as inputs. takeOutputOperand may then move the second of
 * two operands from the inputs to the output, so the checks on missing drawings, repeated standard
 * input and --info with an output have to run after it. Errors go back in
 * ParsedCommandLine::error; nothing is printed here.
 */
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cdrpicture.h"

#include "../system/platform.h"

namespace cdrpreview {
namespace {

// Codes for options without a short letter. Starting at 1000 keeps them clear of the character
// codes that getopt_long returns for short options.
enum LongOnly { kJson = 1000, kPadMono, kMaxPixels };

// The last column is the code getopt_long returns, so a long option and its short letter reach the
// same case in applyOption. For the short form to work, the letter must also stand in the option
// string in parseCommandLine, with a colon if it takes a value. The row of nulls ends the table.
const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},
    {"info", no_argument, nullptr, 'i'},
    {"json", no_argument, nullptr, kJson},
    {"pad-mono", no_argument, nullptr, kPadMono},
    {"size", required_argument, nullptr, 's'},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

std::optional<Format> formatNamed(std::string name) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "png") return Format::Png;
    if (name == "bmp") return Format::Bmp;
    if (name == "ppm") return Format::Ppm;
    return std::nullopt;
}

// A whole positive decimal number no larger than max, or nothing.
std::optional<int64_t> positiveNumber(const char* text, int64_t max) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // "px" leaves end at text and "12px" leaves it on the 'p', so both are refused. With max at
    // INT64_MAX only errno catches overflow: strtoll clamps "99999999999999999999" to the largest
    // value, which is not above max.
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > max) return std::nullopt;
    return static_cast<int64_t>(value);
}

// Applies one option; an error in words, or empty.
std::string applyOption(int code, const char* argument, Options* o) {
    switch (code) {
        case 'o':
            o->output = argument;
            // Elsewhere an empty output means that no -o was given, so an explicitly empty one
            // cannot be let through.
            return o->output.empty() ? "-o wants a file or folder name, not an empty one" : "";
        case 'f':
            o->format = formatNamed(argument);
            return o->format ? "" : "unknown format '" + std::string(argument) + "' (png, bmp or ppm)";
        case 'i': o->info = true; return "";
        case kJson: o->info = true; o->json = true; return "";
        case kPadMono: o->padMono = true; return "";
        case 's': {
            // At most 1048576, so the cast to int loses nothing. 0 is refused because a size of 0
            // stands for no scaling.
            const auto n = positiveNumber(argument, 1 << 20);
            if (!n) return "--size wants a number of pixels from 1, not '" + std::string(argument) + "'";
            o->size = static_cast<int>(*n);
            return "";
        }
        case kMaxPixels: {
            // Tested before the number is parsed. It is stored as -1, while 0 keeps its meaning of
            // the library's default and so cannot be typed.
            if (std::string(argument) == "none") {
                o->maxPixels = -1;
                return "";
            }
            const auto n = positiveNumber(argument, INT64_MAX);
            if (!n) return "--max-pixels wants a number of pixels from 1, or none, not '" + std::string(argument) + "'";
            o->maxPixels = *n;
            return "";
        }
        case 'r': o->recursive = true; return "";
        case 'j': {
            const auto n = positiveNumber(argument, 1024);
            if (!n) return "-j wants a number of jobs from 1 to 1024, not '" + std::string(argument) + "'";
            o->jobs = static_cast<int>(*n);
            return "";
        }
        case 'q': o->quiet = true; return "";
        case 'h': o->help = true; return "";
        case 'V': o->version = true; return "";
        default: return "?";  // getopt has already said what is wrong
    }
}

// The option a complaint is about, as the user typed it. An unknown long
// option leaves no short letter. A value is missing only at the end of a
// word, so then the word just taken shows whether the option was long.
std::string optionAsTyped(bool valueMissing, const std::string& lastWord, int shortOption) {
    // An unknown "--colour=red" is reported as "--colour", cut at the equals sign. A final "-qs"
    // without its value does not begin with "--", so it is reported by its letter, as "-s".
    const bool longOption = valueMissing ? lastWord.rfind("--", 0) == 0 : shortOption == 0;
    if (longOption) return lastWord.substr(0, lastWord.find('='));
    return std::string("-") + static_cast<char>(shortOption);
}

// Whether two operands name one file: the same words, or one regular file
// through two names.
bool sameFile(const std::string& a, const std::string& b) {
    // The comparison of normalized paths does not touch the disk, so "./a.cdr" and "a.cdr" match
    // even when no such file exists.
    if (pathOf(a).lexically_normal() == pathOf(b).lexically_normal()) return true;
    const FileFacts first = factsOf(a, true);
    const FileFacts second = factsOf(b, true);
    return first.regular && second.regular && first.identity == second.identity;
}

// A last operand naming a picture is the output. In the thumbnailer form
// "cdrpreview --size N IN OUT" the second operand is the output whatever
// its name (thumbnail factories may pass a temporary file with no
// extension), unless it names another drawing: then both are drawings. An
// OUT that is IN itself is still the output, and refused as such.
void takeOutputOperand(Options* o) {
    // Only exactly two operands can hold an output: in "a.cdr b.cdr c.png" all three stay inputs.
    // An explicit -o also leaves both operands as inputs.
    if (!o->output.empty() || o->inputs.size() != 2) return;
    const std::string& last = o->inputs[1];
    // With --size 128, "a.cdr /tmp/x" makes /tmp/x the output, while "a.cdr b.cdr" stays two
    // drawings unless both name one file. A last "-" stays an input, as does any name without a
    // picture extension when no size is given.
    o->thumbnailForm =
        o->size > 0 && !o->info && last != "-" && (!namesDrawing(last) || sameFile(o->inputs[0], last));
    if (!o->thumbnailForm && !formatOfName(last)) return;
    // last refers into inputs, so it must be copied before pop_back destroys the string.
    o->output = last;
    o->inputs.pop_back();
}

}  // namespace

// Looks only at the last four characters, so the bare name ".cdr" counts too.
bool namesDrawing(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return false;
    std::string ext = path.substr(path.size() - 3);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "cdr";
}

// The last dot counts only after the last separator: in "out.png/thumb" it belongs to the folder,
// so there is no format. "out." gives an empty extension, which formatNamed does not know either.
std::optional<Format> formatOfName(const std::string& path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    return formatNamed(path.substr(dot + 1));
}

const char* extensionOf(Format format) {
    switch (format) {
        case Format::Bmp: return ".bmp";
        case Format::Ppm: return ".ppm";
        default: return ".png";
    }
}

// Stops at the first bad option, leaving the options parsed so far in the result. getopt_long may
// reorder argv to bring the operands to the end, so options can follow file names unless
// POSIXLY_CORRECT is set.
ParsedCommandLine parseCommandLine(int argc, char** argv) {
    ParsedCommandLine parsed;
    Options& o = parsed.options;
    opterr = 0;
    optind = 0;  // 0, not 1: starts getopt afresh, forgetting where a previous parse stopped inside a word
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?', which lets the
        // two errors be worded apart.
        const int code = getopt_long(argc, argv, ":o:f:is:rj:qhV", kLongOptions, nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            const std::string name = optionAsTyped(code == ':', argv[optind - 1], optopt);
            parsed.error = code == '?' ? "unknown option '" + name + "'"
                                       : "option '" + name + "' needs a value";
            return parsed;
        }
        parsed.error = applyOption(code, optarg, &o);
        if (!parsed.error.empty()) return parsed;
    }
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
    // Help and version need no drawing, so they leave before the operand checks; a bad option
    // anywhere among the options has already been reported.
    if (o.help || o.version) return parsed;

    takeOutputOperand(&o);
    // These checks do not return early, so when several fail the last one sets the message.
    if (o.inputs.empty()) parsed.error = "no drawing given";
    int standardInputs = 0;
    for (const std::string& input : o.inputs) standardInputs += input == "-" ? 1 : 0;
    if (standardInputs > 1) parsed.error = "standard input ('-') can be read only once";
    if (o.info && !o.output.empty()) parsed.error = "--info and --json print to standard output; -o does not apply";
    return parsed;
}

std::string usageText() {
    return "Usage: cdrpreview [OPTION]... FILE...\n";
}

// The default limit is taken from the library's constant, so the text follows it when that
// changes.
std::string helpText() {
    return usageText() +
           "Write the preview picture of each CDR drawing as PNG, BMP or PPM.\n"
           "\n"
           "  -o, --output=PATH   write into folder PATH, or to file PATH for one drawing\n"
           "                      ('-' for standard output; with -r always a folder);\n"
           "                      default: next to each drawing\n"
           "  -f, --format=FMT    png (default), bmp or ppm; -o FILE.bmp also chooses bmp\n"
           "  -i, --info          describe each preview instead of writing it\n"
           "      --json          the same as --info, one JSON object a line\n"
           "      --pad-mono      widen 1-bit pictures to multiples of 8 pixels\n"
           "  -s, --size=N        scale down so that the longer side is at most N pixels\n"
           "      --max-pixels=N  convert pictures of at most N pixels (width x height as\n"
           "                      the header gives them), thumbnails too; 'none': no\n"
           "                      limit; default: " + std::to_string(CDRP_DEFAULT_MAX_PIXELS) + "\n" +
           "  -r, --recursive     convert the drawings (*.cdr) in folders and below\n"
           "  -j, --jobs=N        convert N drawings at once (default: one a core)\n"
           "  -q, --quiet         no progress bar and no summary\n"
           "  -h, --help          show this help and exit\n"
           "  -V, --version       show the version and exit\n"
           "\n"
           "FILE '-' reads a drawing from standard input; its picture goes to standard\n"
           "output unless -o says otherwise. 'cdrpreview --size N IN OUT' writes a\n"
           "thumbnail to OUT whatever its name (PNG unless it ends in .bmp or .ppm),\n"
           "as a thumbnailer command line: an OUT that exists is written in place, and\n"
           "a drawing whose rows stop short leaves OUT untouched. A drawing whose header\n"
           "claims more pixels than --max-pixels allows is refused before a row is read.\n"
           "\n"
           "Exit status: 0 when every drawing was converted, 1 when any failed,\n"
           "2 for a wrong command line.\n";
}

std::string versionText() {
    // The std::string comes first so that + joins text instead of being applied to two character
    // pointers.
    return std::string("cdrpreview ") + CDRPREVIEW_VERSION + "\n";
}

}  // namespace cdrpreview
