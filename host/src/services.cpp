/*
 * Serves the reader's memory, objects and palettes from the C heap, through a table of plain
 * functions that the constructor fills. A function that needs the Services gets it back from the
 * table's address through owner(), and a failed allocation is remembered there in a flag. An
 * object carries its kind in its first bytes, and disposal reads it to decide whether a palette
 * handle goes back too.
 */
#include "cdrhost/services.h"

#include <cstdlib>
#include <cstring>

namespace cdrhost {
namespace {

constexpr size_t kObjectBytes = CDR_OBJECT_PAYLOAD_OFFSET + sizeof(CDRobject);

// A palette's head holds the number of handles to it: the one newPalette
// gives and each that sharePalette gives. The last one given back frees it.
uint32_t handles(const HostPalette* palette) {
    uint32_t n = 0;
    std::memcpy(&n, palette->hostHead, sizeof n);
    return n;
}

void setHandles(HostPalette* palette, uint32_t n) { std::memcpy(palette->hostHead, &n, sizeof n); }

}  // namespace

// Hands the block straight through, so it can wrap an allocation in place; a later success does
// not clear the flag.
void* Services::noted(HostServices* services, void* block) {
    if (block == nullptr) owner(services)->allocationFailed_ = true;
    return block;
}

namespace {

void* allocOp(HostServices* services, uint32_t size) {
    // malloc(0) may return null, which would be noted as a failure, so an empty request takes one
    // byte.
    return Services::noted(services, std::malloc(size == 0 ? 1 : size));
}

void* allocZeroedOp(HostServices* services, uint32_t count, uint32_t size) {
    // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass this test.
    if (uint64_t{count} * size > UINT32_MAX) return nullptr;
    return Services::noted(services, std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size));
}

void releaseOp(HostServices*, void* block) { std::free(block); }

void* newObjectOp(HostServices* services, int32_t kind) {
    // Zeroed, so a picture disposed of before its palette is set holds a null one, which
    // releasePaletteOp ignores.
    void* object = Services::noted(services, std::calloc(1, kObjectBytes));
    if (object != nullptr) std::memcpy(object, &kind, sizeof kind);
    return object;
}

HostPalette* newPaletteOp(HostServices* services, int32_t count) {
    if (count < 0) return nullptr;
    // For 256 entries this is 4 + 3 * 256 = 772 bytes.
    auto* palette = static_cast<HostPalette*>(Services::noted(
        services, std::calloc(1, CDR_PALETTE_ENTRIES_OFFSET + CDR_PALETTE_ENTRY_BYTES * static_cast<size_t>(count))));
    if (palette != nullptr) setHandles(palette, 1);
    return palette;
}

HostPalette* sharePaletteOp(HostServices*, HostPalette* palette) {
    if (palette == nullptr) return nullptr;
    setHandles(palette, handles(palette) + 1);
    return palette;
}

void releasePaletteOp(HostServices*, HostPalette* palette) {
    if (palette == nullptr) return;
    const uint32_t left = handles(palette) - 1;
    if (left == 0) {
        std::free(palette);
    } else {
        setHandles(palette, left);
    }
}

}  // namespace

Services::Services() {
    record_.self = this;
    HostServices& s = record_.services;
    s.alloc = allocOp;
    s.allocZeroed = allocZeroedOp;
    s.release = releaseOp;
    s.newObject = newObjectOp;
    // Nothing may be thrown through the reader: a disposal that throws
    // leaves the object as it is.
    s.releaseObject = [](HostServices* services, void* object) {
        try {
            owner(services)->disposeObject(object);
        } catch (...) {
        }
    };
    s.newPalette = newPaletteOp;
    s.sharePalette = sharePaletteOp;
    s.releasePalette = releasePaletteOp;
}

Services::~Services() = default;

// The cast holds only while the services table is the first member of Record.
Services* Services::owner(HostServices* services) { return reinterpret_cast<Record*>(services)->self; }

int32_t Services::objectKind(const void* object) {
    int32_t kind = 0;
    std::memcpy(&kind, object, sizeof kind);
    return kind;
}

CDRobject* Services::payload(void* object) {
    return reinterpret_cast<CDRobject*>(static_cast<uint8_t*>(object) + CDR_OBJECT_PAYLOAD_OFFSET);
}

void Services::disposeObject(void* object) {
    if (object == nullptr) return;
    // The payload lies inside the object, so its palette handle goes back before the block is
    // freed.
    if (objectKind(object) == CDR_OBJECT_PICTURE) releasePaletteOp(record(), payload(object)->palette);
    std::free(object);
}

SrcInfo makeSrcInfo(HostServices* services, int32_t padMono) {
    SrcInfo info;
    std::memset(&info, 0, sizeof info);
    info.padMono = padMono;
    info.services = services;
    return info;
}

}  // namespace cdrhost
