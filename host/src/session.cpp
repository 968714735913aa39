#include "cdrhost/session.h"

namespace cdrhost {

// Both steps that allocate come before the reader's: a failed allocation
// then leaves nothing of the reader's behind.
std::unique_ptr<Session> Session::open(Stream& stream, Services& services, SrcInfo& info) {
    std::unique_ptr<Session> session(new Session(services, nullptr));
    session->objects_.reserve(4);
    session->src_ = startSrcCDR(stream.record(), &info);
    if (session->src_ == nullptr) return nullptr;
    return session;
}

Session::~Session() {
    // Ends the source while its objects still exist; this does nothing if shutDown already cleared
    // src_.
    shutDown();
    for (void* object : objects_) services_.disposeObject(object);
}

void* Session::nextObject() {
    // Room for the object first, so that one the reader made is never lost.
    if (objects_.size() == objects_.capacity()) objects_.reserve(2 * objects_.size() + 4);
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
