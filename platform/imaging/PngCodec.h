// PNG pictures through libpng.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PngCodec();

}  // namespace vistrel::imaging
