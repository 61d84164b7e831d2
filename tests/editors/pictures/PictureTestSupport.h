// Pictures and fakes for the picture frame's tests: crop pictures with a pattern drawn in the test,
// files written by libpng and libjpeg themselves, and a contacts panel that answers as connected.
#pragma once

#include <jpeglib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editors/IContactsPanel.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {

// A w x h pattern picture as the shape's picture, the whole of it shown.
inline void GivePattern(TdtpBitmapShape& shape, int32_t w, int32_t h) {
  gr32::TBitmap32 b;
  FillPattern(b, w, h);
  shape.GetImage()->LoadFromBitmap(&b, ".png");
  if (auto* crop = dynamic_cast<TdtpCropBitmap*>(&shape)) crop->SetCropRect({0, 0, w, h});
}

// A copy of the shape's picture (empty without one).
inline std::unique_ptr<gr32::TBitmap32> PictureOf(TdtpBitmapShape& shape) {
  auto copy = std::make_unique<gr32::TBitmap32>();
  TdtpResourceAccess access(*shape.GetImage());
  if (const gr32::TBitmap32* b = shape.GetImage()->GetBitmap()) copy->Assign(*b);
  return copy;
}

inline bool SamePixels(const gr32::TBitmap32& a, const gr32::TBitmap32& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (int32_t i = 0; i < a.GetWidth() * a.GetHeight(); ++i)
    if (a.GetBits()[i] != b.GetBits()[i]) return false;
  return true;
}

// The pattern as a baseline JPEG through libjpeg's own writer.
inline std::vector<uint8_t> PatternJpeg(int32_t w, int32_t h) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const gr32::TColor32 c = PatternPixel(x, y);
      row[size_t(x) * 3] = uint8_t(c >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(c);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// A contacts panel that is connected, with the logo edit's text and place of the test's choosing.
class TFakeContacts : public editors::IContactsPanel {
 public:
  bool IsConnected = true;
  std::string Logo;
  gr32::TRect LogoRect{100, 200, 300, 221};
  gr32::TRect Highlighted;
  int32_t Highlights = 0;
  bool Connected() const override { return IsConnected; }
  std::string FieldText(int32_t number) const override { return number == 15 ? Logo : std::string(); }
  gr32::TRect FieldRect(int32_t number) const override { return number == 15 ? LogoRect : gr32::TRect{}; }
  void Highlight(const gr32::TRect& rect) override {
    Highlighted = rect;
    ++Highlights;
  }
};

}  // namespace vistrel::test
