// The drop shadow: a blurred, coloured copy of the shape's silhouette, moved by an offset and drawn
// behind the shape inside its cache bitmap; the shape's curbs grow to give it room.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

class TdtpShadowEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpShadowEffect();
  // The largest DeltaS a shadow holds, where it is set and where it is read.
  static constexpr float MaxScale = 4;

  // The shadow moves by DeltaS x (DeltaX, DeltaY) mm (positive to the right and down).
  float GetDeltaS() const { return FDeltaS; }
  void SetDeltaS(float value);
  // The editor's direction dial in degrees; filed and recorded, nothing else.
  int32_t GetDeltaA() const { return FDeltaA; }
  void SetDeltaA(int32_t value);
  float GetDeltaX() const { return FDeltaX; }
  void SetDeltaX(float value);
  float GetDeltaY() const { return FDeltaY; }
  void SetDeltaY(float value);
  // Factor on the shape's alpha (1: as opaque as the shape).
  float GetIntensity() const { return FIntensity; }
  void SetIntensity(float value);
  // Blur radius, mm.
  float GetBlur() const { return FBlur; }
  void SetBlur(float value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor value);

  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  // EConvertError for a value that is no number.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  float FDeltaS = 1.0f;
  int32_t FDeltaA = 13;
  float FDeltaX = 0.3f;
  float FDeltaY = 0.3f;
  float FIntensity = 0.3f;
  float FBlur = 0.2f;
  TColor FColor = 0;
};

void RegisterShadowEffectUnit();

}  // namespace vistrel
