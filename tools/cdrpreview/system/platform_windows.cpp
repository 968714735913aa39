// The system's side of the tool on Windows: UTF-16 paths, files told apart
// by volume and file index, scratch files deleted on close.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "input_stream.h"
#include "platform.h"
#include "windows_text.h"

namespace cdrpreview {

// Converts in two calls: the first, without a buffer, only counts the characters. The size is
// passed explicitly, so no terminator is counted or written. A failed count gives an empty string.
std::wstring wideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    }
    return wide;
}

// The same two calls the other way. The text needs no terminating null, since size says where it
// ends.
std::string utf8Of(const wchar_t* wide, size_t size) {
    if (size == 0) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), utf8.data(), length, nullptr, nullptr);
    }
    return utf8;
}

// Folds Windows codes into the errno values that callers shared with POSIX expect. EIO stands for
// every code without a match, and reasonOf relies on that.
int errnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return EIO;
    }
}

// Call it straight after the failing call, before another system call can replace the last error.
int failWithLastError() {
    errno = errnoOf(::GetLastError());
    return -1;
}

std::string reasonOf(DWORD code) {
    const int number = errnoOf(code);
    // A matched code gets the C library's wording; an unmatched one gets the system's own message
    // below.
    if (number != EIO) return std::strerror(number);
    wchar_t* text = nullptr;
    // The system allocates the text itself, hence LocalFree afterwards. Inserts are ignored
    // because no arguments are passed to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? utf8Of(text, length) : "Windows error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    // System messages end in a full stop and a line break, so "The pipe is being closed.\r\n"
    // loses its last three characters and fits into a longer line.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

const char* const kPathSeparators = "/\\";

std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(wideOf(utf8)); }
std::string textOf(const std::filesystem::path& path) { return utf8Of(path.native()); }

void holdClosedStandardStreams() {
    // Pictures on standard output and drawings on standard input are bytes,
    // never text with line ends to translate.
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
}

namespace {

// A number outside 0 to 2 gives null, which factsOfHandle reports as nothing there.
HANDLE standardHandle(int standardStream) {
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return standardStream >= 0 && standardStream <= 2 ? ::GetStdHandle(which[standardStream]) : nullptr;
}

FileFacts factsOfHandle(HANDLE handle) {
    FileFacts facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return facts;
    facts.exists = true;
    // Consoles and pipes stop here: they exist but are neither regular nor a folder, and their
    // identity stays zero.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) return facts;
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.folder;
    // The two halves of the index make one 64-bit number: high 1 and low 2 give 4294967298.
    facts.identity = {info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return facts;
}

}  // namespace

bool isTerminal(int standardStream) {
    DWORD mode = 0;
    return ::GetConsoleMode(standardHandle(standardStream), &mode) != 0;
}

FileFacts factsOf(const std::string& path, bool followLinks) {
    const std::wstring wide = wideOf(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        FileFacts facts;
        const DWORD code = ::GetLastError();
        // Other errors, such as access denied, prove nothing about the path, so exists and missing
        // both stay false.
        facts.missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return facts;
    }
    // Opened for its identity alone: no access asked, every sharing allowed.
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileFacts facts = factsOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    // The attributes were read, so something is there even if it could not be opened; regular and
    // identity then keep their defaults.
    facts.exists = true;
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The attributes are the link's own, while the handle, opened without
    // FILE_FLAG_OPEN_REPARSE_POINT, leads to the target.
    facts.link = !followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return facts;
}

FileFacts factsOfStandardStream(int standardStream) { return factsOfHandle(standardHandle(standardStream)); }

int makeFolder(const std::string& path) {
    if (::CreateDirectoryW(wideOf(path).c_str(), nullptr)) return 0;
    const DWORD code = ::GetLastError();
    // The name may belong to a file, so only a folder counts as success; a file gives EEXIST.
    const bool there = code == ERROR_ALREADY_EXISTS && factsOf(path, true).folder;
    return there ? 0 : errnoOf(code);
}

int scratchFile(const std::string& folder) {
    static std::atomic<uint32_t> counter{0};
    const std::wstring base = wideOf(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[32];
        // The process id separates running copies of the tool, and the atomic counter separates
        // threads within one.
        std::swprintf(name, 32, L"\\.cdrpreview-%lx-%x", ::GetCurrentProcessId(), counter.fetch_add(1));
        // CREATE_NEW refuses a name already in use, and the loop then tries the next number. The
        // file is deleted when its last handle closes, even if the program ends early.
        const HANDLE handle = ::CreateFileW((base + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return failWithLastError();
        }
        // From here the descriptor owns the handle, and closeFile closes both. If no descriptor is
        // made, closing the handle also deletes the file.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0) ::CloseHandle(handle);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// Splits a position into the two 32-bit halves Windows takes: 4294967301 becomes Offset 5 and
// OffsetHigh 1.
OVERLAPPED at(int64_t position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    return where;
}

// ReadFile and WriteFile take a 32-bit count, so one call moves at most 1 GiB. A request for 3 GiB
// comes back short, and the caller has to go on from there.
DWORD chunkOf(size_t count) { return count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count); }

}  // namespace

int64_t readAt(int fd, void* dest, size_t count, int64_t position) {
    OVERLAPPED where = at(position);
    DWORD got = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (::ReadFile(handle, dest, chunkOf(count), &got, &where)) return got;
    // With a position given, reading at the end of the file fails with ERROR_HANDLE_EOF; it
    // becomes 0, as pread returns.
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : failWithLastError();
}

int64_t writeAt(int fd, const void* bytes, size_t count, int64_t position) {
    OVERLAPPED where = at(position);
    DWORD wrote = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (::WriteFile(handle, bytes, chunkOf(count), &wrote, &where)) return wrote;
    return failWithLastError();
}

int closeFile(int fd) { return ::_close(fd); }

int openInput(const std::string& name, std::string* error) {
    // Asked before opening, because _wopen fails on a folder with a plain access error that would
    // hide the hint.
    if (name != "-" && factsOf(name, true).folder) {
        *error = "it is a folder (use -r to convert the drawings in it)";
        return -1;
    }
    // Standard input is duplicated, so closing the returned descriptor leaves descriptor 0 open.
    const int fd = name == "-" ? ::_dup(0) : ::_wopen(wideOf(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    if (name == "-") ::_setmode(fd, _O_BINARY);
    return fd;
}

int64_t regularFileSize(int fd) {
    // The 64-bit form holds sizes of 2 GiB and more.
    struct _stati64 st {};
    if (::_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace cdrpreview
