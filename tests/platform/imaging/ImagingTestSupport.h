// Small helpers shared by the picture tests: patterned bitmaps, encode/decode in memory and a
// python3 runner for pictures written by another tool.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging::test {

// A bitmap whose every pixel differs from its neighbours; alpha (when asked) runs 0..255 too.
inline TIEBitmap MakePattern(int32_t w, int32_t h, bool alpha) {
  TIEBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixelRGB(x, y,
                    static_cast<uint32_t>((x * 37 + y * 11) & 255) << 16 |
                        static_cast<uint32_t>((x * 5 + y * 53) & 255) << 8 |
                        static_cast<uint32_t>((x * 91 + y * 7 + 13) & 255));
  if (alpha)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        b.AlphaScanLine(y)[x] = static_cast<uint8_t>((x * 29 + y * 17 + 200) & 255);
  return b;
}

// A picture of few colours (blocks), which GIF and JPEG keep well.
inline TIEBitmap MakeBlocks(int32_t w, int32_t h, int32_t block) {
  static const uint32_t kColors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00, 0x808080};
  TIEBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixelRGB(x, y, kColors[(x / block + 3 * (y / block)) % 7]);
  return b;
}

inline std::vector<uint8_t> Encode(const TIEBitmap& b, TIOFileType type, const TIOParams& params = {}) {
  rtl::TMemoryStream s;
  SaveImageToStream(s, b, type, params);
  return s.Bytes();
}

inline TIEBitmap Decode(const std::vector<uint8_t>& bytes, TIOParams* paramsOut = nullptr,
                        TIOFileType hint = TIOFileType::ioUnknown) {
  TIEBitmap b;
  TIOParams p;
  if (paramsOut) p = *paramsOut;
  LoadImageFromBuffer(bytes.data(), bytes.size(), b, p, hint);
  if (paramsOut) *paramsOut = p;
  return b;
}

// Largest difference of any colour channel between two bitmaps of equal size.
inline int MaxColorDifference(const TIEBitmap& a, const TIEBitmap& b) {
  int worst = 0;
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (size_t i = 0; i < a.GetRowBytes(); ++i)
      worst = std::max(worst, std::abs(int{a.ScanLine(y)[i]} - int{b.ScanLine(y)[i]}));
  return worst;
}

// Mean difference over all colour channels.
inline double MeanColorDifference(const TIEBitmap& a, const TIEBitmap& b) {
  double sum = 0;
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (size_t i = 0; i < a.GetRowBytes(); ++i)
      sum += std::abs(int{a.ScanLine(y)[i]} - int{b.ScanLine(y)[i]});
  return sum / (static_cast<double>(a.GetRowBytes()) * a.GetHeight());
}

inline bool SamePixels(const TIEBitmap& a, const TIEBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  if (a.HasAlphaChannel() != b.HasAlphaChannel()) return false;
  for (int32_t y = 0; y < a.GetHeight(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.GetRowBytes()) != 0) return false;
    if (a.HasAlphaChannel() && std::memcmp(a.AlphaScanLine(y), b.AlphaScanLine(y), a.GetWidth()) != 0)
      return false;
  }
  return true;
}

// Runs a python3 script; true when it exits with 0.
inline bool RunPython(const std::string& folder, const std::string& script) {
  const std::string file = folder + "/make.py";
  std::ofstream(file) << script;
  return std::system(("python3 '" + file + "'").c_str()) == 0;
}

}  // namespace vistrel::imaging::test
