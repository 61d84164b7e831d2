/*
 * Stores bitmap pixels as 0xAARRGGBB words, row after row without padding, and converts them to
 * and from the BMP codec's byte order when streaming. Pictures are loaded by file extension: the
 * name selects a graphic class, which decodes the file into a temporary bitmap that replaces the
 * current one only on success. BMP is built in; other formats come from a process-wide list
 * guarded by a mutex.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/gr32/GR32.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::vcl {

namespace {

uint32_t toArgb(TColor c) { return gr32::Color32(ColorToRGB(c)); }

}  // namespace

TColor ColorToRGB(TColor color) {
  // Any negative value names a system colour by its low byte; plain colours pass unchanged.
  if (color >= 0) return color;
  // Only the low byte survives: 0x8000000F becomes 0xFF00000F before the lookup.
  return gr32::ColorToRGB(static_cast<TColor>(0xFF000000u | (static_cast<uint32_t>(color) & 0xFF)));
}

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  // Multiplying in 64 bits keeps the product from overflowing. At four bytes a pixel, exactly 2^31
  // bytes still pass this part of the test. Throwing before anything changes leaves the bitmap as
  // it was.
  if (width > imaging::kBmpMaxSide || height > imaging::kBmpMaxSide ||
      int64_t{width} * height * 4 > (int64_t{1} << 31))
    throw imaging::EImageError("Bitmap image is too large");
  // New pixels start opaque black and the common top-left part is kept: going from 4 x 3 to 2 x 5
  // copies two pixels in each of three rows and leaves two black rows below.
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
  // Switching back to pf32bit does not bring the former alpha values back; they stay at 255.
  FPixelFormat = value;
  // A 24-bit bitmap has no alpha; make that visible to whoever reads the words.
  if (value == pf24bit)
    for (auto& p : FPixels) p |= 0xFF000000u;
}

uint32_t TBitmap::GetPixel32(int32_t x, int32_t y) const {
  // A position outside reads as 0, so GetPixel answers black there.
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
  // Swaps red and blue and drops alpha: 0xFF112233 becomes 0x00332211.
  return static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

void TBitmap::SetPixel(int32_t x, int32_t y, TColor color) { SetPixel32(x, y, toArgb(color)); }

uint32_t* TBitmap::ScanLine(int32_t y) {
  // The returned pointer holds only until SetSize or LoadFromStream replaces the pixel array.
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
  // Bytes go out blue first, whatever the machine's byte order: 0x80112233 is written as 33 22 11
  // 80.
  for (uint32_t p : FPixels) {
    *out++ = static_cast<uint8_t>(p);
    *out++ = static_cast<uint8_t>(p >> 8);
    *out++ = static_cast<uint8_t>(p >> 16);
    *out++ = static_cast<uint8_t>(p >> 24);
  }
  imaging::writeBmp(stream, image, FPixelFormat == pf32bit ? 32 : 24);
}

void TBitmap::LoadFromStream(rtl::TStream& stream) {
  // Everything is decoded into locals first, so a read that throws leaves the bitmap unchanged.
  const imaging::BmpImage image = imaging::readBmp(stream);
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  const uint8_t* in = image.bgra.data();
  for (auto& p : pixels) {
    // The top byte is widened before the shift because 24 places could overflow a signed int.
    p = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
    in += 4;
  }
  FPixels.swap(pixels);
  FWidth = image.width;
  FHeight = image.height;
  FPixelFormat = image.bitsPerPixel == 32 ? pf32bit : pf24bit;
}

namespace {

struct TFileFormat {
  std::string Extension;  // lower case, no dot
  std::string Description;
  // Not owned: the class must outlive its registration and any load that has already looked it up,
  // since loading runs after the lock is released.
  const TGraphicClass* Class;
};

struct TFileFormats {
  std::mutex Lock;
  std::vector<TFileFormat> List;
};

// Created on first use, so formats can be registered during static initialisation.
TFileFormats& fileFormats() {
  static TFileFormats formats;
  return formats;
}

std::string lowerExtension(std::string extension) {
  // Drops one leading dot, so ".PNG" and "png" give the same key. The cast below is needed because
  // tolower is undefined for negative char values.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void loadBmp(rtl::TStream& stream, TBitmap& bitmap) { bitmap.LoadFromStream(stream); }
const TGraphicClass kBmpClass{"TBitmap", loadBmp};

}  // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass* graphicClass) {
  if (!graphicClass) return;
  TFileFormats& formats = fileFormats();
  const std::lock_guard guard(formats.Lock);
  const std::string ext = lowerExtension(extension);
  for (TFileFormat& f : formats.List)
    if (f.Extension == ext) {
      // Registering an extension again replaces its entry, which keeps extensions unique in the
      // list.
      f = TFileFormat{ext, description, graphicClass};
      return;
    }
  formats.List.push_back(TFileFormat{ext, description, graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass* graphicClass) {
  TFileFormats& formats = fileFormats();
  const std::lock_guard guard(formats.Lock);
  // Removes every extension registered for the class.
  std::erase_if(formats.List, [&](const TFileFormat& f) { return f.Class == graphicClass; });
}

const TGraphicClass* TPicture::GraphicClassOf(const std::string& extension) {
  const std::string ext = lowerExtension(extension);
  // Answered before the list is searched, so registering or unregistering cannot change how "bmp"
  // loads.
  if (ext == "bmp") return &kBmpClass;
  TFileFormats& formats = fileFormats();
  const std::lock_guard guard(formats.Lock);
  for (const TFileFormat& f : formats.List)
    if (f.Extension == ext) return f.Class;
  return nullptr;
}

void TPicture::LoadFromFile(const std::string& fileName) {
  // A dot before the last slash belongs to a directory: "/a.b/pic" has no extension, while
  // "/a/pic.old.bmp" yields "bmp".
  const size_t slash = fileName.find_last_of('/'), dot = fileName.find_last_of('.');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : fileName.substr(dot + 1);
  const TGraphicClass* graphicClass = GraphicClassOf(ext);
  // An unknown extension fails here, before the file is opened.
  if (!graphicClass) throw EInvalidGraphic(rtl::Format("Unknown picture file extension (.%s)", ext.c_str()));
  rtl::TFileStream stream(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // Loading into a temporary keeps the current picture if the decoder throws.
  TBitmap read;
  graphicClass->Load(stream, read);
  FBitmap = std::move(read);
}

}  // namespace vistrel::vcl
