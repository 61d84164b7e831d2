/*
 * Applies six raster effects to a shape's rendered bitmap and keeps their settings editable,
 * undoable and filed. Painting enters through Apply, which passes the settings to the raster
 * operations; the two blurs go through workOnShapeBox when the parent is not a text shape. Edits
 * come through the setters, directly or as text through SetPropertyByName, and SetRecordedProperty
 * records the old value before the new one is stored. Loading writes the fields directly instead,
 * so it records no undo for them. Loading and saving must use the same value names, or a setting
 * is lost between them.
 */
#include "shapes/effects/dtpFilterEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpImageOps.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;

namespace {

constexpr auto kInvalidate = TdtpInvalidateFirst::Yes;
constexpr auto kNoInvalidate = TdtpInvalidateFirst::No;

// A null shape gives false, so callers test for a missing parent themselves.
bool isTextShape(const TdtpEffectShape* shape) { return shape && shape->InheritsFrom("TdtpTextBaseShape"); }

// The shape's box in pixels of the bitmap: its corners (0, 0) and (DocWidth, DocHeight) through the
// paint transform, each rounded.
gr32::TRect shapePixelRect(const TdtpEffectShape& shape) {
  const TFloatPoint a = shape.ShapeToFloat(TFloatPoint{0, 0});
  const TFloatPoint b = shape.ShapeToFloat(TFloatPoint{shape.GetDocWidth(), shape.GetDocHeight()});
  // The clamp comes before the cast because converting a double outside the int32_t range is
  // undefined; one thousand million either way still fits.
  auto px = [](double v) { return int32_t(std::clamp(std::nearbyint(v), -1e9, 1e9)); };
  return gr32::TRect{px(a.X), px(a.Y), px(b.X), px(b.Y)};
}

// Runs work on a copy of the shape's box (pixels outside the bitmap transparent) and copies the
// result back into the bitmap where the original pixel is not fully transparent. Copying, not
// blending: blending the work over its own original would thicken every soft edge. Only the part
// of the box within margin pixels of the bitmap is worked on, which bounds the copy for a box far
// larger than its bitmap.
template <typename Work>
void workOnShapeBox(TBitmap32& bitmap, const TdtpEffectShape& shape, int64_t margin, const Work& work) {
  const gr32::TRect box = shapePixelRect(shape);
  // A margin beyond the bitmap's longer side plus one is cut to that, so the copy stays in
  // proportion to the bitmap. For a bitmap of 100 x 50 a margin of 200 becomes 101; a negative one
  // becomes 0.
  margin = std::clamp<int64_t>(margin, 0, int64_t(std::max(bitmap.GetWidth(), bitmap.GetHeight())) + 1);
  // The edges are held in 64 bits and cut to the bitmap grown by margin. With a box from -500 to
  // 700, a bitmap 100 wide and margin 3, left is -3 and right 103, so the copy is 106 wide.
  const int64_t left = std::max<int64_t>(box.Left, -margin), top = std::max<int64_t>(box.Top, -margin);
  const int64_t right = std::min<int64_t>(box.Right, bitmap.GetWidth() + margin);
  const int64_t bottom = std::min<int64_t>(box.Bottom, bitmap.GetHeight() + margin);
  // A box that is empty, or lies farther than margin from the bitmap, leaves the bitmap untouched.
  if (left >= right || top >= bottom) return;
  TBitmap32 w(int32_t(right - left), int32_t(bottom - top));
  w.SetOuterColor(0x00FFFFFF);
  // Limits in bitmap coordinates; subtracting left or top turns them into coordinates of the copy.
  // With left at -3, bitmap column 0 is column 3 of the copy.
  const int32_t x0 = int32_t(std::max<int64_t>(left, 0)),
                x1 = int32_t(std::min<int64_t>(right, bitmap.GetWidth()));
  const int32_t y0 = int32_t(std::max<int64_t>(top, 0)),
                y1 = int32_t(std::min<int64_t>(bottom, bitmap.GetHeight()));
  for (int32_t y = y0; y < y1; ++y)
    std::copy(bitmap.GetScanLine(y) + x0, bitmap.GetScanLine(y) + x1,
              w.GetScanLine(int32_t(y - top)) + (x0 - left));
  work(w);
  for (int32_t y = y0; y < y1; ++y) {
    TColor32* row = bitmap.GetScanLine(y);
    const TColor32* from = w.GetScanLine(int32_t(y - top)) + (x0 - left);
    // Work changed only the copy, so row[x] still holds the original alpha when it is tested here.
    // The whole word is taken over, alpha included, so work decides the alpha of every pixel that
    // is not fully transparent.
    for (int32_t x = x0; x < x1; ++x, ++from)
      if (row[x] >> 24) row[x] = *from;
  }
}

int32_t toInt(const std::string& value) { return rtl::StrToInt(value); }

}  // namespace

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpSharpenEffect, TdtpEffect)

TdtpSharpenEffect::TdtpSharpenEffect() {
  FEffektTyp = "Efekt";
  FKolejny = 14;
}

void TdtpSharpenEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // Multiplied in 64 bits, then clamped, since FSharpen has no range of its own: 500000000 x 5 is
  // 2500000000, which would overflow int32_t and is passed as 2147483647.
  const int64_t intensity = int64_t(FSharpen) * 5;
  ImageSharpen(bitmap,
               int32_t(std::clamp<int64_t>(intensity, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max())),
               8);
}

void TdtpSharpenEffect::SetSharpen(int32_t value) {
  SetRecordedProperty(*this, FSharpen, value, "Sharpen", kInvalidate);
}

// The names and text forms match what the setters record, so a recorded old value can be given
// back here. It goes through the setter, which records the value it replaces in turn. Names not
// known here go on to the base class.
void TdtpSharpenEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Sharpen")
    SetSharpen(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpSharpenEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // A node without the value gives 0, not the 3 a new effect starts with. The node must not be
  // null here, whereas SaveToXml accepts null.
  FSharpen = node->ReadInteger("Sharpen", 0);
}

void TdtpSharpenEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Sharpen", FSharpen);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpBlurEffect, TdtpEffect)

TdtpBlurEffect::TdtpBlurEffect() {
  FEffektTyp = "Efekt";
  FKolejny = 13;
}

void TdtpBlurEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (FBlur <= 0 || bitmap.Empty()) return;
  // Without a parent there is no box to work in, so the bitmap is blurred whole, just as for text.
  if (!FParent || isTextShape(FParent)) {
    StackBlur(bitmap, FBlur);
    return;
  }
  // The blur radius is also the margin: pixels up to that far outside the bitmap can reach into
  // it.
  workOnShapeBox(bitmap, *FParent, FBlur, [&](TBitmap32& w) {
    TBitmap32 alpha;
    alpha.SetSizeFrom(w);
    // The alpha has to be set aside as grey before MakeOpaqueWhite, which leaves the copy opaque.
    // The blur then mixes colours over white only, and LuminanceToAlpha puts the saved alpha back,
    // so the silhouette stays sharp.
    AlphaToGray(alpha, w);
    MakeOpaqueWhite(&w);
    StackBlur(w, FBlur);
    LuminanceToAlpha(w, alpha);
  });
}

void TdtpBlurEffect::SetBlur(int32_t value) {
  // Checked before anything is recorded or stored. There is no lower limit, because Apply ignores
  // a radius of 0 or less.
  CheckHeldInteger(value, "heldBlur", std::numeric_limits<int32_t>::min(), cMaxStoredBlur);
  SetRecordedProperty(*this, FBlur, value, "Blur", kInvalidate);
}

void TdtpBlurEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Blur")
    SetBlur(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpBlurEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // A file's value is cut to the limit: 350 loads as 200, while -4 stays -4 and blurs nothing.
  FBlur = std::min(node->ReadInteger("Blur", 0), cMaxStoredBlur);
}

void TdtpBlurEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Blur", FBlur);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpBevelEffect, TdtpEffect)

TdtpBevelEffect::TdtpBevelEffect() {
  FEffektTyp = "Efekt";
  FKolejny = 12;
}

void TdtpBevelEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // Only exactly 0 is skipped; a negative Blur still goes to BevelBitmap.
  if (FBlur == 0) return;
  BevelBitmap(bitmap, FAzimuth, FElevation, FDepth, FBlur);
}

void TdtpBevelEffect::SetChannel(int32_t value) {
  // kNoInvalidate leaves out only the invalidation before the change. The report argument keeps
  // its default, so Changed still runs after the store.
  SetRecordedProperty(*this, FChannel, value, "Channel", kNoInvalidate);
}
void TdtpBevelEffect::SetEmbossP(int32_t value) {
  SetRecordedProperty(*this, FEmbossP, value, "EmbossP", kNoInvalidate);
}
void TdtpBevelEffect::SetPreview(bool value) {
  SetRecordedProperty(*this, FPreview, value, "Preview", kNoInvalidate);
}
void TdtpBevelEffect::SetAzimuth(float value) {
  SetRecordedProperty(*this, FAzimuth, value, "Azimuth", kInvalidate);
}
void TdtpBevelEffect::SetElevation(float value) {
  SetRecordedProperty(*this, FElevation, value, "Elevation", kInvalidate);
}
void TdtpBevelEffect::SetDepth(int32_t value) {
  SetRecordedProperty(*this, FDepth, value, "Depth", kNoInvalidate);
}
void TdtpBevelEffect::SetBlur(int32_t value) {
  SetRecordedProperty(*this, FBlur, value, "Blur", kInvalidate);
}

// Each value is parsed by the counterpart of the form it was recorded in: EffectStrToFloat reads
// the shortest float text back to the same float, and StrToBool reads "True" or "False".
void TdtpBevelEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Channel")
    SetChannel(toInt(value));
  else if (name == "EmbossP")
    SetEmbossP(toInt(value));
  else if (name == "Azimuth")
    SetAzimuth(EffectStrToFloat(value));
  else if (name == "Elevation")
    SetElevation(EffectStrToFloat(value));
  else if (name == "Depth")
    SetDepth(toInt(value));
  else if (name == "Preview")
    SetPreview(rtl::StrToBool(value));
  else if (name == "Blur")
    SetBlur(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

// The fallbacks are not the starting values of a new effect: a node without Azimuth gives 0 rather
// than 30, and one without Blur gives 0 rather than 3, with which Apply does nothing.
void TdtpBevelEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FChannel = node->ReadInteger("Channel", 0);
  FEmbossP = node->ReadInteger("EmbossP", 0);
  FAzimuth = float(node->ReadFloat("Azimuth", 0));
  FBlur = node->ReadInteger("Blur", 0);
  FElevation = float(node->ReadFloat("Elevation", 0));
  FDepth = node->ReadInteger("Depth", 0);
  FPreview = node->ReadBool("Preview", false);
}

void TdtpBevelEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Channel", FChannel);
  node->WriteInteger("EmbossP", FEmbossP);
  node->WriteFloat("Azimuth", FAzimuth);
  node->WriteInteger("Blur", FBlur);
  node->WriteFloat("Elevation", FElevation);
  node->WriteInteger("Depth", FDepth);
  node->WriteBool("Preview", FPreview);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpWhiteBalanceEffect, TdtpEffect)

TdtpWhiteBalanceEffect::TdtpWhiteBalanceEffect() {
  FEffektTyp = "Kolor";
  FKolejny = 4;
}

void TdtpWhiteBalanceEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // FBlur is the mode here, not a radius: 1 uses FColor, and every other value, negative ones
  // included, ignores it.
  if (FBlur == 1) {
    // A TColor keeps red in its lowest byte, so it is converted before the components are taken:
    // 0x000080FF gives red 255, green 128, blue 0.
    const TColor32 c = gr32::Color32(FColor);
    ImageWhiteBalance(bitmap,
                      TdtpRGB{gr32::RedComponent(c), gr32::GreenComponent(c), gr32::BlueComponent(c)});
  } else {
    ImageAutoWhiteBalance(bitmap);
  }
}

void TdtpWhiteBalanceEffect::SetColor(vcl::TColor value) {
  // The colour takes the int32_t overload and is recorded in decimal, white as "16777215";
  // SetPropertyByName therefore reads it back with toInt.
  SetRecordedProperty(*this, FColor, value, "Color", kNoInvalidate);
}
void TdtpWhiteBalanceEffect::SetBlur(int32_t value) {
  SetRecordedProperty(*this, FBlur, value, "Blur", kNoInvalidate);
}

void TdtpWhiteBalanceEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Color")
    SetColor(toInt(value));
  else if (name == "Blur")
    SetBlur(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpWhiteBalanceEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FBlur = node->ReadInteger("Blur", 0);
  // A missing colour loads as 0, which is black, not the white of a new effect. It matters only in
  // mode 1.
  FColor = node->ReadColor("Color", 0);
}

void TdtpWhiteBalanceEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Blur", FBlur);
  node->WriteColor("Color", FColor);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpNoiseEffect, TdtpEffect)

TdtpNoiseEffect::TdtpNoiseEffect() {
  FEffektTyp = "Efekt";
  FKolejny = 10;
}

void TdtpNoiseEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // Any type other than 1 gives mono noise. That covers a file's value too, since LoadFromXml
  // takes it without the range check of SetTypeNoise.
  if (FTypeNoise == 1)
    AddColorNoise(bitmap, FAmount, FRandom);
  else
    AddMonoNoise(bitmap, FAmount, FRandom);
}

void TdtpNoiseEffect::SetAmount(int32_t value) {
  SetRecordedProperty(*this, FAmount, value, "Amount", kInvalidate);
}
void TdtpNoiseEffect::SetTypeNoise(int32_t value) {
  // Filed by the float writer, which keeps only six digits; the two types need one.
  CheckHeldInteger(value, "heldNoiseType", 0, 1);
  SetRecordedProperty(*this, FTypeNoise, value, "TypeNoise", kInvalidate);
}

void TdtpNoiseEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Amount")
    SetAmount(toInt(value));
  else if (name == "TypeNoise")
    SetTypeNoise(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

// The random source is not filed, so loading leaves FRandom as it was.
void TdtpNoiseEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FTypeNoise = node->ReadInteger("TypeNoise", 0);
  FAmount = node->ReadInteger("Amount", 0);
}

void TdtpNoiseEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteFloat("TypeNoise", FTypeNoise);
  node->WriteInteger("Amount", FAmount);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpMotionBlurEffect, TdtpEffect)

TdtpMotionBlurEffect::TdtpMotionBlurEffect() {
  FEffektTyp = "Efekt";
  FKolejny = 15;
}

void TdtpMotionBlurEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // A length of 0 is still passed on; only a negative one stops here. SetAzimuth has no range
  // check, so an angle of 120 is stored and recorded but leaves the bitmap unchanged.
  if (FAzimuth < -90 || FAzimuth > 90 || FBlur < 0 || bitmap.Empty()) return;
  if (!FParent || isTextShape(FParent)) {
    // The bitmap is both source and target.
    MotionBlurBitmap(bitmap, bitmap, FBlur, FAzimuth);
    return;
  }
  // Blurred pixels feed the ones after them, so the reach is not the length alone: the margin is
  // a whole bitmap more.
  const int64_t margin = int64_t(std::max(bitmap.GetWidth(), bitmap.GetHeight())) + FBlur;
  // workOnShapeBox cuts the margin again: for a bitmap of 100 x 80 and Blur 5 it is 105 here and
  // 101 there.
  workOnShapeBox(bitmap, *FParent, margin, [&](TBitmap32& w) { MotionBlurBitmap(w, w, FBlur, FAzimuth); });
}

void TdtpMotionBlurEffect::SetBlur(int32_t value) {
  CheckHeldInteger(value, "heldMotionBlur", std::numeric_limits<int32_t>::min(), cMaxStoredBlur);
  SetRecordedProperty(*this, FBlur, value, "Blur", kInvalidate);
}
void TdtpMotionBlurEffect::SetAzimuth(int32_t value) {
  SetRecordedProperty(*this, FAzimuth, value, "Azimuth", kInvalidate);
}
void TdtpMotionBlurEffect::SetAzimuthK(int32_t value) {
  SetRecordedProperty(*this, FAzimuthK, value, "AzimuthK", kInvalidate);
}

void TdtpMotionBlurEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "Blur")
    SetBlur(toInt(value));
  else if (name == "Azimuth")
    SetAzimuth(toInt(value));
  else if (name == "AzimuthK")
    SetAzimuthK(toInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpMotionBlurEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  // The same upper limit as in SetBlur, but applied by cutting the value down. A missing AzimuthK
  // loads as 0, not the 90 of a new effect.
  FBlur = std::min(node->ReadInteger("Blur", 0), cMaxStoredBlur);
  FAzimuth = node->ReadInteger("Azimuth", 0);
  FAzimuthK = node->ReadInteger("AzimuthK", 0);
}

void TdtpMotionBlurEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Blur", FBlur);
  node->WriteInteger("Azimuth", FAzimuth);
  node->WriteInteger("AzimuthK", FAzimuthK);
}

// ---------------------------------------------------------------------------------------------

void RegisterFilterEffectsUnit() {
  // An effect class added to this file needs its own line here to be registered along with the
  // others.
  RegisterKitEffectClass(TdtpBlurEffect::StaticClass());
  RegisterKitEffectClass(TdtpWhiteBalanceEffect::StaticClass());
  RegisterKitEffectClass(TdtpNoiseEffect::StaticClass());
  RegisterKitEffectClass(TdtpBevelEffect::StaticClass());
  RegisterKitEffectClass(TdtpMotionBlurEffect::StaticClass());
  RegisterKitEffectClass(TdtpSharpenEffect::StaticClass());
}

}  // namespace vistrel
