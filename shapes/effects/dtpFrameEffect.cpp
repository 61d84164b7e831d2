/*
 * Draws a filled and outlined rectangle around a shape into the bitmap that Apply is given. The
 * setters check a value before storing it, while LoadFromXml fills the fields directly and limits
 * the numbers itself. ValidateCurbSizes asks for margins from the same width and spacing that
 * Apply draws with, so the two must stay in step. Sizes are held in millimetres and become pixels
 * through the parent's transform.
 */
#include "shapes/effects/dtpFrameEffect.h"

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpComposition.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectValues.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {

namespace {

// What a file may ask for: wider would grow the curbs, and the cache bitmap, without bound.
constexpr float kMaxFrameSize = 100;  // mm, width and spacing
// Can be this generous because Apply cuts the radius to half the shape's shorter side.
constexpr float kMaxFrameRadius = 1.0e6f;

}  // namespace

VISTREL_EFFECT_CLASS_IMPL(TdtpFrameEffect, TdtpEffect)

void RegisterFrameEffectUnit() { RegisterKitEffectClass(TdtpFrameEffect::StaticClass()); }

TdtpFrameEffect::TdtpFrameEffect() {
  FEffektTyp = "Dekor";
  FKolejny = 1;
}

void TdtpFrameEffect::SetFillAlpha(uint32_t value) {
  // Limiting to 256 first keeps a huge unsigned value from turning negative in the cast, while it
  // still lies outside 0 to 255: 4000000000 is checked as 256.
  CheckHeldInteger(static_cast<int32_t>(std::min<uint32_t>(value, 256)), "heldFrameFillAlpha", 0, 255);
  StoreChanged(*this, FFillAlpha, value);
}

void TdtpFrameEffect::SetFillColor(TColor value) { StoreChanged(*this, FFillColor, value); }

void TdtpFrameEffect::SetFrameWidth(float value) {
  CheckHeldFloat(value, "heldFrameWidth", 0, kMaxFrameSize);
  if (value == FFrameWidth) return;
  // Width and spacing feed ValidateCurbSizes, so Invalidate runs while the old value still stands
  // and Changed follows the new one.
  Invalidate();
  FFrameWidth = value;
  Changed();
}

void TdtpFrameEffect::SetFrameRadius(float value) {
  CheckHeldFloat(value, "heldFrameRadius", 0, kMaxFrameRadius);
  StoreChanged(*this, FFrameRadius, value);
}

void TdtpFrameEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "FrameWidth")
    SetFrameWidth(EffectStrToFloat(value));
  else if (name == "FrameSpacing")
    SetFrameSpacing(EffectStrToFloat(value));
  else if (name == "FrameRadius")
    SetFrameRadius(EffectStrToFloat(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpFrameEffect::SetFrameSpacing(float value) {
  CheckHeldFloat(value, "heldFrameSpacing", -kMaxFrameSize, kMaxFrameSize);
  if (value == FFrameSpacing) return;
  Invalidate();
  FFrameSpacing = value;
  Changed();
}

void TdtpFrameEffect::SetFrameColor(TColor value) { StoreChanged(*this, FFrameColor, value); }

void TdtpFrameEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (!FParent || bitmap.Empty()) return;
  // The frame gets its own cleared bitmap, so fill and outline are finished before they meet the
  // picture's pixels.
  gr32::TBitmap32 frame(bitmap.GetWidth(), bitmap.GetHeight());
  frame.Clear(0);
  SetBitmapCombineMode(frame, gr32::cmMerge);
  const float w = FParent->GetDocWidth(), h = FParent->GetDocHeight();
  // A negative radius counts as square corners.
  const float r = std::max(0.0f, std::min(FFrameRadius, std::min(w, h) / 2));
  const TdtpMatrix& m = FParent->GetTransform().GetMatrix();
  const float scale = static_cast<float>(m.A);
  // The spacing moves each edge outward: a 40 mm wide shape with spacing 2 gets a frame from -2,
  // 44 mm wide. A negative spacing moves the edges inward.
  const float s = FFrameSpacing;
  ArrayOfArrayOfFPoint pts;
  if (r != 0)
    AddRoundRectPoints(pts, -s, -s, w + 2 * s, h + 2 * s, r, r, scale);
  else
    AddRectPoints(pts, -s, -s, w + 2 * s, h + 2 * s);
  TPolygon32Ex polygon;
  PointsToPolygon32(pts, m, polygon, true);
  const uint32_t alpha = std::min<uint32_t>(FFillAlpha, 255);
  polygon.DrawFillandOutline(frame, ColorToColor32(FFrameColor), SetColor32Alpha(ColorToColor32(FFillColor), alpha),
                             FFrameWidth * scale, FFrameWidth > 0, false, alpha != 0);
  BlendBitmapOver(bitmap, frame, 255);
}

void TdtpFrameEffect::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  // Width 1 and spacing 2 ask for 3.5 mm; width 1 and spacing -5 would give -3.5, so 0 is used.
  // Curbs that are already larger are kept.
  const float e = std::max(0.0f, FFrameWidth + FFrameSpacing + 0.5f);
  left = std::max(left, e);
  top = std::max(top, e);
  right = std::max(right, e);
  bottom = std::max(bottom, e);
}

void TdtpFrameEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // The fallback is 0, not the 255 of a newly made effect, so a file without this value loads a
  // frame with no fill. The node must not be null.
  FFillAlpha = static_cast<uint32_t>(std::clamp(node->ReadInteger("FillAlpha", 0), 0, 255));
  FFillColor = node->ReadColor("FillColor", 0);
  FFrameWidth = ReadHeldFloat(*node, "FrameWidth", 0, 0, kMaxFrameSize);
  FFrameSpacing = ReadHeldFloat(*node, "FrameSpacing", 0, -kMaxFrameSize, kMaxFrameSize);
  FFrameRadius = ReadHeldFloat(*node, "FrameRadius", 0, 0, kMaxFrameRadius);
  FFrameColor = node->ReadColor("FrameColor", 0);
}

void TdtpFrameEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  node->WriteInteger("FillAlpha", static_cast<int32_t>(FFillAlpha));
  node->WriteColor("FillColor", FFillColor);
  node->WriteFloat("FrameWidth", FFrameWidth);
  node->WriteFloat("FrameSpacing", FFrameSpacing);
  node->WriteFloat("FrameRadius", FFrameRadius);
  node->WriteColor("FrameColor", FFrameColor);
}

}  // namespace vistrel
