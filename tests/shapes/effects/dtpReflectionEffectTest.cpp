// test-label: decor
// The reflection: where it starts, how it fades, what it leaves out, its curb and damaged starts.
#include "shapes/effects/dtpReflectionEffect.h"

#include <gtest/gtest.h>

#include "docengine/raster/dtpComposition.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

// 4 x 100 pixels: rows 0 to 9 opaque red, row 5 half transparent, the rest transparent.
PlacedShape reflected(const std::function<void(TdtpReflectionEffect&)>& setup) {
  PlacedShape p(4, 100, 1);
  p.Bitmap.FillRect(0, 0, 4, 10, gr32::clRed32);
  p.Bitmap.FillRect(0, 5, 4, 6, gr32::Color32(255, 0, 0, 200));
  auto* r = p.add(std::make_unique<TdtpReflectionEffect>());
  setup(*r);
  p.apply(*r);
  return p;
}

TEST(ReflectionEffect, FromTheTopRowFadingOneLevelARow) {
  PlacedShape p = reflected([](TdtpReflectionEffect& r) {
    r.SetDeltaZ(0);
    r.SetDeltaX(1);
  });
  // Row i lands on row 99 - i with alpha i.
  EXPECT_EQ(p.Bitmap.GetPixel(1, 99), gr32::Color32(255, 0, 0, 0));
  EXPECT_EQ(p.Bitmap.GetPixel(1, 96), gr32::Color32(255, 0, 0, 3));
  EXPECT_EQ(p.Bitmap.GetPixel(1, 90), gr32::Color32(255, 0, 0, 9));
  EXPECT_EQ(p.Bitmap.GetPixel(1, 94), 0u);  // the half-transparent row is not reflected
  EXPECT_EQ(p.Bitmap.GetPixel(1, 50), 0u);
  EXPECT_EQ(p.Bitmap.GetPixel(1, 3), gr32::clRed32);
  PlacedShape zero = reflected([](TdtpReflectionEffect& r) {
    r.SetDeltaZ(0);
    r.SetDeltaX(0);
  });
  EXPECT_EQ(test::FirstDifference(test::Pixels(zero.Bitmap), test::Pixels(p.Bitmap), 4), "");
  PlacedShape slow = reflected([](TdtpReflectionEffect& r) {
    r.SetDeltaZ(0);
    r.SetDeltaX(4);
  });
  EXPECT_EQ(slow.Bitmap.GetPixel(1, 90), gr32::Color32(255, 0, 0, 3));  // rows 0, 4 and 8 raised it
}

TEST(ReflectionEffect, StartsOutsideTheBitmapAreHeld) {
  PlacedShape none = reflected([](TdtpReflectionEffect& r) { r.SetDeltaZ(100); });
  // Nothing mirrored: the shape only lies over an unchanged copy of itself.
  PlacedShape bare(4, 100, 1);
  bare.Bitmap.FillRect(0, 0, 4, 10, gr32::clRed32);
  bare.Bitmap.FillRect(0, 5, 4, 6, gr32::Color32(255, 0, 0, 200));
  gr32::TBitmap32 copy;
  copy.Assign(bare.Bitmap);
  BlendBitmapOver(bare.Bitmap, copy, 255);
  EXPECT_EQ(test::FirstDifference(test::Pixels(none.Bitmap), test::Pixels(bare.Bitmap), 4), "");

  // From a file: -50 % reads as the top, 1000 % as nothing; neither reads or writes outside.
  const PlacedShape top = reflected([](TdtpReflectionEffect& r) { r.SetDeltaZ(0); });
  for (auto [text, want] : {std::pair<const char*, const PlacedShape*>{"-50", &top}, {"1000", &none}}) {
    PlacedShape p = reflected([&](TdtpReflectionEffect& r) {
      r.LoadFromXml(test::XmlFrom(std::string("<effect><Enabled>true</Enabled><DeltaX>2</DeltaX><DeltaZ>") + text +
                                  "</DeltaZ></effect>")
                        ->GetRoot());
    });
    EXPECT_EQ(test::FirstDifference(test::Pixels(p.Bitmap), test::Pixels(want->Bitmap), 4), "") << text;
  }
}

TEST(ReflectionEffect, BottomCurbGrowsByTheShapeAndTheGap) {
  PlacedShape p(20, 30, 1);
  auto* r = p.add(std::make_unique<TdtpReflectionEffect>());
  float l = 1, t = 1, rr = 1, b = 1;
  r->ValidateCurbSizes(l, t, rr, b);
  EXPECT_FLOAT_EQ(b, 33);
  EXPECT_FLOAT_EQ(l, 1);
  r->SetDeltaY(0);
  b = 0;
  r->ValidateCurbSizes(l, t, rr, b);
  EXPECT_FLOAT_EQ(b, 30);

  const std::string text = test::EffectXml(*r);
  TdtpReflectionEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_EQ(test::EffectXml(again), text);
  again.SetPropertyByName("DeltaZ", "40");
  EXPECT_EQ(again.GetDeltaZ(), 40);
}

}  // namespace
}  // namespace vistrel
