// test-label: colour
// The colour effects: brightness/contrast tables, the HSL shift and sepia against formulas written
// here from their definitions, the luminance histogram and the automatic levels with their undo,
// and the filing and registration of the colour and filter effect classes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/shapes/effects/ColourTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;

// One default device for every direct Apply in this file; the tests vary the effect and the pixels
// only.
const TDeviceContext kDevice;

// Runs the effect over a bitmap one pixel high, so result i belongs to input i. The caller's
// pixels are copied, not changed.
std::vector<TColor32> applied(TdtpEffect& e, const std::vector<TColor32>& pixels) {
  TBitmap32 b;
  test::SetPixels(b, int32_t(pixels.size()), 1, pixels);
  e.Apply(b, kDevice);
  return test::Pixels(b);
}

TColor32 appliedTo(TdtpEffect& e, TColor32 c) { return applied(e, {c})[0]; }

// --- brightness and contrast ------------------------------------------------------------------

TEST(BrightContr, NewEffectChangesNothing) {
  // A new effect has contrast 1 and brightness 0, which sends each level to itself: (v - 127) * 1
  // + 127 = v.
  TdtpBrightContrEffect e;
  TBitmap32 b(37, 11);
  test::FillRandom(b, 3);
  const auto before = test::Pixels(b);
  e.Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), before);
}

TEST(BrightContr, TablesOfContrastAndBrightness) {
  // One table entry per case: level in, level out. With contrast 2, level 100 gives (100 - 127) *
  // 2 + 127 = 73, and 200 gives 273, cut to 255. With brightness 1.5, level 0 gives 1.5, which
  // goes to the even 2, while 0.5 goes to 0.
  struct Case {
    float contrast, brightness;
    int in, out;
  } cases[] = {
      {2, 0, 127, 127},
      {2, 0, 100, 73},
      {2, 0, 200, 255},
      {2, 0, 0, 0},
      // Halves go to the even neighbour: 128.5 -> 128, 125.5 -> 126, 129.5 -> 130.
      {1.5f, 0, 128, 128},
      {1.5f, 0, 126, 126},
      {1.5f, 0, 129, 130},
      {1, 10, 250, 255},
      {1, -10, 5, 0},
      {1, 0.5f, 0, 0},
      {1, 1.5f, 0, 2},
  };
  for (const Case& c : cases) {
    TdtpBrightContrEffect e;
    e.SetContrast(c.contrast);
    e.SetBrightness(c.brightness);
    // Read without an Apply, so the setters alone must have brought the tables up to date. The
    // three channels share the same values.
    EXPECT_EQ(e.GetRLut()[size_t(c.in)], c.out) << c.contrast << " " << c.brightness << " " << c.in;
    EXPECT_EQ(e.GetGLut(), e.GetRLut());
    EXPECT_EQ(e.GetBLut(), e.GetRLut());
  }
}

// r = round((v - 127) c + 127 + b), halves to even, into 0..255, from the definition.
int referenceLevel(int v, double c, double b) {
  const double x = (v - 127) * c + 127 + b;
  // Adding a half and flooring sends halves upwards, so the next line takes an odd result back by
  // one: 128.5 becomes 129 and then 128, while 125.5 becomes 126 and stays.
  double r = std::floor(x + 0.5);
  if (r - x == 0.5 && std::fmod(r, 2) != 0) r -= 1;
  // Cut to the range only after rounding, since strong settings go far beyond it: level 255 at
  // contrast 3 gives 511.
  return int(std::min(255.0, std::max(0.0, r)));
}

TEST(BrightContr, AgreesWithTheFormulaOnRandomPixels) {
  // A fixed seed, so each run draws the same settings. The ranges are wide enough to reach the cut
  // at both 0 and 255.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> contrast(0, 3), brightness(-80, 80);
  for (int round = 0; round < 20; ++round) {
    TdtpBrightContrEffect e;
    e.SetContrast(contrast(rng));
    e.SetBrightness(brightness(rng));
    TBitmap32 b(64, 8);
    test::FillRandom(b, uint32_t(round) + 1);
    // Random pixels may hold none with zero alpha, so one is planted to reach the branch below.
    b.SetPixel(0, 0, 0x00123456);
    const auto before = test::Pixels(b);
    e.Apply(b, kDevice);
    for (size_t i = 0; i < before.size(); ++i) {
      const TColor32 s = before[i], d = b.GetBits()[i];
      // A fully transparent pixel keeps even its unseen colour bits; the formula applies to the
      // others only.
      if (!(s >> 24)) {
        EXPECT_EQ(d, s);
        continue;
      }
      for (int shift : {0, 8, 16})
        ASSERT_EQ(test::Channel(d, shift),
                  referenceLevel(test::Channel(s, shift), e.GetContrast(), e.GetBrightness()));
      ASSERT_EQ(d >> 24, s >> 24);
    }
  }
}

// --- HSL -----------------------------------------------------------------------------------------

// The usual hexcone HSL, in doubles.
void referenceToHsl(TColor32 c, double& h, double& s, double& l) {
  // Gives hue as a fraction of a turn in 0..1, and saturation and lightness in 0..1. Pure green
  // has d = 1 and lands on sector 2, so its hue is 2 / 6.
  const double r = test::Channel(c, 16) / 255.0, g = test::Channel(c, 8) / 255.0,
               b = test::Channel(c, 0) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = (mx + mn) / 2;
  // A grey has no hue, and d would be 0 in the divisions below.
  if (mx == mn) {
    h = s = 0;
    return;
  }
  const double d = mx - mn;
  // The divisor is the widest spread possible at this lightness, so a fully saturated colour gives
  // 1 in both halves. White and black would make it 0, but they have already returned as greys.
  s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r)
    h = std::fmod((g - b) / d + 6, 6);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  // From sectors of a sixth of a turn to turns. The + 6 above keeps the red sector from going
  // negative: magenta gives -1 + 6 = 5, hence 5/6.
  h /= 6;
}

// One channel of the colour at place t on the hue circle: it climbs from p to q over the first
// sixth, holds q up to a half, falls back to p by two thirds and stays there. The floor brings t
// into 0..1, since callers pass a third of a turn more or less than the hue.
double referenceHue(double p, double q, double t) {
  t -= std::floor(t);
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

TColor32 referenceFromHsl(double h, double s, double l) {
  // q is the highest channel and p the lowest, evenly spaced about the lightness. With saturation
  // 0 both equal l, and the result is a grey.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  auto ch = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  // Red, green and blue read the same curve a third of a turn apart. For hue 0.5, saturation 1 and
  // lightness 0.5, p is 0 and q is 1: red looks at 5/6 and gets 0, green and blue get 1, which is
  // cyan.
  return gr32::Color32(ch(referenceHue(p, q, h + 1.0 / 3)), ch(referenceHue(p, q, h)),
                       ch(referenceHue(p, q, h - 1.0 / 3)));
}

TEST(HSLAdjust, AgreesWithTheFormulaOnRandomPixels) {
  std::mt19937 rng(11);
  // The hue goes past a whole turn both ways, so wrapping is tested, and offsets up to 0.6 push
  // saturation and lightness beyond their limits.
  std::uniform_real_distribution<float> hue(-2, 2), offset(-0.6f, 0.6f);
  for (int round = 0; round < 12; ++round) {
    TdtpHSLAdjustEffect e;
    e.SetHue(hue(rng));
    e.SetSaturation(offset(rng));
    e.SetLightness(offset(rng));
    TBitmap32 b(48, 8);
    test::FillRandom(b, uint32_t(round) + 40);
    const auto before = test::Pixels(b);
    e.Apply(b, kDevice);
    for (size_t i = 0; i < before.size(); ++i) {
      double h, s, l;
      referenceToHsl(before[i], h, s, l);
      h += e.GetHue();
      // The floor wraps negative hues as well: -0.25 becomes 0.75.
      h -= std::floor(h);
      // Only the colour channels of want are used; alpha is compared with the source pixel
      // instead.
      const TColor32 want = referenceFromHsl(h, std::clamp(s + e.GetSaturation(), 0.0, 1.0),
                                             std::clamp(l + e.GetLightness(), 0.0, 1.0));
      // One level of difference is allowed, as the effect may round differently from these
      // doubles.
      const TColor32 got = b.GetBits()[i];
      ASSERT_EQ(got >> 24, before[i] >> 24);
      for (int shift : {0, 8, 16})
        ASSERT_NEAR(test::Channel(got, shift), test::Channel(want, shift), 1)
            << std::hex << before[i] << " hue " << e.GetHue();
    }
  }
}

TEST(HSLAdjust, EdgeCases) {
  // All three are the same half turn once whole turns are dropped.
  for (float hue : {0.5f, 1.5f, -0.5f}) {
    TdtpHSLAdjustEffect e;
    e.SetHue(hue);
    EXPECT_EQ(appliedTo(e, 0xFFFF0000), 0xFF00FFFFu) << hue;  // red to cyan
  }
  TdtpHSLAdjustEffect grey;
  // Saturation is at most 1, so an offset of -1 brings any colour down to 0, where the three
  // channels are equal.
  grey.SetSaturation(-1);
  for (TColor32 c : applied(grey, {0xFFFF0000, 0x8012C0FE, 0xFF203040})) {
    EXPECT_EQ(test::Channel(c, 16), test::Channel(c, 8));
    EXPECT_EQ(test::Channel(c, 8), test::Channel(c, 0));
  }
  TdtpHSLAdjustEffect white;
  white.SetLightness(1);
  // Lightness cut at 1 is white whatever the hue. Alpha stays, and the pixel with zero alpha is
  // not touched at all.
  EXPECT_EQ(applied(white, {0xFF123456, 0x40ABCDEF, 0x00123456}),
            (std::vector<TColor32>{0xFFFFFFFF, 0x40FFFFFF, 0x00123456}));
  // A shift from a damaged file must neither hang nor reach the pixels as a NaN.
  TdtpHSLAdjustEffect huge;
  huge.SetHue(3e30f);
  // Only the alpha is checked: neighbouring floats near 3e30 lie far more than a turn apart, so
  // the fraction left as the hue means nothing.
  EXPECT_EQ(appliedTo(huge, 0xFFFF0000) >> 24, 0xFFu);
  huge.SetHue(std::nanf(""));
  // A NaN has to act as no shift, so red comes back exactly.
  EXPECT_EQ(appliedTo(huge, 0xFFFF0000), 0xFFFF0000u);
}

// --- sepia ---------------------------------------------------------------------------------------

TEST(Sepia, AgreesWithTheFormulaOnRandomPixels) {
  for (int depth : {0, 35, 120, 255}) {
    TdtpSepiaEffect e;
    e.SetDepth(depth);
    TBitmap32 b(64, 4);
    test::FillRandom(b, uint32_t(depth) + 5);
    // A transparent pixel for the branch below, in case the random ones have none.
    b.SetPixel(3, 0, 0x00FFFFFF);
    const auto before = test::Pixels(b);
    e.Apply(b, kDevice);
    for (size_t i = 0; i < before.size(); ++i) {
      const TColor32 s = before[i];
      if (!(s >> 24)) {
        EXPECT_EQ(b.GetBits()[i], s);
        continue;
      }
      // The weights add up to 256, so white gives exactly 255 and g never needs a cut. The
      // division drops the fraction: pure red gives 61 * 255 / 256 = 60.
      const int g = (61 * test::Channel(s, 16) + 174 * test::Channel(s, 8) + 21 * test::Channel(s, 0)) / 256;
      // Red gains twice the depth, green once and blue nothing: pure red at depth 35 becomes 130,
      // 95, 60. The cut at 255 also keeps a sum from spilling into the bits of the next channel.
      const TColor32 want = (s & 0xFF000000u) | (uint32_t(std::min(g + 2 * depth, 255)) << 16) |
                            (uint32_t(std::min(g + depth, 255)) << 8) | uint32_t(g);
      ASSERT_EQ(b.GetBits()[i], want) << depth;
    }
  }
  TdtpSepiaEffect e;
  EXPECT_EQ(e.GetDepth(), 35);
  // White shows the cut at the default depth: each channel is at 255 already and stays there.
  EXPECT_EQ(appliedTo(e, 0xFFFFFFFF), 0xFFFFFFFFu);
}

// --- histogram and levels ----------------------------------------------------------------------

TEST(AutoLevels, HistogramAndLevels) {
  TBitmap32 b(16, 16);
  b.Clear(0x00808080);  // alpha does not matter
  TLuminanceHistogram bins;
  LuminanceHistogram(b, bins);
  // All 16 x 16 pixels are the same grey, 0x80, so bin 128 holds 256 and the others nothing.
  EXPECT_EQ(bins[128], 256u);
  for (size_t k = 0; k < 256; ++k)
    if (k != 128) {
      EXPECT_EQ(bins[k], 0u);
    }

  // All in one bin k: lo = 0.02 k, hi = 0.98 k; the levels map them to 255 loT and 255 hiT.
  for (int k : {1, 60, 255}) {
    TLuminanceHistogram one{};
    one[size_t(k)] = 1000;
    float brightness = 0, contrast = 0;
    ASSERT_TRUE(CalcAutoLevels(one, brightness, contrast));
    // The level's two marks are aimed at 0.02 and 0.98 of the range, but keep 15 percent of their
    // own place. For k = 60 they are 1.2 and 58.8, the targets 0.0177 and 0.8676, and the contrast
    // 0.8499 * 255 / 57.6 = 3.7625.
    const double lo = 0.02 * k, hi = 0.98 * k;
    const double hiT = (hi / 255 - 0.98) * 0.15 + 0.98, loT = (lo / 255 - 0.02) * 0.15 + 0.02;
    // The tolerance grows with the contrast, which is about 217 for k = 1 and would make a fixed
    // one too strict. The two checks after it put both marks through the same formula as the
    // tables.
    EXPECT_NEAR(contrast, (hiT - loT) * 255 / (hi - lo), 1e-5 * contrast) << k;
    EXPECT_NEAR((lo - 127) * contrast + 127 + brightness, 255 * loT, 1e-3) << k;
    EXPECT_NEAR((hi - 127) * contrast + 127 + brightness, 255 * hiT, 1e-3) << k;
  }

  TLuminanceHistogram empty{};
  float brightness = 0, contrast = 0;
  // An empty histogram still succeeds. The numbers expected are those of marks at 0 and 255:
  // targets 0.017 and 0.983, so contrast 0.966, and a brightness of 0.017.
  ASSERT_TRUE(CalcAutoLevels(empty, brightness, contrast));
  EXPECT_NEAR(contrast, 0.966, 1e-3);
  EXPECT_NEAR(brightness, 0.017, 1e-3);

  // Everything black: no stretch exists, and the results are left alone.
  TLuminanceHistogram black{};
  black[0] = 500;
  // Values the calculation would not give by chance, so that a write on the failing path shows.
  // With every pixel in bin 0 both marks are 0, and the contrast would divide by their difference.
  brightness = 7, contrast = 9;
  EXPECT_FALSE(CalcAutoLevels(black, brightness, contrast));
  EXPECT_EQ(brightness, 7);
  EXPECT_EQ(contrast, 9);
}

// Paints a grey ramp (or one grey) over its whole bitmap.
class TRampShape : public TdtpEffectShape {
 public:
  // Negative means the ramp; 0 has to stay free, as it is the flat black one test asks for.
  int32_t FFlat = -1;
  void PaintDIB(TBitmap32& bitmap, const TDeviceContext&) override {
    // The ramp runs from 60 to just under 160 whatever the width: at 80 pixels the last column is
    // 60 + 7900 / 80 = 158. That leaves room to stretch at both ends.
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
      for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
        bitmap.SetPixel(
            x, y, gr32::Gray32(uint8_t(FFlat >= 0 ? FFlat : 60 + 100 * x / std::max(1, bitmap.GetWidth()))));
  }
};

// A document with one ramp shape that carries contrast 2, contrast 0.5 and sepia, at places 0, 1
// and 2.
struct LevelsDoc {
  TdtpDocument doc;
  TRampShape* shape = nullptr;
  explicit LevelsDoc(int32_t flat = -1) {
    auto s = std::make_unique<TRampShape>();
    s->FFlat = flat;
    s->SetDocBounds(10, 10, 40, 20);
    // Taken before the move, after which the document holds the shape; the pointer is good only as
    // long as doc is.
    shape = s.get();
    doc.ShapeAdd(std::move(s));
    // The three effects go in as a step of their own, so a later Undo of the levels does not reach
    // into this setup.
    doc.BeginUndo();
    for (float c : {2.0f, 0.5f}) {
      auto e = std::make_unique<TdtpBrightContrEffect>();
      e->SetContrast(c);
      shape->EffectAdd(std::move(e));
    }
    shape->EffectAdd(std::make_unique<TdtpSepiaEffect>());
    doc.EndUndo();
  }
  std::vector<std::string> classes() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < shape->GetEffectCount(); ++i) names.push_back(shape->GetEffects(i)->ClassName());
    return names;
  }
};

TEST(AutoLevels, ReplacesTheLevelEffectsByOneFirstInTheListAsOneUndoStep) {
  // What the shape looks like with its other effects only, at 2 pixels per mm.
  float wantBrightness = 0, wantContrast = 0;
  {
    // The expected levels come from a second shape with the same bounds and no level effects,
    // since the old ones are to be replaced and must not count in the measuring. Sepia stays on
    // because it remains on the real shape.
    TRampShape alone;
    alone.SetDocBounds(10, 10, 40, 20);
    alone.EffectAdd(std::make_unique<TdtpSepiaEffect>());
    std::unique_ptr<TBitmap32> picture = alone.ExportToBitmap(80, 40, 0, dtTransparent);
    TLuminanceHistogram bins;
    LuminanceHistogram(*picture, bins);
    ASSERT_TRUE(CalcAutoLevels(bins, wantBrightness, wantContrast));
  }
  LevelsDoc f;
  AutoLevels(f.shape);
  // The new effect stands before sepia, and both old level effects are gone.
  ASSERT_EQ(f.classes(), (std::vector<std::string>{"TdtpBrightContrEffect", "TdtpSepiaEffect"}));
  auto* levels = dynamic_cast<TdtpBrightContrEffect*>(f.shape->GetEffects(0));
  ASSERT_NE(levels, nullptr);
  // Compared exactly: the same picture through the same calculation has to give the same floats.
  EXPECT_EQ(levels->GetContrast(), wantContrast);
  EXPECT_EQ(levels->GetBrightness(), wantBrightness);
  // Guards the test itself: the ramp is narrow, so a contrast near 1 would mean that nothing was
  // stretched.
  EXPECT_GT(wantContrast, 1.2f);

  // A single Undo must bring back both removed effects, with their values and order, and take the
  // new one away; Redo does the whole exchange again.
  f.doc.Undo();
  ASSERT_EQ(f.classes(),
            (std::vector<std::string>{"TdtpBrightContrEffect", "TdtpBrightContrEffect", "TdtpSepiaEffect"}));
  EXPECT_EQ(dynamic_cast<TdtpBrightContrEffect*>(f.shape->GetEffects(0))->GetContrast(), 2.0f);
  EXPECT_EQ(dynamic_cast<TdtpBrightContrEffect*>(f.shape->GetEffects(1))->GetContrast(), 0.5f);
  f.doc.Redo();
  EXPECT_EQ(f.classes(), (std::vector<std::string>{"TdtpBrightContrEffect", "TdtpSepiaEffect"}));
}

TEST(AutoLevels, AShapeWithNothingToStretchStaysAsItIs) {
  LevelsDoc f(0);            // black all over
  // Place 2 is sepia, which would turn black into 70, 35, 0 and so give the histogram something to
  // stretch. Two effects are left, the number expected below.
  f.shape->EffectDelete(2);  // sepia would tint it
  // The edge colour of the export counts too: make it black as well.
  f.shape->SetBHandleEdgeColor(vcl::clBlack);
  AutoLevels(f.shape);
  EXPECT_EQ(f.shape->GetEffectCount(), 2);
  // The first effect still has its own contrast, so it was not swapped for a new one.
  EXPECT_EQ(dynamic_cast<TdtpBrightContrEffect*>(f.shape->GetEffects(0))->GetContrast(), 2.0f);
  // Too small to render, and not an effect shape at all.
  f.shape->SetDocBounds(10, 10, 0.1f, 0.1f);
  AutoLevels(f.shape);
  EXPECT_EQ(f.shape->GetEffectCount(), 2);
  // A null shape must simply return.
  AutoLevels(nullptr);
}

// --- filing and registration ---------------------------------------------------------------------

// Saved and read back into a fresh effect of the class its element names, saved again: the same text.
std::string roundTrip(TdtpEffect& e) {
  // The texts are compared, not the fields, so a value that is written but not read back shows
  // only if it differs from what a fresh effect would write. Callers therefore set unusual values.
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  e.SaveToXml(doc->GetRoot());
  const std::string first = doc->SaveToString();
  // The class is found by the name in the element, as for a design being opened, so this also
  // needs every class tested to be registered.
  std::unique_ptr<TdtpEffect> back = EffectClassByName(doc->GetRoot()->ReadString("ClassName"))->Create();
  back->LoadFromXml(doc->GetRoot());
  std::unique_ptr<xml::TNativeXml> again = NewXmlDocument("effect");
  back->SaveToXml(again->GetRoot());
  EXPECT_EQ(again->SaveToString(), first) << e.ClassName();
  return first;
}

TEST(ColourEffectFiling, EveryClassReadsBackWhatItWrote) {
  TdtpBrightContrEffect bc;
  // The fractions in this test are exact in binary (12.25, 1.75, 0.125), so writing them as text
  // and reading them back cannot round them.
  bc.SetBrightness(-12.25f);
  bc.SetContrast(1.75f);
  TdtpHSLAdjustEffect hsl;
  hsl.SetHue(0.25f);
  hsl.SetSaturation(-0.5f);
  hsl.SetLightness(0.125f);
  TdtpSepiaEffect sepia;
  sepia.SetDepth(77);
  TdtpCMYKEffect cmyk;
  cmyk.SetSrcProfile("/nowhere/a.icc");
  cmyk.SetIntentProfile("1");
  cmyk.SetBlackComp(true);
  TdtpTransparentEffect transparent;
  transparent.SetTolerance(12);
  transparent.SetTransColor(0x00336699);
  TdtpImageEnEffect recipe;
  recipe.SetImageEnEffect("Contrast;20;Brightness;10\r\nContrast;20;Brightness;10");
  TdtpBevelEffect bevel;
  bevel.SetAzimuth(45.5f);
  bevel.SetPreview(false);
  TdtpNoiseEffect noise;
  noise.SetTypeNoise(1);
  TdtpMotionBlurEffect motion;
  motion.SetAzimuth(-30);
  TdtpWhiteBalanceEffect balance;
  balance.SetColor(0x00F0E0D0);
  TdtpBlurEffect blur;
  TdtpSharpenEffect sharpen;
  for (TdtpEffect* e : std::initializer_list<TdtpEffect*>{&bc, &hsl, &sepia, &cmyk, &transparent, &recipe,
                                                          &bevel, &noise, &motion, &balance, &blur, &sharpen})
    roundTrip(*e);
  // Checks the element's name and text as well, because a round trip alone would pass if writer
  // and reader agreed on a wrong name.
  const std::string text = roundTrip(noise);
  EXPECT_NE(text.find("<TypeNoise>1</TypeNoise>"), std::string::npos) << text;
  // A CR is written as its reference, so that it reads back as it was.
  EXPECT_NE(roundTrip(recipe).find("Contrast;20;Brightness;10&#13;"), std::string::npos);
}

TEST(ColourEffectFiling, AShapeReadBackRebuildsTheTables) {
  TdtpEffectShape shape;
  auto made = std::make_unique<TdtpBrightContrEffect>();
  made->SetContrast(2);
  shape.EffectAdd(std::move(made));
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("shape");
  shape.SaveToXml(doc->GetRoot());
  TdtpEffectShape back;
  back.LoadFromXml(doc->GetRoot());
  auto* e = dynamic_cast<TdtpBrightContrEffect*>(back.GetEffects(0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetContrast(), 2.0f);
  // No setter ran on this effect, so the table must have been rebuilt by the reading: (100 - 127)
  // * 2 + 127 = 73.
  EXPECT_EQ(e->GetRLut()[100], 73);
}

TEST(ColourEffectFiling, ReadDefaults) {
  // An element with no entries shows what each missing value is read as, which is not always what
  // the constructor sets.
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  TdtpBrightContrEffect bc;
  bc.LoadFromXml(doc->GetRoot());
  EXPECT_EQ(bc.GetContrast(), 0.0f);  // not the constructor's 1
  // A missing Enabled entry reads as off.
  EXPECT_FALSE(bc.GetEnabled());
  TdtpTransparentEffect t;
  t.LoadFromXml(doc->GetRoot());
  EXPECT_EQ(t.GetTolerance(), 0);
  TdtpBevelEffect bevel;
  bevel.LoadFromXml(doc->GetRoot());
  EXPECT_FALSE(bevel.GetPreview());
  EXPECT_EQ(bevel.GetAzimuth(), 0.0f);
  TdtpImageEnEffect recipe;
  recipe.LoadFromXml(doc->GetRoot());
  EXPECT_EQ(recipe.GetImageEnEffect(), "");
}

TEST(ColourEffectRegistry, NamesNumbersAndPublishedOrder) {
  // Name, category and number of each class. The three with an empty category and number 0 are the
  // ones that must not be published.
  struct Case {
    TdtpEffectClass cls;
    const char* name;
    const char* category;  // set by the constructor
    int32_t order;
  } cases[] = {
      {TdtpBrightContrEffect::StaticClass(), "Brightness/Contrast", "Kolor", 1},
      {TdtpHSLAdjustEffect::StaticClass(), "HSL Adjustment", "Kolor", 2},
      {TdtpSepiaEffect::StaticClass(), "Sepia", "Kolor", 3},
      {TdtpCMYKEffect::StaticClass(), "CMYK", "", 0},
      {TdtpImageEnEffect::StaticClass(), "ImageEn", "", 0},
      {TdtpTransparentEffect::StaticClass(), "Transparent", "", 0},
      {TdtpSharpenEffect::StaticClass(), "Sharpen", "Efekt", 14},
      {TdtpBlurEffect::StaticClass(), "Blur", "Efekt", 13},
      {TdtpBevelEffect::StaticClass(), "Bevel", "Efekt", 12},
      {TdtpWhiteBalanceEffect::StaticClass(), "WhiteBalance", "Kolor", 4},
      {TdtpNoiseEffect::StaticClass(), "Noise", "Efekt", 10},
      {TdtpMotionBlurEffect::StaticClass(), "MotionBlur", "Efekt", 15},
  };
  for (const Case& c : cases) {
    // Looking the class up by name must give the very same class object, not just one with an
    // equal name.
    EXPECT_EQ(EffectClassByName(c.cls->ClassName), c.cls) << c.name;
    EXPECT_EQ(c.cls->EffectName(), c.name);
    // Category and number are read from a new object, since they are the constructor's and not the
    // registry's.
    std::unique_ptr<TdtpEffect> e = c.cls->Create();
    EXPECT_EQ(e->GetEffektTyp(), c.category) << c.name;
    EXPECT_EQ(e->GetKolejny(), c.order) << c.name;
  }
  // The registry's own numbers differ from the constructors' for the filters.
  std::vector<std::pair<std::string, int32_t>> registered;
  for (const TEffectClassHolder& h : EffectClassHolders())
    if (h.FEffectType == "Efekt" || h.FEffectType == "Kolor")
      registered.emplace_back(h.FClassName, h.FKolejka);
  // The constructors say otherwise for several of these: Blur has 13 there and 9 here,
  // WhiteBalance 4 and 10. The comparison covers the order of the list too, so both sets of
  // numbers must be kept apart when one changes.
  const std::vector<std::pair<std::string, int32_t>> want{
      {"TdtpBrightContrEffect", 1}, {"TdtpHSLAdjustEffect", 2},     {"TdtpSepiaEffect", 3},
      {"TdtpBlurEffect", 9},        {"TdtpWhiteBalanceEffect", 10}, {"TdtpNoiseEffect", 11},
      {"TdtpBevelEffect", 12},      {"TdtpMotionBlurEffect", 13},   {"TdtpSharpenEffect", 14}};
  EXPECT_EQ(registered, want);
  std::vector<std::pair<std::string, TdtpEffectClass>> published;
  ListPublishedEffects(published);
  std::vector<std::string> names;
  for (const auto& p : published) names.push_back(p.first);
  for (const char* hidden : {"CMYK", "ImageEn", "Transparent"})
    EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
  // The place of a name in the published list. Only relative places are compared, so new effects
  // may be published in between without breaking this test.
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("Sepia"), at("Blur"));
  EXPECT_LT(at("Bevel"), at("MotionBlur"));
}

}  // namespace
}  // namespace vistrel
