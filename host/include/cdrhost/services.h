// Host services on the C allocator: blocks, objects and palettes, as the
// conversion host hands them to the reader.
#pragma once

#include <cstdint>

#include "cdrreader.h"

namespace cdrhost {

class Services {
public:
    Services();
    virtual ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    HostServices* record() { return &record_.services; }

    // True once a block, object or palette could not be had: a reader that
    // then refuses or stops did so for want of memory, whatever its bytes.
    bool allocationFailed() const { return allocationFailed_; }
    // What the record's operations hand out, noted: a null block sets the
    // flag above.
    static void* noted(HostServices* services, void* block);

    // The host's side of objects: their kind and payload, and giving them
    // back when the host is done with them (with their palette handle).
    static int32_t objectKind(const void* object);
    static CDRobject* payload(void* object);
    virtual void disposeObject(void* object);

protected:
    // The services whose record this is (for services that replace its
    // operations with their own).
    static Services* owner(HostServices* services);

private:
    struct Record {
        HostServices services;
        Services* self;
    };

    Record record_{};
    bool allocationFailed_ = false;
};

// A description record for an open, its host-owned bytes zero.
SrcInfo makeSrcInfo(HostServices* services, int32_t padMono);

}  // namespace cdrhost
