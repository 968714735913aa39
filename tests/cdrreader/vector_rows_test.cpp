// The shuffle versions of the 24-bit and 5-6-5 row loops against the
// portable one: every 5-6-5 value, every width from 1 to 64 and every
// placement of both rows from 0 to 31 bytes past a 32-byte boundary, with
// nothing read or written outside the row (the sanitizer build traps reads
// past the exactly sized input; guard bytes catch writes around the output).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rows/row_kernels.h"

namespace {

using cdr::KernelVersion;
using cdr::RowKernel;
using cdr::RowKernels;

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

bool processorRuns(KernelVersion version) {
    return static_cast<int32_t>(version) <= static_cast<int32_t>(cdr::processorKernelVersion());
}

// A row kernel applied to stored bytes placed storedAt bytes into a block of
// exactly their size, the output placed destAt bytes into a guarded block.
struct Placed {
    std::vector<uint8_t> out;      // the delivered bytes
    bool guardsIntact = true;
};

Placed runPlaced(RowKernel kernel, const std::vector<uint8_t>& stored, int32_t width, size_t storedAt,
                 size_t destAt) {
    std::vector<uint8_t> input(storedAt + stored.size());
    std::copy(stored.begin(), stored.end(), input.begin() + static_cast<std::ptrdiff_t>(storedAt));
    const size_t outBytes = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> block(destAt + kGuardBytes + outBytes + kGuardBytes, kGuard);
    uint8_t* dest = block.data() + destAt + kGuardBytes;
    kernel(input.data() + storedAt, dest, width);
    Placed placed;
    placed.out.assign(dest, dest + outBytes);
    for (size_t i = 0; i < block.size(); ++i) {
        const bool inside = i >= destAt + kGuardBytes && i < destAt + kGuardBytes + outBytes;
        if (!inside && block[i] != kGuard) placed.guardsIntact = false;
    }
    return placed;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Which kernel of a version, and how many stored bytes a pixel has.
struct Loop {
    const char* name;
    RowKernel RowKernels::*kernel;
    int storedPixelBytes;
};
constexpr Loop kLoops[] = {{"swapBlueAndRed", &RowKernels::swapBlueAndRed, 3},
                           {"widen565", &RowKernels::widen565, 2}};

class VectorRows : public testing::TestWithParam<KernelVersion> {
protected:
    void SetUp() override {
        if (!processorRuns(GetParam())) {
            GTEST_SKIP() << "this processor does not run the " << cdr::kernelVersionName(GetParam()) << " version";
        }
    }
};

TEST_P(VectorRows, EveryWidthAndPlacementMatchesThePortableLoop) {
    const RowKernels portable = cdr::kernelsOf(KernelVersion::kPortable);
    const RowKernels tested = cdr::kernelsOf(GetParam());
    for (const Loop& loop : kLoops) {
        for (int32_t width = 1; width <= 64; ++width) {
            const auto stored = randomBytes(static_cast<size_t>(loop.storedPixelBytes * width), 7u * width + 1);
            const Placed expected = runPlaced(portable.*loop.kernel, stored, width, 0, 0);
            ASSERT_TRUE(expected.guardsIntact) << loop.name << " portable, width " << width;
            for (size_t storedAt = 0; storedAt < 32; ++storedAt) {
                for (size_t destAt = 0; destAt < 32; ++destAt) {
                    const Placed got = runPlaced(tested.*loop.kernel, stored, width, storedAt, destAt);
                    ASSERT_TRUE(got.guardsIntact) << loop.name << " wrote outside its row: width " << width
                                                  << ", input at +" << storedAt << ", output at +" << destAt;
                    ASSERT_EQ(got.out, expected.out) << loop.name << ": width " << width << ", input at +"
                                                     << storedAt << ", output at +" << destAt;
                }
            }
        }
    }
}

TEST_P(VectorRows, EveryFiveSixFiveValueWidensAsThePortableLoopAndTheFormula) {
    std::vector<uint8_t> stored;
    for (uint32_t v = 0; v < 65536; ++v) {
        stored.push_back(static_cast<uint8_t>(v));
        stored.push_back(static_cast<uint8_t>(v >> 8));
    }
    const Placed expected = runPlaced(cdr::kernelsOf(KernelVersion::kPortable).widen565, stored, 65536, 0, 0);
    const Placed got = runPlaced(cdr::kernelsOf(GetParam()).widen565, stored, 65536, 0, 0);
    ASSERT_TRUE(got.guardsIntact);
    ASSERT_EQ(got.out, expected.out);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint8_t* pixel = &got.out[3 * v];
        ASSERT_EQ(pixel[0], (v >> 11) * 255 / 31) << "red of " << v;
        ASSERT_EQ(pixel[1], ((v >> 5) & 63) * 255 / 63) << "green of " << v;
        ASSERT_EQ(pixel[2], (v & 31) * 255 / 31) << "blue of " << v;
    }
}

TEST_P(VectorRows, SwapMovesEveryByteOfALongRow) {
    // Long enough for every loop of every version, with a tail of each length.
    for (int32_t width : {4093, 4094, 4095, 4096, 4097, 4098, 4099, 4100}) {
        const auto stored = randomBytes(3 * static_cast<size_t>(width), static_cast<uint32_t>(width));
        const Placed got = runPlaced(cdr::kernelsOf(GetParam()).swapBlueAndRed, stored, width, 0, 0);
        ASSERT_TRUE(got.guardsIntact);
        for (int32_t i = 0; i < width; ++i) {
            const size_t at = 3 * static_cast<size_t>(i);
            ASSERT_EQ(got.out[at], stored[at + 2]) << "pixel " << i << " of " << width;
            ASSERT_EQ(got.out[at + 1], stored[at + 1]) << "pixel " << i << " of " << width;
            ASSERT_EQ(got.out[at + 2], stored[at]) << "pixel " << i << " of " << width;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VectorRows,
                         testing::Values(KernelVersion::kPortable, KernelVersion::kSsse3, KernelVersion::kAvx2),
                         [](const testing::TestParamInfo<KernelVersion>& info) {
                             return std::string(cdr::kernelVersionName(info.param));
                         });

// The choice from CPUID agrees with the compiler's own reading of the
// processor's features (which also asks whether the system saves the
// 256-bit registers).
TEST(KernelChoice, FollowsTheProcessorsFeatures) {
    __builtin_cpu_init();
    const KernelVersion expected = __builtin_cpu_supports("avx2")    ? KernelVersion::kAvx2
                                   : __builtin_cpu_supports("ssse3") ? KernelVersion::kSsse3
                                                                     : KernelVersion::kPortable;
    EXPECT_EQ(cdr::kernelVersionName(cdr::processorKernelVersion()), std::string(cdr::kernelVersionName(expected)));
}

}  // namespace
