// Where a picture is written. A new or replaced file is written as a
// temporary file in the destination folder and renamed into place only once
// the picture is complete; a file that must keep its place (the thumbnailer
// form's output, or a file reached through a link that cannot be followed by
// name) gets the complete picture copied into it; a device, FIFO or socket
// is written into directly, and never renamed over; standard output is
// written as it is.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace cdrpreview {

class OutputFile {
public:
    // The output for path; null with the reason in *error. With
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
    // Whether the writers may seek in file() (a temporary file may; a
    // device, FIFO or standard output may not be relied on to).
    bool seekable() const { return !temporary_.empty(); }
    // Where a writer may put an unlinked file of its own: the output's
    // folder, or the system's for standard output and devices.
    const std::string& scratchFolder() const { return scratchFolder_; }
    // Completes the picture at its place.
    bool commit(std::string* error);

private:
    enum class Mode { Replace, IntoExisting, Direct, StandardOutput };
    OutputFile(std::FILE* file, Mode mode, std::string path, std::string temporary, std::string scratch,
               int slot = -1);
    void discard();
    bool copyIntoExisting(std::string* error);
    // The system's removal of a temporary file, and its rename over path
    // (false with the reason in *error).
    static void removeTemporary(const std::string& name);
    static bool renameOver(const std::string& temporary, const std::string& path, std::string* error);
    // The system's folder for scratch files ($TMPDIR, else /tmp; on Windows
    // GetTempPathW's).
    static std::string systemScratchFolder();

    std::FILE* file_;
    Mode mode_;
    std::string path_;
    std::string temporary_;  // empty when written directly
    std::string scratchFolder_;
    int slot_ = -1;          // where the temporary name is noted for signals, or -1
};

// Reads the process's umask for the pictures' mode; call before any
// thread starts.
void settleNewFileMode();

// Makes room to note the temporary files of up to writers workers at once,
// and makes SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows Ctrl+C,
// Ctrl+Break and the console's closing) remove them before the program
// ends. Call before any thread starts.
void removeTemporaryFilesOnSignals(int writers);

}  // namespace cdrpreview
