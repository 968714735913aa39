// A drawing in memory opened through the stand-in host, for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cdr_builder.h"
#include "cdrhost/session.h"
#include "reader/source.h"

namespace cdrtest {

struct Opened {
    explicit Opened(Bytes file, int32_t padMono = 0)
        : stream(std::move(file)), info(cdrhost::makeSrcInfo(services.record(), padMono)) {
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

    cdrhost::MemoryStream stream;
    cdrhost::Services services;
    SrcInfo info;
    std::unique_ptr<cdrhost::Session> session;
};

// Rows of a picture delivered by its row function until -1.
inline cdrhost::DeliveredPicture allRows(CDRobject* picture, int64_t maxCalls = 1 << 20) {
    return cdrhost::takeRows(picture, 0, maxCalls);
}

}  // namespace cdrtest
