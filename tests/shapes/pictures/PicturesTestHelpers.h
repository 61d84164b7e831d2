// Pictures for the picture-shape tests: pixel patterns and PNG files written by libpng itself, so
// that what the shapes read was never made by our own PNG writer.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::test {

// A smooth but uneven pattern (no two neighbours alike), opaque.
inline gr32::TColor32 PatternPixel(int32_t x, int32_t y) {
  const uint32_t r = (x * 7 + y * 3) & 0xFF, g = (x * 2 + y * 5 + (x * y) / 17) & 0xFF, b = (x ^ y) & 0xFF;
  return gr32::Color32(uint8_t(r), uint8_t(g), uint8_t(b));
}

inline void FillPattern(gr32::TBitmap32& b, int32_t w, int32_t h) {
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixel(x, y, PatternPixel(x, y));
}

// The bitmap as an RGBA PNG through libpng's own writer; false when libpng refuses.
inline bool WritePngWithLibpng(const std::string& fileName, const gr32::TBitmap32& b) {
  std::vector<uint8_t> rgba(size_t(b.GetWidth()) * b.GetHeight() * 4);
  for (int32_t i = 0; i < b.GetWidth() * b.GetHeight(); ++i) {
    const gr32::TColor32 c = b.GetBits()[i];
    rgba[size_t(i) * 4 + 0] = uint8_t(c >> 16);
    rgba[size_t(i) * 4 + 1] = uint8_t(c >> 8);
    rgba[size_t(i) * 4 + 2] = uint8_t(c);
    rgba[size_t(i) * 4 + 3] = uint8_t(c >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(b.GetWidth());
  image.height = static_cast<png_uint_32>(b.GetHeight());
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, fileName.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

inline std::string WritePatternPng(const std::string& fileName, int32_t w, int32_t h) {
  gr32::TBitmap32 b;
  FillPattern(b, w, h);
  return WritePngWithLibpng(fileName, b) ? fileName : std::string();
}

}  // namespace vistrel::test
