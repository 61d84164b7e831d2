// The colour effects: brightness and contrast through three lookup tables, a shift of hue,
// saturation and lightness, sepia toning; and the automatic levels command, which measures a
// shape's luminance and puts a brightness/contrast effect first in its list.
//
// Each changes red, green and blue of the pixels whose alpha is not 0, over the whole bitmap, and
// keeps alpha; pixels with alpha 0 stay exactly as they are. Rows are shared among the row workers.
#pragma once

#include <array>
#include <cstdint>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

// A lookup table for one channel.
using TLut8 = std::array<uint8_t, 256>;
using TLuminanceHistogram = std::array<uint32_t, 256>;

class TdtpColorLUTEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpColorLUTEffect();
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;

  const TLut8& GetRLut() const { return FRLut; }
  const TLut8& GetGLut() const { return FGLut; }
  const TLut8& GetBLut() const { return FBLut; }

 protected:
  TLut8 FRLut, FGLut, FBLut;
};

class TdtpBrightContrEffect : public TdtpColorLUTEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpBrightContrEffect();
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // Every table: round((i - 127) x Contrast + 127 + Brightness), halves to even, held to 0 to 255.
  void Update() override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Added to every level; default 0.
  float GetBrightness() const { return FBrightness; }
  void SetBrightness(float value);
  // Factor about level 127; default 1.
  float GetContrast() const { return FContrast; }
  void SetContrast(float value);

 private:
  friend void AutoLevels(TdtpShape* shape);
  float FBrightness = 0;
  float FContrast = 1;
  // Left out of the pipeline while AutoLevels measures the shape without it.
  bool FMeasuring = false;
};

// A per-pixel effect over a rectangle: Apply gives ApplyToRect the bitmap's bounds.
class TdtpColorFunctionEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // rect is held to the bitmap.
  virtual void ApplyToRect(gr32::TBitmap32& bitmap, const gr32::TRect& rect) { (void)bitmap, (void)rect; }
};

class TdtpHSLAdjustEffect : public TdtpColorFunctionEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpHSLAdjustEffect();
  // Hue turns the colour wheel (1 = a full turn; the sum wraps into 0 to 1, where 1 stays 1),
  // Saturation and Lightness are added on the 0 to 1 scale and held there. A value that is not
  // finite counts as 0.
  void ApplyToRect(gr32::TBitmap32& bitmap, const gr32::TRect& rect) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  float GetHue() const { return FHue; }
  void SetHue(float value);
  float GetSaturation() const { return FSaturation; }
  void SetSaturation(float value);
  float GetLightness() const { return FLightness; }
  void SetLightness(float value);

 private:
  float FHue = 0;
  float FLightness = 0;
  float FSaturation = 0;
};

class TdtpSepiaEffect : public TdtpColorFunctionEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpSepiaEffect();
  // g = (61 red + 174 green + 21 blue) shr 8; red g + 2 Depth, green g + Depth, blue g, held to
  // 0 to 255 (a negative Depth darkens).
  void ApplyToRect(gr32::TBitmap32& bitmap, const gr32::TRect& rect) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  int32_t GetDepth() const { return FDepth; }
  void SetDepth(int32_t value);

 private:
  int32_t FDepth = 35;
};

// Every pixel, whatever its alpha, adds 21 to the bin of its blue, 174 to that of its green and 61
// to that of its red; then every bin is shifted right by 8.
void LuminanceHistogram(const gr32::TBitmap32& bitmap, TLuminanceHistogram& bins);
// The levels that stretch the 2 % and 98 % points of the histogram towards the full range, keeping
// 15 % of their distance from 2 % and 98 %. False, with both results untouched, when the two points
// coincide (every level in bin 0): no stretch exists then.
bool CalcAutoLevels(const TLuminanceHistogram& bins, float& brightness, float& contrast);
// For an effect shape (anything else, nil included, does nothing): measures the shape rendered at
// 2 pixels per mm without its brightness/contrast effects, removes those and inserts one with the
// measured levels at index 0, all one undo step. A shape with no levels to stretch (see
// CalcAutoLevels) or too small to render is left as it is.
void AutoLevels(TdtpShape* shape);

// The kit start-up's registrations: the three colour effects, then the CMYK proofing effect.
void RegisterColorEffectsUnit();

}  // namespace vistrel
