// The transparent colour effect: every visible pixel whose colour lies near TransColor, channel by
// channel, becomes fully transparent (to knock out a picture's white or black background).
#pragma once

#include <cstdint>
#include <string>

#include "docengine/model/dtpEffectShape.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

class TdtpTransparentEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  // A pixel with alpha above 0 whose red, green and blue each lie within Tolerance of TransColor's
  // (the ranges held to 0 to 255, ends included) becomes 0x00FFFFFF; every other pixel stays.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // "Tolerance" and "TransColor", each decimal text; EConvertError for anything else.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Per channel, 0 to 255 meaningful; default 50.
  int32_t GetTolerance() const { return FTolerance; }
  void SetTolerance(int32_t value);
  // The colour to remove (system colours resolved); default black.
  vcl::TColor GetTransColor() const { return FTransColor; }
  void SetTransColor(vcl::TColor value);

 private:
  int32_t FTolerance = 50;
  vcl::TColor FTransColor = vcl::clBlack;
};

void RegisterTransparentEffectUnit();

}  // namespace vistrel
