// What every fuzz target demands of a run down the whole road: the reader
// wrote only inside the host's row, counted its rows down, and gave back
// everything it made through the right operations. Anything else aborts,
// so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "whole_road.h"

namespace cdrfuzz {

// Small enough that one input never takes long.
inline constexpr cdrtest::RoadLimits kLimits{4096, 1 << 20, false};

inline void require(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void requireClean(const cdrtest::RoadOutcome& out) {
    require(out.rowStayedInside, "a row call wrote outside the host's row");
    require(out.countedDown, "row results did not count down by one");
    require(out.hostBytesKept, "the reader wrote host-owned bytes of the description");
    require(out.gaveEverythingBack, "the reader left blocks or palettes unreleased");
    for (const std::string& misuse : out.misuse) require(false, misuse.c_str());
}

}  // namespace cdrfuzz
