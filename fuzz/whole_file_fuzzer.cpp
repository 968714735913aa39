// Fuzz target: the input is the drawing, taken as it is, opened once as a
// plain picture and once with 1-bit pictures widened.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    for (int32_t padMono : {0, 1}) {
        cdrtesthost::MemoryStream stream(file);
        cdrtesthost::Services services;
        cdrfuzz::requireClean(cdrtest::driveWholeRoad(stream, services, padMono, cdrfuzz::kLimits));
    }
    return 0;
}
