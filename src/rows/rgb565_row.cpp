#include "row_functions.h"
#include "row_kernels.h"
#include "row_state.h"

namespace cdr {
namespace {

// Every pixel is taken as 5 bits of red, 6 of green and 5 of blue, whatever
// masks the header stores, and widened to 8 bits each with truncation.
template <RowKernel widen565>
int32_t rgb565Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (!beginRow(src, &call)) return -1;
    const uint8_t* stored = takeStoredRow(src, call, 2 * src->width);
    if (stored == nullptr) return -1;
    widen565(stored, dest, src->width);
    return call.rowsAfter;
}

}  // namespace

RowFunction rgb565RowFunction(KernelVersion version) {
    return ofVersion<RowFunction>(version, rgb565Row<widen565Portable>, rgb565Row<widen565Ssse3>,
                                  rgb565Row<widen565Avx2>);
}

}  // namespace cdr
