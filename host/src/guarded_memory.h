// Memory placed against inaccessible pages, so that touching a byte just
// before or after a block traps.
#pragma once

#include <cstddef>

namespace cdrhost {

// A block of bytes whose end abuts an inaccessible page (and whose start
// follows one). Null when the pages cannot be had.
void* guardedAlloc(size_t bytes);
void guardedFree(void* block, size_t bytes);

}  // namespace cdrhost
