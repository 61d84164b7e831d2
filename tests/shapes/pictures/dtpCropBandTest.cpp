// test-label: pictures
#include "shapes/pictures/dtpCropBand.h"

#include <gtest/gtest.h>

#include "docengine/raster/dtpGraphics.h"
#include "shapes/effects/dtpMaskEffects.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatRect;
using gr32::TRect;

// The tolerance of 0.01 matches the expected values, which are written to two decimals, such as
// -66.67.
void expectRect(const TFloatRect& actual, const TFloatRect& expected) {
  EXPECT_NEAR(actual.Left, expected.Left, 0.01);
  EXPECT_NEAR(actual.Top, expected.Top, 0.01);
  EXPECT_NEAR(actual.Right, expected.Right, 0.01);
  EXPECT_NEAR(actual.Bottom, expected.Bottom, 0.01);
}

// A 600 x 400 picture with a 200-pixel margin (so the band may span -200 ... 800 by -200 ... 600),
// and a 3:2 band.
TEST(CropBand, ResizingKeepsTheProportionsAndStaysNearThePicture) {
  const TFloatRect band{0, 0, 300, 200};
  // With both sides kept in 3:2, one ratio drives the other side. Growing 300 to 360 is 1.2, so
  // 200 becomes 240; shrinking 200 to 150 is 0.75, so 300 becomes 225. In the row for 2000 x 1000
  // the limit is the span of 1000 pixels, so the height is 1000 / 1.5 = 666.67, and it ends at the
  // bottom limit of 600.
  const struct {
    const char* Case;
    TFloatRect Old, New, Expected;
  } rows[] = {
      {"a move keeps its size", band, {50, 20, 350, 220}, {50, 20, 350, 220}},
      {"a move stops at the left margin", band, {-300, 0, 0, 200}, {-200, 0, 100, 200}},
      {"a move stops at the right margin", band, {600, -500, 900, -300}, {500, -200, 800, 0}},
      {"growing one side: the larger ratio", band, {0, 0, 360, 200}, {0, 0, 360, 240}},
      {"shrinking one side: the smaller ratio", band, {0, 0, 300, 150}, {0, 0, 225, 150}},
      {"one grows, one shrinks: the larger ratio", band, {0, 0, 330, 180}, {0, 0, 330, 220}},
      {"the left handle keeps the right edge", band, {-30, 0, 300, 200}, {-30, 0, 300, 220}},
      {"never beyond picture plus margin", band, {0, 0, 2000, 1000}, {-200, -66.67f, 800, 600}},
      {"an old band without width keeps no proportions", {10, 10, 10, 50}, {10, 10, 2000, 50}, {-200, 10, 800, 50}},
      {"an old band without height", {10, 10, 50, 10}, {10, 10, 50, 900}, {10, -200, 50, 600}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Case);
    TFloatRect n = row.New;
    // BandResizing corrects the new band in place, so the row's value is copied first.
    BandResizing(row.Old, n, 200, 600, 400);
    expectRect(n, row.Expected);
    // An old band without a width or height has no ratio to keep, and the division here would fail
    // for it.
    if (row.Old.Width() > 0 && row.Old.Height() > 0) {
      EXPECT_NEAR(n.Width() / n.Height(), row.Old.Width() / row.Old.Height(), 1e-4);
    }
  }
}

TEST(CropBand, CropBoxRoundsHalvesToEvenAndHoldsTheMargin) {
  // The halves show the rounding: 10.5 goes down to 10 and 11.5 up to 12. The last row is far
  // beyond the range of int32_t, so the limits have to apply before the conversion to whole
  // pixels.
  const struct {
    TFloatRect Band;
    TRect Expected;
  } rows[] = {
      {{10.5f, 11.5f, 300.49f, 200.51f}, {10, 12, 300, 201}},
      {{-250.4f, -0.5f, 900, 400.5f}, {-200, 0, 800, 400}},
      {{-1e30f, -1e30f, 1e30f, 1e30f}, {-200, -200, 800, 600}},
  };
  for (const auto& row : rows) {
    const TRect box = CropBox(row.Band, 200, 600, 400);
    EXPECT_EQ(box, row.Expected) << box.Left << "," << box.Top << "," << box.Right << "," << box.Bottom;
  }
  EXPECT_EQ(CropBox({0, 83, 3000, 1916}, 236, 3000, 2000), (TRect{0, 83, 3000, 1916}));
}

// 10 x 6 opaque pixels of varied colours, a few of them with alpha below 128.
void fillBuffer(TBitmap32& b) {
  // The pattern depends only on x and y, so two filled buffers are equal and one can serve as the
  // untouched original.
  b.SetSize(10, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x)
      b.SetPixel(x, y, gr32::Color32(uint8_t(25 * x), uint8_t(40 * y), uint8_t(200 - 10 * x), (x + y) % 5 == 0 ? 100 : 255));
}

// The mask keeps just the top bit of the alpha: 255 becomes 128 and 100 becomes 0. Blending over
// white then gives the expected fade.
TColor32 faded(TColor32 p) { return BlendColor32(p & 0x80FFFFFF, gr32::clWhite32); }

TEST(CropBand, PaintFadesOnlyTheOutside) {
  // Inside is the band after rounding and clipping to the 10 x 6 buffer, with the right and bottom
  // edges left out. The band from (-5, 3) to (4, 60) leaves columns 0 to 3 and rows 3 to 5.
  const struct {
    const char* Case;
    TFloatRect Band;
    TRect Inside;
  } rows[] = {
      {"inside the buffer, halves to even", {2.5f, 1, 6.5f, 4.4f}, {2, 1, 6, 4}},
      {"partly outside", {-5, 3, 4, 60}, {0, 3, 4, 6}},
      {"wholly outside: everything faded", {-50, -50, -20, -20}, {0, 0, 0, 0}},
      {"beyond the far corner", {20, 20, 40, 40}, {0, 0, 0, 0}},
      {"larger than the buffer: nothing faded", {-5, -5, 50, 50}, {0, 0, 10, 6}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Case);
    TBitmap32 original, b;
    fillBuffer(original);
    fillBuffer(b);
    BandPaint(b, row.Band, nullptr);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const TColor32 p = original.GetPixel(x, y);
        const bool inside = x >= row.Inside.Left && x < row.Inside.Right && y >= row.Inside.Top && y < row.Inside.Bottom;
        ASSERT_EQ(b.GetPixel(x, y), inside ? p : faded(p)) << x << "," << y;
      }
  }
  // The fade's two cases: an opaque pixel is half white, a pixel below alpha 128 turns white.
  EXPECT_EQ(faded(0xFF000000), 0xFF7F7F7Fu);
  EXPECT_EQ(faded(0x7F123456), 0xFFFFFFFFu);
}

TEST(CropBand, PaintShowsTheMaskInsideTheBand) {
  TdtpMaskEffect effect;
  TBitmap32 b;
  // No mask in the effect lets everything through: alpha 254 over white.
  fillBuffer(b);
  BandPaint(b, {2, 1, 8, 5}, &effect);
  TBitmap32 original;
  fillBuffer(original);
  // This pixel has alpha 100, as 3 + 2 divides by 5. The expected value drops that alpha, so
  // inside the band the mask decides the opacity and not the pixel.
  EXPECT_EQ(b.GetPixel(3, 2), BlendColor32((original.GetPixel(3, 2) & 0xFFFFFF) | 0xFE000000, gr32::clWhite32));
  EXPECT_EQ(b.GetPixel(0, 0), faded(original.GetPixel(0, 0)));

  // An ellipse over the band: its centre shows through, the band's corners are half white.
  effect.MaskAddClass(TdtpPolygonMask::StaticClass(), true);
  b.SetSize(200, 120);
  b.Clear(0xFF2050A0);
  BandPaint(b, {40, 20, 160, 100}, &effect);
  EXPECT_EQ(b.GetPixel(100, 60), BlendColor32(0xFE2050A0, gr32::clWhite32));
  EXPECT_EQ(b.GetPixel(40, 20), BlendColor32(0x7F2050A0, gr32::clWhite32));
  // (159, 99) is the band's last pixel, since 160 and 100 are already outside.
  EXPECT_EQ(b.GetPixel(159, 99), BlendColor32(0x7F2050A0, gr32::clWhite32));
  // Outside the band the fade uses alpha 0x80, one level more than the 0x7F at the masked corners,
  // so the two cases can be told apart.
  EXPECT_EQ(b.GetPixel(10, 10), BlendColor32(0x802050A0, gr32::clWhite32));
  // A band with nothing inside the buffer paints no mask.
  BandPaint(b, {300, 300, 400, 400}, &effect);
}

}  // namespace
}  // namespace vistrel
