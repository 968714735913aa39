/*
 * Answers the tool's questions to the system with POSIX calls: what a path or stream is, making
 * folders, scratch files, and reads and writes at a position. Both lookups turn a stat result into
 * FileFacts through one helper, and a failed lookup leaves the defaults standing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"

namespace cdrpreview {

const char* const kPathSeparators = "/";

std::filesystem::path pathOf(const std::string& utf8) { return utf8; }
std::string textOf(const std::filesystem::path& path) { return path.string(); }

void holdClosedStandardStreams() {
    // Opened the wrong way round, so that writes to them fail as writes to
    // a closed stream should.
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means the descriptor is closed; an open one is left alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number, normally fd itself as the lower ones are already
        // held; dup2 covers the other case.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool isTerminal(int standardStream) { return ::isatty(standardStream) != 0; }

namespace {

void describe(const struct stat& st, FileFacts* facts) {
    facts->exists = true;
    facts->regular = S_ISREG(st.st_mode);
    facts->folder = S_ISDIR(st.st_mode);
    facts->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

FileFacts factsOf(const std::string& path, bool followLinks) {
    FileFacts facts;
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        facts.missing = errno == ENOENT;
        return facts;
    }
    if (!followLinks && S_ISLNK(st.st_mode)) {
        facts.link = true;
        // The target's facts overwrite the link's own in st. A dangling link returns with link
        // true and exists false.
        if (::stat(path.c_str(), &st) != 0) return facts;
    }
    describe(st, &facts);
    return facts;
}

FileFacts factsOfStandardStream(int standardStream) {
    FileFacts facts;
    struct stat st {};
    if (::fstat(standardStream, &st) == 0) describe(st, &facts);
    return facts;
}

int makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    // Kept because the stat below may change errno.
    const int error = errno;
    struct stat st {};
    return error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : error;
}

int scratchFile(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors mean O_TMPFILE is not supported here, so a named file is tried; other
    // errors are final.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    std::string name = folder + "/.cdrpreview-XXXXXX";
    const int made = ::mkstemp(name.data());
    // The name goes at once; the data lasts until the descriptor is closed.
    if (made >= 0) ::unlink(name.c_str());
    return made;
}

int64_t readAt(int fd, void* dest, size_t count, int64_t at) {
    return ::pread(fd, dest, count, static_cast<off_t>(at));
}

int64_t writeAt(int fd, const void* bytes, size_t count, int64_t at) {
    return ::pwrite(fd, bytes, count, static_cast<off_t>(at));
}

int closeFile(int fd) { return ::close(fd); }

}  // namespace cdrpreview
