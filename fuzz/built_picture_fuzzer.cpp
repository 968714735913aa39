// Fuzz target: a valid drawing is built around the input, so that the row
// functions of every stored form are reached at once. The first bytes choose
// the picture and a host call to fail; the rest is the stored pixel data.
// A picture read without a failed call must deliver exactly the rows its
// bytes hold (decoded here a second way); any picture read in short pieces (a cap on each
// read, or one read that gives half) must deliver the rows it delivers when
// read whole, if it opens at all.
//   0     form (low 3 bits, modulo 7), header kind (bits 3-4: 40, 108, 12)
//   1-2   width, 3-4 height (signed 16-bit)
//   5     colours used (255 stands for 0xFFFFFFFF)
//   6     bit 0: widen 1-bit pictures
//   7     host call to fail (0: none), 8 which call of it (from 1)
//   9     largest read the stream gives (0: no cap), in 7-byte steps
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cdr_builder.h"
#include "expected_rows.h"
#include "fuzz_checks.h"
#include "host_fault_kinds.h"

namespace {

using cdrtest::Form;

constexpr size_t kChoiceBytes = 10;

int16_t signed16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

uint32_t headerSizeFor(uint8_t choice, Form form) {
    const bool coreAllowed = form == Form::Pal1 || form == Form::Pal4 || form == Form::Pal8 || form == Form::Rgb24;
    switch ((choice >> 3) & 3) {
        case 1: return 108;
        case 2: return coreAllowed ? 12 : 40;
        default: return 40;
    }
}

cdrtest::Dib buildPicture(const uint8_t* choices, const uint8_t* pixels, size_t pixelBytes) {
    const Form form = cdrtest::kAllForms[(choices[0] & 7) % 7];
    cdrtest::Dib dib = cdrtest::patternPicture(form, 1, 1);  // form, palette and masks
    dib.headerSize = headerSizeFor(choices[0], form);
    dib.width = signed16(choices + 1);
    dib.height = signed16(choices + 3);
    dib.coloursUsed = choices[5] == 255 ? 0xFFFFFFFFu : choices[5];
    if (dib.headerSize == 12) {
        dib.coloursUsed = 0;
        dib.between = dib.bitCount <= 8 ? cdrtest::storedPalette(1 << dib.bitCount, 3) : cdrtest::Bytes{};
    }
    dib.pixels.assign(pixels, pixels + pixelBytes);
    return dib;
}

// The host call the input chooses to fail; null for none.
const cdrtest::HostFault* chosenFault(const uint8_t* choices) {
    if (choices[7] == 0) return nullptr;
    const size_t kinds = sizeof cdrtest::kHostFaults / sizeof cdrtest::kHostFaults[0];
    return &cdrtest::kHostFaults[(choices[7] - 1) % kinds];
}


// Inputs whose chosen host call was made, and so failed, with the reader
// coming through; told when the fuzzer ends.
struct FaultTally {
    int64_t survived = 0;
    ~FaultTally() { std::fprintf(stderr, "host faults injected and survived: %lld\n", static_cast<long long>(survived)); }
};
FaultTally faultTally;

// Rows are kept for the comparison only where they are few and short.
bool rowsWorthKeeping(const cdrtest::StoredForm& f) {
    const int64_t rows = f.height < cdrfuzz::kLimits.rowCallsPerPass ? f.height : cdrfuzz::kLimits.rowCallsPerPass;
    return f.width > 0 && f.height > 0 && 3 * int64_t{f.width} * rows <= (int64_t{1} << 23);
}

void requireExpectedRows(const cdrtest::RoadOutcome& out, const std::vector<cdrtest::Bytes>& expected) {
    if (!out.opened) return;
    for (size_t p = 0; p < out.passes.size(); ++p) {
        const auto& pass = out.passes[p];
        const bool whole = p + 1 < out.passes.size();  // the last pass stops halfway
        cdrfuzz::require(whole ? pass.size() == expected.size() : pass.size() <= expected.size(),
                         "a picture delivered another number of rows than its data holds");
        for (size_t r = 0; r < pass.size(); ++r) {
            cdrfuzz::require(pass[r] == expected[r], "a delivered row differs from the row its bytes hold");
        }
    }
}


bool onlyShortensReads(const cdrtest::HostFault* fault, uint8_t maxReadChoice) {
    if (fault == nullptr) return maxReadChoice != 0;
    return fault->op == cdrtesthost::Op::Read && fault->readFault == cdrtesthost::ReadFault::Short;
}

void requireSameRowsAsReadWhole(const cdrtest::RoadOutcome& out, const cdrtest::Bytes& file, int32_t padMono,
                                const cdrtest::RoadLimits& limits) {
    if (!out.opened) return;  // a header or palette read cut short refuses the drawing
    cdrtesthost::MemoryStream stream(file);
    cdrtesthost::Services services;
    const cdrtest::RoadOutcome whole = cdrtest::driveWholeRoad(stream, services, padMono, limits);
    cdrfuzz::require(whole.passes == out.passes, "rows read in short pieces differ from the rows read whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kChoiceBytes) return 0;
    const cdrtest::Dib dib = buildPicture(data, data + kChoiceBytes, size - kChoiceBytes);
    const cdrtest::Bytes file = cdrtest::cdrFile(dib, false);
    const int32_t padMono = data[6] & 1;
    cdrtesthost::MemoryStream stream(file);
    cdrtesthost::Services services;
    const cdrtest::HostFault* fault = chosenFault(data);
    if (fault != nullptr) cdrtest::injectFault(*fault, data[8] + 1, stream, services);
    stream.setMaxRead(7 * data[9]);

    const cdrtest::StoredForm form = cdrtest::storedFormOf(dib);
    const bool widened = padMono == 1 && dib.bitCount == 1;
    const bool keep = rowsWorthKeeping(form);
    const bool compareWithBytes = keep && fault == nullptr;
    const bool compareWithWhole = keep && onlyShortensReads(fault, data[9]);
    cdrtest::RoadLimits limits = cdrfuzz::kLimits;
    limits.keepRows = compareWithBytes || compareWithWhole;
    const cdrtest::RoadOutcome out = cdrtest::driveWholeRoad(stream, services, padMono, limits);
    cdrfuzz::requireClean(out);
    if (fault != nullptr && cdrtest::callsMade(*fault, stream, services) > data[8]) faultTally.survived += 1;
    if (compareWithBytes) {
        requireExpectedRows(out, cdrtest::expectedRows(form, file, limits.rowCallsPerPass, widened));
    }
    if (compareWithWhole) requireSameRowsAsReadWhole(out, file, padMono, limits);
    return 0;
}
