// What the tool needs of the system where POSIX and Windows differ: paths
// are UTF-8 strings everywhere in the tool and become the system's form
// here; files are told apart by their identity, not their names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace cdrpreview {

// The characters that end a folder's name in a path: "/", on Windows also "\\".
extern const char* const kPathSeparators;

// A path of the tool's (UTF-8) as the file system library's, and back.
std::filesystem::path pathOf(const std::string& utf8);
std::string textOf(const std::filesystem::path& path);

// Standard streams that are closed are held open on the null device, so
// that no file opened later takes their place. On Windows it makes
// standard input and output binary (no line ends translated in pictures).
void holdClosedStandardStreams();

// Whether standard output (1) or standard error (2) is a terminal.
bool isTerminal(int standardStream);

// The same for the same file (device and inode, volume and file index).
using FileIdentity = std::pair<uint64_t, uint64_t>;

// What is at a path or on a standard stream, looked at once.
struct FileFacts {
    bool exists = false;   // false also when it cannot be looked at
    bool missing = false;  // it certainly does not exist
    bool link = false;     // the path itself is a symbolic link
    bool regular = false;  // a regular file (a link's target's kind)
    bool folder = false;
    FileIdentity identity{};  // for regular files
};
// With followLinks false, a link is reported as a link and its target's
// kind and identity are given as far as it can be followed.
FileFacts factsOf(const std::string& path, bool followLinks);
FileFacts factsOfStandardStream(int standardStream);

// Makes one folder (its parent must exist), with the mode the umask gives;
// 0 when it is there afterwards (made now or before), else the error
// number (EEXIST: something that is not a folder is there).
int makeFolder(const std::string& path);

// An unlinked file in folder for spooled rows; its descriptor, or -1 with
// errno set.
int scratchFile(const std::string& folder);
// Reads or writes at a position without moving a shared file position; the
// bytes moved, or -1 with errno set.
int64_t readAt(int fd, void* dest, size_t count, int64_t at);
int64_t writeAt(int fd, const void* bytes, size_t count, int64_t at);
int closeFile(int fd);

}  // namespace cdrpreview
