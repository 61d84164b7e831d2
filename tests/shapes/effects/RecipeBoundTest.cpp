// test-label: hold
// A recipe of a million lines: refused where a design or a frame gives it, and never replayed past
// the steps a recipe may hold.
#include <gtest/gtest.h>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpImageEnEffect.h"

namespace vistrel {
namespace {

// Counts the steps it is asked to run.
class TCountingProcessor : public TdtpImageProcessor {
 public:
  size_t Steps = 0;
  int32_t GetWidth() const override { return 100; }
  void Contrast(double) override { ++Steps; }
  void IntensityRGBall(int32_t, int32_t, int32_t) override { ++Steps; }
  void HSVvar(int32_t, int32_t, int32_t) override { ++Steps; }
  void HSLvar(int32_t, int32_t, int32_t) override { ++Steps; }
  void ApplyFilter(const std::array<int32_t, 9>&, int32_t) override { ++Steps; }
  void Threshold(TdtpRGB, TdtpRGB, TdtpRGB, TdtpRGB) override { ++Steps; }
  void HistEqualize(TdtpRGB, TdtpRGB) override { ++Steps; }
  void HistAutoEqualize() override { ++Steps; }
  void BumpMapping(int32_t, int32_t, int32_t, int32_t, int32_t, TdtpRGB) override { ++Steps; }
  void Lens(int32_t, int32_t, int32_t, int32_t, double) override { ++Steps; }
  void Wave(int32_t, int32_t, int32_t, bool) override { ++Steps; }
  void GammaCorrect(double, uint32_t) override { ++Steps; }
  void Sharpen(int32_t, int32_t) override { ++Steps; }
};

std::string recipeOf(size_t lines) {
  std::string recipe;
  for (size_t i = 0; i < lines; ++i) recipe += "Contrast;20;0;-10\r\n";
  return recipe;
}

TEST(RecipeBound, AMillionLinesAreRefusedAndNeverReplayed) {
  const std::string huge = recipeOf(1000000);
  TCountingProcessor counting, bounded;
  RunImageRecipe(huge, counting);
  // The last line never runs: these are the steps the most a recipe holds runs.
  RunImageRecipe(recipeOf(cMaxRecipeSteps + 1), bounded);
  EXPECT_GE(bounded.Steps, cMaxRecipeSteps);
  EXPECT_EQ(counting.Steps, bounded.Steps);

  // Set from a frame: refused, the recipe kept.
  TdtpImageEnEffect effect;
  const std::string full = recipeOf(cMaxRecipeSteps) + "brak";
  effect.SetImageEnEffect(full);
  EXPECT_EQ(effect.GetImageEnEffect(), full);
  EXPECT_THROW(effect.SetImageEnEffect(recipeOf(cMaxRecipeSteps + 1) + "brak"), EdtpError);
  EXPECT_THROW(effect.SetImageEnEffect(huge), EdtpError);
  EXPECT_EQ(effect.GetImageEnEffect(), full);

  // Read from a design: refused, so the shape that holds it is kept aside as unread.
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Effect");
  effect.SaveToXml(doc->GetRoot());
  TdtpImageEnEffect read;
  read.LoadFromXml(doc->GetRoot());
  EXPECT_EQ(read.GetImageEnEffect(), full);
  doc->GetRoot()->WriteString("ImageEnEffect", huge);
  EXPECT_THROW(read.LoadFromXml(doc->GetRoot()), EdtpError);
}

TEST(RecipeBound, LinesAreCountedAsTheReplaySplitsThem) {
  for (const auto& [text, lines] : std::initializer_list<std::pair<const char*, size_t>>{
           {"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\nb", 2}, {"a\rb\nc", 3}, {"a\n\nb\n", 3}, {"\r\n\r\n", 2}})
    EXPECT_EQ(RecipeLineCount(text, 100), lines) << text;
  EXPECT_EQ(RecipeLineCount(recipeOf(50), 10), 11u);
}

}  // namespace
}  // namespace vistrel
