// GIF pictures through giflib (the first frame).
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& GifCodec();

}  // namespace vistrel::imaging
