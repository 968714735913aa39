// Drawings opened from a path or a file descriptor. Paths are UTF-8; on
// Windows they are converted to UTF-16 and opened in binary mode, so that
// any file name works and no byte is read as text.
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "cdrpicture.hpp"

namespace cdrpicture {
namespace {

void setFailure(Error* error, int code) {
    if (error == nullptr) return;
    *error = Error{};
    error->status = CDRP_READ_FAILED;
    error->message = std::strerror(code);
}

#ifdef _WIN32
using FileStatus = struct _stat64;
int statusOf(int fd, FileStatus* st) { return ::_fstat64(fd, st); }
int closeDescriptor(int fd) { return ::_close(fd); }
int64_t readOnce(int fd, void* dest, size_t count) {
    // _read takes an unsigned int count.
    const unsigned int chunk = count > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(count);
    return ::_read(fd, dest, chunk);
}
bool seekTo(int fd, int64_t position) { return ::_lseeki64(fd, position, SEEK_SET) == position; }

// A UTF-8 path as UTF-16; false when it is not valid UTF-8.
bool widePath(const std::string& path, std::wstring* wide) {
    if (path.empty()) {
        wide->clear();
        return true;
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                             static_cast<int>(path.size()), nullptr, 0);
    if (length <= 0) return false;
    wide->assign(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide->data(), length);
    return true;
}

int openForReading(const std::string& path) {
    std::wstring wide;
    if (!widePath(path, &wide)) {
        errno = EINVAL;
        return -1;
    }
    // Windows refuses to open a folder as "access denied": told as elsewhere.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return -1;
    }
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
#else
using FileStatus = struct stat;
int statusOf(int fd, FileStatus* st) { return ::fstat(fd, st); }
int closeDescriptor(int fd) { return ::close(fd); }
int64_t readOnce(int fd, void* dest, size_t count) { return ::read(fd, dest, count); }
bool seekTo(int fd, int64_t position) { return ::lseek(fd, position, SEEK_SET) == position; }
int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
#endif

// A descriptor's bytes: whole reads, retried when interrupted.
int64_t readDescriptor(int fd, void* dest, size_t count) {
    for (;;) {
        const int64_t n = readOnce(fd, dest, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

struct OwnedDescriptor {
    int fd;
    ~OwnedDescriptor() { closeDescriptor(fd); }
};

}  // namespace

std::unique_ptr<Drawing> Drawing::openDescriptor(int fd, const Options& options, Error* error) {
    FileStatus st{};
    if (fd < 0 || statusOf(fd, &st) != 0) {
        const int code = fd < 0 ? EBADF : errno;
        if (fd >= 0) closeDescriptor(fd);
        setFailure(error, code);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        closeDescriptor(fd);
        setFailure(error, EISDIR);
        return nullptr;
    }
    std::shared_ptr<OwnedDescriptor> owned(new OwnedDescriptor{fd});
    Source source;
    source.read = [owned](void* dest, size_t count) { return readDescriptor(owned->fd, dest, count); };
    if (S_ISREG(st.st_mode)) {
        source.seek = [owned](int64_t position) { return seekTo(owned->fd, position); };
    }
    return openSource(std::move(source), options, error);
}

std::unique_ptr<Drawing> Drawing::openPath(const std::string& path, const Options& options, Error* error) {
    const int fd = openForReading(path);
    if (fd < 0) {
        setFailure(error, errno);
        return nullptr;
    }
    return openDescriptor(fd, options, error);
}

}  // namespace cdrpicture
