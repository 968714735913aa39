#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace cdrpreview {
namespace {

// Names of the temporary files being written, for the signal handler, which
// can only look at fixed storage.
constexpr int kSlots = 64;
constexpr size_t kNameBytes = 4096;
char slotNames[kSlots][kNameBytes];
std::atomic<bool> slotInUse[kSlots];
std::atomic<bool> slotNamed[kSlots];

int noteTemporary(const std::string& name) {
    if (name.size() >= kNameBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slotInUse[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(slotNames[i], name.c_str(), name.size() + 1);
        slotNamed[i].store(true);
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot < 0) return;
    slotNamed[slot].store(false);
    slotInUse[slot].store(false);
}

void removeAndEnd(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (slotNamed[i].load()) ::unlink(slotNames[i]);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets under the process's umask, read once
// before any worker starts: reading it means setting it, and a folder made
// by another thread meanwhile would get the wrong mode.
mode_t newFileMode = 0644;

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

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string* error, bool intoExisting) {
    std::string temporary = folderOf(path) + "/." + nameOf(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    ::fchmod(fd, newFileMode);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    const int slot = noteTemporary(temporary);
    return std::unique_ptr<OutputFile>(new OutputFile(file, path, std::move(temporary), slot, intoExisting));
}

std::unique_ptr<OutputFile> OutputFile::standardOutput() {
    return std::unique_ptr<OutputFile>(new OutputFile(stdout, "", "", -1, false));
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (path_.empty()) return;  // standard output: nothing to take back
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    forgetTemporary(slot_);
    slot_ = -1;
}

bool OutputFile::commit(std::string* error) {
    if (path_.empty()) {
        if (std::fflush(stdout) == 0) return true;
        *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (intoExisting_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return copyIntoExisting(error);
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    forgetTemporary(slot_);
    slot_ = -1;
    return true;
}

// The complete picture, copied from the temporary file into the one at
// path, which keeps its place and its mode. A copy that fails part way
// leaves that file empty rather than holding part of a picture.
bool OutputFile::copyIntoExisting(std::string* error) {
    int failure = 0;
    const int to = std::fflush(file_) == 0 ? ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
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

void settleNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    newFileMode = 0666 & ~mask;
}

void removeTemporaryFilesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removeAndEnd);
}

}  // namespace cdrpreview
