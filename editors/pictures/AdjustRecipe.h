// The colour-adjustment dialog's model: the values of its six pages (contrast, HSV, HSL, RGB,
// equalise, gamma), the recipe lines they make in the recipe effect's grammar, and the preview,
// which runs those lines through the recipe effect's own replay, so that the effect later paints
// exactly what the dialog showed. No toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::editors {

enum class TAdjustPage { apContrast, apHSV, apHSL, apRGB, apEqualize, apGamma };
inline constexpr int32_t kAdjustPageCount = 6;

// One page's values; a page whose values are all neutral makes no line.
struct TAdjustValues {
  int32_t Contrast = 0, Brightness = 0;                     // -100..100, -255..255
  int32_t HsvHue = 0, HsvSaturation = 0, HsvValue = 0;      // -180..180, -100..100, -100..100
  int32_t HslHue = 0, HslSaturation = 0, HslLightness = 0;  // the same
  int32_t Red = 0, Green = 0, Blue = 0;                     // -255..255
  int32_t EqualizeLow = 0, EqualizeHigh = 255;              // levels stretched to 0..255
  bool AutoEqualize = false;
  double Gamma = 1.0;                                       // 0.1..5
  bool GammaRed = true, GammaGreen = true, GammaBlue = true;
  bool operator==(const TAdjustValues&) const = default;
};

// A value's range on its page.
struct TAdjustRange {
  int32_t Min, Max;
};
inline constexpr TAdjustRange kContrastRange{-100, 100}, kBrightnessRange{-255, 255}, kHueRange{-180, 180},
    kPercentRange{-100, 100}, kChannelRange{-255, 255}, kLevelRange{0, 255};
inline constexpr double kGammaMin = 0.1, kGammaMax = 5.0;

// The values held to their ranges (gamma rounded to two decimals).
TAdjustValues ClampAdjustValues(const TAdjustValues& values);

// The page's line in the recipe grammar ("Contrast;20;0;-10", "GammaCorrection;1.5;1;1;0",
// "Threshold;0,0,0;255,255,255;10,10,10;240,240,240;(Equalize)"), empty when it is neutral.
std::string AdjustLine(TAdjustPage page, const TAdjustValues& values);

// A recipe as the dialog sees it: the steps it does not show as pages (older steps kept as
// they are, in front), then the pages' values.
struct TAdjustRecipe {
  std::vector<std::string> KeptLines;
  TAdjustValues Values;
};

// Reads a recipe effect's text: the lines the effect runs (all but the last); the longest run of
// them at the end that the pages wrote, in page order, each page once, becomes the pages' values,
// and the lines before it are kept.
TAdjustRecipe ParseAdjustRecipe(const std::string& recipe);
// The recipe text: the kept lines, then each page's line in page order, CR LF after every line,
// and the last line written twice, since the effect runs every line but the last. Empty when
// there is no step.
std::string AdjustRecipeText(const TAdjustRecipe& recipe);

// The preview of a recipe: a copy of source with the recipe replayed by the recipe effect's code.
void ApplyAdjustRecipe(const gr32::TBitmap32& source, const std::string& recipeText, gr32::TBitmap32& target);

// The screen-sized copy the dialog works on: the picture shrunk to fit maxWidth x maxHeight
// (averaging blocks, proportions kept), or an exact copy when it fits already.
void MakeScreenCopy(const gr32::TBitmap32& source, int32_t maxWidth, int32_t maxHeight, gr32::TBitmap32& target);

}  // namespace vistrel::editors
