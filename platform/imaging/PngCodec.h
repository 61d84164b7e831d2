// PNG pictures through libpng.
#pragma once

#include <functional>

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PngCodec();

// Gives row y of a picture being written (asked for once each, top to bottom) as R G B bytes; the
// bytes must stay valid until the next call.
using TPngRowSource = std::function<const uint8_t*(int32_t y)>;
// Writes a width x height RGB PNG whose rows come one at a time, sending the file to the stream as
// it is made, so the picture is never held whole. Compression, filter and params.DpiX/DpiY as for
// a saved TIEBitmap. An empty size raises EImageError; a stream error passes as it is.
void SavePngRows(rtl::TStream& stream, int32_t width, int32_t height, const TIOParams& params,
                 const TPngRowSource& rows);

}  // namespace vistrel::imaging
