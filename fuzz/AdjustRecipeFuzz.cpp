// A design's recipe read back into the adjustment dialog's pages: the pages' values stay in their
// ranges, writing them and reading again gives the same pages and steps, and the preview of the
// text runs on a small picture.
#include <cstdlib>
#include <string>

#include "editors/pictures/AdjustRecipe.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const editors::TAdjustRecipe recipe = editors::ParseAdjustRecipe(std::string(fuzz::AsText(data, size)));
  if (editors::ClampAdjustValues(recipe.Values) != recipe.Values) std::abort();
  const std::string text = editors::AdjustRecipeText(recipe);
  const editors::TAdjustRecipe again = editors::ParseAdjustRecipe(text);
  if (!(again.Values == recipe.Values) || editors::AdjustRecipeText(again) != text) std::abort();
  gr32::TBitmap32 picture(11, 7), shown;
  for (int32_t i = 0; i < 11 * 7; ++i) picture.GetBits()[i] = 0xFF000000u | uint32_t(i * 2654435761u);
  editors::ApplyAdjustRecipe(picture, text, shown);
}

std::vector<std::string> seeds() {
  editors::TAdjustValues v;
  v.Contrast = 20;
  v.HsvHue = 30;
  v.HslLightness = -10;
  v.Red = 5;
  v.EqualizeLow = 10;
  v.AutoEqualize = true;
  v.Gamma = 1.4;
  v.GammaBlue = false;
  return {editors::AdjustRecipeText({{}, v}), editors::AdjustRecipeText({{"Sharpen;12;4"}, v}), "brak",
          "Contrast;500;0;0\r\nGammaCorrection;x;True;True;True\r\nend"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
