// What the picture reader program and the codecs that run it agree on. The reader is started as
//   vistrel-picture-reader <kind> <dpi> <parent's process id>
// with the file's bytes on its standard input, and writes one answer on descriptor 3: a 24-byte
// header, then its body. "VPIC": width, height, flags, dpi x, dpi y (32-bit little-endian each),
// then the pixels, top-down rows of B, G, R, A (straight alpha). "VPNG": the rest of the header
// unused, then a PNG file. "VERR": the length of the message, then the message (UTF-8).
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
inline constexpr uint32_t kPictureAnswerAlpha = 1;
inline constexpr size_t kMaxPictureReason = 4096;
// The largest picture the bounds let through, as pixels or as a PNG that does not compress.
inline constexpr size_t kMaxPictureAnswer = kPictureAnswerHeader + static_cast<size_t>(kMaxImagePixels) * 4 + 65536;

}  // namespace vistrel::imaging
