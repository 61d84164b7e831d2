#include "editors/pictures/HistogramRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "platform/gr32/GR32.h"
#include "shapes/effects/dtpColorEffects.h"

namespace vistrel::editors {

THistogramSize HistogramExportSize(float docWidth, float docHeight) {
  const int64_t w = RoundPixel(docWidth), h = RoundPixel(docHeight);
  if (w < 1 || h < 1) return {};
  double s = 1;
  if (w * h > cHistogramMaxPixels) s = std::sqrt(double(cHistogramMaxPixels) / double(w * h));
  s = std::min({s, double(cMaxRenderSide) / double(w), double(cMaxRenderSide) / double(h)});
  if (s >= 1) return {int32_t(w), int32_t(h)};
  // Rounded down (a side that the square root leaves a hair below a whole number keeps it), then
  // trimmed should the product still pass the bound.
  const auto side = [s](int64_t n) {
    return std::max<int64_t>(1, int64_t(std::floor(double(n) * s + 1e-6)));
  };
  int64_t sw = std::min<int64_t>(side(w), cMaxRenderSide), sh = std::min<int64_t>(side(h), cMaxRenderSide);
  while (sw * sh > cHistogramMaxPixels) (sw >= sh ? sw : sh) -= 1;
  return {int32_t(sw), int32_t(sh)};
}

std::unique_ptr<gr32::TBitmap32> ExportForHistogram(TdtpShape& shape) {
  const THistogramSize size = HistogramExportSize(shape.GetDocWidth(), shape.GetDocHeight());
  std::unique_ptr<gr32::TBitmap32> bitmap = shape.ExportToBitmap(size.Width, size.Height, 0, dtTransparent);
  // The export may leave a cache at its own coarse resolution, which the page view would then
  // show enlarged: the view renders the shape afresh instead.
  shape.InvalidateCache();
  return bitmap;
}

void CalcHistograms(const gr32::TBitmap32* bitmap, THistograms& histograms) {
  histograms = THistograms{};
  if (!bitmap) return;
  const gr32::TColor32* p = bitmap->GetBits();
  for (int64_t i = 0, n = int64_t(bitmap->GetWidth()) * bitmap->GetHeight(); i < n; ++i) {
    ++histograms.RedH[gr32::RedComponent(p[i])];
    ++histograms.GreenH[gr32::GreenComponent(p[i])];
    ++histograms.BlueH[gr32::BlueComponent(p[i])];
  }
  // The weighted sum of the three channel histograms, not a histogram of each pixel's luminance.
  for (size_t v = 0; v < 256; ++v)
    histograms.GrayH[v] =
        (61 * histograms.RedH[v] + 174 * histograms.GreenH[v] + 21 * histograms.BlueH[v]) / 256;
}

void THistogramRules::SetDataFromShape(TdtpShape* shape) {
  if (shape != FShape) {
    FEffect = nullptr;
    FAutoLevels = false;
  }
  FShape = shape;
  // Cleared first: a measurement that fails leaves empty bins, not the last shape's.
  FHistograms = THistograms{};
  if (!shape) return;
  const std::unique_ptr<gr32::TBitmap32> bitmap = ExportForHistogram(*shape);
  CalcHistograms(bitmap.get(), FHistograms);
}

bool THistogramRules::AutoLevelsEnabled() const { return dynamic_cast<TdtpEffectShape*>(FShape) != nullptr; }

void THistogramRules::SetAutoLevels(bool value) {
  auto* effects = dynamic_cast<TdtpEffectShape*>(FShape);
  if (value == FAutoLevels || !effects) return;
  if (value) {
    auto levels = std::make_unique<TdtpBrightContrEffect>();
    TdtpBrightContrEffect* added = levels.get();
    effects->EffectAdd(std::move(levels));
    FEffect = added;
    // The bins of the shape as it was before the new effect; the window's grey bins are 64-bit,
    // the kit's 32-bit, which the bounded export never exceeds.
    TLuminanceHistogram bins{};
    for (size_t v = 0; v < 256; ++v)
      bins[v] = uint32_t(std::min<uint64_t>(FHistograms.GrayH[v], std::numeric_limits<uint32_t>::max()));
    float brightness = 0, contrast = 1;
    // No levels to stretch (everything in bin 0): the effect stays at its identity.
    if (CalcAutoLevels(bins, brightness, contrast)) {
      FEffect->SetBrightness(brightness);
      FEffect->SetContrast(contrast);
    }
    // The writers only rebuild the effect's tables; the shape's picture must follow them.
    FShape->InvalidateCache();
    FAutoLevels = true;
  } else {
    // Removed only while the shape still holds it.
    if (FEffect && effects->EffectIndexOf(FEffect) >= 0) effects->EffectRemove(FEffect);
    FEffect = nullptr;
    FAutoLevels = false;
  }
  SetDataFromShape(FShape);
}

}  // namespace vistrel::editors
