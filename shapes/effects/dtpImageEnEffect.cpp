/*
 * Turns a stored text recipe into calls on a bitmap. RunImageRecipe limits how much text is looked
 * at, splits it into lines and passes each one but the last to runLine, which reads the fields
 * through TRecipeLine and calls the matching operations of the abstract TdtpImageProcessor.
 * TdtpBitmapProcessor implements these by forwarding to the image functions on the bitmap it
 * borrows. TdtpImageEnEffect keeps the recipe as plain text and parses it again at each Apply, so
 * the text is the sole state. Its setter and its XML loader both check the size before they store
 * a recipe.
 */
#include "shapes/effects/dtpImageEnEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"

namespace vistrel {

// ---------------------------------------------------------------------------------------------
// The bitmap processor

void TdtpBitmapProcessor::Contrast(double amount) { ImageContrast(FBitmap, amount); }
void TdtpBitmapProcessor::IntensityRGBall(int32_t red, int32_t green, int32_t blue) {
  ImageIntensityRGB(FBitmap, red, green, blue);
}
void TdtpBitmapProcessor::HSVvar(int32_t hue, int32_t saturation, int32_t value) {
  ImageHSVVar(FBitmap, hue, saturation, value);
}
void TdtpBitmapProcessor::HSLvar(int32_t hue, int32_t saturation, int32_t lightness) {
  ImageHSLVar(FBitmap, hue, saturation, lightness);
}
void TdtpBitmapProcessor::ApplyFilter(const std::array<int32_t, 9>& kernel, int32_t divisor) {
  ImageApplyFilter(FBitmap, kernel, divisor);
}
void TdtpBitmapProcessor::Threshold(TdtpRGB lower, TdtpRGB upper, TdtpRGB below, TdtpRGB above) {
  ImageThreshold(FBitmap, lower, upper, below, above);
}
void TdtpBitmapProcessor::HistEqualize(TdtpRGB low, TdtpRGB high) { ImageHistEqualize(FBitmap, low, high); }
void TdtpBitmapProcessor::HistAutoEqualize() { ImageHistAutoEqualize(FBitmap); }
void TdtpBitmapProcessor::BumpMapping(int32_t left, int32_t top, int32_t width, int32_t height,
                                      int32_t intensity, TdtpRGB color) {
  ImageBumpMapping(FBitmap, left, top, width, height, intensity, color);
}
void TdtpBitmapProcessor::Lens(int32_t x, int32_t y, int32_t width, int32_t height, double refraction) {
  ImageLens(FBitmap, x, y, width, height, refraction);
}
void TdtpBitmapProcessor::Wave(int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective) {
  ImageWave(FBitmap, amplitude, wavelength, phase, reflective);
}
void TdtpBitmapProcessor::GammaCorrect(double gamma, uint32_t channels) {
  ImageGammaCorrect(FBitmap, gamma, channels);
}
void TdtpBitmapProcessor::Sharpen(int32_t intensity, int32_t neighbourhood) {
  ImageSharpen(FBitmap, intensity, neighbourhood);
}

// ---------------------------------------------------------------------------------------------
// The recipe

std::string ExtractField(char separator, std::string_view text, int32_t n) {
  if (n < 1) return {};
  size_t start = 0;
  // Steps over n - 1 separators. Running out of them means the field does not exist, which the
  // caller sees as the same empty string that an empty field gives.
  for (int32_t k = 1; k < n; ++k) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  // A separator at the very end puts start at the text's size: field 3 of "a;b;" is empty.
  if (start >= text.size()) return {};
  const size_t end = text.find(separator, start);
  return std::string(
      text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

namespace {

// The fields of one line, read as the step needs them; each reader raises EConvertError for a
// field that is not what it should be.
class TRecipeLine {
 public:
  // Keeps a view, not a copy, so the recipe text has to outlive this object.
  explicit TRecipeLine(std::string_view line) : FLine(line) {}
  std::string Text(int32_t n) const { return ExtractField(';', FLine, n); }
  int32_t Int(int32_t n) const { return rtl::StrToInt(Text(n)); }
  // Files written where "," is the decimal point read as well as those with ".".
  double Float(int32_t n) const {
    std::string t = Text(n);
    if (auto v = rtl::TryStrToFloat(t)) return *v;
    // Tried only after the text failed to parse as it stands: "1,5" becomes "1.5" and is parsed
    // once more.
    for (char& c : t)
      if (c == ',') c = '.';
    if (auto v = rtl::TryStrToFloat(t)) return *v;
    throw rtl::EConvertError("'" + Text(n) + "' is not a valid floating point value");
  }
  bool Bool(int32_t n) const { return rtl::StrToBool(Text(n)); }
  // Red, green and blue separated by commas; a part that is missing or no number counts as 0.
  TdtpRGB Color(int32_t n) const {
    const std::string t = Text(n);
    uint8_t parts[3] = {0, 0, 0};
    // Each part is held to a byte, so "300,-5,x" gives 255, 0, 0 rather than an error.
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t v = rtl::StrToIntDef(rtl::Trim(ExtractField(',', t, k + 1)), 0);
      parts[k] = uint8_t(std::clamp(v, 0, 255));
    }
    return TdtpRGB{parts[0], parts[1], parts[2]};
  }
  // v / 2 x s, truncated, with s = width x F / 119.
  int32_t Scaled(int32_t n, double s) const {
    // The halving is done in floating point, so an odd value keeps its half until after the
    // scaling. With s = 1 a field of 15 gives 7 and -15 gives -7; with s = 2, 15 stays 15.
    const double v = std::trunc(double(Int(n)) / 2 * s);
    // The test is negated so that NaN, which fails every comparison, is refused too. Converting a
    // double outside the int32_t range would be undefined behaviour.
    if (!(std::fabs(v) <= double(std::numeric_limits<int32_t>::max())))
      throw EdtpImageOperationError("Recipe value out of range");
    return int32_t(v);
  }

 private:
  std::string_view FLine;
};

// Runs one line, its step chosen by the exact, case-sensitive name in field 1; a name that matches
// no branch does nothing. A call's fields are converted before the call is made, so a bad field
// stops that call, but calls made earlier on the same line have already changed the image.
void runLine(std::string_view text, TdtpImageProcessor& p) {
  const TRecipeLine line(text);
  const std::string step = line.Text(1);
  // Geometric values are relative to a width of 119: an image 238 pixels wide with a factor field
  // of 1 gives s = 2.
  auto scale = [&](int32_t field) { return double(p.GetWidth()) * line.Float(field) / 119; };
  if (step == "Contrast") {
    p.Contrast(line.Float(2));
    // Read after the contrast has been applied, so a damaged brightness field leaves the contrast
    // change in place. Field 3 takes no part.
    const int32_t brightness = line.Int(4);
    p.IntensityRGBall(brightness, brightness, brightness);
  } else if (step == "HSV") {
    p.HSVvar(line.Int(2), line.Int(3), line.Int(4));
  } else if (step == "HSL") {
    p.HSLvar(line.Int(2), line.Int(3), line.Int(4));
  } else if (step == "RGB") {
    p.IntensityRGBall(line.Int(2), line.Int(3), line.Int(4));
  } else if (step == "Filter") {
    std::array<int32_t, 9> kernel;
    // Fields 2 to 10 are the kernel in line order and field 11 the divisor. The kernel is complete
    // before the filter starts.
    for (int32_t k = 0; k < 9; ++k) kernel[size_t(k)] = line.Int(2 + k);
    p.ApplyFilter(kernel, line.Int(11));
  } else if (step == "Threshold") {
    // Up to three operations in a fixed order, each working on the result of the one before. The
    // automatic equalizing needs field 6 to match the text exactly.
    p.Threshold(line.Color(2), line.Color(3), TdtpRGB{0, 0, 0}, TdtpRGB{255, 255, 255});
    p.HistEqualize(line.Color(4), line.Color(5));
    if (line.Text(6) == "(Equalize)") p.HistAutoEqualize();
  } else if (step == "Bumpmap") {
    const double s = scale(8);
    p.BumpMapping(line.Scaled(2, s), line.Scaled(3, s), line.Scaled(4, s), line.Scaled(5, s), line.Int(6),
                  line.Color(7));
  } else if (step == "Lens") {
    const double s = scale(7);
    p.Lens(line.Scaled(2, s), line.Scaled(3, s), line.Scaled(4, s), line.Scaled(5, s), line.Float(6));
  } else if (step == "Wave") {
    const double s = scale(6);
    p.Wave(line.Scaled(2, s), line.Scaled(3, s), line.Int(4), line.Bool(5));
  } else if (step == "GammaCorrection") {
    const double gamma = line.Float(2);
    // Fields 3 to 5 switch red, green and blue, combined into one bit mask; three false fields
    // pass 0.
    const uint32_t channels = (line.Bool(3) ? kChannelRed : 0) | (line.Bool(4) ? kChannelGreen : 0) |
                              (line.Bool(5) ? kChannelBlue : 0);
    p.GammaCorrect(gamma, channels);
  } else if (step == "Sharpen") {
    p.Sharpen(line.Int(2), line.Int(3));
  }
}

}  // namespace

// Lines as a string list takes them from text: CR, LF and CR LF each end one; a break at the very
// end adds no empty line.
std::vector<std::string_view> SplitRecipeLines(std::string_view text) {
  // The views point into text. "a", CR LF, LF, "b" gives three lines: "a", an empty one and "b".
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // Takes CR LF as one break; otherwise the LF would add an empty line after each line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Has to count by the same rules as SplitRecipeLines, but builds no list and stops once the limit
// is passed, so an oversized text is not scanned to its end.
size_t RecipeLineCount(std::string_view text, size_t limit) {
  size_t count = 0;
  for (size_t start = 0; start < text.size() && count <= limit; ++count) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      ++count;
      break;
    }
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return count;
}

namespace {

// The last line is never run, so a recipe holds one line more than its steps.
void checkRecipeSize(std::string_view recipe) {
  // With 1000 steps allowed, 1001 lines pass, the last being the one that is not run, and counting
  // stops at 1002.
  if (RecipeLineCount(recipe, cMaxRecipeSteps + 1) > cMaxRecipeSteps + 1)
    throw EdtpError(rtl::Format("The picture recipe holds more than %zu steps", cMaxRecipeSteps));
}

}  // namespace

void RunImageRecipe(std::string_view recipe, TdtpImageProcessor& processor) {
  // Only the steps it may hold are cut out and run, however long the text.
  size_t end = 0;
  // n runs from 0 to cMaxRecipeSteps, so end moves past at most 1001 lines, which makes 1000 steps
  // once the last is left out.
  for (size_t n = 0; n <= cMaxRecipeSteps && end < recipe.size(); ++n) {
    const size_t at = recipe.find_first_of("\r\n", end);
    if (at == std::string_view::npos) {
      end = recipe.size();
      break;
    }
    end = at + (recipe[at] == '\r' && at + 1 < recipe.size() && recipe[at + 1] == '\n' ? 2 : 1);
  }
  const std::vector<std::string_view> lines = SplitRecipeLines(recipe.substr(0, end));
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
  // recipe.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    try {
      runLine(lines[i], processor);
    } catch (const EVistrelError&) {
      // A damaged line ends here; what it did so far stays, and the next line runs.
    }
  }
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpImageEnEffect, TdtpEffect)

void TdtpImageEnEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // The processor refers to the bitmap directly, so each step changes the pixels the next step
  // starts from.
  TdtpBitmapProcessor processor(bitmap);
  RunImageRecipe(FImageEnEffect, processor);
}

void TdtpImageEnEffect::SetImageEnEffect(const std::string& value) {
  checkRecipeSize(value);
  SetRecordedProperty(*this, FImageEnEffect, value, "ImageEnEffect", TdtpInvalidateFirst::No);
}

void TdtpImageEnEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "ImageEnEffect")
    SetImageEnEffect(value);
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpImageEnEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // Read into a local and checked first: a recipe that is too long raises an error while the
  // effect still holds its former one, though the base class has loaded its part by then.
  std::string recipe = node->ReadString("ImageEnEffect");
  checkRecipeSize(recipe);
  FImageEnEffect = std::move(recipe);
}

void TdtpImageEnEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteString("ImageEnEffect", FImageEnEffect);
}

void RegisterImageEnEffectUnit() { RegisterKitEffectClass(TdtpImageEnEffect::StaticClass()); }

}  // namespace vistrel
