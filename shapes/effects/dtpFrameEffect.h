// The frame: a filled and outlined rectangle, square or rounded, around the shape at a distance and
// behind it, inside the shape's cache bitmap (a mat for a picture or a text).
#pragma once

#include <cstdint>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

class TdtpFrameEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpFrameEffect();

  // 0 to 255 (above counts as 255); 0 draws no fill.
  uint32_t GetFillAlpha() const { return FFillAlpha; }
  void SetFillAlpha(uint32_t value);
  TColor GetFillColor() const { return FFillColor; }
  void SetFillColor(TColor value);
  // Outline width, mm; 0 or less draws no outline.
  float GetFrameWidth() const { return FFrameWidth; }
  void SetFrameWidth(float value);
  // Corner radius, mm, at most half the shorter side of the shape; 0 gives square corners.
  float GetFrameRadius() const { return FFrameRadius; }
  void SetFrameRadius(float value);
  // Distance from the shape's edges, mm.
  float GetFrameSpacing() const { return FFrameSpacing; }
  void SetFrameSpacing(float value);
  TColor GetFrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor value);

  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // Every curb at least FrameWidth + FrameSpacing + 0.5 mm.
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  // The sizes by name, through the setters.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  uint32_t FFillAlpha = 255;
  TColor FFillColor = 0xFFFFFF;
  float FFrameWidth = 1.0f;
  float FFrameRadius = 0;
  float FFrameSpacing = 2.0f;
  TColor FFrameColor = 0;
};

void RegisterFrameEffectUnit();

}  // namespace vistrel
