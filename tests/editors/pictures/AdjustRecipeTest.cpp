// test-label: pictureframe
// The adjustment dialog's model: each page's line replayed by the recipe effect does what the
// kit's operation does once, recipes read back into the pages, foreign steps kept in front, and
// the screen-sized copy.
#include "editors/pictures/AdjustRecipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "docengine/raster/dtpImageOps.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "tests/editors/pictures/PictureTestSupport.h"

namespace vistrel::editors {
namespace {

// Ties together three forms of a picture adjustment: the values a dialog page holds, the recipe
// line written for them, and the image operation they stand for. AdjustLine and AdjustRecipeText
// turn values into text, ParseAdjustRecipe brings text back, and both the recipe effect and
// ApplyAdjustRecipe run it on pixels. The table of pages serves the replay test and the round
// trip. A recipe ends in a line that is not run, which is why the writer repeats its last step.
struct TPageCase {
  const char* name;
  TAdjustPage page;
  std::function<void(TAdjustValues&)> set;
  const char* line;
  std::function<void(gr32::TBitmap32&)> once;
};

// Each case sets fields of its own page only, so the round-trip test can run all of them on one
// TAdjustValues without one overwriting another.
const std::vector<TPageCase>& pageCases() {
  static const std::vector<TPageCase> cases = {
      {"contrast", TAdjustPage::apContrast, [](TAdjustValues& v) { v.Contrast = 30, v.Brightness = -12; },
       "Contrast;30;0;-12",
       [](gr32::TBitmap32& b) {
         // Contrast goes first and brightness is then added to the three channels alike; swapping
         // the calls could clip different pixels.
         ImageContrast(b, 30);
         ImageIntensityRGB(b, -12, -12, -12);
       }},
      {"hsv", TAdjustPage::apHSV, [](TAdjustValues& v) { v.HsvHue = 40, v.HsvSaturation = 20, v.HsvValue = -10; },
       "HSV;40;20;-10", [](gr32::TBitmap32& b) { ImageHSVVar(b, 40, 20, -10); }},
      {"hsl", TAdjustPage::apHSL, [](TAdjustValues& v) { v.HslHue = -90, v.HslLightness = 15; }, "HSL;-90;0;15",
       [](gr32::TBitmap32& b) { ImageHSLVar(b, -90, 0, 15); }},
      {"rgb", TAdjustPage::apRGB, [](TAdjustValues& v) { v.Red = 50, v.Blue = -70; }, "RGB;50;0;-70",
       [](gr32::TBitmap32& b) { ImageIntensityRGB(b, 50, 0, -70); }},
      {"equalize", TAdjustPage::apEqualize,
       [](TAdjustValues& v) { v.EqualizeLow = 20, v.EqualizeHigh = 200, v.AutoEqualize = true; },
       "Threshold;0,0,0;255,255,255;20,20,20;200,200,200;(Equalize)",
       [](gr32::TBitmap32& b) {
         // The range 20 to 200 is applied before the automatic equalising, in the order the recipe
         // line names them.
         ImageHistEqualize(b, {20, 20, 20}, {200, 200, 200});
         ImageHistAutoEqualize(b);
       }},
      {"gamma", TAdjustPage::apGamma, [](TAdjustValues& v) { v.Gamma = 1.8, v.GammaGreen = false; },
       "GammaCorrection;1.8;True;False;True", [](gr32::TBitmap32& b) { ImageGammaCorrect(b, 1.8, kChannelRed | kChannelBlue); }},
  };
  return cases;
}

TEST(AdjustRecipe, EachPageReplayedByTheEffectIsItsOperationOnce) {
  gr32::TBitmap32 picture;
  test::FillPattern(picture, 48, 32);
  for (const TPageCase& c : pageCases()) {
    TAdjustValues values;
    c.set(values);
    EXPECT_EQ(AdjustLine(c.page, values), c.line) << c.name;
    const std::string recipe = AdjustRecipeText({{}, values});
    // The step is written twice but must act once, as the pixel comparison below confirms.
    EXPECT_EQ(recipe, std::string(c.line) + "\r\n" + c.line + "\r\n") << "the last step twice";
    gr32::TBitmap32 byEffect, byOperation, byPreview;
    byEffect.Assign(picture);
    TdtpImageEnEffect effect;
    effect.SetImageEnEffect(recipe);
    effect.Apply(byEffect, TDeviceContext{});
    byOperation.Assign(picture);
    c.once(byOperation);
    // The preview reads the picture and writes to another bitmap, so the source stays clean for
    // the next case.
    ApplyAdjustRecipe(picture, recipe, byPreview);
    EXPECT_TRUE(test::SamePixels(byEffect, byOperation)) << c.name;
    EXPECT_TRUE(test::SamePixels(byPreview, byOperation)) << c.name;
    // Without this the comparisons above would also pass if nothing had been done to the picture.
    EXPECT_FALSE(test::SamePixels(byOperation, picture)) << c.name << " changes the picture";
  }
}

TEST(AdjustRecipe, NeutralPagesWriteNothing) {
  const TAdjustValues neutral;
  // Walks the pages by number, which relies on the enum running from 0 to kAdjustPageCount - 1
  // without gaps.
  for (int32_t p = 0; p < kAdjustPageCount; ++p) EXPECT_EQ(AdjustLine(static_cast<TAdjustPage>(p), neutral), "");
  EXPECT_EQ(AdjustRecipeText({}), "");
  TAdjustValues noChannel;
  // Gamma 2 would change the picture, but with no channel chosen there is nothing to apply it to,
  // so no line is due.
  noChannel.Gamma = 2;
  noChannel.GammaRed = noChannel.GammaGreen = noChannel.GammaBlue = false;
  EXPECT_EQ(AdjustLine(TAdjustPage::apGamma, noChannel), "");
}

TEST(AdjustRecipe, RecipesReadBackIntoThePages) {
  TAdjustValues all;
  for (const TPageCase& c : pageCases()) c.set(all);
  const std::string text = AdjustRecipeText({{}, all});
  TAdjustRecipe read = ParseAdjustRecipe(text);
  EXPECT_TRUE(read.KeptLines.empty());
  // Reading gives values within their ranges, so the comparison is with the clamped set.
  EXPECT_EQ(read.Values, ClampAdjustValues(all));
  EXPECT_EQ(AdjustRecipeText(read), text);

  struct TCase {
    const char* recipe;
    std::vector<std::string> kept;
    int32_t contrast;
  };
  // The final line of a recipe is dropped whether it is a repeat, x or end, so none of these shows
  // up among the kept lines. In the RGB row the run has to restart at Contrast, because RGB
  // belongs after it in page order.
  const TCase cases[] = {
      {"brak", {}, 0},
      {"", {}, 0},
      // Older steps stay in front; the pages take the run at the end.
      {"Sharpen;5;8\r\nContrast;10;0;0\r\nContrast;10;0;0\r\n", {"Sharpen;5;8"}, 10},
      // Out of page order, or a page twice: only the last fitting run is the pages'.
      {"RGB;1;2;3\nContrast;10;0;0\nContrast;10;0;0", {"RGB;1;2;3"}, 10},
      {"Contrast;5;0;0\nContrast;10;0;0\nx", {"Contrast;5;0;0"}, 10},
      // Not as the page writes it: kept as it stands.
      {"Contrast;10;9;0\nContrast;10;9;0", {"Contrast;10;9;0"}, 0},
      {"Contrast;500;0;0\nend", {"Contrast;500;0;0"}, 0},
  };
  for (const TCase& c : cases) {
    read = ParseAdjustRecipe(c.recipe);
    EXPECT_EQ(read.KeptLines, c.kept) << c.recipe;
    EXPECT_EQ(read.Values.Contrast, c.contrast) << c.recipe;
  }
  // Kept lines run before the pages' and once each.
  read = ParseAdjustRecipe("Sharpen;5;8\r\nContrast;10;0;0\r\nContrast;10;0;0\r\n");
  read.Values.Red = 9;
  // With red set, RGB becomes the last step and is the one doubled; Contrast, doubled before, is
  // now written once.
  EXPECT_EQ(AdjustRecipeText(read), "Sharpen;5;8\r\nContrast;10;0;0\r\nRGB;9;0;0\r\nRGB;9;0;0\r\n");
}

TEST(AdjustRecipe, ValuesAreHeldToTheirRanges) {
  TAdjustValues v;
  v.Contrast = 900;
  v.HsvHue = -400;
  v.Red = 300;
  v.EqualizeHigh = 999;
  v.Gamma = 0;
  const TAdjustValues held = ClampAdjustValues(v);
  // Values outside a range go to the nearer end: 900 becomes 100, and a hue of -400 becomes -180.
  EXPECT_EQ(held.Contrast, 100);
  EXPECT_EQ(held.HsvHue, -180);
  EXPECT_EQ(held.Red, 255);
  EXPECT_EQ(held.EqualizeHigh, 255);
  EXPECT_DOUBLE_EQ(held.Gamma, 0.1);
  // NaN compares false with both limits, so holding it between them is not enough; it falls back
  // to the neutral 1.0.
  v.Gamma = std::nan("");
  EXPECT_DOUBLE_EQ(ClampAdjustValues(v).Gamma, 1.0);
}

TEST(AdjustRecipe, TheScreenCopyFitsAndKeepsProportions) {
  gr32::TBitmap32 big, copy;
  test::FillPattern(big, 3000, 120);
  MakeScreenCopy(big, 1024, 768, copy);
  EXPECT_EQ(copy.GetWidth(), 1024);
  // The width decides: 1024 / 3000 is about 0.341, and 120 times that is 40.96, cut to 40.
  EXPECT_EQ(copy.GetHeight(), 40);
  gr32::TBitmap32 small;
  test::FillPattern(small, 30, 20);
  MakeScreenCopy(small, 1024, 768, copy);
  // A picture that already fits is copied pixel for pixel and not enlarged. The bitmap still has
  // the size of the first copy, so it must be resized too.
  EXPECT_TRUE(test::SamePixels(copy, small));
}

}  // namespace
}  // namespace vistrel::editors
