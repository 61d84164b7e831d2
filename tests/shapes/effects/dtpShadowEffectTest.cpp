// test-label: decor
// The drop shadow: offset in pixels at two resolutions, intensity, hard and blurred edges, curbs,
// undo and filing.
#include "shapes/effects/dtpShadowEffect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/Exceptions.h"
#include "shapes/effects/dtpEffectValues.h"
#include "tests/shapes/effects/DecorTestHelpers.h"
#include "tests/support/ReferenceShadow.h"

namespace vistrel {
namespace {

using test::PlacedShape;

// A transparent bitmap with an opaque white square of side pixels at (x, y).
PlacedShape squareShape(float dpm, int32_t x, int32_t y, int32_t side, uint8_t alpha = 255) {
  PlacedShape p(120 / dpm, 80 / dpm, dpm);
  p.Bitmap.Clear(0);
  p.Bitmap.FillRect(x, y, x + side, y + side, gr32::SetAlpha(gr32::clWhite32, alpha));
  return p;
}

TEST(ShadowEffect, OffsetInPixelsFollowsTheResolution) {
  // 0.3 mm is 3.54 pixels at 11.81 dots per mm and 7.09 at 23.62: 4 and 7.
  for (auto [dpm, shift] : {std::pair{11.81f, 4}, std::pair{23.62f, 7}}) {
    PlacedShape p = squareShape(dpm, 20, 20, 4);
    auto* s = p.add(std::make_unique<TdtpShadowEffect>());
    s->SetIntensity(1);
    s->SetBlur(0);
    p.apply(*s);
    const int32_t last = 20 + 3 + shift;
    EXPECT_EQ(p.Bitmap.GetPixel(last, last), gr32::clBlack32) << dpm;
    EXPECT_EQ(p.Bitmap.GetPixel(last + 1, last + 1), 0u) << dpm;
    EXPECT_EQ(p.Bitmap.GetPixel(20 + shift, 23 + shift), gr32::clBlack32) << dpm;
    EXPECT_EQ(p.Bitmap.GetPixel(19 + shift, 23 + shift), 0u) << dpm;
    EXPECT_EQ(p.Bitmap.GetPixel(21, 21), gr32::clWhite32) << dpm;  // the shape stays in front
  }
}

TEST(ShadowEffect, IntensityZeroHidesTheShadowAndTwoSaturatesIt) {
  PlacedShape none = squareShape(10, 20, 20, 10, 128);
  const std::vector<gr32::TColor32> before(none.Bitmap.GetBits(), none.Bitmap.GetBits() + 120 * 80);
  auto* s = none.add(std::make_unique<TdtpShadowEffect>());
  s->SetIntensity(0);
  none.apply(*s);
  EXPECT_EQ(std::vector<gr32::TColor32>(none.Bitmap.GetBits(), none.Bitmap.GetBits() + 120 * 80), before);

  // Alpha 128 x 256 x 2 = 65536 passes 65279: the shadow is fully opaque where the shape is not.
  PlacedShape full = squareShape(10, 20, 20, 10, 128);
  auto* t = full.add(std::make_unique<TdtpShadowEffect>());
  t->SetIntensity(2);
  t->SetBlur(0);
  t->SetDeltaX(1);
  t->SetDeltaY(0);
  full.apply(*t);
  EXPECT_EQ(full.Bitmap.GetPixel(35, 25), gr32::clBlack32);
  EXPECT_EQ(full.Bitmap.GetPixel(45, 25), 0u);
}

TEST(ShadowEffect, HardAndBlurredEdges) {
  auto shadowed = [](float blur) {
    PlacedShape p = squareShape(10, 10, 40, 10);
    auto* s = p.add(std::make_unique<TdtpShadowEffect>());
    s->SetIntensity(1);
    s->SetDeltaX(5);  // 50 pixels: clear of the shape
    s->SetDeltaY(0);
    s->SetBlur(blur);
    p.apply(*s);
    return p;
  };
  // 0.1 mm at 10 dots per mm rounds to 1 pixel: no blur, alpha only 0 or 255.
  PlacedShape hard = shadowed(0.1f);
  double hardSum = 0;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 40; x < 120; ++x) {
      const int32_t a = gr32::AlphaComponent(hard.Bitmap.GetPixel(x, y));
      EXPECT_TRUE(a == 0 || a == 255) << x << ", " << y;
      hardSum += a;
    }
  EXPECT_EQ(hardSum, 100 * 255);
  EXPECT_EQ(hard.Bitmap.GetPixel(60, 45), gr32::clBlack32);

  PlacedShape soft = shadowed(0.6f);
  double softSum = 0;
  int32_t partial = 0;
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 40; x < 120; ++x) {
      const int32_t a = gr32::AlphaComponent(soft.Bitmap.GetPixel(x, y));
      softSum += a;
      partial += a > 0 && a < 255;
    }
  EXPECT_GT(partial, 40);
  EXPECT_NEAR(softSum, hardSum, hardSum * 0.05);  // the blur spreads the shadow, it keeps its weight
  EXPECT_EQ(gr32::AlphaComponent(soft.Bitmap.GetPixel(57, 37)) > 0, true);  // beyond the hard edge
}

// Random silhouettes (opaque, half-transparent and coloured blobs on transparent words that still
// carry colour bits) under random shadows: moved either way, by nothing, or by more than the whole
// bitmap; sharp, blurred and wider than the reduced-map threshold; weak to saturating. Each gives
// the pixels the shadow gave before its passes were joined.
TEST(ShadowEffect, RandomShapesGiveTheShadowTheyGaveBefore) {
  std::mt19937 random(34);
  auto real = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto whole = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  for (int round = 0; round < 40; ++round) {
    const float dpm = real(4, 40);
    PlacedShape p(real(3, 12), real(3, 9), dpm, real(0, 2));
    gr32::TBitmap32& b = p.Bitmap;
    for (int32_t i = 0, n = b.GetWidth() * b.GetHeight(); i < n; ++i) b.GetBits()[i] = uint32_t(whole(0, 255));
    for (int blob = whole(1, 5); blob > 0; --blob) {
      const int32_t x = whole(0, b.GetWidth() - 1), y = whole(0, b.GetHeight() - 1);
      const uint8_t alpha = uint8_t(whole(0, 2) == 0 ? 255 : whole(1, 254));
      b.FillRect(x, y, std::min(b.GetWidth(), x + whole(1, 60)), std::min(b.GetHeight(), y + whole(1, 40)),
                 gr32::SetAlpha(gr32::TColor32(whole(0, 0xFFFFFF)), alpha));
    }
    const float deltaS = whole(0, 3) == 0 ? 1 : real(-2, 2);
    const float deltaX = whole(0, 5) == 0 ? 0 : whole(0, 9) == 0 ? 45 : real(-3, 3);
    // Every eighth a move down or up by more than the bitmap's height: beyond the whole array.
    const float deltaY = round % 8 == 0 ? (round % 16 ? 45.0f : -45.0f) : whole(0, 5) == 0 ? 0 : real(-3, 3);
    const float blur = whole(0, 3) == 0 ? real(24 / dpm, 5) : real(0, 1);
    const float intensity = whole(0, 4) == 0 ? real(1, 3) : real(0, 1);
    const TColor color = TColor(whole(0, 0xFFFFFF));
    gr32::TBitmap32 expected;
    expected.Assign(b);
    reference::ShadowApply(expected, dpm, deltaS, deltaX, deltaY, blur, intensity, ColorToColor32(color));
    auto* s = p.add(std::make_unique<TdtpShadowEffect>());
    s->SetDeltaS(deltaS);
    s->SetDeltaX(deltaX);
    s->SetDeltaY(deltaY);
    s->SetBlur(blur);
    s->SetIntensity(intensity);
    s->SetColor(color);
    p.apply(*s);
    const int64_t n = int64_t(b.GetWidth()) * b.GetHeight();
    EXPECT_TRUE(std::equal(b.GetBits(), b.GetBits() + n, expected.GetBits()))
        << "round " << round << ": " << b.GetWidth() << " x " << b.GetHeight() << " at " << dpm << ", blur " << blur;
  }
}

// The same on the shapes the banded near shadow finds hardest: one to three columns, fewer rows
// than the window, widths over several runs of columns with heights that end bands mid-window,
// moves beyond the bitmap either way, radii up to the switch to the reduced map (24 pixels: 2 x
// the detail radius), odd and even windows, rows taken downwards and upwards.
TEST(ShadowEffect, AwkwardShapesGiveTheShadowTheyGaveBefore) {
  std::mt19937 random(3416);
  auto whole = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  constexpr float kDpm = 10;
  for (int round = 0; round < 160; ++round) {
    const int kind = round % 4;
    const int32_t radius = round % 8 < 2 ? whole(22, 24) : whole(2, 24);
    const int32_t w = kind == 0 ? whole(1, 3) : kind == 1 ? whole(1, 300) : kind == 2 ? whole(257, 700) : whole(4, 90);
    const int32_t h = kind == 1 ? whole(1, radius) : whole(1, 90);
    PlacedShape p(float(w) / kDpm, float(h) / kDpm, kDpm);
    gr32::TBitmap32& b = p.Bitmap;
    for (int32_t i = 0, n = w * h; i < n; ++i)
      b.GetBits()[i] = whole(0, 2) == 0 ? gr32::TColor32(whole(0, 255)) : 0xFF000000u | uint32_t(whole(0, 0xFFFFFF));
    // Moves within the bitmap, beyond its height or width, and beyond the whole array.
    auto move = [&](int32_t size) {
      const int m = whole(0, 5);
      // The offset the shadow holds: 50 mm, 500 pixels here.
      return std::clamp(float(m == 0 ? 0 : m == 1 ? whole(-3 * size, 3 * size) : whole(-size, size)) / kDpm, -50.0f,
                        50.0f);
    };
    const float deltaX = move(w), deltaY = move(h), blur = (float(radius) + 0.25f) / kDpm;
    const float intensity = whole(0, 3) == 0 ? 2.5f : 0.8f;
    gr32::TBitmap32 expected;
    expected.Assign(b);
    reference::ShadowApply(expected, kDpm, 1, deltaX, deltaY, blur, intensity, ColorToColor32(0x996633));
    auto* s = p.add(std::make_unique<TdtpShadowEffect>());
    s->SetDeltaS(1);
    s->SetDeltaX(deltaX);
    s->SetDeltaY(deltaY);
    s->SetBlur(blur);
    s->SetIntensity(intensity);
    s->SetColor(0x996633);
    p.apply(*s);
    ASSERT_TRUE(std::equal(b.GetBits(), b.GetBits() + int64_t(w) * h, expected.GetBits()))
        << "round " << round << ": " << w << " x " << h << ", radius " << radius << ", move " << deltaX * kDpm
        << ", " << deltaY * kDpm;
  }
}

// The largest intensity the setter lets through (the largest a file may hold): words up to
// 2^32 - 1 that need 64-bit sums, near and wide. NaN and infinity are refused.
TEST(ShadowEffect, ExtremeIntensitiesGiveTheShadowTheyGaveBefore) {
  constexpr float kDpm = 10;
  TdtpShadowEffect refused;
  EXPECT_ANY_THROW(refused.SetIntensity(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_ANY_THROW(refused.SetIntensity(std::numeric_limits<float>::infinity()));
  for (const float intensity : {100.0f})
    for (const float blur : {0.9f, 4.0f}) {
      PlacedShape p = squareShape(kDpm, 30, 20, 25, 200);
      gr32::TBitmap32 expected;
      expected.Assign(p.Bitmap);
      reference::ShadowApply(expected, kDpm, 1, 0.7f, -0.4f, blur, intensity, ColorToColor32(0x123456));
      auto* s = p.add(std::make_unique<TdtpShadowEffect>());
      s->SetIntensity(intensity);
      s->SetDeltaX(0.7f);
      s->SetDeltaY(-0.4f);
      s->SetBlur(blur);
      s->SetColor(0x123456);
      p.apply(*s);
      EXPECT_TRUE(std::equal(p.Bitmap.GetBits(), p.Bitmap.GetBits() + 120 * 80, expected.GetBits()))
          << intensity << ", blur " << blur;
    }
}

TEST(ShadowEffect, CurbsFollowTheOffset) {
  TdtpShadowEffect s;
  s.SetDeltaX(-1);
  s.SetDeltaY(0.5f);
  s.SetBlur(0.2f);
  float l = 0, t = 0, r = 0, b = 0;
  s.ValidateCurbSizes(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 1.3f);  // 1.5 x 0.2 + 1: the left curb grows by the offset
  EXPECT_FLOAT_EQ(t, 0);
  EXPECT_FLOAT_EQ(r, 0);
  EXPECT_FLOAT_EQ(b, 0.8f);
  s.SetDeltaS(2);
  l = t = r = b = 1;
  s.ValidateCurbSizes(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 3.3f);
  EXPECT_FLOAT_EQ(r, 1);
}

// A shadow on a shape of a document, so that its changes are recorded for undo.
struct TShadowInDocument {
  TdtpDocument doc;
  TdtpShadowEffect* shadow = nullptr;
  TShadowInDocument() {
    auto shape = std::make_unique<TdtpEffectShape>();
    shape->SetDocBounds(10, 10, 20, 20);
    TdtpEffectShape* s = shape.get();
    doc.ShapeAdd(std::move(shape));
    shadow = static_cast<TdtpShadowEffect*>(s->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  }
  void step(const std::function<void()>& change) {
    doc.BeginUndo();
    change();
    doc.EndUndo();
  }
};

TEST(ShadowEffect, UndoOfPropertiesAndDeltaA) {
  TShadowInDocument f;
  TdtpDocument& doc = f.doc;
  TdtpShadowEffect* shadow = f.shadow;
  doc.UndoClear();
  f.step([&] { shadow->SetDeltaX(1.25f); });
  f.step([&] { shadow->SetDeltaA(40); });
  f.step([&] { shadow->SetColor(0x123456); });
  EXPECT_EQ(doc.GetUndoCount(), 3);
  doc.Undo();
  EXPECT_EQ(shadow->GetColor(), 0);
  doc.Undo();
  EXPECT_EQ(shadow->GetDeltaA(), 13);
  doc.Undo();
  EXPECT_FLOAT_EQ(shadow->GetDeltaX(), 0.3f);
  doc.Redo();
  EXPECT_FLOAT_EQ(shadow->GetDeltaX(), 1.25f);
  EXPECT_THROW(shadow->SetPropertyByName("Blur", "wide"), rtl::EConvertError);
}

// A float recorded for undo is its shortest exact text, and the undo brings back the very float;
// the longer nine-digit text reads as the same value.
TEST(ShadowEffect, RecordedFloatsAreTheShortestExactText) {
  TShadowInDocument f;
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.3f, "0.3"},
               {1.0f / 3.0f, "0.33333334"},
               {std::nextafter(0.3f, 1.0f), "0.30000004"},
               {-1e-7f, "-1e-07"},
               {48.0f, "48"},
               {std::numeric_limits<float>::denorm_min(), "1e-45"},
               // read through a double, this text would round twice, to the neighbouring float
               {std::bit_cast<float>(0x15ae43fdu), "7.038531e-26"}};
  for (const auto& c : cases) {
    f.shadow->SetDeltaX(c.value);
    f.doc.UndoClear();
    f.step([&] { f.shadow->SetDeltaX(5); });
    ASSERT_EQ(f.doc.GetUndoCount(), 1);
    EXPECT_EQ(f.doc.GetUndos(0)->GetValue(), c.text);
    f.doc.Undo();
    EXPECT_EQ(f.shadow->GetDeltaX(), c.value) << c.text;
  }
  EXPECT_EQ(EffectStrToFloat("0.300000012"), 0.3f);
  EXPECT_EQ(EffectStrToFloat(" 0.3 "), 0.3f);
}

TEST(ShadowEffect, FilingAndHeldValues) {
  TdtpShadowEffect s;
  s.SetDeltaX(-0.7f);
  s.SetColor(0x00FF00);
  const std::string text = test::EffectXml(s);
  TdtpShadowEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_EQ(test::EffectXml(again), text);

  // Missing elements read as their own defaults; a file asking for absurd sizes is held to what
  // a cache can be made for.
  TdtpShadowEffect held;
  held.LoadFromXml(test::XmlFrom("<effect><Enabled>true</Enabled><Blur>1e30</Blur><DeltaX>-1e9</DeltaX>"
                                 "<DeltaS>nan</DeltaS></effect>")
                       ->GetRoot());
  EXPECT_EQ(held.GetDeltaA(), 13);
  EXPECT_FLOAT_EQ(held.GetDeltaY(), 0);
  EXPECT_FLOAT_EQ(held.GetIntensity(), 0);
  EXPECT_LE(held.GetBlur(), 50);
  EXPECT_GE(held.GetDeltaX(), -100);
  EXPECT_FLOAT_EQ(held.GetDeltaS(), 1);
  float l = 0, t = 0, r = 0, b = 0;
  held.ValidateCurbSizes(l, t, r, b);
  EXPECT_LT(l, 200);
}

}  // namespace
}  // namespace vistrel
