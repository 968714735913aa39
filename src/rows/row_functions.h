// The row functions a picture object carries, one per stored form. Each
// fills one delivered row of rowBytes bytes at dest and returns the number
// of rows still to come, or -1 when it delivered none.
#pragma once

#include "cdrreader.h"
#include "row_kernels.h"

namespace cdr {

using RowFunction = int32_t (*)(CDRobject* picture, uint8_t* dest);

// Uncompressed rows and 5-6-5 rows, with the given version of their loops.
RowFunction rawRowFunction(KernelVersion version);
RowFunction rgb565RowFunction(KernelVersion version);
int32_t getRle8Row(CDRobject* picture, uint8_t* dest);
int32_t getRle4Row(CDRobject* picture, uint8_t* dest);

}  // namespace cdr
