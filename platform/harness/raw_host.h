// The host's side of one open: the stream, services and description records
// built as raw bytes with the operations at their offsets, over a drawing in
// memory. It logs every operation, accounts for every block, object and
// palette, and checks what the module passes it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "guarded_block.h"

enum class HostOp {
    StartHook, Read, Seek, Tell, EndHook,
    Alloc, AllocZeroed, Release, NewObject, ReleaseObject, NewPalette, SharePalette, ReleasePalette
};

struct HostEvent {
    HostOp op;
    int64_t a = 0;   // the first argument after the record, or the size asked
    int64_t b = 0;   // the second, or the result
    const void* what = nullptr;   // the block, object or palette made or taken
};

class RawHost {
public:
    static constexpr int32_t kHostWordValue = 0x2468ACE1;

    // maxRead caps what one read places (0: no cap), as a pipe would.
    RawHost(std::vector<uint8_t> file, int32_t padMono, int32_t maxRead = 0);
    ~RawHost();
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;

    uint8_t* stream() { return stream_.data(); }
    uint8_t* services() { return services_.data(); }
    uint8_t* info() { return info_.data(); }
    // Leaves the description's services slot null.
    void withoutServices();

    const std::vector<HostEvent>& events() const { return events_; }
    size_t eventCount(HostOp op) const;
    int64_t position() const { return position_; }

    // The record is the first block the module asked of allocZeroed.
    const void* sourceRecord() const { return record_; }
    size_t liveReaderBlocks() const { return blocks_.size(); }
    size_t livePalettes() const { return palettes_.size(); }
    // The shared handle made for palette, or null.
    const uint8_t* sharedHandle(const void* handle) const;
    // Host bytes of an object the module returned: its head, the payload
    // word the module leaves, and the bytes past the payload; all of it for
    // a kind-1 object.
    bool objectHostBytesIntact(const void* object) const;
    int32_t objectKind(const void* object) const;

    // Every host-owned byte the module was not meant to write: the stream
    // and services records whole, the description outside the fields it
    // writes, shared palette handles, objects' host bytes.
    void checkHostBytes() const;

private:
    struct Object {
        int32_t kind;
        std::unique_ptr<GuardedBlock> block;
    };

    static RawHost* active;
    static RawHost& forStream(void* self);
    static RawHost& forServices(void* self);

    static int32_t startHookOp(void* self);
    static int32_t readOp(void* self, void* dest, int32_t count);
    static int32_t seekOp(void* self, int32_t pos, int32_t origin);
    static int32_t tellOp(void* self);
    static int32_t endHookOp(void* self);
    static void* allocOp(void* self, uint32_t size);
    static void* allocZeroedOp(void* self, uint32_t count, uint32_t size);
    static void releaseOp(void* self, void* block);
    static void* newObjectOp(void* self, int32_t kind);
    static void releaseObjectOp(void* self, void* object);
    static void* newPaletteOp(void* self, int32_t count);
    static void* sharePaletteOp(void* self, void* palette);
    static void releasePaletteOp(void* self, void* palette);

    void log(HostOp op, int64_t a = 0, int64_t b = 0, const void* what = nullptr) {
        events_.push_back({op, a, b, what});
    }
    uint8_t* makeBlock(uint64_t bytes, bool zeroed);
    bool insideReaderBlock(const void* dest, int32_t count) const;

    std::vector<uint8_t> file_;
    int32_t maxRead_;
    int64_t position_ = 0;
    GuardedBlock stream_;
    GuardedBlock services_;
    GuardedBlock info_;
    std::vector<HostEvent> events_;
    std::map<const void*, std::unique_ptr<GuardedBlock>> blocks_;
    std::map<const void*, std::unique_ptr<GuardedBlock>> palettes_;
    std::map<const void*, std::unique_ptr<GuardedBlock>> shared_;
    std::map<const void*, Object> objects_;
    const void* record_ = nullptr;
};
