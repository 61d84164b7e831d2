#include "docengine/model/dtpShapeCache.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpShape.h"
#include "docengine/raster/dtpRenderLimits.h"

namespace vistrel {

void TdtpShapeCache::Drop() {
  FBitmap.reset();
  FDpm = 0;
  FPartial = false;
}

gr32::TBitmap32* TdtpShapeCache::Prepare(TdtpShape& shape, const gr32::TBitmap32& bitmap, const TFloatRect& rect,
                                         const TDeviceContext& device, bool rectInShapeSpace, int32_t factor,
                                         TdtpTransform& toTarget) {
  const float rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  if (!(rw > 0 && rh > 0) || bitmap.Empty()) return nullptr;
  auto cacheToTarget = [&](double left, double top, double dpm) {
    TdtpTransform t;
    t.Translate(-left, -top);
    t.Scale(1 / dpm, 1 / dpm);
    if (!rectInShapeSpace) {
      t.Rotate(-shape.GetDocAngle(), 0, 0);
      t.Translate(shape.GetDocLeft(), shape.GetDocTop());
    }
    t.Translate(-rect.Left, -rect.Top);
    t.Scale(bitmap.GetWidth() / static_cast<double>(rw), bitmap.GetHeight() / static_cast<double>(rh));
    return t;
  };
  // The cache's pixels at dpm left of and above the shape's corner (L, T) and from it to the
  // right and bottom edges (R, B).
  struct TCacheBox {
    double L, T, R, B;
  };
  auto boxAt = [&](double dpm) {
    return TCacheBox{std::ceil(shape.GetEffectiveCurbLeft() * dpm), std::ceil(shape.GetEffectiveCurbTop() * dpm),
                     std::ceil((shape.GetDocWidth() + shape.GetEffectiveCurbRight()) * dpm),
                     std::ceil((shape.GetDocHeight() + shape.GetEffectiveCurbBottom()) * dpm)};
  };
  // The resolution asked for; the render may lower it.
  float askedDpm = shape.GetPreview() ? device.CacheDpm / 4 : static_cast<float>(factor) * device.CacheDpm;
  if (device.DeviceType != dtScreen && askedDpm > cMaxPrintCacheDpm)
    askedDpm = std::max(device.CacheDpm, cMaxPrintCacheDpm);
  // A target that wants only some of its rows gets nothing from a shape drawn wholly outside them,
  // so its cache is not made for it. A few pixels of margin cover the rounding of the cache's
  // edges and the sampling around them.
  if (bitmap.GetWindowBottom() - bitmap.GetWindowTop() < bitmap.GetHeight() &&
      device.DeviceType != dtScreen && askedDpm > 0 && std::isfinite(askedDpm)) {
    const TCacheBox a = boxAt(askedDpm);
    const float w = float(a.L + a.R), h = float(a.T + a.B);
    TFloatPoint corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cacheToTarget(a.L, a.T, askedDpm).XFormPoints(corners, 4);
    double minY = corners[0].Y, maxY = corners[0].Y;
    for (const TFloatPoint& c : corners)
      minY = std::min<double>(minY, c.Y), maxY = std::max<double>(maxY, c.Y);
    if (maxY + 4 < bitmap.GetWindowTop() || minY - 4 > bitmap.GetWindowBottom()) return nullptr;
  }
  // The bands of a picture draw a few rows of it at a time: a shape whose rows do not depend on
  // each other makes the rows of its cache that each drawing reads, and keeps them for the next.
  const bool byRows = device.RenderPass != 0 && device.DeviceType != dtScreen && !shape.GetPreview() &&
                      !rectInShapeSpace && shape.CacheRowsIndependent();
  const bool continued = FPartial && byRows && FBitmap && FDpm > 0 && FPass == device.RenderPass;
  const bool render = !continued && (!Valid() ||
                                     (device.ForceResolution && device.CacheDpm != FDpm &&
                                      (device.RenderPass == 0 || device.RenderPass != FPass)));
  if (render) {
    FPass = device.RenderPass;
    FDpm = askedDpm;
    if (FDpm == 0) FDpm = device.CacheDpm;
    // No resolution asked for: nothing can be rendered, and nothing is divided by it.
    if (!(FDpm > 0) || !std::isfinite(FDpm)) {
      FDpm = 0;
      return nullptr;
    }
  }
  double d = FDpm;
  TCacheBox box = boxAt(d);
  // The cache's area in the shape's space.
  auto source = [&] {
    return TFloatRect{static_cast<float>(-box.L / d), static_cast<float>(-box.T / d), static_cast<float>(box.R / d),
                      static_cast<float>(box.B / d)};
  };
  const gr32::TColor32 edge = gr32::SetAlpha(gr32::Color32(shape.GetBHandleEdgeColor()), 0);
  TDeviceContext cacheDevice = device;
  if (render) {
    // A shape too large for the render bounds at this resolution is cached at a lower one.
    const double fit = RenderFitScale(box.L + box.R, box.T + box.B);
    if (!(fit > 0)) {
      FDpm = 0;
      return nullptr;
    }
    if (fit < 1) {
      FDpm = static_cast<float>(d * fit);
      d = FDpm;
      box = boxAt(d);
    }
    if (!FBitmap)
      FBitmap = device.CacheLedger && device.CacheLedger->Spare ? std::move(device.CacheLedger->Spare)
                                                                 : std::make_unique<gr32::TBitmap32>();
    FPartial = false;
    if (byRows) {
      // Its rows come as the bands need them: none yet.
      FBitmap->Delete();
      FBitmap->SetSizeSparse(static_cast<int32_t>(box.L + box.R), static_cast<int32_t>(box.T + box.B));
    } else {
      // A cache the bands made, or a spare one of them, holds only some rows: it is made plain.
      if (FBitmap->IsSparse()) FBitmap->Delete();
      FBitmap->SetSize(static_cast<int32_t>(box.L + box.R), static_cast<int32_t>(box.T + box.B));
      if (!shape.PaintDIBSetsEveryPixel()) FBitmap->Clear(edge);
    }
    FBitmap->SetOuterColor(edge);
    FBitmap->SetCombineMode(gr32::cmMerge);
    FBitmap->SetDrawMode(gr32::dmBlend);
    if (FBitmap->Empty()) return nullptr;
    cacheDevice.ActualDpm = FDpm;
    if (byRows) {
      FPartial = true;
      FTop = FBottom = 0;
    } else {
      shape.RenderDIB(*FBitmap, source(), cacheDevice);
      shape.ApplyEffects(*FBitmap, cacheDevice, gr32::TPixelRows::All(*FBitmap));
      if (device.DeviceType == dtScreen) shape.PaintScreenOverlay(*FBitmap, source());
    }
  }
  if (!FBitmap || FBitmap->Empty()) return nullptr;
  FBitmap->SetMasterAlpha(shape.GetMasterAlpha());

  toTarget = cacheToTarget(box.L, box.T, d);

  if (FPartial) {
    // The cache rows the target's window reads: the window's rows (one more either side for the
    // oversampling) taken back through the transform, and two more for the bilinear mix.
    const double y0 = toTarget.XFormP({0, 0}).Y, y1 = toTarget.XFormP({0, 1}).Y, scale = y1 - y0;
    if (!(std::abs(scale) > 0) || !std::isfinite(scale)) return nullptr;
    const double a = (bitmap.GetWindowTop() - 1 - y0) / scale,
                 b = (bitmap.GetWindowBottom() + 1 - y0) / scale;
    const int32_t h = FBitmap->GetHeight();
    const int32_t top = static_cast<int32_t>(std::clamp(std::floor(std::min(a, b)) - 2, 0.0, double(h)));
    const int32_t bottom = static_cast<int32_t>(std::clamp(std::ceil(std::max(a, b)) + 3, 0.0, double(h)));
    // Only the shape's own drawing keeps to a row window (CacheRowsIndependent); its effects are
    // told the rows.
    auto make = [&](int32_t from, int32_t to) {
      if (from >= to) return;
      cacheDevice.ActualDpm = FDpm;
      {
        const gr32::TRowWindowScope window(*FBitmap, from, to);
        if (!shape.PaintDIBSetsEveryPixel()) FBitmap->Clear(edge);
        shape.RenderDIB(*FBitmap, source(), cacheDevice);
      }
      shape.ApplyEffects(*FBitmap, cacheDevice, gr32::TPixelRows{from, to});
    };
    if (FTop >= FBottom || top < FTop || top > FBottom) FTop = FBottom = top;
    FBitmap->HoldRows(FTop, std::max(bottom, FBottom));
    if (bottom > FBottom) {
      make(FBottom, bottom);
      FBottom = bottom;
    }
    VISTREL_SAFE_ASSERT_RECOVER(top >= FTop && bottom <= FBottom) { return nullptr; }
  }
  return FBitmap.get();
}

bool TdtpShapeCache::KeepWithin(TdtpCacheLedger& ledger) {
  if (!FBitmap) return true;
  const int64_t bytes = int64_t{FBitmap->GetWidth()} * FBitmap->GetHeight() * 4;
  if (ledger.KeptBytes + bytes > cMaxKeptCacheBytes) {
    ledger.Spare = std::move(FBitmap);
    return false;
  }
  ledger.KeptBytes += bytes;
  return true;
}

void TdtpShapeCache::TrimAbove(const TdtpShape& shape, float pageY) {
  if (!FPartial || !FBitmap || !(FDpm > 0)) return;
  // Unturned, so a cache row is a page row; a few rows of margin for the sampling.
  const double row =
      std::ceil(shape.GetEffectiveCurbTop() * FDpm) + (double(pageY) - shape.GetDocTop()) * FDpm - 4;
  const int32_t upTo = static_cast<int32_t>(std::clamp(std::floor(row), double(FTop), double(FBottom)));
  FBitmap->HoldRows(upTo, FBottom);
  FTop = upTo;
}

}  // namespace vistrel
