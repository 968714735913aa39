// A drawing in memory opened through the test host, for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cdr_builder.h"
#include "cdrhost/session.h"
#include "cdrtesthost/delivered_picture.h"
#include "cdrtesthost/services.h"
#include "cdrtesthost/stream.h"
#include "base/source.h"

namespace cdrtest {

struct Opened {
    explicit Opened(Bytes file, int32_t padMono = 0)
        : stream(std::move(file)), info(cdrtesthost::makeSrcInfo(services.record(), padMono)) {
        // A read or write just past any block the reader gets traps.
        services.setGuardPages(true);
    }

    // Opens the drawing; false when the reader refuses it.
    bool open() {
        session = cdrhost::Session::open(stream, services, info);
        return session != nullptr;
    }
    CDRsrc* src() const { return session->source(); }
    CDRobject* picture() { return session->nextPicture(); }
    // Shuts down and tells whether the reader gave back all it made,
    // through the right operations.
    bool closedCleanly() {
        if (session) session->shutDown();
        return services.readerGaveEverythingBack() && services.misuse().empty();
    }

    cdrtesthost::MemoryStream stream;
    cdrtesthost::Services services;
    SrcInfo info;
    std::unique_ptr<cdrhost::Session> session;
};

// The description the reader writes at an open: its constant codes, the
// bounds of a width x height picture at the origin, its size at 96 pixels
// an inch, and the pixel kind.
inline void expectDescribedAs(const SrcInfo& info, int32_t width, int32_t height, int32_t pixelKind) {
    EXPECT_EQ(info.formatCode, 47);
    EXPECT_EQ(info.sourceKind, 2);
    EXPECT_EQ(info.sourceFlag, 1);
    EXPECT_EQ(info.boundsLeft, 0);
    EXPECT_EQ(info.boundsTop, 0);
    EXPECT_EQ(info.boundsRight, width);
    EXPECT_EQ(info.boundsBottom, height);
    EXPECT_DOUBLE_EQ(info.widthInches, width / 96.0);
    EXPECT_DOUBLE_EQ(info.heightInches, height / 96.0);
    EXPECT_EQ(info.pixelKind, pixelKind);
}

// Rows of a picture delivered by its row function until -1.
inline cdrtesthost::DeliveredPicture allRows(CDRobject* picture, int64_t maxCalls = 1 << 20) {
    return cdrtesthost::takeRows(picture, 0, maxCalls);
}

}  // namespace cdrtest
