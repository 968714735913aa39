// The test host's services: on the C allocator like the product host's, but
// they keep account of everything they hand out, so a test can ask whether
// all of it came back, through the right operation, once only; they can
// make any call fail, log every call, and place blocks against guard pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cdrhost/services.h"
#include "cdrreader.h"
#include "cdrtesthost/operations.h"

namespace cdrtesthost {

class Services : public cdrhost::Services {
public:
    Services();
    ~Services() override;  // frees whatever is still out

    // Makes the nth call (from 1) of op give null.
    void failCall(Op op, int nth) { faults_.push_back({op, nth}); }
    int calls(Op op) const { return calls_[static_cast<int>(op)]; }
    // Every call in order, with the block, object or palette it made or took.
    struct Call {
        Op op;
        const void* what;
    };
    const std::vector<Call>& callLog() const { return log_; }

    // Places every block against an inaccessible page, so that a read or
    // write just past either end traps. For test builds on Linux.
    void setGuardPages(bool on) { guardPages_ = on; }

    // What the reader made that it has not given back: blocks and palettes.
    // Objects are the host's once handed out and are not counted here.
    size_t liveBlocks() const { return count(Kind::Block); }
    size_t livePalettes() const { return count(Kind::Palette); }
    size_t liveObjects() const { return count(Kind::Object); }
    bool readerGaveEverythingBack() const { return liveBlocks() == 0 && livePalettes() == 0; }
    // Releases of things never handed out, handed back already, or given
    // back through the wrong operation, in words.
    const std::vector<std::string>& misuse() const { return misuse_; }
    // Largest number of bytes out at once, over blocks, objects and palettes.
    size_t highWaterBytes() const { return highWater_; }

    void disposeObject(void* object) override;

private:
    enum class Kind { Block, Object, Palette, SharedPalette };
    struct Fault {
        Op op;
        int nth;
    };
    struct Resource {
        Kind kind;
        size_t bytes;
    };

    static Services* self(HostServices* services);
    static void* allocOp(HostServices* services, uint32_t size);
    static void* allocZeroedOp(HostServices* services, uint32_t count, uint32_t size);
    static void releaseOp(HostServices* services, void* block);
    static void* newObjectOp(HostServices* services, int32_t kind);
    static void releaseObjectOp(HostServices* services, void* object);
    static HostPalette* newPaletteOp(HostServices* services, int32_t count);
    static HostPalette* sharePaletteOp(HostServices* services, HostPalette* palette);
    static void releasePaletteOp(HostServices* services, HostPalette* palette);

    bool callFails(Op op);
    void* logged(Op op, void* what) {
        log_.push_back({op, what});
        return what;
    }
    void* make(Kind kind, size_t bytes);
    // Frees p if it is out as kind; otherwise notes the misuse.
    void give(void* p, Kind kind, const char* operation);
    void freeMemory(void* p, size_t bytes);
    size_t count(Kind kind) const;

    int calls_[kOpCount] = {};
    std::vector<Fault> faults_;
    std::vector<Call> log_;
    std::map<void*, Resource> out_;
    std::vector<std::string> misuse_;
    bool guardPages_ = false;
    size_t bytesOut_ = 0;
    size_t highWater_ = 0;
};

// A description record with every host-owned byte set to pattern, so a test
// can check that the reader left them alone.
SrcInfo makeSrcInfo(HostServices* services, int32_t padMono, uint8_t pattern = 0xA5);

}  // namespace cdrtesthost
