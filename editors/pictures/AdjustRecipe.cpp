/*
 * Turns colour-adjustment values into recipe text and back, and replays such text on a bitmap.
 * AdjustRecipeText clamps the values, has AdjustLine write the pages and puts the results after
 * the kept lines. ParseAdjustRecipe works the other way, from the end of the text, and readLine
 * checks each reading by having AdjustLine write it again. A change to AdjustLine's format
 * therefore also changes which stored lines are recognised: one that no longer matches, and the
 * lines before it, become kept steps. No state is held between calls.
 */
#include "editors/pictures/AdjustRecipe.h"

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpStretch.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpImageEnEffect.h"

namespace vistrel::editors {
namespace {

int32_t clampTo(int32_t v, TAdjustRange r) { return std::clamp(v, r.Min, r.Max); }

// Formats with two decimals, then drops trailing zeros and a bare point: 1.50 becomes "1.5" and
// 2.00 becomes "2". The point stops the zero loop before it can reach the whole-number part.
std::string gammaText(double gamma) {
  std::string t = rtl::Format("%.2f", gamma);
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string grey(int32_t level) { return rtl::Format("%d,%d,%d", level, level, level); }

// Fields count from 1, with the step's name as the first. ok is only ever lowered, so one flag can
// gather the failures of several reads; the 0 returned on failure is just a filler.
int32_t intField(const std::string& line, int32_t n, bool& ok) {
  const std::optional<int32_t> v = rtl::TryStrToInt(ExtractField(';', line, n));
  if (!v) ok = false;
  return v.value_or(0);
}

bool boolField(const std::string& line, int32_t n, bool& ok) {
  const std::string t = ExtractField(';', line, n);
  if (t != "0" && t != "1") ok = false;
  return t == "1";
}

// The level of a grey "v,v,v" field.
int32_t greyField(const std::string& line, int32_t n, bool& ok) {
  // Only the first of the three numbers is read. "10,20,30" gives 10, and readLine then rejects
  // the line because grey writes "10,10,10".
  const std::string t = ExtractField(';', line, n);
  const std::optional<int32_t> v = rtl::TryStrToInt(ExtractField(',', t, 1));
  if (!v) ok = false;
  return v.value_or(0);
}

// Reads a line as the page's; true only when the page would write exactly this line.
bool readLine(const std::string& line, TAdjustPage page, TAdjustValues& values) {
  bool ok = true;
  // Work on a copy that starts from the caller's values, so the pages already read survive and a
  // failed attempt changes nothing.
  TAdjustValues v = values;
  switch (page) {
    case TAdjustPage::apContrast:
      v.Contrast = intField(line, 2, ok);
      v.Brightness = intField(line, 4, ok);
      break;
    case TAdjustPage::apHSV:
      v.HsvHue = intField(line, 2, ok);
      v.HsvSaturation = intField(line, 3, ok);
      v.HsvValue = intField(line, 4, ok);
      break;
    case TAdjustPage::apHSL:
      v.HslHue = intField(line, 2, ok);
      v.HslSaturation = intField(line, 3, ok);
      v.HslLightness = intField(line, 4, ok);
      break;
    case TAdjustPage::apRGB:
      v.Red = intField(line, 2, ok);
      v.Green = intField(line, 3, ok);
      v.Blue = intField(line, 4, ok);
      break;
    case TAdjustPage::apEqualize:
      v.EqualizeLow = greyField(line, 4, ok);
      v.EqualizeHigh = greyField(line, 5, ok);
      // Any other text here reads as off, and the comparison below then rejects the line, since
      // the writer would not produce that text.
      v.AutoEqualize = ExtractField(';', line, 6) == "(Equalize)";
      break;
    case TAdjustPage::apGamma: {
      const std::optional<double> g = rtl::TryStrToFloat(ExtractField(';', line, 2));
      if (!g) ok = false;
      v.Gamma = g.value_or(1.0);
      v.GammaRed = boolField(line, 3, ok);
      v.GammaGreen = boolField(line, 4, ok);
      v.GammaBlue = boolField(line, 5, ok);
      break;
    }
  }
  // Writing the values back catches what the field reads skip. "Contrast;20;5;-10" fails because
  // the writer puts 0 in the third field, "GammaCorrection;1.50;1;1;1" because it writes 1.5, and
  // "RGB;0;0;0" because a neutral page writes nothing.
  if (!ok || ClampAdjustValues(v) != v || AdjustLine(page, v) != line) return false;
  values = v;
  return true;
}

}  // namespace

TAdjustValues ClampAdjustValues(const TAdjustValues& values) {
  TAdjustValues v = values;
  v.Contrast = clampTo(v.Contrast, kContrastRange);
  v.Brightness = clampTo(v.Brightness, kBrightnessRange);
  v.HsvHue = clampTo(v.HsvHue, kHueRange);
  v.HsvSaturation = clampTo(v.HsvSaturation, kPercentRange);
  v.HsvValue = clampTo(v.HsvValue, kPercentRange);
  v.HslHue = clampTo(v.HslHue, kHueRange);
  v.HslSaturation = clampTo(v.HslSaturation, kPercentRange);
  v.HslLightness = clampTo(v.HslLightness, kPercentRange);
  v.Red = clampTo(v.Red, kChannelRange);
  v.Green = clampTo(v.Green, kChannelRange);
  v.Blue = clampTo(v.Blue, kChannelRange);
  v.EqualizeLow = clampTo(v.EqualizeLow, kLevelRange);
  v.EqualizeHigh = clampTo(v.EqualizeHigh, kLevelRange);
  // Rounding to hundredths matches the two decimals gammaText writes, so value and text agree:
  // 1.234 becomes 1.23. Infinity and NaN fall back to the neutral 1.0, as clamp cannot bring a NaN
  // into range.
  v.Gamma = std::isfinite(v.Gamma) ? std::round(std::clamp(v.Gamma, kGammaMin, kGammaMax) * 100) / 100 : 1.0;
  return v;
}

// Writes the values as given, without checking ranges; AdjustRecipeText clamps before calling.
std::string AdjustLine(TAdjustPage page, const TAdjustValues& v) {
  switch (page) {
    case TAdjustPage::apContrast:
      if (v.Contrast == 0 && v.Brightness == 0) return {};
      return rtl::Format("Contrast;%d;0;%d", v.Contrast, v.Brightness);
    case TAdjustPage::apHSV:
      if (v.HsvHue == 0 && v.HsvSaturation == 0 && v.HsvValue == 0) return {};
      return rtl::Format("HSV;%d;%d;%d", v.HsvHue, v.HsvSaturation, v.HsvValue);
    case TAdjustPage::apHSL:
      if (v.HslHue == 0 && v.HslSaturation == 0 && v.HslLightness == 0) return {};
      return rtl::Format("HSL;%d;%d;%d", v.HslHue, v.HslSaturation, v.HslLightness);
    case TAdjustPage::apRGB:
      if (v.Red == 0 && v.Green == 0 && v.Blue == 0) return {};
      return rtl::Format("RGB;%d;%d;%d", v.Red, v.Green, v.Blue);
    case TAdjustPage::apEqualize: {
      if (v.EqualizeLow == 0 && v.EqualizeHigh == 255 && !v.AutoEqualize) return {};
      // No threshold: nothing lies below 0 or above 255.
      std::string line = "Threshold;0,0,0;255,255,255;" + grey(v.EqualizeLow) + ";" + grey(v.EqualizeHigh);
      if (v.AutoEqualize) line += ";(Equalize)";
      return line;
    }
    case TAdjustPage::apGamma:
      // The exact comparison relies on the clamp's rounding, which turns 1.004 into 1.0. With no
      // channel ticked the page is neutral too, so its gamma is not stored in the text.
      if (v.Gamma == 1.0 || !(v.GammaRed || v.GammaGreen || v.GammaBlue)) return {};
      return rtl::Format("GammaCorrection;%s;%d;%d;%d", gammaText(v.Gamma).c_str(), v.GammaRed ? 1 : 0,
                         v.GammaGreen ? 1 : 0, v.GammaBlue ? 1 : 0);
  }
  return {};
}

TAdjustRecipe ParseAdjustRecipe(const std::string& recipe) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitRecipeLines(recipe)) lines.emplace_back(line);
  // The effect never runs the last line.
  if (!lines.empty()) lines.pop_back();
  TAdjustRecipe result;
  size_t keep = lines.size();
  // Pages below this number may still be matched. For the lines RGB, Contrast, HSV, the walk takes
  // HSV (page 1), then Contrast (page 0); no page is left for RGB, so it is kept as a step.
  int32_t nextPage = kAdjustPageCount;
  TAdjustValues values;
  // Backwards: each earlier line must belong to an earlier page.
  while (keep > 0) {
    bool taken = false;
    for (int32_t p = nextPage - 1; p >= 0 && !taken; --p) {
      // Trying one page after another is harmless, because readLine touches values only when it
      // succeeds.
      if (readLine(lines[keep - 1], static_cast<TAdjustPage>(p), values)) {
        nextPage = p;
        taken = true;
      }
    }
    if (!taken) break;
    --keep;
  }
  result.KeptLines.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(keep));
  result.Values = values;
  return result;
}

std::string AdjustRecipeText(const TAdjustRecipe& recipe) {
  std::vector<std::string> lines = recipe.KeptLines;
  const TAdjustValues values = ClampAdjustValues(recipe.Values);
  for (int32_t p = 0; p < kAdjustPageCount; ++p) {
    std::string line = AdjustLine(static_cast<TAdjustPage>(p), values);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.empty()) return {};
  // Doubles a kept line when the pages add none. push_back must cope with a reference to the
  // vector's own element, even if it reallocates.
  lines.push_back(lines.back());
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void ApplyAdjustRecipe(const gr32::TBitmap32& source, const std::string& recipeText, gr32::TBitmap32& target) {
  // The copy comes first, since the replay works on target and source must stay unchanged for the
  // next preview.
  target.Assign(source);
  TdtpBitmapProcessor processor(target);
  RunImageRecipe(recipeText, processor);
}

void MakeScreenCopy(const gr32::TBitmap32& source, int32_t maxWidth, int32_t maxHeight, gr32::TBitmap32& target) {
  const int32_t w = source.GetWidth(), h = source.GetHeight();
  if (w <= maxWidth && h <= maxHeight) {
    target.Assign(source);
    return;
  }
  // At least one side is too large here, so the smaller ratio is below 1. A 4096 x 2 picture held
  // to 1024 x 1024 gives 0.25, hence 1024 wide and a height of 0.5, which floors to 0 and is
  // raised to 1.
  const double k = std::min(double(maxWidth) / w, double(maxHeight) / h);
  const int32_t tw = std::clamp(int32_t(std::floor(w * k)), 1, w), th = std::clamp(int32_t(std::floor(h * k)), 1, h);
  target.SetSize(tw, th);
  target.Clear(0);
  BoxDownsample(target, target.GetBoundsRect(), source, source.GetBoundsRect());
}

}  // namespace vistrel::editors
