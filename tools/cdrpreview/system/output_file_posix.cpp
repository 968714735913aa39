// Where a picture is written, on POSIX systems: see output_file.h.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "new_file_mode.h"
#include "temporary_registry.h"

namespace cdrpreview {
namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file in folder, with a short name so that any legal final
// name fits beside it; the descriptor, or -1 with errno set.
int makeTemporary(const std::string& folder, std::string* name) {
    *name = folder + "/.cdrpreview-XXXXXX";
    const int fd = ::mkstemp(name->data());
    if (fd >= 0) ::fchmod(fd, newFileMode());
    return fd;
}

// Writes count bytes at position; 0, or the error number.
int writeAllAt(int fd, const char* bytes, size_t count, off_t position) {
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, bytes, count, position);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? errno : EIO;
        bytes += wrote;
        count -= static_cast<size_t>(wrote);
        position += wrote;
    }
    return 0;
}

// Where a picture for path goes, decided before anything is written.
struct Target {
    enum class Kind { New, Regular, Device } kind = Kind::New;
    std::string path;       // the file to replace or write: a link is followed when it can be by name
    bool throughLink = false;
};

bool findTarget(const std::string& path, Target* target, std::string* error) {
    target->path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;  // a new file (or a dangling link, replaced)
        *error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        target->kind = Target::Kind::Device;
        return true;
    }
    target->kind = Target::Kind::Regular;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    // Through a link: replace the file it leads to, not the link; a link
    // that leads nowhere by name (a descriptor's) gets the picture copied in.
    std::error_code ec;
    const std::string resolved = std::filesystem::canonical(path, ec).string();
    struct stat there {};
    if (!ec && ::stat(resolved.c_str(), &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino) {
        target->path = resolved;
    } else {
        target->throughLink = true;
    }
    return true;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string* error, bool intoExisting) {
    Target target;
    if (!findTarget(path, &target, error)) return nullptr;
    if (target.kind == Target::Kind::Device) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (file == nullptr) {
            *error = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return nullptr;
        }
        if (::isatty(fd)) {
            *error = "will not write a picture to a terminal";
            std::fclose(file);
            return nullptr;
        }
        return std::unique_ptr<OutputFile>(new OutputFile(file, Mode::Direct, path, "", systemScratchFolder()));
    }
    const bool copyIn = target.throughLink || (intoExisting && target.kind == Target::Kind::Regular);
    std::string folder = folderOf(target.path);
    std::string temporary;
    int fd = -1;
    int slot = -1;
    {
        FileStep step;
        fd = makeTemporary(folder, &temporary);
        if (fd < 0 && copyIn) {  // the file stays where it is: the copy may come from anywhere
            folder = systemScratchFolder();
            fd = makeTemporary(folder, &temporary);
        }
        if (fd >= 0) slot = noteTemporary(temporary);
    }
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w+b");
    if (file == nullptr) {
        *error = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            FileStep step;
            ::unlink(temporary.c_str());
            forgetTemporary(slot);
        }
        return nullptr;
    }
    const Mode mode = copyIn ? Mode::IntoExisting : Mode::Replace;
    return std::unique_ptr<OutputFile>(new OutputFile(file, mode, target.path, std::move(temporary), folder, slot));
}

void OutputFile::removeTemporary(const std::string& name) { ::unlink(name.c_str()); }

bool OutputFile::renameOver(const std::string& temporary, const std::string& path, std::string* error) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    *error = std::strerror(errno);
    return false;
}

// The complete picture, copied from the temporary file into the one at
// path, which keeps its place and its mode. A copy that fails part way
// leaves that file empty rather than holding part of a picture.
bool OutputFile::copyIntoExisting(std::string* error) {
    int failure = 0;
    const int to = std::fflush(file_) == 0 ? ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    if (to < 0) failure = errno;
    off_t at = 0;
    char buffer[1 << 16];
    while (failure == 0) {
        const ssize_t got = ::pread(::fileno(file_), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = errno;
        if (got <= 0) break;
        failure = writeAllAt(to, buffer, static_cast<size_t>(got), at);
        at += got;
    }
    if (failure == 0 && ::ftruncate(to, at) != 0) failure = errno;
    if (to >= 0) {
        if (failure != 0 && ::ftruncate(to, 0) != 0) {
            // The copy's own error is the one told.
        }
        if (::close(to) != 0 && failure == 0) failure = errno;
    }
    discard();
    if (failure != 0) *error = std::strerror(failure);
    return failure == 0;
}

std::string OutputFile::systemScratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

}  // namespace cdrpreview
