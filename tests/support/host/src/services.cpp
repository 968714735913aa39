/*
 * Plays the host's memory, object and palette services for a reader under test and keeps account
 * of what it hands out. The static operations find their Services through the record, count the
 * call, and then allocate through make or take back through give. Both work on one table from
 * pointer to kind and size, which is how a double release or a release through the wrong operation
 * is noticed. Such misuse is recorded as text and leaves memory untouched, so a test can go on and
 * inspect it afterwards.
 */
#include "cdrtesthost/services.h"

#include <cstdlib>
#include <cstring>

#include "cdrtesthost/guarded_memory.h"

namespace cdrtesthost {
namespace {

constexpr size_t kObjectBytes = CDR_OBJECT_PAYLOAD_OFFSET + sizeof(CDRobject);
constexpr uint8_t kObjectFill = 0xC3;  // what a fresh object holds

size_t paletteBytes(int32_t count) {
    return CDR_PALETTE_ENTRIES_OFFSET + CDR_PALETTE_ENTRY_BYTES * static_cast<size_t>(count);
}

}  // namespace

Services::Services() {
    HostServices& s = *record();
    s.alloc = allocOp;
    s.allocZeroed = allocZeroedOp;
    s.release = releaseOp;
    s.newObject = newObjectOp;
    s.releaseObject = releaseObjectOp;
    s.newPalette = newPaletteOp;
    s.sharePalette = sharePaletteOp;
    s.releasePalette = releasePaletteOp;
}

// Frees whatever was never handed back, so a leak seen by a test doesn't outlive its Services.
Services::~Services() {
    for (auto& [p, resource] : out_) freeMemory(p, resource.bytes);
}

Services* Services::self(HostServices* services) { return static_cast<Services*>(owner(services)); }

// Counts per operation from 1, so a fault on Alloc with nth 2 hits the second alloc whatever other
// operations ran between. Failed calls count too. The release operations call this for the count
// and ignore the answer.
bool Services::callFails(Op op) {
    const int n = ++calls_[static_cast<int>(op)];
    for (const Fault& fault : faults_) {
        if (fault.op == op && fault.nth == n) return true;
    }
    return false;
}

void* Services::make(Kind kind, size_t bytes) {
    // freeMemory consults the same flag, so it must not change while blocks are out: a guarded
    // block passed to free, or the reverse, would corrupt memory.
    void* p = guardPages_ ? guardedAlloc(bytes) : std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) return nullptr;
    out_[p] = {kind, bytes};
    bytesOut_ += bytes;
    if (bytesOut_ > highWater_) highWater_ = bytesOut_;
    return p;
}

void Services::freeMemory(void* p, size_t bytes) {
    if (guardPages_) {
        guardedFree(p, bytes);
    } else {
        std::free(p);
    }
}

void Services::give(void* p, Kind kind, const char* operation) {
    auto it = out_.find(p);
    if (it == out_.end()) {
        misuse_.push_back(std::string(operation) + " of something not handed out, or handed back already");
        return;
    }
    // A block released through the wrong operation stays in the table, still counts as out, and is
    // freed by the destructor at the latest.
    if (it->second.kind != kind) {
        misuse_.push_back(std::string(operation) + " of something another operation made");
        return;
    }
    bytesOut_ -= it->second.bytes;
    freeMemory(p, it->second.bytes);
    out_.erase(it);
}

size_t Services::count(Kind kind) const {
    size_t n = 0;
    for (const auto& entry : out_) n += entry.second.kind == kind ? 1 : 0;
    return n;
}

void* Services::allocOp(HostServices* services, uint32_t size) {
    Services* self = Services::self(services);
    if (self->callFails(Op::Alloc)) return self->logged(Op::Alloc, nullptr);
    return self->logged(Op::Alloc, self->make(Kind::Block, size));
}

void* Services::allocZeroedOp(HostServices* services, uint32_t count, uint32_t size) {
    Services* self = Services::self(services);
    if (self->callFails(Op::AllocZeroed)) return self->logged(Op::AllocZeroed, nullptr);
    // Multiplied in 64 bits so that a large request is refused: 65536 times 65536 would wrap to 0
    // in 32 bits and yield a tiny block.
    const uint64_t bytes = uint64_t{count} * size;
    if (bytes > UINT32_MAX) return self->logged(Op::AllocZeroed, nullptr);
    void* p = self->make(Kind::Block, static_cast<size_t>(bytes));
    if (p != nullptr) std::memset(p, 0, static_cast<size_t>(bytes));
    return self->logged(Op::AllocZeroed, p);
}

void Services::releaseOp(HostServices* services, void* block) {
    Services* self = Services::self(services);
    self->callFails(Op::Release);
    self->logged(Op::Release, block);
    self->give(block, Kind::Block, "release");
}

void* Services::newObjectOp(HostServices* services, int32_t kind) {
    Services* self = Services::self(services);
    if (self->callFails(Op::NewObject)) return self->logged(Op::NewObject, nullptr);
    void* object = self->make(Kind::Object, kObjectBytes);
    if (object == nullptr) return self->logged(Op::NewObject, nullptr);
    // A fresh object isn't zeroed, so code that counts on cleared fields meets the fill instead.
    // The kind then overwrites the first bytes, where disposal looks for it.
    std::memset(object, kObjectFill, kObjectBytes);
    std::memcpy(object, &kind, sizeof kind);
    return self->logged(Op::NewObject, object);
}

void Services::releaseObjectOp(HostServices* services, void* object) {
    Services* self = Services::self(services);
    self->callFails(Op::ReleaseObject);
    self->logged(Op::ReleaseObject, object);
    self->disposeObject(object);
}

HostPalette* Services::newPaletteOp(HostServices* services, int32_t count) {
    Services* self = Services::self(services);
    // The call is counted before the sign is tested, and a negative count never reaches
    // paletteBytes, where the cast to size_t would make it huge.
    if (self->callFails(Op::NewPalette) || count < 0) {
        return static_cast<HostPalette*>(self->logged(Op::NewPalette, nullptr));
    }
    void* p = self->make(Kind::Palette, paletteBytes(count));
    if (p != nullptr) std::memset(p, 0, paletteBytes(count));
    return static_cast<HostPalette*>(self->logged(Op::NewPalette, p));
}

// A shared handle is a copy of the palette; the host frees it with the
// object that holds it.
HostPalette* Services::sharePaletteOp(HostServices* services, HostPalette* palette) {
    Services* self = Services::self(services);
    if (self->callFails(Op::SharePalette)) return nullptr;
    auto it = self->out_.find(palette);
    if (it == self->out_.end() || it->second.kind != Kind::Palette) {
        self->misuse_.push_back("sharePalette of something that is not a palette");
        return nullptr;
    }
    // The copy gets a kind of its own, so handing it to releasePalette is recorded as misuse.
    void* copy = self->make(Kind::SharedPalette, it->second.bytes);
    if (copy != nullptr) std::memcpy(copy, palette, it->second.bytes);
    return static_cast<HostPalette*>(copy);
}

void Services::releasePaletteOp(HostServices* services, HostPalette* palette) {
    Services* self = Services::self(services);
    self->callFails(Op::ReleasePalette);
    self->logged(Op::ReleasePalette, palette);
    self->give(palette, Kind::Palette, "releasePalette");
}

// Reads the palette handle before the object's memory goes. A handle that is null or still holds
// the fill is merely looked up, not followed, and isn't found. The palette the handle was copied
// from stays out until releasePalette.
void Services::disposeObject(void* object) {
    auto it = out_.find(object);
    if (it != out_.end() && it->second.kind == Kind::Object && objectKind(object) == CDR_OBJECT_PICTURE) {
        HostPalette* handle = payload(object)->palette;
        auto shared = out_.find(handle);
        if (shared != out_.end() && shared->second.kind == Kind::SharedPalette) {
            give(handle, Kind::SharedPalette, "object disposal");
        }
    }
    give(object, Kind::Object, "releaseObject");
}

SrcInfo makeSrcInfo(HostServices* services, int32_t padMono, uint8_t pattern) {
    SrcInfo info;
    // Fields the reader doesn't write keep the pattern, which lets a test tell them apart from
    // written ones.
    std::memset(&info, pattern, sizeof info);
    info.padMono = padMono;
    info.services = services;
    return info;
}

}  // namespace cdrtesthost
