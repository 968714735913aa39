// The process's heap high-water mark, from the C allocator's entry points
// wrapped in the benchmark program, so the reader's host and every decoder
// are measured the same way.
#pragma once

#include <cstddef>

namespace cdrbench {

// Starts a new high-water mark at the heap in use now.
void resetHeapPeak();
// Largest number of bytes in use above the mark's start since the reset.
size_t heapPeakSinceReset();

}  // namespace cdrbench
