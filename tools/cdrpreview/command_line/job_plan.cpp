// Plans the jobs: inputs expanded (folders walked with -r), each given
// its output and format, and refused beforehand when its picture would
// overwrite an input or another job's picture.
#include "job_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "cdrpicture.hpp"
#include "../report/shown_name.h"
#include "../system/platform.h"

namespace fs = std::filesystem;

namespace cdrpreview {
namespace {

bool isFolder(const std::string& path) { return factsOf(path, true).folder; }

// Whether an existing file starts as a drawing does (the library's
// signature).
bool startsAsDrawing(const std::string& path) {
    char start[CDRP_SIGNATURE_BYTES] = {};
    std::ifstream file(pathOf(path), std::ios::binary);
    const auto got = static_cast<size_t>(file.read(start, sizeof start).gcount());
    return cdrpicture::looksLikeDrawing(start, got);
}

// A drawing found or named, and the folder (relative to -o DIR) its
// picture goes into.
struct Found {
    std::string path;
    fs::path relativeFolder;
    std::string refusal;
    int status = -1;  // the library's status for the refusal, when it has one
};

// The drawings in folder and below, and a failure for each folder that
// cannot be looked through, in the order of their paths.
void walkFolder(const fs::path& folder, const fs::path& relative, std::vector<Found>* found) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;  // an entry that vanished meanwhile is no drawing
        const fs::path& path = it->path();
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            walkFolder(path, relative / path.filename(), found);
        } else if (it->is_regular_file(ignored) && namesDrawing(textOf(path))) {
            found->push_back({textOf(path), relative, ""});
        }
    }
    if (error) {
        found->push_back({textOf(folder), relative, "cannot look through the folder: " + error.message(), CDRP_READ_FAILED});
    }
}

void findDrawings(const std::string& folder, std::vector<Found>* found) {
    std::vector<Found> here;
    walkFolder(pathOf(folder), {}, &here);
    if (here.empty()) found->push_back({folder, {}, "no drawings (*.cdr) in this folder"});
    std::sort(here.begin(), here.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    found->insert(found->end(), here.begin(), here.end());
}

std::vector<Found> expandInputs(const Options& o) {
    std::vector<Found> found;
    for (const std::string& input : o.inputs) {
        if (input != "-" && isFolder(input)) {
            if (o.recursive) {
                findDrawings(input, &found);
            } else {
                found.push_back({input, {}, "it is a folder (use -r to convert the drawings in it)", CDRP_READ_FAILED});
            }
            continue;
        }
        found.push_back({input, {}, ""});
    }
    return found;
}

enum class Destination { Describe, NextToInput, Folder, OneFile };

// Why -o FILE cannot name the picture, or empty: its extension must be one
// of the formats written, and the one -f asks for. The thumbnailer form
// takes any name.
std::string pictureNameProblem(const Options& o) {
    if (o.output == "-" || o.thumbnailForm) return "";
    const std::string extension = textOf(pathOf(o.output).extension());
    if (extension.empty()) return "";
    const std::optional<Format> named = formatOfName(o.output);
    if (!named) {
        return "-o " + o.output + ": pictures are written as .png, .bmp or .ppm, not " + extension;
    }
    if (o.format && *o.format != *named) {
        return "-o " + o.output + " names a " + std::string(extensionOf(*named) + 1) + " picture, but -f asks for " +
               (extensionOf(*o.format) + 1);
    }
    return "";
}

// Where pictures go, from -o; a usage error in words when -o cannot apply.
std::pair<Destination, std::string> chooseDestination(const Options& o, size_t drawings) {
    if (o.info) return {Destination::Describe, ""};
    if (o.output.empty()) return {Destination::NextToInput, ""};
    if (o.recursive) {
        if (o.output == "-") return {Destination::Folder, "-r writes into a folder: -o - does not apply"};
        return {Destination::Folder, ""};
    }
    const bool folder = isFolder(o.output) || std::strchr(kPathSeparators, o.output.back()) != nullptr;
    if (folder) return {Destination::Folder, ""};
    const bool oneDrawing = drawings == 1 && o.inputs.size() == 1;
    if (oneDrawing) return {Destination::OneFile, pictureNameProblem(o)};
    if (o.output == "-" || formatOfName(o.output)) {
        return {Destination::OneFile, "-o " + o.output + " names one picture, but more than one drawing is given"};
    }
    return {Destination::Folder, ""};
}

std::string pictureName(const std::string& input, Format format) {
    return textOf(pathOf(input).stem()) + extensionOf(format);
}

std::string outputFor(const Found& f, const Options& o, Destination destination, Format format) {
    switch (destination) {
        case Destination::Describe: return "";
        case Destination::OneFile: return o.output;
        case Destination::Folder: return textOf(pathOf(o.output) / f.relativeFolder / pathOf(pictureName(f.path, format)));
        default: return textOf(pathOf(f.path).parent_path() / pathOf(pictureName(f.path, format)));
    }
}

// What is at a job's output now: nothing, a link, or another file.
enum class OutputNow { Nothing, Link, File };

// What is known of a drawing a job reads: a regular file has an identity.
struct Input {
    bool regular = false;
    FileIdentity identity{};
    bool operator==(const Input& other) const { return regular && other.regular && identity == other.identity; }
};

Input inputOf(const std::string& path) {
    const FileFacts facts = path == "-" ? factsOfStandardStream(0) : factsOf(path, true);
    return {facts.regular, facts.identity};
}

// The refusal for a job whose picture would land on a drawing being read
// (input is the job's own); what is at its output in *now.
std::string overwriteCheck(const Job& job, const Input& input, const std::set<FileIdentity>& inputs, OutputNow* now) {
    const FileFacts facts = job.output == "-" ? factsOfStandardStream(1) : factsOf(job.output, false);
    *now = OutputNow::File;
    if (job.output != "-" && facts.link) {
        *now = OutputNow::Link;
    } else if (job.output != "-" && !facts.exists) {
        *now = facts.missing ? OutputNow::Nothing : OutputNow::Link;  // unknown: resolved the slow way
    }
    if (!facts.regular) return "";
    const std::string where = job.output == "-" ? "standard output" : shownName(job.output);
    // The thumbnail form takes any name as the output: not the drawing's
    // own, nor another drawing's.
    if (job.thumbnail && Input{true, facts.identity} == input) {
        return "its thumbnail " + where + " would overwrite the drawing itself";
    }
    if (inputs.count(facts.identity) != 0) return "its picture " + where + " would overwrite a drawing given as input";
    if (job.thumbnail && startsAsDrawing(job.output)) {
        return "its thumbnail " + where + " would overwrite a drawing (name drawings *.cdr)";
    }
    return "";
}

// The output's path with every link resolved, as far as it exists. A path
// that cannot be resolved (a loop, a folder that may not be searched) is
// compared as written; writing to it fails later with its reason.
std::string resolvedPath(const std::string& path) {
    std::error_code error;
    std::string resolved = textOf(fs::weakly_canonical(pathOf(path), error));
    return error ? textOf(pathOf(path).lexically_normal()) : resolved;
}

// Outputs' folders resolved once each: a batch's pictures mostly share a
// few folders, and resolving a path costs a system call a part.
class ResolvedOutputs {
public:
    std::string of(const std::string& output, OutputNow now) {
        const fs::path path = pathOf(output);
        const fs::path name = path.filename();
        // Only a plain name that is no link can be put after its folder
        // unresolved.
        if (now == OutputNow::Link || name.empty() || name == "." || name == "..") return resolvedPath(output);
        const std::string folder = path.parent_path().empty() ? "." : textOf(path.parent_path());
        auto it = folders_.find(folder);
        if (it == folders_.end()) it = folders_.emplace(folder, pathOf(resolvedPath(folder))).first;
        return textOf(it->second / name);
    }

private:
    std::map<std::string, fs::path> folders_;
};

// Refuses jobs whose output is another job's output too, or an input; a
// job whose drawing and output are an earlier job's is that drawing given
// twice. inputs: each job's drawing.
void refuseClashes(std::vector<Job>* jobs, const std::vector<Input>& inputs) {
    std::set<FileIdentity> drawings;
    for (const Input& input : inputs) {
        if (input.regular) drawings.insert(input.identity);
    }
    std::map<std::string, size_t> taken;  // output, the job writing it
    ResolvedOutputs resolved;
    for (size_t i = 0; i < jobs->size(); ++i) {
        Job& job = (*jobs)[i];
        if (!job.refusal.empty() || job.output.empty()) continue;
        OutputNow now = OutputNow::Nothing;
        job.refusal = overwriteCheck(job, inputs[i], drawings, &now);
        if (!job.refusal.empty() || job.output == "-") continue;
        const std::string key = resolved.of(job.output, now);
        const auto [it, fresh] = taken.emplace(key, i);
        if (fresh) continue;
        const Job& first = (*jobs)[it->second];
        if (inputs[i] == inputs[it->second] || job.input == first.input) {
            const bool sameName = job.name == first.name;
            job.refusal = shownName(job.name) + " is given twice" + (sameName ? "" : " (as " + shownName(first.name) + ")");
            job.refusalNamesIt = true;
        } else {
            job.refusal = "its picture " + shownName(job.output) + " is also the picture of " + shownName(first.name);
        }
    }
}

}  // namespace

Plan planJobs(const Options& o) {
    Plan plan;
    const std::vector<Found> found = expandInputs(o);
    const auto [destination, usageError] = chooseDestination(o, found.size());
    if (!usageError.empty()) {
        plan.usageError = usageError;
        return plan;
    }
    const Format format = o.format.value_or(
        destination == Destination::OneFile ? formatOfName(o.output).value_or(Format::Png) : Format::Png);
    for (const Found& f : found) {
        Job job;
        job.input = f.path;
        job.name = f.path == "-" ? "standard input" : f.path;
        job.format = format;
        job.refusal = f.refusal;
        job.refusalStatus = f.status;
        job.output = f.path == "-" && destination == Destination::NextToInput
                         ? "-"
                         : outputFor(f, o, destination, format);
        job.makeFolders = destination == Destination::Folder;
        job.thumbnail = o.thumbnailForm;
        if (f.path == "-" && destination == Destination::Folder) {
            job.refusal = "a drawing from standard input needs -o FILE or -o -";
        }
        if (job.output == "-" && isTerminal(1) && job.refusal.empty()) {
            job.refusal = "will not write a picture to a terminal (use -o or redirect standard output)";
        }
        plan.jobs.push_back(std::move(job));
    }
    std::vector<Input> inputs;
    for (const Found& f : found) inputs.push_back(inputOf(f.path));
    refuseClashes(&plan.jobs, inputs);
    return plan;
}

}  // namespace cdrpreview
