// JPEG pictures through libjpeg-turbo: DCT scaling on load, EXIF orientation, quality and chroma
// sampling on save.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& JpegCodec();

// The DCT scaling denominator (1, 2, 4 or 8) that jsAutoCalc picks for a picture of
// width x height (as stored): the largest whose scaled sides, rounded up, still reach the target
// on both sides. A target side of 0 or less gives 1.
int32_t JpegAutoScaleDenominator(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight);

}  // namespace vistrel::imaging
