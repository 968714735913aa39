// Memory placed against inaccessible pages, so that touching a byte just
// before or after a block traps.
#pragma once

#include <cstddef>

namespace cdrtesthost {

// Which end of a guarded block abuts an inaccessible page. A block is rarely
// a whole number of pages, so only one end can: the bytes between the other
// end and its page are filled with a pattern that is checked when the block
// is freed, so a write there is caught too, though later.
// At first Back, or Front when the environment variable CDR_GUARDED_END is
// "front", so that a whole test run can be made with either placement.
enum class GuardedEnd { Back, Front };
void setGuardedEnd(GuardedEnd end);  // for blocks made from now on
GuardedEnd guardedEnd();

// A block of bytes between two inaccessible pages, one end against its page.
// Null when the pages cannot be had.
void* guardedAlloc(size_t bytes);
// Frees a block from guardedAlloc; aborts with a message when a write
// landed in the slack beside it.
void guardedFree(void* block, size_t bytes);

}  // namespace cdrtesthost
