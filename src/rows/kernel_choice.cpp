// Which version of the row loops the processor runs, from CPUID.
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CDR_X86 1
#endif

#include "row_kernels.h"

namespace cdr {

#ifdef CDR_X86
namespace {

constexpr uint32_t kSsse3Bit = 1u << 9;     // leaf 1, ecx
constexpr uint32_t kOsxsaveBit = 1u << 27;  // leaf 1, ecx: XGETBV usable
constexpr uint32_t kAvxBit = 1u << 28;      // leaf 1, ecx
constexpr uint32_t kAvx2Bit = 1u << 5;      // leaf 7 sub-leaf 0, ebx
constexpr uint32_t kXmmYmmState = 0x6;      // XCR0: the system saves 128- and 256-bit registers

// XCR0, read with the instruction's bytes so no target feature is needed.
uint32_t enabledRegisterState() {
    uint32_t low = 0, high = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

}  // namespace

// Three CPUID instructions, each slow under a hypervisor (it traps), so
// asked only for pictures whose rows use the loops.
KernelVersion processorKernelVersion() {
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1) return KernelVersion::kPortable;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & kSsse3Bit) == 0) return KernelVersion::kPortable;
    const bool avxState = (ecx & kOsxsaveBit) != 0 && (ecx & kAvxBit) != 0 &&
                          (enabledRegisterState() & kXmmYmmState) == kXmmYmmState;
    if (avxState && maxLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        if ((ebx & kAvx2Bit) != 0) return KernelVersion::kAvx2;
    }
    return KernelVersion::kSsse3;
}
#else
// Other processors run the portable loops.
KernelVersion processorKernelVersion() { return KernelVersion::kPortable; }
#endif

RowKernels kernelsOf(KernelVersion version) {
    return ofVersion<RowKernels>(version, {swapBlueAndRedPortable, widen565Portable},
                                 {swapBlueAndRedSsse3, widen565Ssse3}, {swapBlueAndRedAvx2, widen565Avx2});
}

const char* kernelVersionName(KernelVersion version) { return ofVersion(version, "portable", "ssse3", "avx2"); }

}  // namespace cdr
