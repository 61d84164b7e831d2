// The image-processing recipe effect: a stored text recipe of image operations replayed on the
// shape's bitmap at every render, so a picture's adjustments stay editable.
//
// A recipe is lines (CR, LF or CR LF; a break at the very end adds no line) of ";"-separated
// fields: the step's name, then its values. Every line but the last runs (the dialog the recipes
// come from writes its last step twice), each in its own guard: an error ends that line alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpImageOps.h"

namespace vistrel {

// What a recipe drives: one call per operation, with the values read from the line.
class TdtpImageProcessor {
 public:
  virtual ~TdtpImageProcessor() = default;
  // Width in pixels of the image, which scales the geometric steps.
  virtual int32_t GetWidth() const = 0;
  virtual void Contrast(double amount) = 0;
  virtual void IntensityRGBall(int32_t red, int32_t green, int32_t blue) = 0;
  virtual void HSVvar(int32_t hue, int32_t saturation, int32_t value) = 0;
  virtual void HSLvar(int32_t hue, int32_t saturation, int32_t lightness) = 0;
  virtual void ApplyFilter(const std::array<int32_t, 9>& kernel, int32_t divisor) = 0;
  virtual void Threshold(TdtpRGB lower, TdtpRGB upper, TdtpRGB below, TdtpRGB above) = 0;
  virtual void HistEqualize(TdtpRGB low, TdtpRGB high) = 0;
  virtual void HistAutoEqualize() = 0;
  virtual void BumpMapping(int32_t left, int32_t top, int32_t width, int32_t height, int32_t intensity,
                           TdtpRGB color) = 0;
  virtual void Lens(int32_t x, int32_t y, int32_t width, int32_t height, double refraction) = 0;
  virtual void Wave(int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective) = 0;
  virtual void GammaCorrect(double gamma, uint32_t channels) = 0;
  virtual void Sharpen(int32_t intensity, int32_t neighbourhood) = 0;
};

// The image operations over one bitmap, borrowed for the processor's life.
class TdtpBitmapProcessor : public TdtpImageProcessor {
 public:
  explicit TdtpBitmapProcessor(gr32::TBitmap32& bitmap) : FBitmap(bitmap) {}
  int32_t GetWidth() const override { return FBitmap.GetWidth(); }
  void Contrast(double amount) override;
  void IntensityRGBall(int32_t red, int32_t green, int32_t blue) override;
  void HSVvar(int32_t hue, int32_t saturation, int32_t value) override;
  void HSLvar(int32_t hue, int32_t saturation, int32_t lightness) override;
  void ApplyFilter(const std::array<int32_t, 9>& kernel, int32_t divisor) override;
  void Threshold(TdtpRGB lower, TdtpRGB upper, TdtpRGB below, TdtpRGB above) override;
  void HistEqualize(TdtpRGB low, TdtpRGB high) override;
  void HistAutoEqualize() override;
  void BumpMapping(int32_t left, int32_t top, int32_t width, int32_t height, int32_t intensity,
                   TdtpRGB color) override;
  void Lens(int32_t x, int32_t y, int32_t width, int32_t height, double refraction) override;
  void Wave(int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective) override;
  void GammaCorrect(double gamma, uint32_t channels) override;
  void Sharpen(int32_t intensity, int32_t neighbourhood) override;

 private:
  gr32::TBitmap32& FBitmap;
};

// Field n (from 1) of text: the text between the (n - 1)-th and the n-th separator, a separator
// being added at the end when the text does not end with one; empty beyond the last field.
std::string ExtractField(char separator, std::string_view text, int32_t n);

// The recipe's lines (see the top of this file), viewing text.
std::vector<std::string_view> SplitRecipeLines(std::string_view text);

// The most steps a recipe holds: the adjust dialog's pages and what older versions kept come to a
// few dozen; a recipe of more is refused where it is read or set.
inline constexpr size_t cMaxRecipeSteps = 1000;

// The number of lines of the recipe, counting no further than limit + 1.
size_t RecipeLineCount(std::string_view text, size_t limit);

// Replays the recipe on the processor (see the top of this file), its first cMaxRecipeSteps steps
// at most. Errors of a line are swallowed.
void RunImageRecipe(std::string_view recipe, TdtpImageProcessor& processor);

class TdtpImageEnEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // "ImageEnEffect" sets the recipe.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // The recipe; default "brak", one line, which runs nothing.
  const std::string& GetImageEnEffect() const { return FImageEnEffect; }
  // EdtpError for a recipe of more than cMaxRecipeSteps steps, the recipe kept as it was.
  void SetImageEnEffect(const std::string& value);

 private:
  std::string FImageEnEffect = "brak";
};

void RegisterImageEnEffectUnit();

}  // namespace vistrel
