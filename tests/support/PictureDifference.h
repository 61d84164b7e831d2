// Pictures judged against references drawn by other programs: a PNG read as a bitmap, and the mean
// difference of the colour channels of two bitmaps of one size, both flattened on white.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "platform/rtl/Streams.h"

namespace vistrel::testing {

inline std::unique_ptr<gr32::TBitmap32> LoadPngPicture(const std::string& file) {
  auto b = std::make_unique<gr32::TBitmap32>();
  rtl::TFileStream s(file, rtl::fmOpenRead);
  LoadDibFromStream(s, ".png", *b, 0, 0, 0, 0, gr32::TPoint{0, 0});
  return b;
}

// 0 (the same) to 1 (black against white everywhere).
inline double MeanChannelDifference(const gr32::TBitmap32& a, const gr32::TBitmap32& b) {
  auto flat = [](gr32::TColor32 c, int shift) {
    const double alpha = (c >> 24) / 255.0;
    return ((c >> shift) & 0xFF) * alpha + 255 * (1 - alpha);
  };
  double sum = 0;
  const int64_t n = int64_t(a.GetWidth()) * a.GetHeight();
  for (int64_t i = 0; i < n; ++i)
    for (int shift : {0, 8, 16}) sum += std::fabs(flat(a.GetBits()[i], shift) - flat(b.GetBits()[i], shift));
  return n > 0 ? sum / (double(n) * 3 * 255.0) : 0;
}

}  // namespace vistrel::testing
