#include "shapes/effects/dtpShadowEffect.h"

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpUtil.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {

// What a file may ask for: beyond these the curbs, and with them the cache bitmap, would grow
// without bound. The editor offers far less.
constexpr float kMaxOffset = 50;    // mm, DeltaX and DeltaY
constexpr float kMaxScale = 4;      // DeltaS
constexpr float kMaxBlur = 50;      // mm
constexpr float kMaxIntensity = 100;

int32_t roundPixels(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

}  // namespace

VISTREL_EFFECT_CLASS_IMPL(TdtpShadowEffect, TdtpEffect)

void RegisterShadowEffectUnit() { RegisterKitEffectClass(TdtpShadowEffect::StaticClass()); }

TdtpShadowEffect::TdtpShadowEffect() {
  FEffektTyp = "Dekor";
  FKolejny = 5;
}

// DeltaS, DeltaX, DeltaY and Blur change the curbs; DeltaA is the editor's dial alone.
void TdtpShadowEffect::SetDeltaS(float value) {
  SetRecordedProperty(*this, FDeltaS, value, "DeltaS", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetDeltaX(float value) {
  SetRecordedProperty(*this, FDeltaX, value, "DeltaX", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetDeltaY(float value) {
  SetRecordedProperty(*this, FDeltaY, value, "DeltaY", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetBlur(float value) {
  SetRecordedProperty(*this, FBlur, value, "Blur", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetIntensity(float value) {
  SetRecordedProperty(*this, FIntensity, value, "Intensity", TdtpInvalidateFirst::No);
}
void TdtpShadowEffect::SetDeltaA(int32_t value) {
  SetRecordedProperty(*this, FDeltaA, value, "DeltaA", TdtpInvalidateFirst::No, TdtpReportChange::No);
}
void TdtpShadowEffect::SetColor(TColor value) {
  SetRecordedProperty(*this, FColor, value, "Color", TdtpInvalidateFirst::No);
}

void TdtpShadowEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "DeltaS")
    SetDeltaS(EffectStrToFloat(value));
  else if (name == "DeltaX")
    SetDeltaX(EffectStrToFloat(value));
  else if (name == "DeltaY")
    SetDeltaY(EffectStrToFloat(value));
  else if (name == "Intensity")
    SetIntensity(EffectStrToFloat(value));
  else if (name == "Blur")
    SetBlur(EffectStrToFloat(value));
  else if (name == "DeltaA")
    SetDeltaA(rtl::StrToInt(value));
  else if (name == "Color")
    SetColor(rtl::StrToInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpShadowEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  if (bitmap.Empty()) return;
  const double d = device.ActualDpm;
  gr32::TBitmap32 shadow;
  shadow.Assign(bitmap);
  AlphaToLevelMap(&shadow, FIntensity);
  ShiftPixels(shadow, roundPixels(double(FDeltaS) * FDeltaX * d), roundPixels(double(FDeltaS) * FDeltaY * d));
  BoxBlurSmooth(shadow, double(FBlur) * d);
  LevelMapToColor(&shadow, ColorToColor32(FColor));
  BlendBitmapOver(bitmap, shadow, 255);
}

void TdtpShadowEffect::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  const float blur = 1.5f * FBlur, dx = FDeltaX * FDeltaS, dy = FDeltaY * FDeltaS;
  left += std::max(0.0f, blur - dx);
  top += std::max(0.0f, blur - dy);
  right += std::max(0.0f, blur + dx);
  bottom += std::max(0.0f, blur + dy);
}

void TdtpShadowEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FDeltaA = node->ReadInteger("DeltaA", 13);
  FDeltaS = ReadHeldFloat(*node, "DeltaS", 1, -kMaxScale, kMaxScale);
  FDeltaX = ReadHeldFloat(*node, "DeltaX", 0, -kMaxOffset, kMaxOffset);
  FDeltaY = ReadHeldFloat(*node, "DeltaY", 0, -kMaxOffset, kMaxOffset);
  FIntensity = ReadHeldFloat(*node, "Intensity", 0, 0, kMaxIntensity);
  FBlur = ReadHeldFloat(*node, "Blur", 0, 0, kMaxBlur);
  FColor = node->ReadColor("Color", 0);
}

void TdtpShadowEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  node->WriteInteger("DeltaA", FDeltaA);
  node->WriteFloat("DeltaS", FDeltaS);
  node->WriteFloat("DeltaX", FDeltaX);
  node->WriteFloat("DeltaY", FDeltaY);
  node->WriteFloat("Intensity", FIntensity);
  node->WriteFloat("Blur", FBlur);
  node->WriteColor("Color", FColor);
}

}  // namespace vistrel
