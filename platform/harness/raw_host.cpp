/*
 * Plays the conversion host for the module: the constructor writes static functions into the
 * stream and services records, and the module calls them back through those slots. Each operation
 * receives only a record pointer, so forStream and forServices compare it with the live host's
 * record and return that host through the static active pointer. Operations log themselves and
 * keep the blocks, objects and palettes they hand out in maps, from which the release operations
 * remove them. Only one RawHost may be in use at a time, and it must outlive the module's calls.
 */
#include "raw_host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "checks.h"
#include "host_layout.h"

using namespace layout;

RawHost* RawHost::active = nullptr;

namespace {

// Description bytes the module writes; it must leave every other one alone.
struct Range {
    // Half-open: the range for kFormatCode is 8 to 12, so bytes 8 to 11 may change and byte 12,
    // the start of kPadMono, may not.
    size_t from, to;
};
// Must stay in ascending order without overlaps, because unchangedOutside checks the gap between
// one range and the next.
constexpr Range kInfoWritten[] = {
    {kFormatCode, kFormatCode + 4}, {kSourceKind, kSourceKind + 4}, {kWidthInches, kHeightInches + 8},
    {kBoundsLeft, kBoundsBottom + 4}, {kPixelKind, kPixelKind + 4}, {kSourceFlag, kSourceFlag + 4},
};

// Walks the gaps between the written ranges, then the tail, then the guards. For a picture object
// the ranges are 16 to 68 and 72 to 80, so the bytes compared are 0 to 15, 68 to 71 and 80 to 95.
bool unchangedOutside(const GuardedBlock& block, const Range* written, size_t count) {
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!block.unchanged(from, written[i].from)) return false;
        from = written[i].to;
    }
    return block.unchanged(from, block.size()) && block.guardsIntact();
}

bool wholeBlockIntact(const GuardedBlock& block) { return block.unchanged(0, block.size()) && block.guardsIntact(); }

// 16 + 64 + 16 = 96 bytes; the last 16 lie past the payload and count as host bytes, so a write
// that runs off the payload shows up.
constexpr size_t kObjectBytes = kObjectHeadBytes + kPayloadBytes + 16;

}  // namespace

RawHost::RawHost(std::vector<uint8_t> file, int32_t padMono, int32_t maxRead)
    : file_(std::move(file)), maxRead_(maxRead), stream_(kStreamBytes, 0x3C), services_(kServicesBytes, 0x5A), info_(kInfoBytes, 0xA5) {
    active = this;
    putPointer(stream(), kStreamStartHook, &startHookOp);
    putPointer(stream(), kStreamRead, &readOp);
    putPointer(stream(), kStreamSeek, &seekOp);
    putPointer(stream(), kStreamTell, &tellOp);
    putPointer(stream(), kStreamEndHook, &endHookOp);
    putPointer(services(), kAlloc, &allocOp);
    putPointer(services(), kAllocZeroed, &allocZeroedOp);
    putPointer(services(), kRelease, &releaseOp);
    putPointer(services(), kNewObject, &newObjectOp);
    putPointer(services(), kReleaseObject, &releaseObjectOp);
    putPointer(services(), kNewPalette, &newPaletteOp);
    putPointer(services(), kSharePalette, &sharePaletteOp);
    putPointer(services(), kReleasePalette, &releasePaletteOp);
    putWord(info(), kPadMono, padMono);
    putPointer(info(), kInfoServices, services());
    putWord(info(), kHostWord, kHostWordValue);
    // The snapshots come after every slot is filled, since they are what the later comparisons
    // measure against. Taken sooner, the host's own setup would count as a change.
    stream_.snapshot();
    services_.snapshot();
    info_.snapshot();
}

// forStream and forServices dereference active, so no operation may be called after this.
RawHost::~RawHost() { active = nullptr; }

// Takes a new snapshot so that the null slot is not seen as a change. Call it before the module
// gets the record, or the module's writes become part of the baseline.
void RawHost::withoutServices() {
    putPointer<void*>(info(), kInfoServices, nullptr);
    info_.snapshot();
}

size_t RawHost::eventCount(HostOp op) const {
    return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [op](const HostEvent& e) { return e.op == op; }));
}

// The key is the address sharePaletteOp returned, not that of the palette it was given.
const uint8_t* RawHost::sharedHandle(const void* handle) const {
    auto it = shared_.find(handle);
    return it == shared_.end() ? nullptr : it->second->data();
}

// Gives 0, which is neither kind the module may ask for, when the object is unknown or already
// released.
int32_t RawHost::objectKind(const void* object) const {
    auto it = objects_.find(object);
    return it == objects_.end() ? 0 : it->second.kind;
}

// False also for an object that is unknown or already released.
bool RawHost::objectHostBytesIntact(const void* object) const {
    auto it = objects_.find(object);
    if (it == objects_.end()) return false;
    const GuardedBlock& block = *it->second.block;
    if (it->second.kind != kPictureKind) return wholeBlockIntact(block);
    const Range payloadWritten[] = {
        {kObjectHeadBytes, kObjectHeadBytes + kPayloadHostWord},
        {kObjectHeadBytes + kPayloadGetRow, kObjectHeadBytes + kPayloadBytes},
    };
    return unchangedOutside(block, payloadWritten, 2);
}

// Covers only shared handles and objects still in the maps. releaseObjectOp drops an object
// without comparing its bytes, so call this while the objects of interest are live. Reader blocks
// and palettes are checked when they are released instead.
void RawHost::checkHostBytes() const {
    expect(wholeBlockIntact(stream_), "the stream record is as the host built it");
    expect(wholeBlockIntact(services_), "the services record is as the host built it");
    expect(unchangedOutside(info_, kInfoWritten, std::size(kInfoWritten)),
           "the description's bytes other than the written fields are as the host set them");
    for (const auto& [handle, block] : shared_) expect(wholeBlockIntact(*block), "a shared palette handle is untouched");
    for (const auto& [object, entry] : objects_) expect(objectHostBytesIntact(object), "an object's host bytes are untouched");
}

// A wrong pointer is reported, yet the call carries on with the active host.
RawHost& RawHost::forStream(void* self) {
    expect(self == active->stream(), "a stream operation is passed the stream record first");
    return *active;
}

RawHost& RawHost::forServices(void* self) {
    expect(self == active->services(), "a service is passed the services record first");
    return *active;
}

int32_t RawHost::startHookOp(void* self) {
    forStream(self).log(HostOp::StartHook);
    return 1;
}

// Places the least of the count asked, the bytes left and the cap. With 10 bytes in the file,
// position 8 and a count of 4, it places 2, or 1 when maxRead is 1; at the end of the file it
// places 0.
int32_t RawHost::readOp(void* self, void* dest, int32_t count) {
    RawHost& host = forStream(self);
    host.log(HostOp::Read, count);
    // The sign is tested first because insideReaderBlock converts the count to size_t, where a
    // negative one would turn huge.
    if (!expect(count >= 0 && host.insideReaderBlock(dest, count), "a read lands inside a block the module was given"))
        return 0;
    int64_t placeable = static_cast<int64_t>(host.file_.size()) - host.position_;
    if (host.maxRead_ > 0) placeable = std::min<int64_t>(placeable, host.maxRead_);
    const int32_t placed = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, placeable)));
    if (placed > 0) std::memcpy(dest, host.file_.data() + host.position_, static_cast<size_t>(placed));
    host.position_ += placed;
    // The read was logged before its result was known, and nothing has been logged since, so the
    // last event is still this one. A refused read keeps 0 here.
    host.events_.back().b = placed;
    return placed;
}

int32_t RawHost::seekOp(void* self, int32_t pos, int32_t origin) {
    RawHost& host = forStream(self);
    host.log(HostOp::Seek, pos, origin);
    expectEqual(origin, 0, "seek origin");
    // The end of the file is a valid target, from which the next read places 0 bytes. A refused
    // seek leaves the position where it was.
    if (origin != 0 || pos < 0 || pos > static_cast<int64_t>(host.file_.size())) return 0;
    host.position_ = pos;
    return 1;
}

int32_t RawHost::tellOp(void* self) {
    RawHost& host = forStream(self);
    host.log(HostOp::Tell, host.position_);
    return static_cast<int32_t>(host.position_);
}

int32_t RawHost::endHookOp(void* self) {
    forStream(self).log(HostOp::EndHook);
    return 1;
}

uint8_t* RawHost::makeBlock(uint64_t bytes, bool zeroed) {
    auto block = std::make_unique<GuardedBlock>(static_cast<size_t>(bytes), 0x77);
    // Unzeroed blocks hold a pattern, so that nothing relies on them being clear.
    block->fill(zeroed ? 0 : 0xCD);
    // Taken before the move, which empties the local pointer; the GuardedBlock itself stays put,
    // so the address remains valid as the map's key.
    uint8_t* data = block->data();
    blocks_[data] = std::move(block);
    return data;
}

// Searches every block because dest may point into the middle of one. Objects and palettes are
// kept in other maps, so a read aimed at them is refused.
bool RawHost::insideReaderBlock(const void* dest, int32_t count) const {
    for (const auto& [data, block] : blocks_)
        if (block->contains(dest, static_cast<size_t>(count))) return true;
    return false;
}

void* RawHost::allocOp(void* self, uint32_t size) {
    RawHost& host = forServices(self);
    uint8_t* block = host.makeBlock(size, false);
    host.log(HostOp::Alloc, size, 0, block);
    return block;
}

void* RawHost::allocZeroedOp(void* self, uint32_t count, uint32_t size) {
    RawHost& host = forServices(self);
    uint8_t* block = host.makeBlock(uint64_t{count} * size, true);
    // Only the first zeroed block becomes the source record; releaseOp later uses the address to
    // pick out the one block whose tag it checks.
    if (host.record_ == nullptr) host.record_ = block;
    host.log(HostOp::AllocZeroed, count, size, block);
    return block;
}

// A second release of the same block fails the lookup, since the first one erased it. The guards
// and the tag are read before the erase frees the bytes.
void RawHost::releaseOp(void* self, void* block) {
    RawHost& host = forServices(self);
    host.log(HostOp::Release, 0, 0, block);
    auto it = host.blocks_.find(block);
    if (!expect(it != host.blocks_.end(), "release is given a live block of alloc or allocZeroed")) return;
    expect(it->second->guardsIntact(), "nothing was written past either end of a block");
    if (block == host.record_) expectEqual(wordAt(block, kTag), 0, "the record's tag when it is released");
    host.blocks_.erase(it);
}

void* RawHost::newObjectOp(void* self, int32_t kind) {
    RawHost& host = forServices(self);
    expect(kind == kPictureKind || kind == kOtherKind, "objects are asked of kind 22 or 1");
    // The fill differs by kind: 0x90 + 22 gives 0xA6 for a picture and 0x91 for kind 1.
    auto block = std::make_unique<GuardedBlock>(kObjectBytes, static_cast<uint8_t>(0x90 + kind));
    uint8_t* data = block->data();
    host.objects_[data] = {kind, std::move(block)};
    host.log(HostOp::NewObject, kind, 0, data);
    return data;
}

void RawHost::releaseObjectOp(void* self, void* object) {
    RawHost& host = forServices(self);
    host.log(HostOp::ReleaseObject, 0, 0, object);
    expect(host.objects_.erase(object) == 1, "releaseObject is given an object of newObject");
}

void* RawHost::newPaletteOp(void* self, int32_t count) {
    RawHost& host = forServices(self);
    expect(count > 0 && count <= 256, "a palette of 1 to 256 entries");
    // A failed expectation does not end the call, so a negative count is raised to 0 here and
    // yields a block of just the 4-byte head. A count of 2 gives 4 + 6 = 10 bytes.
    const size_t bytes = kPaletteEntries + kPaletteEntryBytes * static_cast<size_t>(std::max(count, 0));
    auto block = std::make_unique<GuardedBlock>(bytes, 0x1F);
    uint8_t* data = block->data();
    host.palettes_[data] = std::move(block);
    host.log(HostOp::NewPalette, count, 0, data);
    return data;
}

// The source palette stays live and still needs its own release. Handles go into shared_, so
// releasePaletteOp does not accept one, and they last as long as the host.
void* RawHost::sharePaletteOp(void* self, void* palette) {
    RawHost& host = forServices(self);
    host.log(HostOp::SharePalette, 0, 0, palette);
    auto it = host.palettes_.find(palette);
    if (!expect(it != host.palettes_.end(), "sharePalette is given a live palette")) return nullptr;
    // The handle is a copy with a head of its own.
    const GuardedBlock& source = *it->second;
    auto copy = std::make_unique<GuardedBlock>(source.size(), 0x2E);
    std::memcpy(copy->data() + kPaletteEntries, source.data() + kPaletteEntries, source.size() - kPaletteEntries);
    // Makes the copied entries the baseline for checkHostBytes, which treats any later write to
    // the handle as a fault.
    copy->snapshot();
    uint8_t* data = copy->data();
    host.shared_[data] = std::move(copy);
    return data;
}

void RawHost::releasePaletteOp(void* self, void* palette) {
    RawHost& host = forServices(self);
    host.log(HostOp::ReleasePalette, 0, 0, palette);
    auto it = host.palettes_.find(palette);
    if (!expect(it != host.palettes_.end(), "releasePalette is given a live palette of newPalette")) return;
    // Only the head is compared, as the module is free to fill in the entries after it.
    expect(it->second->unchanged(0, kPaletteEntries) && it->second->guardsIntact(),
           "a palette's head and the bytes around it are untouched");
    host.palettes_.erase(it);
}
