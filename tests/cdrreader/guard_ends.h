// Runs a check with guarded blocks placed against their back guard page and
// again against their front one, so reads and writes one byte past either
// end of the reader's storage trap.
#pragma once

#include "cdrtesthost/guarded_memory.h"

namespace cdrtest {

template <typename Check>
void withEachGuardedEnd(Check check) {
    const cdrtesthost::GuardedEnd before = cdrtesthost::guardedEnd();
    for (cdrtesthost::GuardedEnd end : {cdrtesthost::GuardedEnd::Back, cdrtesthost::GuardedEnd::Front}) {
        cdrtesthost::setGuardedEnd(end);
        check(end);
    }
    cdrtesthost::setGuardedEnd(before);
}

inline const char* guardedEndName(cdrtesthost::GuardedEnd end) {
    return end == cdrtesthost::GuardedEnd::Back ? "blocks against their back guard" : "blocks against their front guard";
}

}  // namespace cdrtest
