#include "docengine/model/dtpShape.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <numbers>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
// ---------------------------------------------------------------------------------------------
// Painting, cache, exports and hit tests

namespace {

int32_t roundPx(double v) { return RoundPixel(v); }

bool floatRectsMeet(const TFloatRect& a, const TFloatRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool inPrintPreview(const TdtpShape& shape) {
  return shape.GetDocument() && shape.GetDocument()->GetIsPrintPreview() && !shape.InheritsFrom("TdtpPage");
}

// Draws into a copy of the parent's box on bitmap and transfers only that box back, so that the
// shape is cut at its parent (a card cell of a print sheet). Only the box is copied both ways:
// the rest of the copy is never read back.
template <class Draw>
void drawClippedToParent(const TdtpShape& shape, gr32::TBitmap32& bitmap, const TDeviceContext& device,
                         Draw&& draw) {
  const TdtpShape* parent = shape.GetParent();
  TRect box = parent ? parent->CanvasRect() : bitmap.GetBoundsRect();
  box.Left = std::max(box.Left, 0);
  box.Top = std::max(box.Top, 0);
  box.Right = std::min(box.Right, bitmap.GetWidth());
  box.Bottom = std::min(box.Bottom, bitmap.GetHeight());
  if (box.Right <= box.Left || box.Bottom <= box.Top) return;
  TdtpClipScratch own;
  TdtpClipScratch& scratch = device.ClipScratch ? *device.ClipScratch : own;
  if (scratch.Bitmaps.size() <= scratch.Depth) scratch.Bitmaps.push_back(std::make_unique<gr32::TBitmap32>());
  gr32::TBitmap32& copy = *scratch.Bitmaps[scratch.Depth];
  struct DepthGuard {
    size_t& Depth;
    explicit DepthGuard(size_t& depth) : Depth(depth) { ++Depth; }
    ~DepthGuard() { --Depth; }
  } guard(scratch.Depth);
  copy.SetSize(bitmap.GetWidth(), bitmap.GetHeight());
  copy.SetDrawMode(bitmap.GetDrawMode());
  copy.SetCombineMode(bitmap.GetCombineMode());
  copy.SetMasterAlpha(bitmap.GetMasterAlpha());
  copy.SetOuterColor(bitmap.GetOuterColor());
  copy.SetResampler(bitmap.GetResampler());
  copy.OnPixelCombine = bitmap.OnPixelCombine;
  copy.ResetClipRect();
  const size_t rowBytes = static_cast<size_t>(box.Right - box.Left) * sizeof(gr32::TColor32);
  for (int32_t y = box.Top; y < box.Bottom; ++y)
    std::memcpy(copy.GetPixelPtr(box.Left, y), bitmap.GetPixelPtr(box.Left, y), rowBytes);
  draw(copy);
  StretchBitmap32(bitmap, box, box, copy, box, bitmap.GetResampler(), bitmap.GetDrawMode(),
                  bitmap.OnPixelCombine);
}

}  // namespace

uint64_t NewRenderPass() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

int32_t TextCacheFactor(float fontHeightPt) {
  if (fontHeightPt <= 9) return 6;
  if (fontHeightPt <= 20) return 4;
  if (fontHeightPt <= 100) return 2;
  return 1;
}

int32_t TdtpShape::GetCacheFactor() const {
  if (InheritsFrom("TdtpTextBaseShape")) return TextCacheFactor(GetCacheFontHeight());
  if (InheritsFrom("TdtpPolygonShape")) return GetHasEffects() ? 1 : 2;
  if (InheritsFrom("TdtpExposedMetafile")) return 4;
  if (GetName() == "byltekst") return 20;
  return 1;
}

void TdtpShape::PaintTo(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                        bool rectInShapeSpace) {
  if (device.DeviceType != dtScreen && !device.CacheLedger) {
    TdtpCacheLedger ledger;
    TDeviceContext counted = device;
    counted.CacheLedger = &ledger;
    PaintTo(bitmap, rect, counted, rectInShapeSpace);
    return;
  }
  const TFloatRect area = rectInShapeSpace ? CurbedRect() : ParentRect(true);
  if (!floatRectsMeet(area, rect) && !InheritsFrom("TdtpLineShape")) return;
  if (GetMustCache()) {
    // Memory that cannot be had costs this shape its picture, never the rest of the page.
    try {
      PaintCached(bitmap, rect, device, rectInShapeSpace, GetCacheFactor());
    } catch (const std::bad_alloc&) {
      DropCacheDIB();
    }
    return;
  }
  DropCacheDIB();
  TFloatRect r = rect;
  if (!rectInShapeSpace) {
    const TFloatPoint tl = ParentToShape({rect.Left, rect.Top});
    const TFloatPoint br = ParentToShape({rect.Right, rect.Bottom});
    r = TFloatRect{tl.X, tl.Y, br.X, br.Y};
  }
  if (inPrintPreview(*this))
    drawClippedToParent(*this, bitmap, device, [&](gr32::TBitmap32& target) { RenderDIB(target, r, device); });
  else
    try {
      RenderDIB(bitmap, r, device);
    } catch (const std::bad_alloc&) {
      return;
    }
  if (device.DeviceType == dtScreen) PaintScreenOverlay(bitmap, r);
}

void TdtpShape::PaintCached(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                            bool rectInShapeSpace, int32_t factor) {
  const float rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  if (!(rw > 0 && rh > 0) || bitmap.Empty()) return;
  auto cacheToTarget = [&](double left, double top, double dpm) {
    TdtpTransform t;
    t.Translate(-left, -top);
    t.Scale(1 / dpm, 1 / dpm);
    if (!rectInShapeSpace) {
      t.Rotate(-FDocAngle, 0, 0);
      t.Translate(FDocLeft, FDocTop);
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
    return TCacheBox{std::ceil(FCurbLeft * dpm), std::ceil(FCurbTop * dpm), std::ceil((FDocWidth + FCurbRight) * dpm),
                     std::ceil((FDocHeight + FCurbBottom) * dpm)};
  };
  // The resolution asked for; the render may lower it.
  const float askedDpm = FPreview ? device.CacheDpm / 4 : static_cast<float>(factor) * device.CacheDpm;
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
    if (maxY + 4 < bitmap.GetWindowTop() || minY - 4 > bitmap.GetWindowBottom()) return;
  }
  // The bands of a picture draw a few rows of it at a time: a shape whose rows do not depend on
  // each other makes the rows of its cache that each drawing reads, and keeps them for the next.
  const bool byRows = device.RenderPass != 0 && device.DeviceType != dtScreen && !FPreview &&
                      !rectInShapeSpace && CacheRowsIndependent();
  const bool continued =
      FCachePartial && byRows && FCacheDIB && FCacheDpm > 0 && FCachePass == device.RenderPass;
  const bool render = !continued && (!CacheValid() || FCacheDpm == 0 ||
                                     (device.ForceResolution && device.CacheDpm != FCacheDpm &&
                                      (device.RenderPass == 0 || device.RenderPass != FCachePass)));
  if (render) {
    FCachePass = device.RenderPass;
    FCacheDpm = askedDpm;
    if (FCacheDpm == 0) FCacheDpm = device.CacheDpm;
    // No resolution asked for: nothing can be rendered, and nothing is divided by it.
    if (!(FCacheDpm > 0) || !std::isfinite(FCacheDpm)) {
      FCacheDpm = 0;
      return;
    }
  }
  double d = FCacheDpm;
  TCacheBox box = boxAt(d);
  // The cache's area in the shape's space.
  auto source = [&] {
    return TFloatRect{static_cast<float>(-box.L / d), static_cast<float>(-box.T / d), static_cast<float>(box.R / d),
                      static_cast<float>(box.B / d)};
  };
  const gr32::TColor32 edge = gr32::SetAlpha(gr32::Color32(FBHandleEdgeColor), 0);
  TDeviceContext cacheDevice = device;
  if (render) {
    // A shape too large for the render bounds at this resolution is cached at a lower one.
    const double fit = RenderFitScale(box.L + box.R, box.T + box.B);
    if (!(fit > 0)) {
      FCacheDpm = 0;
      return;
    }
    if (fit < 1) {
      FCacheDpm = static_cast<float>(d * fit);
      d = FCacheDpm;
      box = boxAt(d);
    }
    if (!FCacheDIB)
      FCacheDIB = device.CacheLedger && device.CacheLedger->Spare ? std::move(device.CacheLedger->Spare)
                                                                   : std::make_unique<gr32::TBitmap32>();
    FCachePartial = false;
    if (byRows) {
      // Its rows come as the bands need them: none yet.
      FCacheDIB->Delete();
      FCacheDIB->SetSizeSparse(static_cast<int32_t>(box.L + box.R), static_cast<int32_t>(box.T + box.B));
    } else {
      FCacheDIB->SetSize(static_cast<int32_t>(box.L + box.R), static_cast<int32_t>(box.T + box.B));
      if (!PaintDIBSetsEveryPixel()) FCacheDIB->Clear(edge);
    }
    FCacheDIB->SetOuterColor(edge);
    FCacheDIB->SetCombineMode(gr32::cmMerge);
    FCacheDIB->SetDrawMode(gr32::dmBlend);
    if (FCacheDIB->Empty()) return;
    cacheDevice.ActualDpm = FCacheDpm;
    if (byRows) {
      FCachePartial = true;
      FCacheTop = FCacheBottom = 0;
    } else {
      RenderDIB(*FCacheDIB, source(), cacheDevice);
      ApplyEffects(*FCacheDIB, cacheDevice);
      if (device.DeviceType == dtScreen) PaintScreenOverlay(*FCacheDIB, source());
    }
  }
  if (!FCacheDIB || FCacheDIB->Empty()) return;
  FCacheDIB->SetMasterAlpha(FMasterAlpha);

  TdtpTransform t = cacheToTarget(box.L, box.T, d);

  if (FCachePartial) {
    // The cache rows the target's window reads: the window's rows (one more either side for the
    // oversampling) taken back through the transform, and two more for the bilinear mix.
    const double y0 = t.XFormP({0, 0}).Y, y1 = t.XFormP({0, 1}).Y, scale = y1 - y0;
    if (!(std::abs(scale) > 0) || !std::isfinite(scale)) return;
    const double a = (bitmap.GetWindowTop() - 1 - y0) / scale,
                 b = (bitmap.GetWindowBottom() + 1 - y0) / scale;
    const int32_t h = FCacheDIB->GetHeight();
    const int32_t top = static_cast<int32_t>(std::clamp(std::floor(std::min(a, b)) - 2, 0.0, double(h)));
    const int32_t bottom = static_cast<int32_t>(std::clamp(std::ceil(std::max(a, b)) + 3, 0.0, double(h)));
    auto make = [&](int32_t from, int32_t to) {
      if (from >= to) return;
      cacheDevice.ActualDpm = FCacheDpm;
      const gr32::TRowWindowScope window(*FCacheDIB, from, to);
      if (!PaintDIBSetsEveryPixel()) FCacheDIB->Clear(edge);
      RenderDIB(*FCacheDIB, source(), cacheDevice);
      ApplyEffects(*FCacheDIB, cacheDevice);
    };
    if (FCacheTop >= FCacheBottom || top < FCacheTop || top > FCacheBottom) FCacheTop = FCacheBottom = top;
    FCacheDIB->HoldRows(FCacheTop, std::max(bottom, FCacheBottom));
    if (bottom > FCacheBottom) {
      make(FCacheBottom, bottom);
      FCacheBottom = bottom;
    }
  }

  const gr32::TRect clip = FCacheDIB->GetClipRect();
  const TFloatRect mapRect{static_cast<float>(clip.Left), static_cast<float>(clip.Top),
                           static_cast<float>(clip.Right), static_cast<float>(clip.Bottom)};
  auto sample = [&](gr32::TBitmap32& target) {
    TdtpMapSampler sampler;
    sampler.SetOverSampling(InheritsFrom("TdtpCropBitmap") ? 1 : 2);
    sampler.SetMap(FCacheDIB.get());
    sampler.SetTransform(&t);
    sampler.SetDest(&target);
    sampler.SetDestRect(rect);
    if (device.Skip && device.Skip->Target == &target) sampler.SetSkipRects(&device.Skip->Rects);
    sampler.SampleRect(mapRect);
  };
  if (inPrintPreview(*this))
    drawClippedToParent(*this, bitmap, device, sample);
  else
    sample(bitmap);
  if (device.DropCacheAfterRender) {
    DropCacheDIB();
  } else if (device.CacheLedger && FCacheDIB) {
    const int64_t bytes = int64_t{FCacheDIB->GetWidth()} * FCacheDIB->GetHeight() * 4;
    if (device.CacheLedger->KeptBytes + bytes > cMaxKeptCacheBytes) {
      device.CacheLedger->Spare = std::move(FCacheDIB);
      DropCacheDIB();
    } else
      device.CacheLedger->KeptBytes += bytes;
  }
}

void TdtpShape::CacheTrimAbove(float pageY) {
  if (!FCachePartial || !FCacheDIB || !(FCacheDpm > 0)) return;
  // Unturned, so a cache row is a page row; a few rows of margin for the sampling.
  const double row = std::ceil(FCurbTop * FCacheDpm) + (double(pageY) - FDocTop) * FCacheDpm - 4;
  const int32_t upTo =
      static_cast<int32_t>(std::clamp(std::floor(row), double(FCacheTop), double(FCacheBottom)));
  FCacheDIB->HoldRows(upTo, FCacheBottom);
  FCacheTop = upTo;
}

void TdtpShape::RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
  const double rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  if (!(rw > 0 && rh > 0)) return;
  TdtpTransform t;
  t.Translate(-rect.Left, -rect.Top);
  t.Scale(bitmap.GetWidth() / rw, bitmap.GetHeight() / rh);
  SetTransformMatrix(t.GetMatrix());
  PaintDIB(bitmap, device);
  if (UseCanvasPainting()) {
    // The canvas leaves what it paints with alpha 0; inverting around it makes that opaque and
    // gives the other pixels their alpha back.
    InvertAlpha(&bitmap);
    vcl::TCanvas canvas(&bitmap);
    PaintCanvas(canvas, device);
    InvertAlpha(&bitmap);
  }
  for (const auto& child : FShapes) {
    if (!child->GetVisible() || child->GetDocWidth() == 0) continue;
    if (child->GetDocHeight() == 0 && !child->InheritsFrom("TdtpLineShape")) continue;
    child->PaintTo(bitmap, rect, device, false);
  }
  PaintForeground(bitmap, device);
}

void TdtpShape::ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (FMirrored)
    for (int32_t y = 0; y < h; ++y) std::reverse(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w);
  if (FFlipped)
    for (int32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w, bitmap.GetScanLine(h - 1 - y));
}

std::unique_ptr<gr32::TBitmap32> TdtpShape::ExportToBitmap(int32_t width, int32_t height, int32_t curbSize,
                                                           TDeviceType deviceType) {
  if (int64_t(width) * height <= 0 || curbSize < 0) return nullptr;
  auto result = std::make_unique<gr32::TBitmap32>();
  ExportToBitmapDIB(result.get(), width, height, curbSize, deviceType);
  return result;
}

namespace {

// Dots per mm of an export of width x height pixels: the box fits; a box without width or height
// scales by its other side alone; without both it is 0 and nothing is drawn.
double exportScale(int32_t width, int32_t height, float docWidth, float docHeight) {
  if (docWidth > 0 && docHeight > 0) return std::min(double(height) / docHeight, double(width) / docWidth);
  if (docHeight > 0) return double(height) / docHeight;
  if (docWidth > 0) return double(width) / docWidth;
  return 0;
}

TDeviceContext exportDevice(TDeviceType deviceType, gr32::TColor32 background, double dpm) {
  TDeviceContext device;
  device.DeviceType = deviceType;
  device.Background = background;
  device.ActualDpm = device.CacheDpm = static_cast<float>(dpm);
  device.Quality = dtpsfLinear;
  return device;
}

}  // namespace

void TdtpShape::ExportToBitmapDIB(gr32::TBitmap32* dib, int32_t width, int32_t height, int32_t curbSize,
                                  TDeviceType deviceType) {
  if (!dib || int64_t(width) * height <= 0 || curbSize < 0) return;
  dib->SetSize(width + 2 * curbSize, height + 2 * curbSize);
  const gr32::TColor32 edge = gr32::SetAlpha(gr32::Color32(FBHandleEdgeColor), 0);
  dib->Clear(edge);
  dib->SetOuterColor(edge);
  const double s = exportScale(width, height, FDocWidth, FDocHeight);
  if (!(s > 0)) return;
  const float m = static_cast<float>(curbSize / s);
  const TDeviceContext device = exportDevice(deviceType, 0x00FFFFFF, s);
  PaintTo(*dib, TFloatRect{-m, -m, FDocWidth + m, FDocHeight + m}, device, true);
}

void TdtpShape::ExportShapeToBitmap(gr32::TBitmap32* dib, int32_t width, int32_t height,
                                    TDeviceType deviceType) {
  if (!dib || int64_t(width) * height <= 0) return;
  dib->SetSize(width, height);
  dib->Clear(0x00FFFFFF);
  const double s = exportScale(width, height, FDocWidth, FDocHeight);
  if (!(s > 0)) return;
  const TDeviceContext device = exportDevice(deviceType, 0, s);
  PaintTo(*dib, TFloatRect{0, 0, FDocWidth, FDocHeight}, device, true);
}

int32_t TdtpShape::ShapeToPointX(float x) const { return roundPx(FTransform.XFormX(x)); }
int32_t TdtpShape::ShapeToPointY(float y) const { return roundPx(FTransform.XFormY(y)); }
int32_t TdtpShape::ShapeToPixel(float value) const { return roundPx(FTransform.VerticalScale(value)); }

TRect TdtpShape::CanvasRect() const {
  const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth, FDocHeight});
  return TRect{a.X, a.Y, b.X, b.Y};
}

TFloatPoint TdtpShape::ShapeToCache(TFloatPoint p) const {
  if (!CacheValid()) return TFloatPoint{-1, -1};
  const double d = FCacheDpm;
  return TFloatPoint{static_cast<float>(std::ceil(FCurbLeft * d) + p.X * d),
                     static_cast<float>(std::ceil(FCurbTop * d) + p.Y * d)};
}

TFloatPoint TdtpShape::ScreenToCache(TPoint p) const { return ShapeToCache(ScreenToShape(p)); }

}  // namespace vistrel
