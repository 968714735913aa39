/*
 * Replaces the C allocator's functions for the whole process and keeps a running count of bytes in
 * use and its highest value. Allocations pass through counted, releases through uncount.
 * resetHeapPeak stores the current count as the baseline, and heapPeakSinceReset gives the rise
 * above it.
 */
#include "heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

extern "C" {
// glibc's own entry points; calling malloc from its replacement would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> baseline{0};

void* counted(void* block) {
    if (block == nullptr) return nullptr;
    // Usable size, not the requested one, because uncount can ask for the same figure again from
    // the block alone.
    const int64_t now = inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                        static_cast<int64_t>(malloc_usable_size(block));
    int64_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends when this value is stored or another thread
    // has stored one as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void free(void* block) {
    uncount(block);
    __libc_free(block);
}
void* realloc(void* block, size_t size) {
    // Before the call, as the old block may be gone after it.
    uncount(block);
    return counted(__libc_realloc(block, size));
}
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* valloc(size_t size) { return counted(__libc_memalign(4096, size)); }
void* pvalloc(size_t size) { return counted(__libc_memalign(4096, (size + 4095) & ~size_t{4095})); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = counted(__libc_memalign(alignment, size));
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"

namespace cdrbench {

void resetHeapPeak() {
    baseline.store(inUse.load());
    peak.store(baseline.load());
}

size_t heapPeakSinceReset() {
    return static_cast<size_t>(peak.load() - baseline.load());
}

}  // namespace cdrbench
