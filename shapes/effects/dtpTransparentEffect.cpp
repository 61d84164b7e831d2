/*
 * Knocks one colour out of a bitmap. Apply turns the key colour and tolerance into a low and high
 * bound per channel once, then tests each visible pixel of every row against them. A row's result
 * depends on that row alone, and a second pass changes nothing, since cleared pixels are skipped.
 */
#include "shapes/effects/dtpTransparentEffect.h"

#include <algorithm>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"

namespace vistrel {

using gr32::TColor32;

VISTREL_EFFECT_CLASS_IMPL(TdtpTransparentEffect, TdtpEffect)

void TdtpTransparentEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (bitmap.Empty()) return;
  const TColor32 key = gr32::Color32(FTransColor);
  // 64 bits: a tolerance from a file may be anywhere in the 32-bit range.
  const int64_t tolerance = FTolerance;
  // With a tolerance of 50 a channel of 230 accepts 180 to 255, the upper end held from 280. A
  // negative tolerance puts lo above hi, so no pixel matches.
  auto range = [tolerance](int32_t v, int32_t& lo, int32_t& hi) {
    lo = int32_t(std::clamp<int64_t>(v - tolerance, 0, 255));
    hi = int32_t(std::clamp<int64_t>(v + tolerance, 0, 255));
  };
  int32_t rLo, rHi, gLo, gHi, bLo, bHi;
  range(gr32::RedComponent(key), rLo, rHi);
  range(gr32::GreenComponent(key), gLo, gHi);
  range(gr32::BlueComponent(key), bLo, bHi);
  const int32_t w = bitmap.GetWidth();
  TLineRasterizerData data;
  RunRowWorkers(data, 0, bitmap.GetHeight(), [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const TColor32 c = row[x];
      // Pixels already clear keep their stored colour.
      if (!(c >> 24)) continue;
      const int32_t r = gr32::RedComponent(c), g = gr32::GreenComponent(c), b = gr32::BlueComponent(c);
      if (r >= rLo && r <= rHi && g >= gLo && g <= gHi && b >= bLo && b <= bHi) row[x] = 0x00FFFFFFu;
    }
  });
}

void TdtpTransparentEffect::SetTolerance(int32_t value) {
  SetRecordedProperty(*this, FTolerance, value, "Tolerance", TdtpInvalidateFirst::Yes);
}

void TdtpTransparentEffect::SetTransColor(vcl::TColor value) {
  SetRecordedProperty(*this, FTransColor, value, "TransColor", TdtpInvalidateFirst::No);
}

void TdtpTransparentEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Tolerance")
    SetTolerance(rtl::StrToInt(value));
  else if (name == "TransColor")
    SetTransColor(rtl::StrToInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpTransparentEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // A file without a tolerance loads 0, which removes exact matches alone, where a new effect
  // starts at 50.
  FTolerance = node->ReadInteger("Tolerance", 0);
  FTransColor = node->ReadColor("TransColor", 0);
}

void TdtpTransparentEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Tolerance", FTolerance);
  node->WriteColor("TransColor", FTransColor);
}

void RegisterTransparentEffectUnit() { RegisterKitEffectClass(TdtpTransparentEffect::StaticClass()); }

}  // namespace vistrel
