// test-label: colour
// Every colour, filter, proofing and recipe effect gives the same pixels with 1 and with 8 row
// workers.
#include <gtest/gtest.h>

#include <functional>
#include <random>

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

// With 61 rows, eight workers cannot get equal shares: 7 rows each leaves 5 over, so uneven splits
// are part of the test.
constexpr int32_t kW = 97, kH = 61;

// Random pixels, a few of them fully transparent.
void fixture(TBitmap32& b) {
  b.SetSize(kW, kH);
  test::FillRandom(b, 1234);
  // Clears only the alpha of 14 pixels, x = 0, 7 and so on to 91, and keeps their colour bits.
  // Rows wrap at 61, so x = 63 lands on row 2.
  for (int32_t x = 0; x < kW; x += 7) b.SetPixel(x, x % kH, 0x00FFFFFF & b.GetPixel(x, x % kH));
}

// Holds a factory and not an effect, because each case runs twice and the second run must not
// start with state left by the first.
struct Case {
  const char* name;
  bool text;  // parent is a text shape
  std::function<std::unique_ptr<TdtpEffect>()> make;
};

// Builds shape, effect and bitmap afresh, so two calls for the same case differ in nothing but the
// worker count. The count object stays in scope until the function returns and so covers Apply.
std::vector<TColor32> run(const Case& c, int32_t workers) {
  test::TWorkerCount count(workers);
  std::unique_ptr<TdtpEffectShape> shape;
  if (c.text)
    shape = std::make_unique<test::TFakeTextShape>();
  else
    shape = std::make_unique<TdtpEffectShape>();
  // A box a little inside the bitmap, as a shape with curbs has.
  shape->SetDocBounds(0, 0, kW - 6, kH - 4);
  // Moves the 91 x 57 box by 3 and 2, which leaves a margin of 3 columns and 2 rows on each side.
  shape->GetTransform().Translate(3, 2);
  // The shape takes over the effect, so the raw pointer is good only while the shape lives.
  TdtpEffect* e = shape->GetEffects(shape->EffectAdd(c.make()));
  TBitmap32 b;
  fixture(b);
  e->Apply(b, TDeviceContext{});
  return test::Pixels(b);
}

template <typename T>
std::function<std::unique_ptr<TdtpEffect>()> make(std::function<void(T&)> set = {}) {
  return [set] {
    auto e = std::make_unique<T>();
    // Without a setup the effect keeps its initial values; calling an empty std::function would
    // throw.
    if (set) set(*e);
    return std::unique_ptr<TdtpEffect>(std::move(e));
  };
}

TEST(ColourWorkers, OneAndEightWorkersGiveTheSamePixels) {
  // Declared before the cases because the cmyk factory captures it by reference and reads its name
  // during each run.
  test::TSrgbProfileFile srgb;
  const std::string recipe =
      "Contrast;20;Brightness;10\nHSV;30;-10;5\nHSL;-40;10;-5\nRGB;5;-5;3\nFilter;1;2;1;2;4;2;1;2;1;16\n"
      "Threshold;10,10,10;240,240,240;20,20,20;230,230,230;(Equalize)\nBumpmap;40;30;60;50;70;255,200,100;1\n"
      "Lens;30;20;80;60;1.7;1\nWave;6;40;30;True;1\nGammaCorrection;1.8;True;True;False\nSharpen;12;4\nx";
  const std::vector<Case> cases{
      {"brightness/contrast", false,
       make<TdtpBrightContrEffect>([](auto& e) { e.SetContrast(1.7f), e.SetBrightness(-9); })},
      {"hsl", false, make<TdtpHSLAdjustEffect>([](auto& e) {
         e.SetHue(0.3f), e.SetSaturation(0.2f), e.SetLightness(-0.1f);
       })},
      {"sepia", false, make<TdtpSepiaEffect>()},
      {"cmyk", false, make<TdtpCMYKEffect>([&](auto& e) {
         e.SetSrcProfile(srgb.Name()), e.SetDestProfile(test::kCmykProfile);
       })},
      {"transparent", false, make<TdtpTransparentEffect>([](auto& e) { e.SetTolerance(90); })},
      {"blur", false, make<TdtpBlurEffect>([](auto& e) { e.SetBlur(4); })},
      {"blur of text", true, make<TdtpBlurEffect>([](auto& e) { e.SetBlur(4); })},
      {"motion blur", false, make<TdtpMotionBlurEffect>([](auto& e) { e.SetBlur(7), e.SetAzimuth(35); })},
      {"motion blur of text", true,
       make<TdtpMotionBlurEffect>([](auto& e) { e.SetBlur(7), e.SetAzimuth(-60); })},
      {"noise", false, make<TdtpNoiseEffect>([](auto& e) {
         e.SetTypeNoise(1);
         // The setup runs for each new effect, so both runs draw from a generator seeded with 5.
         // The shared pointer lets copies of the callback continue one sequence instead of
         // repeating it.
         e.SetRandomSource([rng = std::make_shared<std::mt19937>(5)](int32_t range) {
           return int32_t((*rng)() % uint32_t(range));
         });
       })},
      {"bevel", false, make<TdtpBevelEffect>([](auto& e) { e.SetElevation(2); })},
      {"sharpen", false, make<TdtpSharpenEffect>()},
      {"white balance", false, make<TdtpWhiteBalanceEffect>()},
      {"white balance to a colour", false,
       make<TdtpWhiteBalanceEffect>([](auto& e) { e.SetBlur(1), e.SetColor(0x00C0D0E0); })},
      {"recipe", false, make<TdtpImageEnEffect>([&](auto& e) { e.SetImageEnEffect(recipe); })},
  };
  for (const Case& c : cases) {
    const std::vector<TColor32> one = run(c, 1);
    const std::vector<TColor32> eight = run(c, 8);
    // An empty text means no pixel differs.
    EXPECT_EQ(test::FirstDifference(eight, one, kW), "") << c.name;
    // The effect did something, so the comparison means something.
    TBitmap32 original;
    fixture(original);
    EXPECT_NE(one, test::Pixels(original)) << c.name;
  }
}

}  // namespace
}  // namespace vistrel
