// JPEG pictures through libjpeg-turbo: DCT scaling on load, EXIF orientation, quality and chroma
// sampling on save.
#pragma once

#include <functional>

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& JpegCodec();

// The DCT scaling denominator (1, 2, 4 or 8) that jsAutoCalc picks for a picture of
// width x height (as stored): the largest whose scaled sides, rounded up, still reach the target
// on both sides. A target side of 0 or less gives 1.
int32_t JpegAutoScaleDenominator(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight);

// Gives row y of a picture being written (asked for once each, top to bottom) as B G R bytes, one
// triplet per pixel; the bytes must stay valid until the next call.
using TJpegRowSource = std::function<const uint8_t*(int32_t y)>;

// Writes a width x height JPEG whose rows come one at a time from rows, sending the file to the
// stream as it is made, so that neither the picture nor the file is ever held whole (unless
// params ask for optimal Huffman tables or progression, for which libjpeg keeps the picture).
// Quality, sampling and params.DpiX/DpiY as for a saved TIEBitmap. An empty size or one libjpeg
// refuses (a side above 65500) raises EImageError; a stream error passes as it is. What was
// written before a failure stays in the stream.
void SaveJpegRows(rtl::TStream& stream, int32_t width, int32_t height, const TIOParams& params,
                  const TJpegRowSource& rows);

}  // namespace vistrel::imaging
