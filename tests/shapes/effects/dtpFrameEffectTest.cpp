// test-label: decor
// The frame: its rectangle behind the shape, the clamped radius, fill and outline alone, curbs.
#include "shapes/effects/dtpFrameEffect.h"

#include <gtest/gtest.h>

#include "tests/docengine/PixelTestHelpers.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

// 40 x 30 mm at 4 dots per mm with 3.5 mm curbs: the shape spans pixels 14 to 174 and 14 to 134.
PlacedShape framed(const std::function<void(TdtpFrameEffect&)>& setup = {}) {
  PlacedShape p(40, 30, 4, 3.5f);
  p.Bitmap.SetPixel(80, 74, gr32::clRed32);
  auto* f = p.add(std::make_unique<TdtpFrameEffect>());
  if (setup) setup(*f);
  p.apply(*f);
  return p;
}

TEST(FrameEffect, NewFrameIsA44By34RectangleBehindTheShape) {
  PlacedShape p = framed();
  // From -2 to 42 mm across, -2 to 32 down: pixels 6 to 182 and 6 to 142, the 1 mm outline
  // centred on those lines.
  for (auto [x, y] : {std::pair{6, 74}, {182, 74}, {94, 6}, {94, 142}, {5, 5}, {183, 143}})
    EXPECT_EQ(p.Bitmap.GetPixel(x, y), gr32::clBlack32) << x << ", " << y;
  for (auto [x, y] : {std::pair{2, 74}, {186, 74}, {94, 2}, {94, 146}, {1, 1}})
    EXPECT_EQ(p.Bitmap.GetPixel(x, y), 0u) << x << ", " << y;
  EXPECT_EQ(p.Bitmap.GetPixel(20, 74), gr32::clWhite32);
  EXPECT_EQ(p.Bitmap.GetPixel(80, 74), gr32::clRed32);  // the shape in front

  TdtpFrameEffect f;
  float l = 0, t = 1, r = 5, b = 0;
  f.ValidateCurbSizes(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 3.5f);
  EXPECT_FLOAT_EQ(t, 3.5f);
  EXPECT_FLOAT_EQ(r, 5);  // a larger curb from another effect stays
  EXPECT_FLOAT_EQ(b, 3.5f);
}

TEST(FrameEffect, RadiusIsHeldToHalfTheShorterSide) {
  PlacedShape fifteen = framed([](TdtpFrameEffect& f) { f.SetFrameRadius(15); });
  PlacedShape fifty = framed([](TdtpFrameEffect& f) { f.SetFrameRadius(50); });
  EXPECT_EQ(test::FirstDifference(test::Pixels(fifty.Bitmap), test::Pixels(fifteen.Bitmap), 188), "");
  EXPECT_EQ(fifty.Bitmap.GetPixel(8, 8), 0u);  // rounded away
  EXPECT_EQ(fifty.Bitmap.GetPixel(94, 6), gr32::clBlack32);
  PlacedShape square = framed();
  EXPECT_NE(square.Bitmap.GetPixel(8, 8), 0u);
}

TEST(FrameEffect, FillAloneOutlineAloneOrNothing) {
  PlacedShape outline = framed([](TdtpFrameEffect& f) { f.SetFillAlpha(0); });
  EXPECT_EQ(outline.Bitmap.GetPixel(6, 74), gr32::clBlack32);
  EXPECT_EQ(outline.Bitmap.GetPixel(20, 74), 0u);
  PlacedShape fill = framed([](TdtpFrameEffect& f) {
    f.SetFrameWidth(0);
    f.SetFillAlpha(128);
    f.SetFillColor(0x0000FF);
  });
  EXPECT_EQ(fill.Bitmap.GetPixel(20, 74), gr32::Color32(255, 0, 0, 128));
  EXPECT_EQ(fill.Bitmap.GetPixel(6, 74), gr32::Color32(255, 0, 0, 128));
  EXPECT_EQ(fill.Bitmap.GetPixel(5, 74), 0u);
  PlacedShape none = framed([](TdtpFrameEffect& f) {
    f.SetFrameWidth(0);
    f.SetFillAlpha(0);
  });
  PlacedShape bare(40, 30, 4, 3.5f);
  bare.Bitmap.SetPixel(80, 74, gr32::clRed32);
  EXPECT_EQ(test::FirstDifference(test::Pixels(none.Bitmap), test::Pixels(bare.Bitmap), 188), "");
}

TEST(FrameEffect, FilingAndHeldValues) {
  TdtpFrameEffect f;
  f.SetFrameRadius(3);
  f.SetFillColor(0x102030);
  const std::string text = test::EffectXml(f);
  TdtpFrameEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_EQ(test::EffectXml(again), text);
  TdtpFrameEffect held;
  held.LoadFromXml(
      test::XmlFrom("<effect><FrameWidth>1e12</FrameWidth><FillAlpha>4000</FillAlpha></effect>")->GetRoot());
  EXPECT_EQ(held.GetFillAlpha(), 255u);
  EXPECT_FLOAT_EQ(held.GetFrameSpacing(), 0);
  EXPECT_LE(held.GetFrameWidth(), 100);
}

}  // namespace
}  // namespace vistrel
