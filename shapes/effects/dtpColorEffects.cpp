/*
 * Recolours a shape's bitmap through three per-channel tables or a function of each pixel, and
 * works out automatic brightness and contrast from a rendered shape. Both kinds of effect run
 * through forVisiblePixels, which spreads the rows over workers and keeps alpha. Setters store a
 * value and call Changed; for brightness and contrast, Update must then rebuild the tables before
 * Apply shows it. AutoLevels renders the shape with its old levels muted, builds a histogram,
 * derives the new values and only then swaps the effects.
 */
#include "shapes/effects/dtpColorEffects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;

namespace {

// Maps every value to itself, so a table effect leaves colours alone until its tables are rebuilt.
TLut8 identityLut() {
  TLut8 lut;
  for (int i = 0; i < 256; ++i) lut[size_t(i)] = uint8_t(i);
  return lut;
}

// Runs pixel(c) over every pixel of rect whose alpha is not 0, row by row on the workers, with the
// bitmap in update mode and locked. pixel gets the whole word and gives the new colour, which must
// depend on red, green and blue alone: a run of one colour (the usual flat fill) is computed once.
template <typename PixelFn>
void forVisiblePixels(TBitmap32& bitmap, const gr32::TRect& rect, const PixelFn& pixel) {
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, bitmap.GetWidth());
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, bitmap.GetHeight());
  // Leaves before the guards, so an empty or wholly outside rectangle neither locks nor updates
  // the bitmap.
  if (left >= right || top >= bottom) return;
  gr32::TBitmap32UpdateGuard update(bitmap);
  gr32::TBitmap32LockGuard lock(bitmap);
  TLineRasterizerData data;
  RunRowWorkers(data, top, bottom, [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    TColor32 lastIn = 0, lastOut = 0;
    // Black is a real colour equal to the initial lastIn; without this flag a leading black pixel
    // would take lastOut's 0 and never reach pixel.
    bool known = false;
    for (int32_t x = left; x < right; ++x) {
      const TColor32 c = row[x];
      if (!(c >> 24)) continue;
      if (!known || (c & 0x00FFFFFFu) != lastIn) {
        lastIn = c & 0x00FFFFFFu;
        lastOut = pixel(c) & 0x00FFFFFFu;
        known = true;
      }
      // The pixel's own alpha is kept; any alpha that pixel returns is dropped.
      row[x] = (c & 0xFF000000u) | lastOut;
    }
  });
}

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpColorLUTEffect, TdtpEffect)

TdtpColorLUTEffect::TdtpColorLUTEffect() : FRLut(identityLut()), FGLut(FRLut), FBLut(FRLut) {}

void TdtpColorLUTEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  // The tables are copied so that a change made meanwhile cannot reach the workers.
  const TLut8 r = FRLut, g = FGLut, b = FBLut;
  forVisiblePixels(bitmap, bitmap.GetBoundsRect(), [&](TColor32 c) {
    return gr32::Color32(r[gr32::RedComponent(c)], g[gr32::GreenComponent(c)], b[gr32::BlueComponent(c)]);
  });
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL_NAMED(TdtpBrightContrEffect, TdtpColorLUTEffect, "Brightness/Contrast")

TdtpBrightContrEffect::TdtpBrightContrEffect() {
  FEffektTyp = "Kolor";
  FKolejny = 1;
}

// While AutoLevels has FMeasuring set, the bitmap passes through unchanged, so the histogram shows
// the shape without this effect.
void TdtpBrightContrEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  if (!FMeasuring) TdtpColorLUTEffect::Apply(bitmap, device);
}

// Contrast turns the line about 127 and brightness shifts it. With contrast 1.2 and brightness 10,
// input 200 gives 73 * 1.2 + 127 + 10 = 224.6, stored as 225, and 127 gives 137. CalcAutoLevels
// solves this same formula, so the two must change together.
void TdtpBrightContrEffect::Update() {
  for (int i = 0; i < 256; ++i) {
    const double v = std::nearbyint((i - 127) * double(FContrast) + 127 + double(FBrightness));
    // NaN (a damaged file) falls to 0 with the negatives.
    FRLut[size_t(i)] = uint8_t(v >= 255 ? 255 : (v > 0 ? v : 0));
  }
  // One table serves all three channels, so a grey pixel stays grey.
  FGLut = FRLut;
  FBLut = FRLut;
}

void TdtpBrightContrEffect::SetBrightness(float value) {
  if (value == FBrightness) return;
  FBrightness = value;
  Changed();
}

void TdtpBrightContrEffect::SetContrast(float value) {
  if (value == FContrast) return;
  FContrast = value;
  Changed();
}

// The fields are set directly, past the setters, and the tables are not rebuilt here.
void TdtpBrightContrEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FBrightness = float(node->ReadFloat("Brightness", 0));
  FContrast = float(node->ReadFloat("Contrast", 0));
}

void TdtpBrightContrEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteFloat("Brightness", FBrightness);
  node->WriteFloat("Contrast", FContrast);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpColorFunctionEffect, TdtpEffect)

void TdtpColorFunctionEffect::Apply(TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  ApplyToRect(bitmap, bitmap.GetBoundsRect());
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL_NAMED(TdtpHSLAdjustEffect, TdtpColorFunctionEffect, "HSL Adjustment")

TdtpHSLAdjustEffect::TdtpHSLAdjustEffect() {
  FEffektTyp = "Kolor";
  FKolejny = 2;
}

void TdtpHSLAdjustEffect::ApplyToRect(TBitmap32& bitmap, const gr32::TRect& rect) {
  // A NaN hue would slip past both comparisons below and reach the conversion, so a shift that is
  // not finite counts as none.
  const float dh = finiteOrZero(FHue), ds = finiteOrZero(FSaturation), dl = finiteOrZero(FLightness);
  forVisiblePixels(bitmap, rect, [&](TColor32 c) {
    float h, s, l;
    Color32ToHSL(c, h, s, l);
    h += dh;
    // One step at a time, as the wheel is meant, but a huge shift must not take forever: fmod
    // gives the same exact remainder.
    if (h > 1) {
      // Subtracting 1 while h is above 1 would stop at 1, not 0, so a zero remainder becomes 1:
      // 2.0 gives 1 and 1.25 gives 0.25.
      h = std::fmod(h, 1.0f);
      if (h == 0) h = 1;
    } else if (h < 0) {
      // The remainder keeps the sign of h, so -1.25 gives -0.25 and then 0.75; a whole number such
      // as -2 stays at 0.
      h = std::fmod(h, 1.0f);
      if (h < 0) h += 1;
    }
    s = std::clamp(s + ds, 0.0f, 1.0f);
    l = std::clamp(l + dl, 0.0f, 1.0f);
    return HSLToColor32(h, s, l);
  });
}

void TdtpHSLAdjustEffect::SetHue(float value) {
  if (value == FHue) return;
  FHue = value;
  Changed();
}

void TdtpHSLAdjustEffect::SetSaturation(float value) {
  if (value == FSaturation) return;
  FSaturation = value;
  Changed();
}

void TdtpHSLAdjustEffect::SetLightness(float value) {
  if (value == FLightness) return;
  FLightness = value;
  Changed();
}

void TdtpHSLAdjustEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FHue = float(node->ReadFloat("Hue", 0));
  FSaturation = float(node->ReadFloat("Saturation", 0));
  FLightness = float(node->ReadFloat("Lightness", 0));
}

void TdtpHSLAdjustEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteFloat("Hue", FHue);
  node->WriteFloat("Saturation", FSaturation);
  node->WriteFloat("Lightness", FLightness);
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpSepiaEffect, TdtpColorFunctionEffect)

TdtpSepiaEffect::TdtpSepiaEffect() {
  FEffektTyp = "Kolor";
  FKolejny = 3;
}

void TdtpSepiaEffect::ApplyToRect(TBitmap32& bitmap, const gr32::TRect& rect) {
  // Held so that 2 x Depth cannot overflow; beyond +-255 every channel is pinned anyway.
  const int32_t depth = std::clamp(FDepth, -255, 255);
  forVisiblePixels(bitmap, rect, [depth](TColor32 c) {
    // The weights add up to 256, so the grey stays within 0..255 and blue needs no clamp. Red 100,
    // green 150, blue 50 give 33250 >> 8 = 129; at depth 20 the result is 169, 149, 129.
    const int32_t g =
        (61 * gr32::RedComponent(c) + 174 * gr32::GreenComponent(c) + 21 * gr32::BlueComponent(c)) >> 8;
    return gr32::Color32(uint8_t(std::clamp(g + 2 * depth, 0, 255)), uint8_t(std::clamp(g + depth, 0, 255)),
                         uint8_t(g));
  });
}

void TdtpSepiaEffect::SetDepth(int32_t value) {
  if (value == FDepth) return;
  FDepth = value;
  Changed();
}

void TdtpSepiaEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FDepth = node->ReadInteger("Depth", 0);
}

void TdtpSepiaEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteInteger("Depth", FDepth);
}

// ---------------------------------------------------------------------------------------------
// Automatic levels

void LuminanceHistogram(const TBitmap32& bitmap, TLuminanceHistogram& bins) {
  // 64-bit sums: 256 x 2^31 pixels of one colour would overflow 32 bits before the shift.
  std::array<uint64_t, 256> sums{};
  const TColor32* p = bitmap.GetBits();
  // Alpha is ignored, so fully transparent pixels count by the colour they hold.
  for (int64_t i = 0, n = int64_t(bitmap.GetWidth()) * bitmap.GetHeight(); i < n; ++i) {
    // Each channel votes in the bin of its own value, not in one bin per pixel: a grey 100 adds
    // 256 to bin 100, while pure red adds 61 to bin 255 and 195 to bin 0.
    sums[gr32::BlueComponent(p[i])] += 21;
    sums[gr32::GreenComponent(p[i])] += 174;
    sums[gr32::RedComponent(p[i])] += 61;
  }
  for (size_t k = 0; k < 256; ++k) bins[k] = uint32_t(sums[k] >> 8);
}

// Finds the levels below which 2% and 98% of the counts lie, then the contrast and brightness that
// move them close to 2% and 98% of the range. An empty histogram keeps 0 and 255, giving a
// contrast of about 0.966.
bool CalcAutoLevels(const TLuminanceHistogram& bins, float& brightness, float& contrast) {
  uint64_t total = 0;
  for (uint32_t b : bins) total += b;
  const double tLo = double(total) * 0.02, tHi = double(total) * 0.98;
  double lo = 0.0, hi = 255.0;
  uint64_t cum = 0, prev = 0;
  int32_t p = 0;
  for (int32_t i = 0; i < 256; ++i) {
    cum += bins[size_t(i)];
    if (cum != prev) {
      const double pv = double(prev), cv = double(cum);
      // Interpolates from the last filled bin p to bin i. With 50 counts in bin 10 and 50 in bin
      // 20, the low point is 0 + 2 * 10 / 50 = 0.4 and the high point 10 + 48 * 10 / 50 = 19.6.
      // The test above keeps the divisor from being zero.
      if (pv <= tLo && tLo <= cv) lo = p + (tLo - pv) * (i - p) / (cv - pv);
      if (pv <= tHi && tHi <= cv) hi = p + (tHi - pv) * (i - p) / (cv - pv);
    }
    if (cum > prev) {
      p = i;
      prev = cum;
    }
  }
  // Both points in one place (everything in bin 0): the stretch would divide by zero.
  if (!(hi > lo)) return false;
  // Each target keeps 15% of its point's distance from the ideal. Points 51 and 204 get targets
  // 0.047 and 0.953, so contrast is 0.906 * 255 / 153 = 1.51.
  const double hiT = (hi / 255 - 0.98) * 0.15 + 0.98;
  const double loT = (lo / 255 - 0.02) * 0.15 + 0.02;
  contrast = float((hiT - loT) * 255 / (hi - lo));
  // Solves the formula in Update for the brightness that puts hi on its target.
  brightness = float(hiT * 255 - ((hi - 127) * double(contrast) + 127));
  return true;
}

// Replaces every brightness/contrast effect of the shape with a single computed one. A null shape,
// or one that carries no effects, fails the cast and is left alone.
void AutoLevels(TdtpShape* shape) {
  auto* effects = dynamic_cast<TdtpEffectShape*>(shape);
  if (!effects) return;
  std::vector<TdtpBrightContrEffect*> old;
  for (int32_t i = 0; i < effects->GetEffectCount(); ++i)
    if (auto* e = dynamic_cast<TdtpBrightContrEffect*>(effects->GetEffects(i))) old.push_back(e);

  // Measured without the old levels, which go only once new ones are known to exist.
  TLuminanceHistogram bins{};
  bool rendered = false;
  {
    for (TdtpBrightContrEffect* e : old) e->FMeasuring = true;
    // Its destructor unmutes the old effects and drops the measuring render from the cache, even
    // when the export throws.
    struct TMeasuring {
      TdtpShape* Shape;
      std::vector<TdtpBrightContrEffect*>& Old;
      ~TMeasuring() {
        for (TdtpBrightContrEffect* e : Old) e->FMeasuring = false;
        Shape->InvalidateCache();
      }
    } measuring{shape, old};
    // Without this, a cached picture that still includes the old levels could be measured.
    shape->InvalidateCache();
    const int32_t w = int32_t(std::nearbyint(double(shape->GetDocWidth()) * 2));
    const int32_t h = int32_t(std::nearbyint(double(shape->GetDocHeight()) * 2));
    if (std::unique_ptr<TBitmap32> bitmap = shape->ExportToBitmap(w, h, 0, dtTransparent)) {
      LuminanceHistogram(*bitmap, bins);
      rendered = true;
    }
  }
  float brightness = 0, contrast = 1;
  // Nothing has been replaced yet, so a failed render or an unusable histogram keeps the old
  // levels and opens no undo step.
  if (!rendered || !CalcAutoLevels(bins, brightness, contrast)) return;

  TdtpShape::TUndoGuard step(*shape);
  // The measuring block must have ended by here, since its destructor writes to these effects.
  for (TdtpBrightContrEffect* e : old) effects->EffectRemove(e);
  auto levels = std::make_unique<TdtpBrightContrEffect>();
  levels->SetBrightness(brightness);
  levels->SetContrast(contrast);
  effects->EffectInsert(0, std::move(levels));
}

// ---------------------------------------------------------------------------------------------

void RegisterColorEffectsUnit() {
  // The published list keeps registration order, so moving these lines reorders it. StartKit makes
  // no separate call for TdtpCMYKEffect, which depends on its line here.
  RegisterKitEffectClass(TdtpBrightContrEffect::StaticClass());
  RegisterKitEffectClass(TdtpHSLAdjustEffect::StaticClass());
  RegisterKitEffectClass(TdtpSepiaEffect::StaticClass());
  RegisterKitEffectClass(TdtpCMYKEffect::StaticClass());
}

}  // namespace vistrel
