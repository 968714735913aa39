// Where a picture is written, on Windows: a temporary file in the
// destination folder, renamed over the destination (MoveFileExW) once the
// picture is complete. The temporary file is opened sharing deletion, so
// that the Ctrl+C cleanup can delete it while a worker still writes it.
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "output_file.h"
#include "platform.h"
#include "temporary_registry.h"
#include "windows_text.h"

namespace cdrpreview {
namespace {

std::string folderOf(const std::string& path) {
    const std::filesystem::path folder = pathOf(path).parent_path();
    return folder.empty() ? "." : textOf(folder);
}

// A temporary file in folder with a short name, so that any legal final
// name fits beside it; its handle, or INVALID_HANDLE_VALUE with the error
// left in GetLastError().
HANDLE makeTemporary(const std::string& folder, std::string* name) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, "\\.cdrpreview-%lx-%x", ::GetCurrentProcessId(),
                      static_cast<unsigned>(counter.fetch_add(1) ^ ::GetTickCount()));
        *name = folder + suffix;
        const HANDLE handle = ::CreateFileW(wideOf(*name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

void removeFile(const std::string& name) { ::DeleteFileW(wideOf(name).c_str()); }

std::string lastReason() { return reasonOf(::GetLastError()); }

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string* error, bool intoExisting) {
    const FileFacts facts = factsOf(path, true);
    if (facts.folder) {
        *error = std::strerror(EISDIR);
        return nullptr;
    }
    if (facts.exists && !facts.regular) {  // a device (NUL, a pipe): written into directly
        const int fd = ::_wopen(wideOf(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
        std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
        if (file == nullptr) {
            *error = std::strerror(errno);
            if (fd >= 0) ::_close(fd);
            return nullptr;
        }
        DWORD mode = 0;
        if (::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode)) {
            *error = "will not write a picture to a terminal";
            std::fclose(file);
            return nullptr;
        }
        return std::unique_ptr<OutputFile>(new OutputFile(file, Mode::Direct, path, "", systemScratchFolder()));
    }
    const bool copyIn = intoExisting && facts.regular;
    std::string folder = folderOf(path);
    std::string temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    int slot = -1;
    {
        FileStep step;
        handle = makeTemporary(folder, &temporary);
        if (handle == INVALID_HANDLE_VALUE && copyIn) {  // the file stays where it is: the copy may come from anywhere
            folder = systemScratchFolder();
            handle = makeTemporary(folder, &temporary);
        }
        if (handle != INVALID_HANDLE_VALUE) slot = noteTemporary(temporary);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        *error = lastReason();
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "w+b");
    if (file == nullptr) {
        *error = std::strerror(errno);
        if (fd >= 0) {
            ::_close(fd);
        } else {
            ::CloseHandle(handle);
        }
        FileStep step;
        removeFile(temporary);
        forgetTemporary(slot);
        return nullptr;
    }
    const Mode mode = copyIn ? Mode::IntoExisting : Mode::Replace;
    return std::unique_ptr<OutputFile>(new OutputFile(file, mode, path, std::move(temporary), folder, slot));
}

void OutputFile::removeTemporary(const std::string& name) { removeFile(name); }

bool OutputFile::renameOver(const std::string& temporary, const std::string& path, std::string* error) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(wideOf(temporary).c_str(), wideOf(path).c_str(), flags)) return true;
    *error = lastReason();
    return false;
}

// The complete picture, copied from the temporary file into the one at
// path, which keeps its place. A copy that fails part way leaves that file
// empty rather than holding part of a picture.
bool OutputFile::copyIntoExisting(std::string* error) {
    std::string failure;
    const HANDLE to = std::fflush(file_) == 0
                          ? ::CreateFileW(wideOf(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                          : INVALID_HANDLE_VALUE;
    if (to == INVALID_HANDLE_VALUE) failure = lastReason();
    const int from = ::_fileno(file_);
    int64_t position = 0;
    char buffer[1 << 16];
    while (failure.empty()) {
        const int64_t got = readAt(from, buffer, sizeof buffer, position);
        if (got < 0) failure = std::strerror(errno);
        if (got <= 0) break;
        DWORD wrote = 0;
        if (!::WriteFile(to, buffer, static_cast<DWORD>(got), &wrote, nullptr) || wrote != got) {
            failure = lastReason();
        }
        position += got;
    }
    if (failure.empty() && !::SetEndOfFile(to)) failure = lastReason();
    if (to != INVALID_HANDLE_VALUE) {
        if (!failure.empty()) {
            ::SetFilePointer(to, 0, nullptr, FILE_BEGIN);
            ::SetEndOfFile(to);
        }
        if (!::CloseHandle(to) && failure.empty()) failure = lastReason();
    }
    discard();
    if (!failure.empty()) *error = failure;
    return failure.empty();
}

// New files take their permissions from the folder they are made in.
void settleNewFileMode() {}

std::string OutputFile::systemScratchFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string text = utf8Of(folder, length);
    if (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

}  // namespace cdrpreview
