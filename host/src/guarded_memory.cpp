/*
 * Maps a block between two inaccessible pages with its end flush against the upper one, so an
 * overrun faults at once. Off Unix, allocation just returns null.
 */
#include "guarded_memory.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>

namespace cdrhost {
namespace {

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

size_t dataPages(size_t bytes) {
    const size_t page = pageSize();
    return (bytes + page - 1) / page;
}

}  // namespace

// Layout: [guard page][data pages, block placed at their end][guard page].
void* guardedAlloc(size_t bytes) {
    const size_t page = pageSize();
    // Zero bytes still take one data page. With 4096-byte pages, 5000 bytes take two, and the
    // block starts 3192 bytes into them.
    const size_t data = dataPages(bytes == 0 ? 1 : bytes) * page;
    const size_t total = data + 2 * page;
    void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    char* first = static_cast<char*>(base) + page;
    if (mprotect(first, data, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, total);
        return nullptr;
    }
    return first + data - bytes;
}

void guardedFree(void* block, size_t bytes) {
    const size_t page = pageSize();
    const size_t data = dataPages(bytes == 0 ? 1 : bytes) * page;
    // Finds the first data page from the block's end, so bytes must be the size given to
    // guardedAlloc.
    char* first = static_cast<char*>(block) + bytes - data;
    munmap(first - page, data + 2 * page);
}

}  // namespace cdrhost
#else
namespace cdrhost {
void* guardedAlloc(size_t) { return nullptr; }
void guardedFree(void*, size_t) {}
}  // namespace cdrhost
#endif
