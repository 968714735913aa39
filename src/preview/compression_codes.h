// The bitmap header's compression codes the reader knows.
#pragma once

#include <cstdint>

namespace cdr {

enum Compression : int32_t { kNone = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

}  // namespace cdr
