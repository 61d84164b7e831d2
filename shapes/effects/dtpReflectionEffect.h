// The reflection: a mirror image of the shape below it, fading away from the shape, as on a glossy
// floor. The bottom curb grows by the shape's height plus a gap to make room for it.
#pragma once

#include <cstdint>
#include <string>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

class TdtpReflectionEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpReflectionEffect();

  // Rows per step of the reflection's opacity (below 2 counts as 1).
  int32_t GetDeltaX() const { return FDeltaX; }
  void SetDeltaX(int32_t value);
  // Gap below the shape, mm.
  float GetDeltaY() const { return FDeltaY; }
  void SetDeltaY(float value);
  // First reflected row as a percentage of the bitmap's height; held to 0 to 100 when painting.
  int32_t GetDeltaZ() const { return FDeltaZ; }
  void SetDeltaZ(int32_t value);

  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  // EConvertError for a value that is no number.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  int32_t FDeltaX = 2;
  float FDeltaY = 2.0f;
  int32_t FDeltaZ = 2;
};

void RegisterReflectionEffectUnit();

}  // namespace vistrel
