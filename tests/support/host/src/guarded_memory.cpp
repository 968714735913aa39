#include "cdrtesthost/guarded_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cdrtesthost {
namespace {

constexpr uint8_t kSlackPattern = 0xD9;

GuardedEnd endFromEnvironment() {
    const char* chosen = std::getenv("CDR_GUARDED_END");
    return chosen != nullptr && std::strcmp(chosen, "front") == 0 ? GuardedEnd::Front : GuardedEnd::Back;
}

GuardedEnd placement = endFromEnvironment();

}  // namespace

void setGuardedEnd(GuardedEnd end) { placement = end; }
GuardedEnd guardedEnd() { return placement; }

}  // namespace cdrtesthost

#if defined(__unix__)
namespace cdrtesthost {
namespace {

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

size_t placedBytes(size_t bytes) { return bytes == 0 ? 1 : bytes; }

size_t dataBytesFor(size_t placed, size_t page) { return (placed + page - 1) / page * page; }

bool slackIntact(const char* from, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<uint8_t>(from[i]) != kSlackPattern) return false;
    }
    return true;
}

}  // namespace

// Layout: [guard page][data pages][guard page], the block at the back or the
// front of the data pages and the slack beside it filled with the pattern.
// An empty block takes one byte, so that it too has a place.
void* guardedAlloc(size_t bytes) {
    const size_t page = pageSize();
    const size_t placed = placedBytes(bytes);
    const size_t data = dataBytesFor(placed, page);
    const size_t total = data + 2 * page;
    void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    char* first = static_cast<char*>(base) + page;
    if (mprotect(first, data, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, total);
        return nullptr;
    }
    std::memset(first, kSlackPattern, data);
    return placement == GuardedEnd::Back ? first + data - placed : first;
}

void guardedFree(void* block, size_t bytes) {
    const size_t page = pageSize();
    const size_t placed = placedBytes(bytes);
    const size_t data = dataBytesFor(placed, page);
    char* p = static_cast<char*>(block);
    // A block at the front starts a page; one at the back ends one. A block
    // that fills its pages exactly is both and has no slack.
    const bool atFront = reinterpret_cast<uintptr_t>(p) % page == 0;
    char* first = atFront ? p : p + placed - data;
    const size_t slack = data - placed;
    const char* slackStart = atFront ? p + placed : first;
    if (!slackIntact(slackStart, slack)) {
        std::fprintf(stderr, "guarded memory: a write landed %s a block of %zu bytes\n",
                     atFront ? "just after" : "just before", bytes);
        std::abort();
    }
    munmap(first - page, data + 2 * page);
}

}  // namespace cdrtesthost
#else
namespace cdrtesthost {
void* guardedAlloc(size_t) { return nullptr; }
void guardedFree(void*, size_t) {}
}  // namespace cdrtesthost
#endif
