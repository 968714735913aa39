/*
 * Opens a drawing for reading on POSIX systems and tells its size. Both checks use fstat on the
 * descriptor, so they describe what is open, not what the name leads to later.
 */
#include "input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cdrpreview {

int openInput(const std::string& name, std::string* error) {
    const int fd = name == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    // A folder opens without error under O_RDONLY, so only this test catches it.
    if (known && !S_ISDIR(st.st_mode)) return fd;
    *error = known ? "it is a folder (use -r to convert the drawings in it)" : std::strerror(errno);
    ::close(fd);
    return -1;
}

int64_t regularFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace cdrpreview
