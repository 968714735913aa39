// What every system's output file does alike: standard output, and a
// temporary file taken back or completed at its place.
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "temporary_registry.h"

namespace cdrpreview {

OutputFile::OutputFile(std::FILE* file, Mode mode, std::string path, std::string temporary, std::string scratch,
                       int slot)
    : file_(file), mode_(mode), path_(std::move(path)), temporary_(std::move(temporary)),
      scratchFolder_(std::move(scratch)), slot_(slot) {}

std::unique_ptr<OutputFile> OutputFile::standardOutput() {
    return std::unique_ptr<OutputFile>(new OutputFile(stdout, Mode::StandardOutput, "", "", systemScratchFolder()));
}

OutputFile::~OutputFile() { discard(); }

// Each field is reset once dealt with, so the destructor's run after a commit closes and removes
// nothing twice.
void OutputFile::discard() {
    if (mode_ == Mode::StandardOutput) return;  // nothing to take back
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    FileStep step;
    if (!temporary_.empty()) removeTemporary(temporary_);
    temporary_.clear();
    forgetTemporary(slot_);
    slot_ = -1;
}

bool OutputFile::commit(std::string* error) {
    if (mode_ == Mode::StandardOutput) {
        // Standard output is flushed but stays open; a buffered write that fails shows up here.
        if (std::fflush(stdout) == 0) return true;
        *error = std::strerror(errno);
        return false;
    }
    if (mode_ == Mode::IntoExisting) return copyIntoExisting(error);
    std::FILE* file = file_;
    // Cleared before fclose, which ends the stream even when it fails; discard would otherwise
    // close it again.
    file_ = nullptr;
    // Closing writes out the last buffered bytes, so it must succeed before the rename puts the
    // file in place.
    if (std::fclose(file) != 0) {
        *error = std::strerror(errno);
        discard();
        return false;
    }
    FileStep step;
    // Direct has no temporary file to rename, so a successful close completes it.
    const bool renamed = mode_ != Mode::Replace || renameOver(temporary_, path_, error);
    if (!renamed) removeTemporary(temporary_);
    temporary_.clear();
    forgetTemporary(slot_);
    slot_ = -1;
    return renamed;
}

}  // namespace cdrpreview
