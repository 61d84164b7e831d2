// Bitmap fixtures shared by the pixel tests of the document engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::test {

// Deterministic pixels (xorshift). Alpha 1 to 255 when mixedAlpha (a transparent pixel's colour
// would not survive a blend), else 255.
inline void FillRandom(gr32::TBitmap32& b, uint32_t seed, bool mixedAlpha = true) {
  uint32_t s = seed * 2654435761u + 1;
  gr32::TColor32* p = b.GetBits();
  for (int64_t i = 0, n = int64_t(b.GetWidth()) * b.GetHeight(); i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p[i] = mixedAlpha ? (s >> 24 ? s : s | 0x01000000u) : (s | 0xFF000000u);
  }
}

inline std::vector<gr32::TColor32> Pixels(const gr32::TBitmap32& b) {
  return std::vector<gr32::TColor32>(b.GetBits(), b.GetBits() + int64_t(b.GetWidth()) * b.GetHeight());
}

inline void SetPixels(gr32::TBitmap32& b, int32_t w, int32_t h, const std::vector<gr32::TColor32>& pixels) {
  b.SetSize(w, h);
  std::copy(pixels.begin(), pixels.end(), b.GetBits());
}

// Channel `shift` (0 blue, 8 green, 16 red, 24 alpha) of a pixel.
inline int32_t Channel(gr32::TColor32 c, int shift) { return int32_t((c >> shift) & 0xFF); }

}  // namespace vistrel::test

namespace vistrel::test {

// "" when equal, else where and how two pixel lists first differ (readable failure messages).
inline std::string FirstDifference(const std::vector<gr32::TColor32>& got,
                                   const std::vector<gr32::TColor32>& want, int32_t width) {
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%d, %d): %08X, expected %08X", int(i % size_t(width)),
                    int(i / size_t(width)), got[i], want[i]);
      return text;
    }
  return "";
}

}  // namespace vistrel::test
