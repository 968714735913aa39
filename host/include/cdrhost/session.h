// One drawing opened through the module's three exported names, the way the
// conversion host drives it: open, objects, rows, rewinds, shutdown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cdrreader.h"
#include "services.h"
#include "stream.h"

namespace cdrhost {

class Session {
public:
    // Opens stream; null when startSrcCDR refuses it. info must outlive the
    // session (the reader keeps it).
    static std::unique_ptr<Session> open(Stream& stream, Services& services, SrcInfo& info);
    ~Session();  // shuts down if still open, gives back the objects it took
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CDRsrc* source() const { return src_; }
    const CDRsrcHead& head() const { return *reinterpret_cast<const CDRsrcHead*>(src_); }

    // The next object through the head's getObject; the session keeps it
    // until it ends. Null when the reader gives none.
    void* nextObject();
    // The next object's payload when it is a picture, else null.
    CDRobject* nextPicture();
    // Calls the picture's row function.
    static int32_t row(CDRobject* picture, uint8_t* dest) { return picture->getRow(picture, dest); }
    int32_t rewind(int32_t mode);
    void shutDown();
    bool isOpen() const { return src_ != nullptr; }

private:
    Session(Services& services, CDRsrc* src) : services_(services), src_(src) {}

    Services& services_;
    CDRsrc* src_;
    std::vector<void*> objects_;
};

}  // namespace cdrhost
