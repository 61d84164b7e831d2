/*
 * Paints a faded mirror image of the shape into the shape's own bitmap and enlarges the bottom
 * curb to hold it. DeltaX and DeltaZ steer the painting in Apply, while DeltaY acts only through
 * ValidateCurbSizes. Edits go through the recording setters, whereas loading writes the fields
 * directly.
 */
#include "shapes/effects/dtpReflectionEffect.h"

#include <algorithm>

#include "docengine/raster/dtpComposition.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {
// What a file may ask for as the gap: more would grow the bottom curb, and the cache, without bound.
constexpr float kMaxGap = 500;  // mm
}  // namespace

VISTREL_EFFECT_CLASS_IMPL(TdtpReflectionEffect, TdtpEffect)

void RegisterReflectionEffectUnit() { RegisterKitEffectClass(TdtpReflectionEffect::StaticClass()); }

TdtpReflectionEffect::TdtpReflectionEffect() {
  FEffektTyp = "Dekor";
  FKolejny = 6;
}

void TdtpReflectionEffect::SetDeltaX(int32_t value) {
  SetRecordedProperty(*this, FDeltaX, value, "DeltaX", TdtpInvalidateFirst::Yes);
}

void TdtpReflectionEffect::SetDeltaY(float value) {
  // The check comes before the recorded change and uses the same limits as LoadFromXml.
  CheckHeldFloat(value, "heldReflectionGap", -kMaxGap, kMaxGap);
  SetRecordedProperty(*this, FDeltaY, value, "DeltaY", TdtpInvalidateFirst::Yes);
}

void TdtpReflectionEffect::SetDeltaZ(int32_t value) {
  SetRecordedProperty(*this, FDeltaZ, value, "DeltaZ", TdtpInvalidateFirst::Yes);
}

// Names match case-sensitively, and the matched ones go through the setters, so text input gets
// the same recording and gap check.
void TdtpReflectionEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "DeltaZ")
    SetDeltaZ(rtl::StrToInt(value));
  else if (name == "DeltaX")
    SetDeltaX(rtl::StrToInt(value));
  else if (name == "DeltaY")
    SetDeltaY(EffectStrToFloat(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpReflectionEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (bitmap.Empty()) return;
  gr32::TBitmap32 mirror;
  // The mirror is built in a copy because the untouched picture is still needed for the blend
  // below.
  mirror.Assign(bitmap);
  // A start outside 0 to 100 % would name rows outside the bitmap.
  MirrorFade(&mirror, FDeltaX, std::clamp(FDeltaZ, 0, 100));
  BlendBitmapOver(bitmap, mirror, 255);
}

void TdtpReflectionEffect::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  (void)left, (void)top, (void)right;
  // With a gap of 2 and a parent 30 mm high, bottom grows by 32; without a parent, by 2 alone.
  bottom += FDeltaY + (FParent ? FParent->GetDocHeight() : 0);
}

void TdtpReflectionEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // A missing value loads as 0, not as the 2 a new effect starts with.
  FDeltaX = node->ReadInteger("DeltaX", 0);
  FDeltaZ = node->ReadInteger("DeltaZ", 0);
  FDeltaY = ReadHeldFloat(*node, "DeltaY", 0, -kMaxGap, kMaxGap);
}

void TdtpReflectionEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  node->WriteInteger("DeltaX", FDeltaX);
  node->WriteInteger("DeltaZ", FDeltaZ);
  node->WriteFloat("DeltaY", FDeltaY);
}

}  // namespace vistrel

