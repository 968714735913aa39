// Drives the module the way the conversion host does, through records built
// from the byte offsets alone, over the fixture drawings, and compares what
// it delivers with what the native build delivered for the same drawings.
// Usage: cdr_host_harness MODULE FIXTURE_DIR
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "checks.h"
#include "expectation.h"
#include "host_layout.h"
#include "module_entries.h"
#include "raw_host.h"

using namespace layout;

namespace {

using RowFunction = int32_t (*)(void* picture, uint8_t* dest);
using RewindFunction = int32_t (*)(void* src, int32_t mode);

// The kPayload offsets count from here, past the object's head, not from the start of the object.
uint8_t* payloadOf(void* object) { return static_cast<uint8_t*>(object) + kObjectHeadBytes; }

// Reads the source record by byte offset right after the open and before an object is asked for,
// so it sees the state the open left.
void checkHead(void* src, RawHost& host, const ModuleEntries& entries) {
    expect(src == host.sourceRecord(), "the source is the record made with allocZeroed");
    expectEqual(wordAt(src, kTag), kLiveTag, "tag");
    expect(pointerAt<void*>(src, kHeadStream) == host.stream(), "the head holds the stream");
    expect(pointerAt<void*>(src, kHeadInfo) == host.info(), "the head holds the description");
    expect(pointerAt<void*>(src, kHeadGetObject) == reinterpret_cast<void*>(entries.getObject),
           "the head's getObject is the exported getCDRobject");
    expect(pointerAt<void*>(src, kHeadShutDown) == reinterpret_cast<void*>(entries.shutDown),
           "the head's shutDown is the exported shutDownCDRsrc");
    // Just the presence of the pointer is checked here; rewindAndDeliver calls through it.
    expect(pointerAt<void*>(src, kHeadRewind) != nullptr, "the head holds a rewind");
    expectEqual(wordAt(src, kHeadReserved0), 0, "head word 24");
    expectEqual(wordAt(src, kHeadReserved1), 0, "head word 28");
}

// Copies the bits out with memcpy, since reading a double through an integer pointer would break
// the aliasing rules. Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal.
uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The literal values are the same for each drawing that opens; the others come from its
// expectation.
void checkDescription(RawHost& host, const Expectation& e) {
    const uint8_t* info = host.info();
    expectEqual(wordAt(info, kFormatCode), 47, "formatCode");
    expectEqual(wordAt(info, kSourceKind), 2, "sourceKind");
    expectEqual(wordAt(info, kSourceFlag), 1, "sourceFlag");
    expectEqual(wordAt(info, kBoundsLeft), 0, "boundsLeft");
    expectEqual(wordAt(info, kBoundsTop), 0, "boundsTop");
    expectEqual(wordAt(info, kBoundsRight), e.boundsRight, "boundsRight");
    expectEqual(wordAt(info, kBoundsBottom), e.boundsBottom, "boundsBottom");
    expectEqual(wordAt(info, kPixelKind), e.pixelKind, "description pixelKind");
    // Bit for bit as the native build stored them: on x87 the quotient must
    // still come out as the double a plain 64-bit division gives.
    expect(bitsOf(doubleAt(info, kWidthInches)) == e.widthInchesBits, "widthInches matches the native build's");
    expect(bitsOf(doubleAt(info, kHeightInches)) == e.heightInchesBits, "heightInches matches the native build's");
}

// Checks the first object of a source, and again the first one after a rewind. The bounds are
// compared with the description, which checkDescription has compared with the expectation, so the
// two records must agree with each other as well.
void checkPicture(void* object, void* src, RawHost& host, const Expectation& e) {
    if (!expect(object != nullptr, "getCDRobject gives the picture")) return;
    expectEqual(host.objectKind(object), kPictureKind, "the first object's kind");
    const uint8_t* p = payloadOf(object);
    const uint8_t* info = host.info();
    expectEqual(wordAt(p, kPayloadBoundsLeft), wordAt(info, kBoundsLeft), "payload boundsLeft");
    expectEqual(wordAt(p, kPayloadBoundsTop), wordAt(info, kBoundsTop), "payload boundsTop");
    expectEqual(wordAt(p, kPayloadBoundsRight), wordAt(info, kBoundsRight), "payload boundsRight");
    expectEqual(wordAt(p, kPayloadBoundsBottom), wordAt(info, kBoundsBottom), "payload boundsBottom");
    // The corner is the left and bottom of the bounds, not left and top: bounds of 0, 0, 16, 8
    // give the corner 0, 8.
    expectEqual(wordAt(p, kPayloadCornerX), wordAt(info, kBoundsLeft), "cornerX");
    expectEqual(wordAt(p, kPayloadCornerY), wordAt(info, kBoundsBottom), "cornerY");
    expectEqual(wordAt(p, kPayloadWidth), e.width, "width");
    expectEqual(wordAt(p, kPayloadHeight), e.height, "height");
    expectEqual(wordAt(p, kPayloadBitCount), e.bitCount, "bitCount");
    expectEqual(wordAt(p, kPayloadRowBytes), e.rowBytes, "rowBytes");
    expectEqual(wordAt(p, kPayloadSpare), 0, "spare");
    expectEqual(wordAt(p, kPayloadPixelKind), e.objectPixelKind, "payload pixelKind");
    expect(pointerAt<void*>(p, kPayloadSrc) == src, "the payload points at its source");
    expect(pointerAt<RowFunction>(p, kPayloadGetRow) != nullptr, "the payload holds a row function");
    expect(host.objectHostBytesIntact(object), "the object's head and host word are untouched");

    const void* handle = pointerAt<void*>(p, kPayloadPalette);
    // The return keeps a null handle from being looked up among the shared palettes below.
    if (e.paletteEntries == 0) {
        expect(handle == nullptr, "a picture without palette has no handle");
        return;
    }
    const uint8_t* shared = host.sharedHandle(handle);
    if (!expect(shared != nullptr, "the payload's palette is a handle of sharePalette")) return;
    // Takes as many bytes as the expectation holds, so the shared block must be at least that long
    // after kPaletteEntries; what lies beyond is not compared.
    const std::vector<uint8_t> entries(shared + kPaletteEntries, shared + kPaletteEntries + e.palette.size());
    expect(entries == e.palette, "the palette entries match the native build's");
}

// Makes up to calls row calls, comparing each result and row with the
// native build's; stops after a -1.
void takeRows(void* object, const Expectation& e, size_t calls) {
    uint8_t* picture = payloadOf(object);
    const RowFunction getRow = pointerAt<RowFunction>(picture, kPayloadGetRow);
    // One block serves all the calls, so bytes that a call fails to write still hold the pattern
    // or the row before, and show up in the comparison unless they happen to be equal.
    GuardedBlock row(static_cast<size_t>(e.rowBytes), 0xE3);
    for (size_t call = 0; call < calls && call < e.results.size(); ++call) {
        const int32_t result = getRow(picture, row.data());
        const std::string which = "row call " + std::to_string(call + 1);
        expect(row.guardsIntact(), which + " writes only inside the row");
        if (!expectEqual(result, e.results[call], which + " result")) return;
        // A negative result brings no row, so this return must come before e.rows is indexed:
        // results of 1, 1, -1 go with two rows.
        if (result < 0) return;
        expect(std::vector<uint8_t>(row.data(), row.data() + row.size()) == e.rows[call],
               which + " delivers the native build's row");
    }
}

// Has to run after the picture was taken, because the first object of a source is the picture and
// only a further one has kOtherKind.
void checkOtherObject(void* src, RawHost& host, const ModuleEntries& entries) {
    void* other = entries.getObject(src);
    if (!expect(other != nullptr, "a further getCDRobject gives an object")) return;
    expectEqual(host.objectKind(other), kOtherKind, "a further object's kind");
    expect(host.objectHostBytesIntact(other), "a kind-1 object is left as the host made it");
}

// Expects each rewind to return its own mode. After them the source must start over: the next
// object is a picture again, and its rows are compared from the first one, however many were taken
// before.
void rewindAndDeliver(void* src, RawHost& host, const ModuleEntries& entries, const Expectation& e) {
    const RewindFunction rewind = pointerAt<RewindFunction>(src, kHeadRewind);
    expectEqual(rewind(src, 0), 0, "a rewind with mode 0");
    expectEqual(rewind(src, 1), 1, "a rewind with mode 1");
    void* again = entries.getObject(src);
    checkPicture(again, src, host, e);
    if (again != nullptr) takeRows(again, e, e.results.size());
}

// Gives events.size() when op does not occur from that position on, so a result below the size is
// a valid index.
size_t indexOf(const std::vector<HostEvent>& events, HostOp op, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].op == op) return i;
    return events.size();
}

bool isStreamOp(HostOp op) { return op == HostOp::Read || op == HostOp::Seek || op == HostOp::Tell; }

// The open of the 16 x 8 drawing, step by step.
void checkRoadOpen(const RawHost& host) {
    const auto& ev = host.events();
    const size_t hook = indexOf(ev, HostOp::StartHook);
    // Index 2 means that two events came first, which also makes ev[0] and ev[1] valid below.
    if (!expectEqual(static_cast<long long>(hook), 2, "startHook follows the two blocks")) return;
    // The two blocks may be made in either order, so both places are tried for each.
    const bool record = (ev[0].op == HostOp::AllocZeroed && ev[0].a == 1) || (ev[1].op == HostOp::AllocZeroed && ev[1].a == 1);
    const bool window = (ev[0].op == HostOp::Alloc && ev[0].a == 20992) || (ev[1].op == HostOp::Alloc && ev[1].a == 20992);
    expect(record && window, "the record comes from allocZeroed(1, size), the window from alloc(20992)");
    // Events after the hook that do not touch the stream are passed over, so just the first read,
    // seek or tell is judged.
    size_t first = hook + 1;
    while (first < ev.size() && !isStreamOp(ev[first].op)) ++first;
    expect(first < ev.size() && ev[first].op == HostOp::Read && ev[first].a == 34,
           "the first stream operation reads 34 bytes");
    bool seekToHeader = false;
    for (const HostEvent& e : ev) seekToHeader |= e.op == HostOp::Seek && e.a == 34;
    expect(seekToHeader, "the open seeks back to the header at 34");
    const size_t palette = indexOf(ev, HostOp::NewPalette);
    expect(palette < ev.size() && ev[palette].a == 256, "a palette of 256 entries");
    // Looks back from the last event, since the number of events in between is not fixed here. The
    // read of 20480 bytes is 512 less than the 20992 allocated for the window.
    const size_t n = ev.size();
    expect(n >= 2 && ev[n - 2].op == HostOp::Seek && ev[n - 2].a == 138 && ev[n - 1].op == HostOp::Read &&
               ev[n - 1].a == 20480,
           "the open ends seeking to 138 and filling the window");
}

// Must be called straight after shutDown, because it judges the last four events and their order;
// an event logged in between would shift them.
void checkRoadShutDown(const RawHost& host) {
    const auto& ev = host.events();
    const size_t n = ev.size();
    if (!expect(n >= 4, "shutdown gives things back")) return;
    // The first Alloc of the whole run is taken as the window, the block that checkRoadOpen looks
    // for ahead of the start hook.
    const void* window = ev[indexOf(ev, HostOp::Alloc)].what;
    expect(ev[n - 4].op == HostOp::ReleasePalette && ev[n - 3].op == HostOp::EndHook && ev[n - 2].op == HostOp::Release &&
               ev[n - 2].what == window && ev[n - 1].op == HostOp::Release && ev[n - 1].what == host.sourceRecord(),
           "shutdown releases the palette, calls endHook, releases the window, then the record");
}

// Serves both a normal shutdown and a failed open, so an open that gives up must return the blocks
// and palettes it had taken by then.
void checkEverythingBack(const RawHost& host) {
    expectEqual(static_cast<long long>(host.liveReaderBlocks()), 0, "blocks not given back");
    expectEqual(static_cast<long long>(host.livePalettes()), 0, "palettes not given back");
    host.checkHostBytes();
}

// A failed open has still called startHook once, but must not call endHook. How far it got varies
// by drawing, so the palettes released are compared with those made, not with a fixed number.
void checkFailedOpen(void* src, const RawHost& host) {
    expect(src == nullptr, "the open fails");
    expectEqual(static_cast<long long>(host.eventCount(HostOp::StartHook)), 1, "startHook calls");
    expectEqual(static_cast<long long>(host.eventCount(HostOp::EndHook)), 0, "endHook calls after a failed open");
    expectEqual(static_cast<long long>(host.eventCount(HostOp::ReleasePalette)),
                static_cast<long long>(host.eventCount(HostOp::NewPalette)), "palettes released");
    checkEverythingBack(host);
}

// The services are taken away before the open, and the empty event list shows that it gave up
// before it allocated, called a hook or read.
void checkOpenWithoutServices(const std::vector<uint8_t>& file, const ModuleEntries& entries) {
    RawHost host(file, 0);
    host.withoutServices();
    expect(entries.startSrc(host.stream(), host.info()) == nullptr, "an open without services fails");
    expect(host.events().empty(), "an open without services touches nothing of the host");
    host.checkHostBytes();
}

// Takes one drawing through open, picture, rows, a further object and shutdown. The order matters:
// the picture must be the first object asked for, and the balance of blocks and palettes holds
// only after shutDown. A failed open leaves no source to shut down, so that path returns at once
// with checks of its own.
void runCase(const std::string& name, const std::vector<uint8_t>& file, const Expectation& e, const ModuleEntries& entries) {
    RawHost host(file, e.padMono, e.maxRead);
    void* src = entries.startSrc(host.stream(), host.info());
    if (!e.opens) return checkFailedOpen(src, host);
    if (!expect(src != nullptr, "the open succeeds")) return;
    if (name == "road") checkRoadOpen(host);
    checkHead(src, host, entries);
    checkDescription(host, e);

    void* picture = entries.getObject(src);
    checkPicture(picture, src, host, e);
    if (picture != nullptr) {
        // The default of -1 means no rewind; 0 rewinds before the first row, and 3 after three row
        // calls, or sooner if a call ends the rows.
        if (e.rewindAfter >= 0) {
            takeRows(picture, e, static_cast<size_t>(e.rewindAfter));
            rewindAndDeliver(src, host, entries, e);
        } else {
            takeRows(picture, e, e.results.size());
        }
    }
    checkOtherObject(src, host, entries);
    // Counted just before the shutdown, so that the events it adds show as growth.
    const size_t before = host.events().size();
    entries.shutDown(src);
    if (name == "road") checkRoadShutDown(host);
    expectEqual(static_cast<long long>(host.eventCount(HostOp::EndHook)), 1, "endHook calls");
    expect(host.events().size() > before, "shutdown gives back what the source made");
    checkEverythingBack(host);
}

// A list that cannot be opened gives no names, just as an empty one does, and main reports both as
// no cases.
std::vector<std::string> caseNames(const std::string& dir) {
    std::ifstream list(dir + "/cases.txt");
    std::vector<std::string> names;
    for (std::string name; std::getline(list, name);)
        if (!name.empty()) names.push_back(name);
    return names;
}

}  // namespace

// Returns 2 for wrong usage, 1 when the module does not load, no case is listed or a check failed,
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE FIXTURE_DIR\n", argv[0]);
        return 2;
    }
    ModuleEntries entries;
    std::string error;
    if (!loadModule(argv[1], &entries, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string dir = argv[2];
    const std::vector<std::string> names = caseNames(dir);
    if (names.empty()) {
        std::fprintf(stderr, "no cases listed in %s/cases.txt\n", dir.c_str());
        return 1;
    }
    for (const std::string& name : names) {
        setCheckContext(name);
        std::vector<uint8_t> file;
        Expectation e;
        // A case that cannot be read counts as a failed check, so the run goes on with the next
        // one but cannot end with 0.
        if (!readWholeFile(dir + "/" + name + ".cdr", &file) || !readExpectation(dir + "/" + name + ".expect", &e, &error)) {
            expect(false, "cannot read the case: " + error);
            continue;
        }
        // The count runs on over all cases, so the verdict on one comes from the difference: 3
        // before and 3 after is ok, 3 before and 5 after is FAILED.
        const int before = failureCount();
        runCase(name, file, e, entries);
        if (name == "road") checkOpenWithoutServices(file, entries);
        std::printf("%-18s %s\n", name.c_str(), failureCount() == before ? "ok" : "FAILED");
    }
    std::printf("%d cases, %d failed checks\n", static_cast<int>(names.size()), failureCount());
    return failureCount() == 0 ? 0 : 1;
}
