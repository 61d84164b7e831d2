// Quarter and half turns and flips of a bitmap, in place.
#pragma once

#include "platform/gr32/GR32.h"

namespace vistrel {

// A quarter turn counter-clockwise: (x, y) goes to (y, width - 1 - x); width and height swap.
void RotateBitmapLeft(gr32::TBitmap32& bitmap);
// A quarter turn clockwise: (x, y) goes to (height - 1 - y, x).
void RotateBitmapRight(gr32::TBitmap32& bitmap);
void RotateBitmap180(gr32::TBitmap32& bitmap);
// Each row left to right.
void FlipBitmapHorz(gr32::TBitmap32& bitmap);
// Row k with row height - 1 - k.
void FlipBitmapVert(gr32::TBitmap32& bitmap);

}  // namespace vistrel
