// Where a picture is written: a temporary file in the destination folder,
// renamed into place only once the picture is complete, or standard output.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace cdrpreview {

class OutputFile {
public:
    // A temporary file next to path; null with the reason in *error. With
    // intoExisting, a regular file already at path when the picture is
    // committed gets the picture written into it rather than replaced, so
    // that a program holding it open reads the picture through it.
    static std::unique_ptr<OutputFile> create(const std::string& path, std::string* error,
                                              bool intoExisting = false);
    static std::unique_ptr<OutputFile> standardOutput();
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* file() const { return file_; }
    // Closes the temporary file and renames it to its path (or copies it
    // into the file there, as create says).
    bool commit(std::string* error);

private:
    OutputFile(std::FILE* file, std::string path, std::string temporary, int slot, bool intoExisting)
        : file_(file), path_(std::move(path)), temporary_(std::move(temporary)), slot_(slot),
          intoExisting_(intoExisting) {}
    void discard();
    bool copyIntoExisting(std::string* error);

    std::FILE* file_;
    std::string path_;       // empty for standard output
    std::string temporary_;
    int slot_;               // where the temporary name is noted for signals, or -1
    bool intoExisting_;
};

// Reads the process's umask for the pictures' mode; call before any
// thread starts.
void settleNewFileMode();

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written
// before the program ends.
void removeTemporaryFilesOnSignals();

}  // namespace cdrpreview
