// The inner loops of the 24-bit and 5-6-5 row functions, in a portable
// version and in versions for processors with byte shuffles (SSSE3) and
// 256-bit integer lanes (AVX2). Every version gives the same bytes; which
// one a picture uses is chosen from the processor's features when its
// picture object is made.
#pragma once

#include <cstdint>

namespace cdr {

// Fills width delivered pixels (3 bytes each) at dest from width stored
// pixels at stored. Neither reads nor writes outside those bytes.
using RowKernel = void (*)(const uint8_t* stored, uint8_t* dest, int32_t width);

enum class KernelVersion : int32_t { kPortable = 0, kSsse3 = 1, kAvx2 = 2 };

struct RowKernels {
    RowKernel swapBlueAndRed;  // stored blue, green, red to red, green, blue
    RowKernel widen565;        // 16-bit 5-6-5 pixels to 8 bits a sample, truncated
};

void swapBlueAndRedPortable(const uint8_t* stored, uint8_t* dest, int32_t width);
void widen565Portable(const uint8_t* stored, uint8_t* dest, int32_t width);
#if defined(__i386__) || defined(__x86_64__)
void swapBlueAndRedSsse3(const uint8_t* stored, uint8_t* dest, int32_t width);
void widen565Ssse3(const uint8_t* stored, uint8_t* dest, int32_t width);
void swapBlueAndRedAvx2(const uint8_t* stored, uint8_t* dest, int32_t width);
void widen565Avx2(const uint8_t* stored, uint8_t* dest, int32_t width);
#else
// Other processors (WebAssembly among them) have only the portable loops,
// and processorKernelVersion never chooses another.
inline constexpr RowKernel swapBlueAndRedSsse3 = swapBlueAndRedPortable;
inline constexpr RowKernel widen565Ssse3 = widen565Portable;
inline constexpr RowKernel swapBlueAndRedAvx2 = swapBlueAndRedPortable;
inline constexpr RowKernel widen565Avx2 = widen565Portable;
#endif

// The loops of one version, whether or not this processor can run them.
RowKernels kernelsOf(KernelVersion version);

// The fastest version this processor and its operating system run, asked
// of the processor (CPUID) on every call: the module keeps no state.
KernelVersion processorKernelVersion();

const char* kernelVersionName(KernelVersion version);

// One of three things, as version is portable, SSSE3 or AVX2.
template <typename T>
T ofVersion(KernelVersion version, T portable, T ssse3, T avx2) {
    switch (version) {
        case KernelVersion::kAvx2: return avx2;
        case KernelVersion::kSsse3: return ssse3;
        default: return portable;
    }
}

}  // namespace cdr
