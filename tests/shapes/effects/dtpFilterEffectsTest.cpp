// test-label: colour
// The transparent colour effect and the filter effects: knock-out ranges, blurs of text and of
// other shapes (alpha kept, soft edges not thickened), motion blur directions, noise, bevel,
// sharpen, white balance, and their property texts and undo.
#include <gtest/gtest.h>

#include <functional>

#include "docengine/document/dtpDocument.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/shapes/effects/ColourTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;

const TDeviceContext kDevice;

// Lays the pixels out as a bitmap one row high, so result i belongs to input i. The effect is
// applied as it stands, with or without a parent shape.
std::vector<TColor32> applied(TdtpEffect& e, const std::vector<TColor32>& pixels) {
  TBitmap32 b;
  test::SetPixels(b, int32_t(pixels.size()), 1, pixels);
  e.Apply(b, kDevice);
  return test::Pixels(b);
}

// --- transparent colour ------------------------------------------------------------------------

TEST(TransparentEffect, RangesAroundTheColour) {
  TdtpTransparentEffect e;
  EXPECT_EQ(e.GetTolerance(), 50);
  EXPECT_EQ(e.GetTransColor(), vcl::clBlack);
  // With black and a tolerance of 50, channels up to 0x32 are in range and 0x33 is out. 0xFF3C0000
  // stays because its red alone is too high, so all three channels must match. A removed pixel
  // becomes 0x00FFFFFF, while one that was already transparent keeps its word.
  EXPECT_EQ(applied(e, {0xFF323232, 0xFF3C0000, 0x80102030, 0x00000000, 0xFF333333}),
            (std::vector<TColor32>{0x00FFFFFF, 0xFF3C0000, 0x00FFFFFF, 0x00000000, 0xFF333333}));

  e.SetTransColor(0x00C08040);  // TColor: blue 0xC0, green 0x80, red 0x40
  // Tolerance 0 removes the exact colour only: one step more in blue is kept, and an alpha of 1
  // does not protect a match.
  e.SetTolerance(0);
  EXPECT_EQ(applied(e, {0xFF4080C0, 0xFF4080C1, 0x014080C0}),
            (std::vector<TColor32>{0x00FFFFFF, 0xFF4080C1, 0x00FFFFFF}));
  e.SetTolerance(255);
  EXPECT_EQ(applied(e, {0xFFFFFFFF, 0xFF000000, 0x00123456}),
            (std::vector<TColor32>{0x00FFFFFF, 0x00FFFFFF, 0x00123456}));
  e.SetTolerance(-5);  // an empty range removes nothing
  EXPECT_EQ(applied(e, {0xFF4080C0}), (std::vector<TColor32>{0xFF4080C0}));
  // Adding this to a channel such as 0x40 passes the top of int32_t, so the range has to be
  // widened or limited before it is compared.
  e.SetTolerance(2147483647);  // from a damaged file: no overflow
  EXPECT_EQ(applied(e, {0xFF4080C0}), (std::vector<TColor32>{0x00FFFFFF}));
}

TEST(TransparentEffect, PropertiesByNameAndUndo) {
  TdtpDocument doc;
  auto s = test::hostShape(10, 10);
  TdtpEffectShape* shape = s.get();
  doc.ShapeAdd(std::move(s));
  auto made = std::make_unique<TdtpTransparentEffect>();
  TdtpTransparentEffect* e = made.get();
  shape->EffectAdd(std::move(made));
  // Drops the steps recorded for adding the shape and the effect, so the two undos below meet the
  // property changes alone.
  doc.UndoClear();
  doc.BeginUndo();
  e->SetPropertyByName("Tolerance", "7");
  doc.EndUndo();
  doc.BeginUndo();
  e->SetPropertyByName("TransColor", "255");
  doc.EndUndo();
  EXPECT_EQ(e->GetTolerance(), 7);
  EXPECT_EQ(e->GetTransColor(), 255);
  // Steps come back last first: the colour returns to 0 while the tolerance is still 7, and the
  // next undo restores 50.
  doc.Undo();
  EXPECT_EQ(e->GetTransColor(), 0);
  doc.Undo();
  EXPECT_EQ(e->GetTolerance(), 50);
  EXPECT_THROW(e->SetPropertyByName("Tolerance", "many"), rtl::EConvertError);
}

// --- blur ----------------------------------------------------------------------------------------

// An opaque 12 x 12 picture in the middle of a 20 x 20 bitmap whose border is transparent; its
// outer ring is half transparent.
void picture(TBitmap32& b) {
  b.SetSize(20, 20);
  for (int32_t y = 4; y < 16; ++y)
    for (int32_t x = 4; x < 16; ++x) {
      // The ring is 44 pixels of alpha 0x80 around a 10 x 10 opaque checker, which gives the tests
      // transparent, half transparent and opaque pixels at once.
      const bool ring = x == 4 || y == 4 || x == 15 || y == 15;
      b.SetPixel(x, y, ring ? 0x80204060 : ((x + y) % 2 ? 0xFF102030 : 0xFF405060));
    }
}

TEST(BlurEffect, AShapeKeepsItsSilhouetteAndWhiteBleedsIn) {
  auto shape = test::hostShape(20, 20);
  // Added through a shape, because the blur treats a text parent and another parent differently.
  TdtpBlurEffect* e =
      static_cast<TdtpBlurEffect*>(shape->EffectAddClass(TdtpBlurEffect::StaticClass(), true));
  TBitmap32 b;
  picture(b);
  const auto before = test::Pixels(b);
  e->Apply(b, kDevice);
  for (size_t i = 0; i < before.size(); ++i) {
    // Tests the alpha before the blur: fully transparent pixels must keep their hidden colour bits
    // too, and the rest only their alpha.
    if (!(before[i] >> 24))
      EXPECT_EQ(b.GetBits()[i], before[i]);  // transparent pixels untouched, word and all
    else
      EXPECT_EQ(b.GetBits()[i] >> 24, before[i] >> 24);  // soft edges keep their alpha, not a + a - a a / 255
  }
  // Near the border the picture turns lighter; inside, the checkers even out.
  EXPECT_GT(test::Channel(b.GetPixel(5, 5), 0), 0x60);
  // These neighbours start as 0xFF405060 and 0xFF102030, so equal values show that the blur has
  // levelled the checker.
  EXPECT_EQ(test::Channel(b.GetPixel(9, 9), 0), test::Channel(b.GetPixel(10, 9), 0));

  // Radius 0 must return the picture exactly, without even a rounding change.
  e->SetBlur(0);
  picture(b);
  e->Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), before);
}

TEST(BlurEffect, TextIsBlurredAlphaAndAll) {
  test::TFakeTextShape text;
  text.SetDocBounds(0, 0, 20, 20);
  // If the fake did not pass as text, the checks below would be exercising the path for other
  // shapes.
  ASSERT_TRUE(text.InheritsFrom("TdtpTextBaseShape"));
  auto* e = static_cast<TdtpBlurEffect*>(text.EffectAddClass(TdtpBlurEffect::StaticClass(), true));
  TBitmap32 b;
  picture(b);
  e->Apply(b, kDevice);
  // Column 2 lies two pixels outside the picture, which starts at column 4, so alpha here can only
  // have spread from it.
  EXPECT_GT(b.GetPixel(2, 10) >> 24, 0u);     // glow outside the letters
  EXPECT_LT(b.GetPixel(6, 10) >> 24, 0xFFu);  // and a softer inside edge
  TBitmap32 same;
  picture(same);
  // No blur was set on the effect, so this match also fixes the radius of a new one at 3.
  StackBlur(same, 3);
  EXPECT_EQ(test::Pixels(b), test::Pixels(same));
  e->SetBlur(0);
  picture(b);
  picture(same);
  e->Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), test::Pixels(same));
}

// --- motion blur --------------------------------------------------------------------------------

TEST(MotionBlurEffect, DirectionsAndTheRangeOfAngles) {
  // One bright row across an opaque dark field.
  auto field = [](TBitmap32& b) {
    b.SetSize(15, 15);
    b.Clear(0xFF000000);
    // Every column is alike, so a blur along the row has nothing to change and one across it shows
    // at once.
    b.HorzLineS(0, 7, 14, 0xFFF0F0F0);
  };
  auto shape = test::hostShape(15, 15);
  auto* e =
      static_cast<TdtpMotionBlurEffect*>(shape->EffectAddClass(TdtpMotionBlurEffect::StaticClass(), true));
  TBitmap32 b, original;
  field(original);
  // Both ends of the accepted range mean a vertical blur.
  for (int32_t angle : {90, -90}) {
    e->SetAzimuth(angle);
    field(b);
    e->Apply(b, kDevice);
    EXPECT_GT(test::Channel(b.GetPixel(7, 9), 0), 0) << angle;  // spread up and down
    EXPECT_EQ(b.GetPixel(3, 7), b.GetPixel(11, 7)) << angle;    // nothing along the row
  }
  e->SetAzimuth(0);
  field(b);
  e->Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), test::Pixels(original));  // along the line itself nothing changes
  // Angles beyond -90 to 90 leave the bitmap alone; -91 is the first whole degree outside.
  for (int32_t angle : {120, -91}) {
    e->SetAzimuth(angle);
    field(b);
    e->Apply(b, kDevice);
    EXPECT_EQ(test::Pixels(b), test::Pixels(original)) << angle;
  }
  // A valid angle, so the unchanged picture below is due to the negative blur alone.
  e->SetAzimuth(45);
  e->SetBlur(-1);
  field(b);
  e->Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), test::Pixels(original));
}

TEST(MotionBlurEffect, AShapeKeepsItsAlphaAndTextIsBlurredInPlace) {
  auto shape = test::hostShape(20, 20);
  auto* e =
      static_cast<TdtpMotionBlurEffect*>(shape->EffectAddClass(TdtpMotionBlurEffect::StaticClass(), true));
  e->SetAzimuth(30);
  TBitmap32 b;
  picture(b);
  const auto before = test::Pixels(b);
  e->Apply(b, kDevice);
  // The same rule as for the plain blur: hidden colour bits stay where alpha is 0, and elsewhere
  // the alpha stays.
  for (size_t i = 0; i < before.size(); ++i) {
    if (!(before[i] >> 24))
      EXPECT_EQ(b.GetBits()[i], before[i]);
    else
      EXPECT_EQ(b.GetBits()[i] >> 24, before[i] >> 24);
  }
  test::TFakeTextShape text;
  text.SetDocBounds(0, 0, 20, 20);
  auto* t =
      static_cast<TdtpMotionBlurEffect*>(text.EffectAddClass(TdtpMotionBlurEffect::StaticClass(), true));
  t->SetAzimuth(30);
  picture(b);
  t->Apply(b, kDevice);
  TBitmap32 same;
  picture(same);
  // Source and target are one bitmap, so the routine has to work in place. The 5 is the blur of a
  // new effect, as none was set on the text's effect.
  MotionBlurBitmap(same, same, 5, 30);
  EXPECT_EQ(test::Pixels(b), test::Pixels(same));
}

// --- noise, bevel, sharpen, white balance ------------------------------------------------------

TEST(NoiseEffect, AmountZeroAndAnInjectedSource) {
  TdtpNoiseEffect e;
  TBitmap32 b(9, 4);
  test::FillRandom(b, 8);
  const auto before = test::Pixels(b);
  e.SetAmount(0);
  e.Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), before);

  e.SetAmount(10);
  // The draw is shifted down by half the amount: with 10 the source returns 9, and 9 - 5 = 4. So
  // 0x10 becomes 0x14, 0xFE stops at 0xFF, and the transparent pixel is skipped.
  e.SetRandomSource([](int32_t range) { return range - 1; });  // +4 on every channel
  EXPECT_EQ(applied(e, {0xFF102030, 0x00102030, 0x80FEFEFE}),
            (std::vector<TColor32>{0xFF142434, 0x00102030, 0x80FFFFFF}));
  e.SetTypeNoise(1);
  int32_t n = 0;
  // Draws 0, 1 and 2 go to red, green and blue in that order: 0x10 - 5 = 0x0B, 0x20 - 4 = 0x1C,
  // 0x30 - 3 = 0x2D.
  e.SetRandomSource([&n](int32_t) { return n++; });  // -5, -4, -3: one draw per channel
  EXPECT_EQ(applied(e, {0xFF102030}), (std::vector<TColor32>{0xFF0B1C2D}));
}

TEST(BevelEffect, BlurZeroChangesNothingAndPreviewUndoes) {
  TdtpBevelEffect e;
  EXPECT_EQ(e.GetAzimuth(), 30.0f);
  EXPECT_TRUE(e.GetPreview());
  TBitmap32 b;
  picture(b);
  const auto before = test::Pixels(b);
  e.SetBlur(0);
  e.Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), before);
  // The bitmap still holds the untouched picture after the zero blur, so it can be used again
  // without redrawing.
  e.SetBlur(3);
  e.Apply(b, kDevice);
  EXPECT_NE(test::Pixels(b), before);

  TdtpDocument doc;
  auto s = test::hostShape(10, 10);
  TdtpEffectShape* shape = s.get();
  doc.ShapeAdd(std::move(s));
  auto* bevel = static_cast<TdtpBevelEffect*>(shape->EffectAddClass(TdtpBevelEffect::StaticClass(), true));
  doc.UndoClear();
  // Each change gets an undo step of its own, and the undos below check them in the opposite
  // order: azimuth, elevation, preview.
  for (const auto& change : std::vector<std::function<void()>>{[&] { bevel->SetPreview(false); },
                                                               [&] { bevel->SetElevation(2.5f); },
                                                               [&] { bevel->SetAzimuth(0.1f); }}) {
    doc.BeginUndo();
    change();
    doc.EndUndo();
  }
  doc.Undo();
  EXPECT_EQ(bevel->GetAzimuth(), 30.0f);
  doc.Undo();
  EXPECT_EQ(bevel->GetElevation(), 0.0f);
  doc.Undo();
  EXPECT_TRUE(bevel->GetPreview());
  EXPECT_THROW(bevel->SetPropertyByName("Preview", "maybe"), rtl::EConvertError);
  // A comma is not accepted as the decimal separator.
  EXPECT_THROW(bevel->SetPropertyByName("Azimuth", "1,5"), rtl::EConvertError);
}

TEST(SharpenEffect, FlatStaysAndEdgesGetSteeper) {
  TdtpSharpenEffect e;
  TBitmap32 b(8, 8);
  b.Clear(0xFF808080);
  e.Apply(b, kDevice);
  EXPECT_EQ(b.GetPixel(4, 4), 0xFF808080u);
  // Columns 4 to 7 become lighter, which puts the edge between columns 3 and 4. The rest still has
  // the flat grey that the first run left.
  b.FillRectS(4, 0, 8, 8, 0xFFA0A0A0);
  e.Apply(b, kDevice);
  // Sharpening overshoots on both sides of the edge: the dark side falls below 0x80 and the light
  // side rises above 0xA0, while column 0 is too far away to change.
  EXPECT_LT(test::Channel(b.GetPixel(3, 4), 0), 0x80);
  EXPECT_GT(test::Channel(b.GetPixel(4, 4), 0), 0xA0);
  EXPECT_EQ(b.GetPixel(0, 4), 0xFF808080u);
}

TEST(WhiteBalanceEffect, TowardsTheColourOrAutomatic) {
  TdtpWhiteBalanceEffect e;
  // This effect reads its blur value as a mode number, and 1 means balancing towards the set
  // colour.
  e.SetBlur(1);
  e.SetColor(0x0064C8C8);  // red 200, green 200, blue 100
  // Each channel is scaled by 255 over the colour's channel. Half of the colour, (100, 100, 50),
  // gives 127.5 in all three, which becomes 0x80, and alpha stays as it was.
  EXPECT_EQ(applied(e, {0xFFC8C864, 0x80646432}), (std::vector<TColor32>{0xFFFFFFFF, 0x80808080}));
  // Any mode but 1 balances automatically: a yellowish picture goes white at its brightest.
  std::vector<TColor32> yellowish(100, 0xFFC8C864);
  // One pixel at half the brightness of the other 99 shows that the whole picture is scaled by the
  // same factors, not just its brightest part.
  yellowish[0] = 0xFF646432;
  for (int32_t mode : {0, 2}) {
    e.SetBlur(mode);
    const auto out = applied(e, yellowish);
    EXPECT_EQ(out[5], 0xFFFFFFFFu) << mode;
    EXPECT_EQ(out[0], 0xFF808080u) << mode;  // 127.5 to the even 128
  }
}

}  // namespace
}  // namespace vistrel
