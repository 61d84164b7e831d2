// Windows icons and cursors (.ico, .cur): the largest image of the file; written as one 32-bit
// image (a PNG inside for sides above 256).
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& IcoCodec();

}  // namespace vistrel::imaging
