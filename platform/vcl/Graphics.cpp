#include "platform/vcl/Graphics.h"

#include <algorithm>

#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"

namespace vistrel::vcl {

namespace {

constexpr TColor rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The classic desktop defaults by system colour number (the same table as gr32's); index 25 is unused.
constexpr TColor kSystemColors[] = {
    rgb(200, 200, 200),  // scroll bar
    rgb(0, 0, 0),        // desktop background
    rgb(153, 180, 209),  // active caption
    rgb(191, 205, 219),  // inactive caption
    rgb(240, 240, 240),  // menu
    rgb(255, 255, 255),  // window
    rgb(100, 100, 100),  // window frame
    rgb(0, 0, 0),        // menu text
    rgb(0, 0, 0),        // window text
    rgb(0, 0, 0),        // caption text
    rgb(180, 180, 180),  // active border
    rgb(244, 247, 252),  // inactive border
    rgb(171, 171, 171),  // application work space
    rgb(51, 153, 255),   // highlight
    rgb(255, 255, 255),  // highlight text
    rgb(240, 240, 240),  // button face
    rgb(160, 160, 160),  // button shadow
    rgb(109, 109, 109),  // grey text
    rgb(0, 0, 0),        // button text
    rgb(0, 0, 0),        // inactive caption text
    rgb(255, 255, 255),  // button highlight
    rgb(105, 105, 105),  // 3D dark shadow
    rgb(227, 227, 227),  // 3D light
    rgb(0, 0, 0),        // tooltip text
    rgb(255, 255, 225),  // tooltip background
    rgb(0, 0, 0),        // unused
    rgb(0, 102, 204),    // hot-tracked item
    rgb(185, 209, 234),  // active caption gradient
    rgb(215, 228, 242),  // inactive caption gradient
    rgb(51, 153, 255),   // menu highlight
    rgb(240, 240, 240),  // menu bar
};

uint32_t toArgb(TColor c) {
  const uint32_t v = static_cast<uint32_t>(ColorToRGB(c));
  return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color >= 0) return color;
  const uint32_t index = static_cast<uint32_t>(color) & 0xFF;
  return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  if (width > imaging::kBmpMaxSide || height > imaging::kBmpMaxSide ||
      int64_t{width} * height * 4 > (int64_t{1} << 31))
    throw imaging::EImageError("Bitmap image is too large");
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  const int32_t keepW = std::min(width, FWidth), keepH = std::min(height, FHeight);
  for (int32_t y = 0; y < keepH; ++y)
    std::copy_n(FPixels.data() + static_cast<size_t>(y) * FWidth, keepW,
                pixels.data() + static_cast<size_t>(y) * width);
  FPixels.swap(pixels);
  FWidth = width;
  FHeight = height;
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == FPixelFormat) return;
  FPixelFormat = value;
  // A 24-bit bitmap has no alpha; make that visible to whoever reads the words.
  if (value == pf24bit)
    for (auto& p : FPixels) p |= 0xFF000000u;
}

uint32_t TBitmap::GetPixel32(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  return FPixels[static_cast<size_t>(y) * FWidth + x];
}

void TBitmap::SetPixel32(int32_t x, int32_t y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  if (FPixelFormat == pf24bit) argb |= 0xFF000000u;
  FPixels[static_cast<size_t>(y) * FWidth + x] = argb;
}

TColor TBitmap::GetPixel(int32_t x, int32_t y) const {
  const uint32_t p = GetPixel32(x, y);
  return static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

void TBitmap::SetPixel(int32_t x, int32_t y, TColor color) { SetPixel32(x, y, toArgb(color)); }

uint32_t* TBitmap::ScanLine(int32_t y) {
  if (y < 0 || y >= FHeight || FWidth == 0) return nullptr;
  return FPixels.data() + static_cast<size_t>(y) * FWidth;
}

const uint32_t* TBitmap::ScanLine(int32_t y) const {
  if (y < 0 || y >= FHeight || FWidth == 0) return nullptr;
  return FPixels.data() + static_cast<size_t>(y) * FWidth;
}

void TBitmap::SaveToStream(rtl::TStream& stream) const {
  imaging::BmpImage image;
  image.width = FWidth;
  image.height = FHeight;
  image.bgra.resize(FPixels.size() * 4);
  uint8_t* out = image.bgra.data();
  for (uint32_t p : FPixels) {
    *out++ = static_cast<uint8_t>(p);
    *out++ = static_cast<uint8_t>(p >> 8);
    *out++ = static_cast<uint8_t>(p >> 16);
    *out++ = static_cast<uint8_t>(p >> 24);
  }
  imaging::writeBmp(stream, image, FPixelFormat == pf32bit ? 32 : 24);
}

void TBitmap::LoadFromStream(rtl::TStream& stream) {
  const imaging::BmpImage image = imaging::readBmp(stream);
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  const uint8_t* in = image.bgra.data();
  for (auto& p : pixels) {
    p = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
    in += 4;
  }
  FPixels.swap(pixels);
  FWidth = image.width;
  FHeight = image.height;
  FPixelFormat = image.bitsPerPixel == 32 ? pf32bit : pf24bit;
}

}  // namespace vistrel::vcl
