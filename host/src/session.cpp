#include "cdrhost/session.h"

namespace cdrhost {

std::unique_ptr<Session> Session::open(Stream& stream, Services& services, SrcInfo& info) {
    // The session comes first, so that a source the reader opened is never
    // lost for want of memory for it.
    std::unique_ptr<Session> session(new Session(services, nullptr));
    session->src_ = startSrcCDR(stream.record(), &info);
    if (session->src_ == nullptr) return nullptr;
    return session;
}

Session::~Session() {
    shutDown();
    for (void* object : objects_) services_.disposeObject(object);
}

void* Session::nextObject() {
    // Room to keep the object first: one the reader made is never lost.
    if (objects_.size() == objects_.capacity()) objects_.reserve(objects_.size() * 2 + 2);
    void* object = head().getObject(src_);
    if (object != nullptr) objects_.push_back(object);
    return object;
}

CDRobject* Session::nextPicture() {
    void* object = nextObject();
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
