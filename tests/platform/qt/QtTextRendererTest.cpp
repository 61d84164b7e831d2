// test-label: view
#include "platform/qt/QtTextRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "docengine/view/dtpRsRuler.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

// The bounding box of the pixels inside area that are not the background colour.
gr32::TRect inkBox(const gr32::TBitmap32& b, const gr32::TRect& area, gr32::TColor32 background) {
  gr32::TRect box{area.Right, area.Bottom, area.Left, area.Top};
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      if ((b.GetPixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

class QtTextRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtTextRenderer(); }
  void TearDown() override { vcl::SetTextRenderer(nullptr); }
};

TEST_F(QtTextRendererTest, MeasuresAndWritesInsideTheClipOnly) {
  const vcl::TFontSpec font;
  EXPECT_GT(vcl::TextWidth(font, "10"), vcl::TextWidth(font, "1"));
  EXPECT_GE(vcl::TextHeight(font, "0"), font.PixelHeight);
  EXPECT_EQ(vcl::TextHeight(font, ""), 0);

  gr32::TBitmap32 b;
  b.SetSize(60, 40);
  b.Clear(0xFFFFFFFF);
  vcl::TextOut(b, gr32::TRect{0, 0, 60, 40}, font, 5, 5, "88", 0, 0x0000FF);  // red as a TColor
  const gr32::TRect box = inkBox(b, gr32::TRect{0, 0, 60, 40}, 0xFFFFFFFF);
  ASSERT_LT(box.Left, box.Right);
  EXPECT_GE(box.Left, 5);
  EXPECT_GE(box.Top, 5);
  EXPECT_LE(box.Bottom, 5 + vcl::TextHeight(font, "88"));
  // Red over white, anti-aliased: red stays full, green and blue fall together.
  bool strong = false, reddish = true;
  for (int32_t y = box.Top; y < box.Bottom; ++y)
    for (int32_t x = box.Left; x < box.Right; ++x) {
      const gr32::TColor32 c = b.GetPixel(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
      reddish &= r >= 250 && std::abs(g - bl) <= 2;
      strong |= g < 128;
    }
  EXPECT_TRUE(reddish);
  EXPECT_TRUE(strong);

  b.Clear(0xFFFFFFFF);
  vcl::TextOut(b, gr32::TRect{0, 0, 10, 40}, font, 5, 5, "88", 0, 0);
  EXPECT_LE(inkBox(b, gr32::TRect{0, 0, 60, 40}, 0xFFFFFFFF).Right, 10);
}

TEST_F(QtTextRendererTest, TurnedTextRunsAlongTheSide) {
  const vcl::TFontSpec font;
  gr32::TBitmap32 b;
  b.SetSize(40, 80);
  b.Clear(0xFFFFFFFF);
  // A quarter turn counter-clockwise: the text rises from (x, y), its cell to the right of x.
  vcl::TextOut(b, gr32::TRect{0, 0, 40, 80}, font, 10, 60, "8888", 90, 0);
  const gr32::TRect box = inkBox(b, gr32::TRect{0, 0, 40, 80}, 0xFFFFFFFF);
  ASSERT_LT(box.Left, box.Right);
  EXPECT_GT(box.Bottom - box.Top, box.Right - box.Left);
  EXPECT_GE(box.Left, 10);
  EXPECT_LE(box.Bottom, 60);
}

TEST_F(QtTextRendererTest, RulerLabelsAppearOnTheScale) {
  TdtpRsRuler ruler;
  ruler.SetBounds(0, 0, 300, 33);
  ruler.SetUnits(TRulerUnit::ruCenti);
  ruler.SetScreenDpm(96 / 25.4);
  ruler.PaintWindow(ruler.GetClientRect());
  gr32::TBitmap32& s = ruler.GetSurface();
  // Labels sit above the ticks in the lower band; the band's own colour is the window colour.
  const gr32::TColor32 band = s.GetPixel(150, 33 - 4);
  const gr32::TRect box = inkBox(s, gr32::TRect{20, 2, 290, 20}, band);
  EXPECT_LT(box.Left, box.Right) << "no label text on the ruler";
}

}  // namespace
}  // namespace vistrel::qt
