// Drives one drawing down the whole road a host takes: open, picture
// object, every row until -1 or a budget, a rewind, the rows again, another
// rewind, some of the rows, shutdown.
// Watches what a careless reader would break: a row call that writes outside
// the host's row, a row count that does not count down, and anything left
// unreleased or released wrongly. Shared by the hostile-file, host-fault and
// crasher tests and by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cdrtesthost/services.h"
#include "cdrhost/session.h"
#include "cdrtesthost/stream.h"
#include "guarded_row.h"

namespace cdrtest {

struct RoadLimits {
    int64_t rowCallsPerPass = 1 << 16;
    // Larger rows are not asked for: no host hands out such a row buffer.
    int64_t maxRowBytes = 1 << 22;
    bool keepRows = true;  // off: rows are checked, not kept
};

struct RoadOutcome {
    bool opened = false;
    int pictures = 0;                                // picture objects received
    std::vector<std::vector<std::vector<uint8_t>>> passes;  // rows of each pass, if kept
    // For each pass, whether it began at the first stored row: the first
    // does, and those after a rewind that worked. After a failed rewind the
    // window is left where it was, and the rows go on from there.
    std::vector<bool> fromFirstRow;
    bool rowStayedInside = true;                     // guard bytes intact after every call
    bool countedDown = true;                         // each result one less than the last
    bool rewound = false;                            // the first rewind worked
    bool hostBytesKept = true;                       // the description's host-owned bytes untouched
    bool gaveEverythingBack = false;
    std::vector<std::string> misuse;
    int64_t rowCalls = 0;

    bool clean() const {
        return rowStayedInside && countedDown && hostBytesKept && gaveEverythingBack && misuse.empty();
    }
};

namespace road {

// One pass over the rows of picture, at most maxCalls row calls.
inline void takePass(CDRobject* picture, const RoadLimits& limits, int64_t maxCalls, RoadOutcome& out) {
    std::vector<std::vector<uint8_t>> rows;
    const int64_t rowBytes = picture->rowBytes;
    if (rowBytes < 0 || rowBytes > limits.maxRowBytes) {
        out.passes.push_back(rows);
        return;
    }
    GuardedRow buffer(static_cast<size_t>(rowBytes));
    int64_t last = INT64_MAX;
    for (int64_t call = 0; call < maxCalls; ++call) {
        const int32_t result = cdrhost::Session::row(picture, buffer.dest());
        out.rowCalls += 1;
        if (!buffer.guardsIntact()) out.rowStayedInside = false;
        if (result < 0) break;
        if (last != INT64_MAX && result != last - 1) out.countedDown = false;
        if (last == INT64_MAX && result != picture->height - 1) out.countedDown = false;
        last = result;
        if (limits.keepRows) rows.push_back(buffer.row());
    }
    out.passes.push_back(std::move(rows));
}

// The picture object and its rows, then one more object, which is of kind 1.
inline void takePicture(cdrhost::Session& session, const RoadLimits& limits, int64_t maxCalls, bool fromFirstRow,
                        RoadOutcome& out) {
    CDRobject* picture = session.nextPicture();
    if (picture == nullptr) return;
    out.pictures += 1;
    out.fromFirstRow.push_back(fromFirstRow);
    takePass(picture, limits, maxCalls, out);
    session.nextObject();
}

constexpr uint8_t kHostBytePattern = 0xA5;

template <size_t N>
bool allPattern(const uint8_t (&bytes)[N]) {
    for (uint8_t b : bytes) {
        if (b != kHostBytePattern) return false;
    }
    return true;
}

inline bool hostBytesKept(const SrcInfo& info) {
    return allPattern(info.hostBytes0) && allPattern(info.hostBytes20) && allPattern(info.hostBytes40) &&
           allPattern(info.hostBytes72) && allPattern(info.hostBytes92) && allPattern(info.hostBytes100);
}

}  // namespace road

// The whole road over stream with the given services.
inline RoadOutcome driveWholeRoad(cdrtesthost::MemoryStream& stream, cdrtesthost::Services& services, int32_t padMono,
                                  const RoadLimits& limits = {}) {
    RoadOutcome out;
    SrcInfo info = cdrtesthost::makeSrcInfo(services.record(), padMono, road::kHostBytePattern);
    {
        auto session = cdrhost::Session::open(stream, services, info);
        out.opened = session != nullptr;
        if (session) {
            // Every row; after a rewind every row again, whether the rewind
            // worked or not; after another, half of them, and shutdown with
            // the rest still to come.
            road::takePicture(*session, limits, limits.rowCallsPerPass, true, out);
            const int64_t half = out.rowCalls / 2 + 1;
            out.rewound = session->rewind(1) == 1;
            road::takePicture(*session, limits, limits.rowCallsPerPass, out.rewound, out);
            const bool rewoundAgain = session->rewind(1) == 1;
            road::takePicture(*session, limits, half, rewoundAgain, out);
            session->shutDown();
        }
        out.gaveEverythingBack = services.readerGaveEverythingBack();
    }
    out.hostBytesKept = road::hostBytesKept(info);
    out.misuse = services.misuse();
    return out;
}

inline RoadOutcome driveWholeRoad(const std::vector<uint8_t>& file, int32_t padMono, bool guardPages,
                                  const RoadLimits& limits = {}) {
    cdrtesthost::MemoryStream stream(file);
    cdrtesthost::Services services;
    services.setGuardPages(guardPages);
    return driveWholeRoad(stream, services, padMono, limits);
}

}  // namespace cdrtest
