/*
 * Repaints a shape with a picture. Apply scales the texture once into a tile at the device's
 * resolution, finds which tile pixel falls on the bitmap's top left corner, then lays the tile
 * over the rows, each pixel by an alpha and strength taken from the source bitmap. The tile is
 * either the texture at its own resolution, repeated, or the texture stretched to the shape's
 * document size. The setters and the loader hold numbers to the same bounds.
 */
#include "shapes/effects/dtpTextureEffect.h"

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {

constexpr float kMaxOffset = 1.0e6f;  // mm
constexpr float kMaxRenderDpm = 1.0e6f;

// round(v) held inside what a tile size or origin can be.
int64_t roundHeld(double v) {
  // NaN and infinities give 0, which Apply turns away as a tile size. The clamp precedes the cast
  // because a double beyond int64_t has no defined conversion.
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::nearbyint(std::clamp(v, -4.0e15, 4.0e15)));
}

// 0 <= result < m, congruent to v.
int32_t wrap(int64_t v, int32_t m) {
  // % keeps the sign of v, so a negative remainder needs m added; m must be above 0.
  const int64_t r = v % m;
  return static_cast<int32_t>(r < 0 ? r + m : r);
}

}  // namespace

VISTREL_EFFECT_CLASS_IMPL(TdtpTextureEffect, TdtpReplacementEffect)

void RegisterTextureEffectUnit() { RegisterKitEffectClass(TdtpTextureEffect::StaticClass()); }

TdtpTextureEffect::TdtpTextureEffect() : FTexture(std::make_unique<TdtpBitmapResource>()) {
  FTexture->OnAfterLoadFromFile = [this](TdtpResource&) { TextureLoaded(); };
  FEffektTyp = "Dekor";
  FKolejny = 4;
}

// FTexture is destroyed after this body, so the callback that holds this is cleared first and
// cannot run on an effect being torn down.
TdtpTextureEffect::~TdtpTextureEffect() { FTexture->OnAfterLoadFromFile = nullptr; }

void TdtpTextureEffect::TextureLoaded() { Changed(); }

void TdtpTextureEffect::SetOffsetX(float value) {
  CheckHeldFloat(value, "heldTextureOffset", -kMaxOffset, kMaxOffset);
  StoreChanged(*this, FOffsetX, value);
}
void TdtpTextureEffect::SetOffsetY(float value) {
  CheckHeldFloat(value, "heldTextureOffset", -kMaxOffset, kMaxOffset);
  StoreChanged(*this, FOffsetY, value);
}
void TdtpTextureEffect::SetRenderDpm(float value) {
  CheckHeldFloat(value, "heldTextureResolution", 0, kMaxRenderDpm);
  StoreChanged(*this, FRenderDpm, value);
}
void TdtpTextureEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "OffsetX")
    SetOffsetX(EffectStrToFloat(value));
  else if (name == "OffsetY")
    SetOffsetY(EffectStrToFloat(value));
  else if (name == "RenderDpm")
    SetRenderDpm(EffectStrToFloat(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpTextureEffect::SetTiled(bool value) { StoreChanged(*this, FTiled, value); }

void TdtpTextureEffect::SetParent(TdtpEffectShape* value) {
  TdtpReplacementEffect::SetParent(value);
  FTexture->SetDocument(value ? value->GetDocument() : nullptr);
}

void TdtpTextureEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  if (!FParent || bitmap.Empty()) return;
  gr32::TBitmap32* src = GetSourceBitmap(bitmap);
  if (!src) return;
  const double d = device.ActualDpm;
  gr32::TBitmap32 tile;
  {
    TdtpResourceAccess access(*FTexture);
    gr32::TBitmap32* texture = FTexture->GetBitmap();
    if (!texture) return;
    gr32::TBitmap32 black;
    if (texture->Empty()) {
      black.SetSize(100, 100);
      black.Clear(gr32::clBlack32);
      texture = &black;
    }
    int64_t tw, th, x0, y0;
    if (FTiled) {
      // No resolution (a file without "RenderDpm") gives no tile size: nothing to lay.
      if (!(FRenderDpm > 0) || !std::isfinite(FRenderDpm)) return;
      // A texture 300 pixels wide at 6 dots per mm covers 50 mm, so 500 pixels on a device of 10
      // per mm.
      tw = roundHeld(texture->GetWidth() * d / FRenderDpm);
      th = roundHeld(texture->GetHeight() * d / FRenderDpm);
      // With a curb of 2 mm, an offset of 1 mm and 10 pixels per mm this is -30, wrapped below to
      // column 70 of a tile of 100, so a tile starts at pixel 30.
      x0 = -roundHeld((double(FParent->GetCurbLeft()) + FOffsetX) * d);
      y0 = -roundHeld((double(FParent->GetCurbTop()) + FOffsetY) * d);
    } else {
      tw = roundHeld(FParent->GetDocWidth() * d);
      th = roundHeld(FParent->GetDocHeight() * d);
      x0 = -roundHeld(FParent->GetCurbLeft() * d);
      y0 = -roundHeld(FParent->GetCurbTop() * d);
    }
    // A tile of no pixel would never raise the origin to 0.
    if (tw <= 0 || th <= 0 || tw > kMaxTilePixels || th > kMaxTilePixels / tw) return;
    // The bound is tested by division because tw x th could overflow 64 bits; within it both sides
    // fit int32_t.
    tile.SetSize(static_cast<int32_t>(tw), static_cast<int32_t>(th));
    StretchBitmap32(tile, tile.GetBoundsRect(), tile.GetBoundsRect(), *texture, texture->GetBoundsRect(),
                    tile.GetResampler(), gr32::dmOpaque, {});
    x0 = wrap(x0, tile.GetWidth());
    y0 = wrap(y0, tile.GetHeight());
    const int32_t W = bitmap.GetWidth(), tileW = tile.GetWidth(), tileH = tile.GetHeight();
    const int32_t replace = FReplace;
    const bool inPlace = src == &bitmap;
    RunRowWorkers(0, bitmap.GetHeight(), [&](int32_t y) {
      TColor32* row = bitmap.GetScanLine(y);
      // In place, s and row are the same line: a pixel's alpha and strength are read before it is
      // overwritten.
      const TColor32* s = inPlace ? row : src->GetScanLine(y);
      const TColor32* t = tile.GetScanLine(wrap(y0 + y, tileH));
      int32_t column = static_cast<int32_t>(x0);
      for (int32_t x = 0; x < W; ++x) {
        int32_t alpha, strength;
        GetReplaceValues(replace, s[x], alpha, strength);
        ReplacePixel(row[x], t[column], alpha, strength);
        if (++column == tileW) column = 0;
      }
    });
  }
}

void TdtpTextureEffect::AddArchiveResourceNames(std::vector<std::string>& names) {
  TdtpReplacementEffect::AddArchiveResourceNames(names);
  FTexture->AddArchiveResourceNames(names);
}

void TdtpTextureEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpReplacementEffect::LoadFromXml(node);
  // Values missing from the file load as 0 or false, not as a new effect's resolution and tiling.
  FOffsetX = ReadHeldFloat(*node, "OffsetX", 0, -kMaxOffset, kMaxOffset);
  FOffsetY = ReadHeldFloat(*node, "OffsetY", 0, -kMaxOffset, kMaxOffset);
  FRenderDpm = ReadHeldFloat(*node, "RenderDpm", 0, 0, kMaxRenderDpm);
  FTiled = node->ReadBool("Tiled", false);
  if (xml::TXmlNode* texture = node->NodeByName("Texture")) FTexture->LoadFromXML(*texture);
}

void TdtpTextureEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpReplacementEffect::SaveToXml(node);
  node->WriteFloat("OffsetX", FOffsetX);
  node->WriteFloat("OffsetY", FOffsetY);
  node->WriteFloat("RenderDpm", FRenderDpm);
  node->WriteBool("Tiled", FTiled);
  FTexture->SaveToXml(*node->NodeNew("Texture"));
}

}  // namespace vistrel
