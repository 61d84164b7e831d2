// test-label: decor
// Masks: the eight ways of combining maps, the feather, bitmap and polygon masks, their placement
// and filing.
#include "shapes/effects/dtpMaskEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "docengine/document/dtpDocument.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

// With the same value in each cell, a single cell of a combined map is enough to check the
// formula.
TByteMap mapOf(int32_t w, int32_t h, uint8_t v) {
  TByteMap m(w, h);
  m.Clear(v);
  return m;
}

TEST(CombineMaps, EightOperationsAndTheirMessages) {
  struct Case {
    TdtpMaskOperation op;
    uint8_t a, b, want;
  };
  // Results are held within 0..255: 200 + 100 gives 255 and 50 - 100 gives 0. Multiply scales by
  // 255, so 128 x 64 / 255 = 32, and the difference has no sign, as the two orders of 30 and 100
  // show. Exclusion of 100 and 100 is 200 - 10000 / 255 = 160.8, rounded to 161.
  const Case cases[] = {
      {moMultiply, 128, 255, 128}, {moMultiply, 128, 64, 32},  {moMultiply, 255, 0, 0},
      {moAdd, 200, 100, 255},      {moAdd, 20, 30, 50},        {moSubstract, 50, 100, 0},
      {moSubstract, 100, 30, 70},  {moReplace, 10, 200, 200},  {moMax, 10, 200, 200},
      {moMin, 10, 200, 10},        {moDifference, 30, 100, 70}, {moDifference, 100, 30, 70},
      // The screen formula, not a + b - 2ab / 255 (which would give 122).
      {moExclusion, 100, 100, 161}, {moExclusion, 0, 0, 0},     {moExclusion, 255, 7, 255},
  };
  for (const Case& c : cases) {
    const TByteMap a = mapOf(3, 2, c.a), b = mapOf(3, 2, c.b);
    // The result map starts without a size; CombineMaps has to give it that of its inputs, which
    // the two ASSERTs confirm before a cell is read.
    TByteMap r;
    CombineMaps(&a, &b, &r, c.op);
    ASSERT_EQ(r.GetWidth(), 3);
    ASSERT_EQ(r.GetHeight(), 2);
    // Cell (2, 1) is the last one of a 3 x 2 map, so a loop that stops a row or column early is
    // noticed.
    EXPECT_EQ(r.GetValue(2, 1), c.want) << "operation " << c.op << " of " << int(c.a) << ", " << int(c.b);
  }
  const TByteMap a = mapOf(3, 2, 1), wide = mapOf(4, 2, 1);
  TByteMap r;
  // A missing input and a missing result give the same message. Maps that differ only in width, 3
  // against 4, are refused rather than cut to the common part.
  EXPECT_EQ(test::errorOf([&] { CombineMaps(&a, nullptr, &r, moAdd); }), "Maps must be assigned");
  EXPECT_EQ(test::errorOf([&] { CombineMaps(&a, &a, nullptr, moAdd); }), "Maps must be assigned");
  EXPECT_EQ(test::errorOf([&] { CombineMaps(&a, &wide, &r, moAdd); }), "Maps must be equal size");
}

TEST(FeatherMask, SharpensTheBlurredMapAndWidensTheCurbs) {
  // The lower half of the blurred range is cut to 0 and the upper half stretched over the full
  // range: 200 lies 73 above 127 and comes out as 145. The soft edge thus lies inside the old
  // outline instead of spreading beyond it.
  EXPECT_EQ(FeatherSharpen(127), 0);
  EXPECT_EQ(FeatherSharpen(128), 1);
  EXPECT_EQ(FeatherSharpen(200), 145);
  EXPECT_EQ(FeatherSharpen(255), 255);
  EXPECT_EQ(FeatherSharpen(0), 0);

  PlacedShape p(40, 30, 4);
  auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
  // The effect owns the mask it creates and returns a base pointer; the cast holds because the
  // class asked for is the one cast to.
  auto* feather = static_cast<TdtpFeatherMask*>(effect->MaskAddClass(TdtpFeatherMask::StaticClass(), true));
  EXPECT_EQ(feather->GetOperation(), moReplace);
  feather->SetFeather(0.1f);
  // The left size starts at 1, not 0, to show that the mask adds its need to what is already
  // there: 1 + 6 = 7 on the left, 0 + 6 = 6 on top. The longer side, 40, sets the amount for both
  // directions.
  float l = 1, t = 0, r = 0, b = 0;
  p.Shape->ValidateCurbSizes(l, t, r, b);
  // 40 mm x 0.1 x 1.5 on every side.
  EXPECT_FLOAT_EQ(l, 7);
  EXPECT_FLOAT_EQ(t, 6);
  EXPECT_FLOAT_EQ(b, 6);
}

TEST(FeatherMask, SoftensAHardEdgeInsideTheShape) {
  PlacedShape p(40, 20, 5, 0, gr32::clWhite32);
  auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
  static_cast<TdtpFeatherMask*>(effect->MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.05f);
  // An opaque block in the middle of a transparent field.
  p.Bitmap.Clear(0);
  // The bitmap is 200 x 100 pixels, so a feather of 0.05 blurs over 0.05 x 200 = 10 pixels. The
  // probe at (100, 50) is at least 30 pixels inside the block and the one at (10, 50) is 50
  // outside it, both beyond the blur's reach.
  p.Bitmap.FillRect(60, 20, 140, 80, gr32::clWhite32);
  p.apply(*effect);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(100, 50)), 255);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(10, 50)), 0);
  // The edge is no longer a step: something between 0 and 255 lies next to it.
  bool between = false;
  // The block's left edge is at x = 60, so columns 50 to 69 take in both sides of it.
  for (int32_t x = 50; x < 70; ++x) {
    const int32_t a = gr32::AlphaComponent(p.Bitmap.GetPixel(x, 50));
    between = between || (a > 0 && a < 255);
  }
  EXPECT_TRUE(between);
}

// Sum of the alpha over the bitmap, in pixels of full opacity.
double coverage(const gr32::TBitmap32& b) {
  // Alphas are summed first and divided once at the end, so partly covered edge pixels count by
  // their share. A fully opaque 200 x 100 bitmap gives 20000.
  double sum = 0;
  for (int32_t y = 0; y < b.GetHeight(); ++y)
    for (int32_t x = 0; x < b.GetWidth(); ++x) sum += gr32::AlphaComponent(b.GetPixel(x, y));
  return sum / 255;
}

TEST(PolygonMask, EllipseUnderMultiplyKeepsTheInscribedEllipse) {
  PlacedShape p(40, 20, 5, 2, gr32::clWhite32);
  auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
  auto* mask = static_cast<TdtpPolygonMask*>(effect->MaskAddClass(TdtpPolygonMask::StaticClass(), true));
  // These are the defaults of a new mask; the rest of the test relies on them, as it sets neither
  // style nor figure.
  EXPECT_EQ(mask->GetStyle(), psShape);
  EXPECT_EQ(mask->GetShape(), msEllipse);
  p.apply(*effect);
  // The view is 200 x 100 pixels: an ellipse of pi/4 of it; the 64-gon loses a little.
  const double want = 3.14159265358979 / 4 * 200 * 100;
  // A 64-sided polygon covers about 0.16 % less than its ellipse, some 25 of 15708 pixels, which
  // leaves room for edge rounding within the 0.5 % allowed.
  EXPECT_NEAR(coverage(p.Bitmap), want, want * 0.005);
  // The 10 added to each coordinate is the curb, 2 mm at 5 pixels per mm, which surrounds the view
  // in the bitmap.
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(10 + 100, 10 + 50)), 255);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(10 + 5, 10 + 5)), 0);    // the view's corner
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(3, 60)), 0);             // the curb
  EXPECT_EQ(p.Bitmap.GetPixel(110, 60) & 0xFFFFFF, 0xFFFFFFu);              // colours kept
}

TEST(PolygonMask, GeneratedFigures) {
  TdtpPolygonMask mask;
  // Points are fractions of the mask's box, 0 to 1 each way. The ellipse starts at the middle of
  // the right side, (1, 0.5).
  mask.GeneratePolygon();
  ASSERT_EQ(mask.GetPts().size(), 1u);
  ASSERT_EQ(mask.GetPts()[0].size(), 64u);
  EXPECT_FLOAT_EQ(mask.GetPts()[0][0].X, 1);
  EXPECT_FLOAT_EQ(mask.GetPts()[0][0].Y, 0.5f);
  mask.SetShape(msRoundRect);
  // Generating again replaces the outline instead of adding to it: the first line goes from 64
  // points to 68, then to the star's 10.
  mask.GeneratePolygon();
  ASSERT_EQ(mask.GetPts()[0].size(), 68u);
  EXPECT_NEAR(mask.GetPts()[0][0].X, 0, 1e-6);
  EXPECT_NEAR(mask.GetPts()[0][0].Y, 0.2f, 1e-6);
  mask.SetShape(msStar);
  mask.GeneratePolygon();
  ASSERT_EQ(mask.GetPts()[0].size(), 10u);
  // The limits start inverted so that any point in the unit square moves them. A regular star
  // inscribed in a circle would not touch all four sides, so these checks show the figure is
  // stretched to fill its box.
  float minX = 1, maxX = 0, minY = 1, maxY = 0;
  for (const TFloatPoint& q : mask.GetPts()[0]) {
    minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
    minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
  }
  EXPECT_FLOAT_EQ(minX, 0);
  EXPECT_FLOAT_EQ(maxX, 1);
  EXPECT_FLOAT_EQ(minY, 0);
  EXPECT_FLOAT_EQ(maxY, 1);
  EXPECT_FLOAT_EQ(mask.GetPts()[0][0].X, 0.5f);  // the top arm
  EXPECT_FLOAT_EQ(mask.GetPts()[0][0].Y, 0);
}

// Declared ahead because the glyph test uses it before its definition.
std::pair<int32_t, int32_t> litSpan(const gr32::TBitmap32& b, int32_t y);

TEST(PolygonMask, GlyphOutlinesAsTheyAreAndStretched) {
  // A capital I of DejaVu Sans is one rectangle: stretched, it fills the whole view; as it is, it
  // stands narrow in the middle of the text's box, fitted into the view.
  auto glyphMask = [](TdtpPolygonMaskStyle style, const std::string& font) {
    // The shape lives on the heap and is handed back whole, so its bitmap can still be examined
    // after the lambda ends.
    auto p = std::make_unique<PlacedShape>(40, 20, 5, 0, gr32::clWhite32);
    auto* effect = p->add(std::make_unique<TdtpMaskEffect>());
    auto* mask = static_cast<TdtpPolygonMask*>(effect->MaskAddClass(TdtpPolygonMask::StaticClass(), true));
    mask->SetStyle(style);
    mask->SetGlyphText(u"I");
    mask->SetGlyphFontName(font);
    p->apply(*effect);
    return p;
  };
  auto stretched = glyphMask(psStretchedGlyphs, "DejaVu Sans");
  EXPECT_NEAR(coverage(stretched->Bitmap), 200 * 100, 200 * 100 * 0.01);
  auto upright = glyphMask(psGlyps, "DejaVu Sans");
  const auto [first, last] = litSpan(upright->Bitmap, 60);
  // A row with nothing lit gives -1 for both ends, and the middle and width checked next would
  // then mean nothing, so the test stops here.
  ASSERT_GE(first, 0);
  EXPECT_NEAR((first + last) / 2.0, 100, 3);
  EXPECT_LT(last - first, 30);
  EXPECT_EQ(gr32::AlphaComponent(upright->Bitmap.GetPixel(100, 1)), 0);  // above the capital
  // Without a font name there are no outlines: the map is 0.
  auto none = glyphMask(psGlyps, "");
  EXPECT_EQ(coverage(none->Bitmap), 0);
}

// Where along row y the map of a mask on an opaque shape is at least half on.
std::pair<int32_t, int32_t> litSpan(const gr32::TBitmap32& b, int32_t y) {
  // The pair stays at -1, -1 if no pixel reaches 128. Otherwise both ends are inclusive, so 50 and
  // 149 span 100 pixels; gaps between them go unnoticed.
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < b.GetWidth(); ++x)
    if (gr32::AlphaComponent(b.GetPixel(x, y)) >= 128) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

TEST(PositionMasks, BitmapMaskEdgesAndPolygonMaskSizes) {
  gr32::TBitmap32 white(4, 4);
  white.Clear(gr32::clWhite32);
  {
    // Width and Height are the right and bottom edges of the picture: 25 % to 75 %.
    PlacedShape p(40, 20, 5, 0, gr32::clWhite32);
    auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
    auto* mask = static_cast<TdtpBitmapMask*>(effect->MaskAddClass(TdtpBitmapMask::StaticClass(), true));
    mask->GetImage().SetBitmap(&white);
    // On a view 200 pixels wide the picture runs from 0.25 x 200 = 50 up to 0.75 x 200 = 150,
    // which is itself excluded; the last lit column is 149.
    mask->SetBounds(0.25f, 0, 0.75f, 1);
    p.apply(*effect);
    EXPECT_EQ(litSpan(p.Bitmap, 50), std::make_pair(50, 149));
  }
  {
    // A polygon mask's Width and Height are sizes: 25 % to 100 %.
    PlacedShape p(40, 20, 5, 0, gr32::clWhite32);
    auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
    auto* mask = static_cast<TdtpPolygonMask*>(effect->MaskAddClass(TdtpPolygonMask::StaticClass(), true));
    mask->SetStyle(psUser);
    // Clearing first makes the four corners added next the entire outline. No NewLine is called,
    // so the first Add has to open the line itself.
    mask->ClearPolygon();
    for (auto [x, y] : {std::pair{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}}) mask->Add(x, y);
    // The same numbers as for the bitmap mask reach further here: left 50 plus a width of 150 ends
    // at 200, so the last lit column is 199.
    mask->SetBounds(0.25f, 0, 0.75f, 1);
    p.apply(*effect);
    EXPECT_EQ(litSpan(p.Bitmap, 50), std::make_pair(50, 199));
  }
}

TEST(PositionMasks, ABitmapMaskTurnedInsideOutIsEmpty) {
  gr32::TBitmap32 picture(4, 1);
  picture.Clear(gr32::clWhite32);
  for (bool outsideIsTransparent : {false, true}) {
    PlacedShape p(40, 20, 5, 0, gr32::clWhite32);
    auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
    auto* mask = static_cast<TdtpBitmapMask*>(effect->MaskAddClass(TdtpBitmapMask::StaticClass(), true));
    mask->GetImage().SetBitmap(&picture);
    mask->SetOutsideIsTransparent(outsideIsTransparent);
    // The left edge falls on column 150 and the right one on 50, so no column lies within the
    // picture.
    mask->SetBounds(0.75f, 0, 0.25f, 1);  // right edge left of the left one
    p.apply(*effect);
    // The flag decides the mask's value outside the picture: 255 keeps the shape there, 0 removes
    // it. As the picture covers nothing, this holds for the whole row, including the columns
    // between the swapped edges.
    const uint8_t outside = outsideIsTransparent ? 255 : 0;
    for (int32_t x : {0, 60, 100, 140, 199})
      EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(x, 50)), outside) << x;
  }
}

TEST(PositionMasks, BitmapMaskTakesTheGreyOfThePictureTurned) {
  // Left column white, the rest black; a quarter turn counter-clockwise puts the white on the
  // bottom row.
  gr32::TBitmap32 picture(4, 4);
  picture.Clear(gr32::clBlack32);
  for (int32_t y = 0; y < 4; ++y) picture.SetPixel(0, y, gr32::Color32(90, 120, 150));
  // At 1 pixel per mm the view is 4 x 4 pixels, the picture's own size, so each picture pixel
  // meets one bitmap pixel and the expected values are exact.
  PlacedShape p(4, 4, 1, 0, gr32::clWhite32);
  auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
  auto* mask = static_cast<TdtpBitmapMask*>(effect->MaskAddClass(TdtpBitmapMask::StaticClass(), true));
  mask->GetImage().SetBitmap(&picture);
  mask->SetRotation(frRotate90);
  p.apply(*effect);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(1, 3)), 120);  // (90 + 120 + 150) div 3
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(0, 0)), 0);
  mask->SetFlipAlphaChannel(true);
  // The first run has already lowered the alpha in the bitmap. Without a refill the flipped mask
  // would be combined with those leftovers instead of an opaque shape, and 255 - 120 = 135 would
  // not come out.
  p.Bitmap.Clear(gr32::clWhite32);
  p.apply(*effect);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(1, 3)), 135);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(0, 0)), 255);
}

TEST(MaskEffect, NoEnabledMaskLeavesTheAlpha) {
  PlacedShape p(10, 10, 2, 0, gr32::Color32(1, 2, 3, 77));
  auto* effect = p.add(std::make_unique<TdtpMaskEffect>());
  // The list is not empty, but its one mask is disabled. That has to count as no mask at all,
  // leaving the alpha of 77 rather than replacing it with an empty or full map.
  effect->MaskAddClass(TdtpPolygonMask::StaticClass(), false);
  p.apply(*effect);
  EXPECT_EQ(p.Bitmap.GetPixel(3, 3), gr32::Color32(1, 2, 3, 77));
}

TEST(MaskEffect, FilingRoundTripAndDamagedElements) {
  TdtpMaskEffect effect;
  effect.MaskAddClass(TdtpFeatherMask::StaticClass(), true);
  auto* polygon = static_cast<TdtpPolygonMask*>(effect.MaskAddClass(TdtpPolygonMask::StaticClass(), true));
  polygon->SetShape(msStar);
  polygon->SetGlyphText(u"Ab");
  // The font styles are a set of bits: 1 | 8 = 9 must come back whole, and bit 1 is the one filed
  // as Bold.
  polygon->SetGlyphFontStyles(1 | 8);
  polygon->SetBounds(0.1f, 0.2f, 0.5f, 0.6f);
  polygon->SetOperation(moExclusion);
  auto* bitmap = static_cast<TdtpBitmapMask*>(effect.MaskAddClass(TdtpBitmapMask::StaticClass(), true));
  gr32::TBitmap32 picture(3, 2);
  picture.Clear(gr32::Color32(10, 20, 30));
  bitmap->GetImage().SetBitmap(&picture);
  bitmap->SetOutsideIsTransparent(true);
  const std::string text = test::EffectXml(effect);
  EXPECT_NE(text.find("<Bold>true</Bold>"), std::string::npos);

  TdtpMaskEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  ASSERT_EQ(again.GetMaskCount(), 3);
  EXPECT_EQ(again.GetMasks(1)->ClassName(), "TdtpPolygonMask");
  EXPECT_EQ(static_cast<TdtpPolygonMask*>(again.GetMasks(1))->GetGlyphFontStyles(), 9u);
  EXPECT_EQ(again.GetMasks(1)->GetOperation(), moExclusion);
  // Filing the loaded effect again and comparing the text covers the filed values not checked one
  // by one, such as the bounds and the picture.
  EXPECT_EQ(test::EffectXml(again), text);

  // A polygon mask without "Style" is a user mask without points, an unknown class a plain mask:
  // both paint 0, which under moMultiply clears the shape; flipped, the plain mask paints 255.
  const char* damaged =
      "<effect><ClassName>TdtpMaskEffect</ClassName><Enabled>true</Enabled>"
      "<Mask Index=\"1\"><ClassName>TdtpPolygonMask</ClassName><Enabled>true</Enabled></Mask>"
      "<Mask Index=\"2\"><ClassName>TdtpNoSuchMask</ClassName><Enabled>true</Enabled>"
      "<FlipAlphaChannel>true</FlipAlphaChannel><Operation>99</Operation></Mask></effect>";
  PlacedShape p(10, 10, 2, 0, gr32::clWhite32);
  auto* loaded = p.add(std::make_unique<TdtpMaskEffect>());
  loaded->LoadFromXml(test::XmlFrom(damaged)->GetRoot());
  ASSERT_EQ(loaded->GetMaskCount(), 2);
  auto* user = static_cast<TdtpPolygonMask*>(loaded->GetMasks(0));
  // A missing style is read as psUser, although a newly made polygon mask starts as psShape;
  // loading therefore does not simply keep the constructor's default.
  EXPECT_EQ(user->GetStyle(), psUser);
  EXPECT_EQ(loaded->GetMasks(1)->ClassName(), "TdtpMask");
  // One mask is switched off at a time so that the alpha found can be put down to the other.
  loaded->GetMasks(1)->SetEnabled(false);
  p.apply(*loaded);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(5, 5)), 0);
  loaded->GetMasks(0)->SetEnabled(false);
  loaded->GetMasks(1)->SetEnabled(true);
  // The previous run left the alpha at 0, and multiplying could never raise it. Adding shows the
  // flipped plain mask's value: 0 + 255 = 255.
  loaded->GetMasks(1)->SetOperation(moAdd);
  p.apply(*loaded);
  EXPECT_EQ(gr32::AlphaComponent(p.Bitmap.GetPixel(5, 5)), 255);
}

TEST(MaskEffect, RegistryAndListOperations) {
  EXPECT_EQ(MaskClassByName("TdtpFeatherMask"), TdtpFeatherMask::StaticClass());
  // A name that is not found falls back to the plain mask class instead of null. That goes for
  // TdtpPositionMask, the base of the placed masks, and for a name in the wrong case.
  EXPECT_EQ(MaskClassByName("TdtpPositionMask"), TdtpMask::StaticClass());
  EXPECT_EQ(MaskClassByName("tdtpfeathermask"), TdtpMask::StaticClass());
  EXPECT_EQ(EffectClassByName("TdtpMaskEffect"), TdtpMaskEffect::StaticClass());
  EXPECT_EQ(TdtpMaskEffect().EffectName(), "Mask");
  EXPECT_EQ(TdtpFeatherMask().MaskName(), "FeatherMask");
  // The flag counts as 0 or 1 in the sum, so the total is the number of published classes. It
  // changes when a published mask class is registered or withdrawn.
  int published = 0;
  for (const TMaskClassHolder& h : MaskClassHolders()) published += h.FIsPublished;
  EXPECT_EQ(published, 3);

  TdtpMaskEffect effect;
  // Adding nothing is reported by the index -1, and the list stays empty.
  EXPECT_EQ(effect.MaskAdd(nullptr), -1);
  effect.MaskAddClass(TdtpFeatherMask::StaticClass(), true);
  effect.MaskAddClass(TdtpPolygonMask::StaticClass(), true);
  effect.MaskExchange(0, 1);
  EXPECT_EQ(effect.GetMasks(0)->ClassName(), "TdtpPolygonMask");
  // Indexes outside the list are ignored: neither the exchange with 5 nor the deletion of 7 alters
  // the two masks. Deleting 0 then removes the polygon mask, which the earlier exchange had put
  // first.
  effect.MaskExchange(0, 5);
  effect.MaskDelete(7);
  effect.MaskDelete(0);
  ASSERT_EQ(effect.GetMaskCount(), 1);
  EXPECT_EQ(effect.GetMasks(0)->ClassName(), "TdtpFeatherMask");
  // Reading past the end gives null, so a caller must test the pointer before using it.
  EXPECT_EQ(effect.GetMasks(1), nullptr);
}

TEST(MaskEffect, MasksRecordNoUndo) {
  TdtpDocument doc;
  auto shape = std::make_unique<TdtpEffectShape>();
  shape->SetDocBounds(10, 10, 20, 20);
  TdtpEffectShape* s = shape.get();
  doc.ShapeAdd(std::move(shape));
  auto* effect = static_cast<TdtpMaskEffect*>(s->EffectAddClass(TdtpMaskEffect::StaticClass(), true));
  // The shape and effect were added through calls that may record undo, so the history is emptied
  // before the part under test.
  doc.UndoClear();
  doc.BeginUndo();
  TdtpMask* mask = effect->MaskAddClass(TdtpFeatherMask::StaticClass(), true);
  mask->SetOperation(moMin);
  static_cast<TdtpFeatherMask*>(mask)->SetFeather(0.3f);
  doc.EndUndo();
  // Adding a mask and setting its values record nothing, even between BeginUndo and EndUndo, and a
  // group that recorded nothing leaves no step behind. Code that needs such a change undone cannot
  // rely on the masks for it.
  EXPECT_EQ(doc.GetUndoCount(), 0);
}

}  // namespace
}  // namespace vistrel
