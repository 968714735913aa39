/*
 * Opens a source on a stream and drives it through the function pointers in its head, keeping each
 * object it receives until the session is destroyed.
 */
#include "cdrhost/session.h"

namespace cdrhost {

std::unique_ptr<Session> Session::open(Stream& stream, Services& services, SrcInfo& info) {
    CDRsrc* src = startSrcCDR(stream.record(), &info);
    if (src == nullptr) return nullptr;
    return std::unique_ptr<Session>(new Session(services, src));
}

Session::~Session() {
    // Ends the source while its objects still exist; this does nothing if shutDown already cleared
    // src_.
    shutDown();
    for (void* object : objects_) services_.disposeObject(object);
}

void* Session::nextObject() {
    void* object = head().getObject(src_);
    if (object != nullptr) objects_.push_back(object);
    return object;
}

CDRobject* Session::nextPicture() {
    void* object = nextObject();
    // An object of another kind still stays in objects_, so it is disposed of later.
    if (object == nullptr || Services::objectKind(object) != CDR_OBJECT_PICTURE) return nullptr;
    return Services::payload(object);
}

int32_t Session::rewind(int32_t mode) { return head().rewind(src_, mode); }

void Session::shutDown() {
    if (src_ == nullptr) return;
    head().shutDown(src_);
    src_ = nullptr;
}

}  // namespace cdrhost
