// Runs a check with guarded blocks placed against their back guard page and
// again against their front one, so reads and writes one byte past either
// end of the reader's storage trap.
#pragma once

#include "../../host/src/guarded_memory.h"

namespace cdrtest {

template <typename Check>
void withEachGuardedEnd(Check check) {
    const cdrhost::GuardedEnd before = cdrhost::guardedEnd();
    for (cdrhost::GuardedEnd end : {cdrhost::GuardedEnd::Back, cdrhost::GuardedEnd::Front}) {
        cdrhost::setGuardedEnd(end);
        check(end);
    }
    cdrhost::setGuardedEnd(before);
}

inline const char* guardedEndName(cdrhost::GuardedEnd end) {
    return end == cdrhost::GuardedEnd::Back ? "blocks against their back guard" : "blocks against their front guard";
}

}  // namespace cdrtest
