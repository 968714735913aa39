// Every host call the reader makes, failed in turn: for each operation and
// each N from 1 until an N-th call no longer happens, the N-th call fails on
// a picture of every stored form. The reader must fail cleanly or go on
// correctly, and after shutdown nothing may be left unreleased, released
// twice or released through the wrong operation.
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

#include "cdr_builder.h"
#include "guard_ends.h"
#include "host_fault_kinds.h"
#include "whole_road.h"

namespace cdrtest {
namespace {

struct Picture {
    Form form;
    int32_t padMono = 0;
    uint32_t headerSize = 40;
};

std::string pictureName(const Picture& p) {
    std::string name = formName(p.form);
    if (p.padMono) name += "Widened";
    if (p.headerSize != 40) name += "Header" + std::to_string(p.headerSize);
    return name;
}

void PrintTo(const Picture& p, std::ostream* os) { *os << pictureName(p); }

std::vector<Picture> everyPicture() {
    std::vector<Picture> pictures;
    for (Form form : kAllForms) pictures.push_back({form});
    pictures.push_back({Form::Pal1, 1});
    pictures.push_back({Form::Pal8, 0, 12});
    pictures.push_back({Form::Rgb24, 0, 108});
    return pictures;
}

// Enough rows that the window is refilled more than once.
Bytes drawingOf(const Picture& p) {
    Dib dib = patternPicture(p.form, 61, 700);
    dib.headerSize = p.headerSize;
    if (p.headerSize == 12) dib.between = storedPalette(1 << dib.bitCount, 3);
    return cdrFile(dib);
}

int faultsSurvived = 0;

class HostFaults : public testing::TestWithParam<Picture> {
protected:
    static void TearDownTestSuite() {
        std::cout << "host faults injected and survived: " << faultsSurvived << "\n";
    }
};

// Each pass from the first row delivers the rows of the undisturbed run, or
// a leading part of them when the data ended early.
void expectLeadingRows(const RoadOutcome& out, const RoadOutcome& reference) {
    const std::vector<Bytes>& allRows = reference.passes[0];
    for (size_t p = 0; p < out.passes.size(); ++p) {
        if (!out.fromFirstRow[p]) continue;
        const std::vector<Bytes>& pass = out.passes[p];
        ASSERT_LE(pass.size(), allRows.size());
        for (size_t r = 0; r < pass.size(); ++r) ASSERT_EQ(pass[r], allRows[r]) << "row " << r;
    }
}

// Fails the first, second, ... call of fault's operation until a run makes
// fewer calls than that.
void sweepFault(const HostFault& fault, const Bytes& file, int32_t padMono, const RoadOutcome& reference) {
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(nth));
        cdrtesthost::MemoryStream stream(file);
        cdrtesthost::Services services;
        services.setGuardPages(true);
        injectFault(fault, nth, stream, services);
        const RoadOutcome out = driveWholeRoad(stream, services, padMono);
        if (callsMade(fault, stream, services) < nth) return;
        ++faultsSurvived;

        ASSERT_TRUE(out.rowStayedInside);
        ASSERT_TRUE(out.countedDown);
        ASSERT_TRUE(out.hostBytesKept);
        ASSERT_TRUE(out.gaveEverythingBack);
        ASSERT_TRUE(out.misuse.empty()) << out.misuse.front();
        expectLeadingRows(out, reference);
        // A short read is not the end of the data: nothing may be lost.
        if (fault.op == cdrtesthost::Op::Read && fault.readFault == cdrtesthost::ReadFault::Short && out.opened) {
            ASSERT_EQ(out.passes, reference.passes);
        }
    }
}

TEST_P(HostFaults, EachCallFailedInTurnFailsCleanlyOrGoesOnCorrectly) {
    const Picture picture = GetParam();
    const Bytes file = drawingOf(picture);
    const RoadOutcome reference = driveWholeRoad(file, picture.padMono, true);
    ASSERT_TRUE(reference.opened);
    ASSERT_TRUE(reference.clean());
    ASSERT_EQ(reference.passes.size(), 3u);
    ASSERT_EQ(reference.passes[0], reference.passes[1]);

    withEachGuardedEnd([&](cdrtesthost::GuardedEnd end) {
        SCOPED_TRACE(guardedEndName(end));
        for (const HostFault& fault : kHostFaults) sweepFault(fault, file, picture.padMono, reference);
    });
}

INSTANTIATE_TEST_SUITE_P(EveryForm, HostFaults, testing::ValuesIn(everyPicture()),
                         [](const testing::TestParamInfo<Picture>& info) { return pictureName(info.param); });

}  // namespace
}  // namespace cdrtest
