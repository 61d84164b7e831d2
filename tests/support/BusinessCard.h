// A business card of real shapes for print tests and benchmarks: a coloured background, two texts
// in DejaVu Sans, a 400 x 300 picture and a box, laid out in a 90 x 50 mm cell. bench/PrintSheetBench
// writes the same card for glabels-3-batch; a change here must be made there too.
#pragma once

#include <memory>
#include <string>

#include "docengine/model/dtpPage.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "platform/gr32/GR32.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::test {

inline constexpr int32_t kCardPictureWidth = 400, kCardPictureHeight = 300;

inline gr32::TColor32 CardPicturePixel(int32_t x, int32_t y) {
  return gr32::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
}

template <class T>
T& AddCardShape(TdtpPage& cell, float x, float y, float w, float h) {
  auto shape = std::make_unique<T>();
  T& s = *shape;
  s.SetDocBounds(x, y, w, h);
  cell.ShapeAdd(std::move(shape));
  return s;
}

inline void AddCardText(TdtpPage& cell, const std::u16string& value, float x, float y, float w, float h,
                        float points) {
  auto& t = AddCardShape<TdtpTextShape>(cell, x, y, w, h);
  t.SetFontName("DejaVu Sans");
  t.SetFontHeightPts(points);
  t.SetFontColor(0xFFFFFF);
  t.SetText(value);
}

// In mm from the cell's corner.
inline void AddBusinessCard(TdtpPage& cell) {
  auto& background = AddCardShape<TdtpRectangleShape>(cell, 0, 0, 90, 50);
  background.SetFillColor(0x1E3A5F);
  background.SetUseOutline(false);
  AddCardText(cell, u"Anna Kowalska", 8, 12, 60, 9, 14);
  AddCardText(cell, u"anna@example.org  +48 600 000 000", 8, 38, 60, 5, 6);
  gr32::TBitmap32 pixels(kCardPictureWidth, kCardPictureHeight);
  for (int32_t y = 0; y < kCardPictureHeight; ++y)
    for (int32_t x = 0; x < kCardPictureWidth; ++x) pixels.SetPixel(x, y, CardPicturePixel(x, y));
  auto& picture = AddCardShape<TdtpBitmapShape>(cell, 66, 6, 20, 15);
  picture.GetImage()->SetBitmap(&pixels);
  auto& box = AddCardShape<TdtpRectangleShape>(cell, 66, 30, 20, 12);
  box.SetFillColor(0x30C0F0);
  box.SetUseOutline(false);
}

}  // namespace vistrel::test
