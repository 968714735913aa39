// The row functions a picture object carries, one per stored form. Each
// fills one delivered row of rowBytes bytes at dest and returns the number
// of rows still to come, or -1 when it delivered none.
#pragma once

#include "cdrreader.h"

namespace cdr {

int32_t getRawRow(CDRobject* picture, uint8_t* dest);
int32_t getRgb565Row(CDRobject* picture, uint8_t* dest);
int32_t getRle8Row(CDRobject* picture, uint8_t* dest);
int32_t getRle4Row(CDRobject* picture, uint8_t* dest);

}  // namespace cdr
