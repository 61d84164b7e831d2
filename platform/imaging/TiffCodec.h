// TIFF pictures through libtiff (the first page).
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& TiffCodec();

}  // namespace vistrel::imaging
