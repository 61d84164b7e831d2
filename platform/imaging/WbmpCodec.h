// Wireless bitmaps (WBMP, type 0): one bit a pixel, 1 white and 0 black, rows padded to a byte.
// Read only.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& WbmpCodec();

}  // namespace vistrel::imaging
