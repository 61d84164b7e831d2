// What the picture reader program and the codecs that run it agree on. The reader is started as
//   vistrel-picture-reader <kind> <dpi> <parent's process id> <wanted width> <wanted height> <preview>
// (preview 1: a camera's own preview in the file will do, where it covers the wanted size)
// with the file's bytes on its standard input, and writes one answer into the memory file on
// descriptor 3, which the parent made kMaxPictureAnswer bytes long and sealed against growing or
// shrinking: a 24-byte header, then its body. "VPIC": width, height, flags, dpi x, dpi y (32-bit
// little-endian each), then from kPictureAnswerPixelsAt the pixels, top-down rows of B, G, R, A
// (straight alpha, or premultiplied with kPictureAnswerPremultiplied), or of B, G, R with
// kPictureAnswerBgr. "VPNG" and "VJPG": the file's length, then a PNG or JPEG file.
// "VERR": the length of the message, then the message (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/imaging/IEBitmap.h"

namespace vistrel::imaging {

// What a rendered page may be at most, in pixels a side: the resolution is lowered to keep within.
inline constexpr int32_t kMaxRenderedSide = 4000;
inline constexpr const char* kPictureReaderName = "vistrel-picture-reader";
inline constexpr int kPictureAnswerFd = 3;
inline constexpr size_t kPictureAnswerHeader = 24;
// On a page boundary, so that the codec can take rows of B, G, R as the bitmap's own memory.
inline constexpr size_t kPictureAnswerPixelsAt = 4096;
inline constexpr uint32_t kPictureAnswerAlpha = 1;
inline constexpr uint32_t kPictureAnswerBgr = 2;
// Made straight by the codec as it spreads the rows, so that the reader never touches the parts of
// the page nothing was drawn on.
inline constexpr uint32_t kPictureAnswerPremultiplied = 4;
inline constexpr size_t kMaxPictureReason = 4096;
// The largest picture the bounds let through, as pixels or as a PNG that does not compress.
inline constexpr size_t kMaxPictureAnswer = kPictureAnswerPixelsAt + static_cast<size_t>(kMaxImagePixels) * 4 + 65536;

}  // namespace vistrel::imaging
