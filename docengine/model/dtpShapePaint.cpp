/*
 * Paints a shape and its children into a 32-bit bitmap, directly or through a cached picture, and
 * exports shapes as bitmaps. PaintTo discards shapes outside the rect, then hands on to
 * PaintCached, which samples the picture FCache prepares, or to RenderDIB, which sets the
 * transform, paints the shape and calls PaintTo for its children with the same rect. The device
 * context travels down this recursion with the cache ledger and clip scratch that nested calls
 * share. ShapeToPixel and its neighbours read the shape's current transform, so their results
 * belong to the bitmap it was last set for.
 */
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
#include "docengine/raster/dtpOrientation.h"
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
  // Boxes that merely touch do not meet: 0 to 10 and 10 to 20 fail on 10 < 10.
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
  // The parent may reach past the bitmap, while the row copies below address pixels directly and
  // need a box that lies inside it.
  box.Left = std::max(box.Left, 0);
  box.Top = std::max(box.Top, 0);
  box.Right = std::min(box.Right, bitmap.GetWidth());
  box.Bottom = std::min(box.Bottom, bitmap.GetHeight());
  if (box.Right <= box.Left || box.Bottom <= box.Top) return;
  TdtpClipScratch own;
  TdtpClipScratch& scratch = device.ClipScratch ? *device.ClipScratch : own;
  // Drawing can come back here for a child, which then works one Depth further on. Holding the
  // bitmaps by pointer keeps copy valid when such a nested call grows the list.
  if (scratch.Bitmaps.size() <= scratch.Depth) scratch.Bitmaps.push_back(std::make_unique<gr32::TBitmap32>());
  gr32::TBitmap32& copy = *scratch.Bitmaps[scratch.Depth];
  // Gives the level back on an exception too: PaintTo catches bad_alloc, and later shapes go on
  // using the same scratch.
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
  // The first pass gets 1, not 0, and the atomic increment gives concurrent callers different
  // numbers.
  return ++last;
}

int32_t TextCacheFactor(float fontHeightPt) {
  // Small text gets the larger factor, and the limits are inclusive: 9 gives 6, 12 gives 4, 100
  // gives 2 and 101 gives 1.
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
  // The outermost call for a device other than the screen opens one ledger and enters again with
  // it. RenderDIB passes the same device on, so the caches of the whole subtree are counted
  // together, and the set pointer stops a second round. The ledger lives on this stack frame and
  // must not be kept beyond the call.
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
  // A shape that no longer caches gives up its old picture, so that hit tests go by HitTestRegion
  // and not by outdated pixels.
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
  TdtpTransform t;
  gr32::TBitmap32* map = FCache.Prepare(*this, bitmap, rect, device, rectInShapeSpace, factor, t);
  if (!map) return;
  const gr32::TRect clip = map->GetClipRect();
  const TFloatRect mapRect{static_cast<float>(clip.Left), static_cast<float>(clip.Top),
                           static_cast<float>(clip.Right), static_cast<float>(clip.Bottom)};
  auto sample = [&](gr32::TBitmap32& target) {
    TdtpMapSampler sampler;
    sampler.SetOverSampling(InheritsFrom("TdtpCropBitmap") ? 1 : 2);
    sampler.SetMap(map);
    sampler.SetTransform(&t);
    sampler.SetDest(&target);
    sampler.SetDestRect(rect);
    // The skip rects hold for one target bitmap. In print preview the target is the scratch copy,
    // so they are not applied unless they were made for that copy.
    if (device.Skip && device.Skip->Target == &target) sampler.SetSkipRects(&device.Skip->Rects);
    sampler.SampleRect(mapRect);
  };
  if (inPrintPreview(*this))
    drawClippedToParent(*this, bitmap, device, sample);
  else
    sample(bitmap);
  // The cache may go only now, after sampling has finished with the map that came from it.
  // DropCacheAfterRender comes before the ledger, which otherwise decides whether the picture
  // still fits.
  if (device.DropCacheAfterRender) {
    DropCacheDIB();
  } else if (device.CacheLedger && FCache.Has()) {
    if (!FCache.KeepWithin(*device.CacheLedger)) DropCacheDIB();
  }
}

void TdtpShape::CacheTrimAbove(float pageY) { FCache.TrimAbove(*this, pageY); }

void TdtpShape::RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
  const double rw = rect.Right - rect.Left, rh = rect.Bottom - rect.Top;
  // Written as a negation so that a NaN size is turned away along with an empty or reversed rect.
  if (!(rw > 0 && rh > 0)) return;
  TdtpTransform t;
  t.Translate(-rect.Left, -rect.Top);
  // Together the two steps lay rect over the whole bitmap: with rect from 10 to 60 and 100 pixels
  // across, the scale is 2 and x = 35 lands on (35 - 10) * 2 = 50.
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
  // List order is stacking order, which the double-click test relies on when it walks backwards.
  // The children come after this shape's own painting and before its foreground.
  for (const auto& child : FShapes) {
    if (!child->GetVisible()) continue;
    // A line without width is upright, one without height level: both are drawn from their ends.
    if ((child->GetDocWidth() == 0 || child->GetDocHeight() == 0) && !child->InheritsFrom("TdtpLineShape")) continue;
    child->PaintTo(bitmap, rect, device, false);
  }
  PaintForeground(bitmap, device);
}

void TdtpShape::ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext&, const gr32::TPixelRows& rows) {
  // A mirroring moves rows and columns: its shape never has its cache made some rows at a time.
  if (FMirrored || FFlipped) VISTREL_SAFE_ASSERT_RECOVER_NOOP(rows.Covers(bitmap));
  if (FMirrored) FlipBitmapHorz(bitmap);
  if (FFlipped) FlipBitmapVert(bitmap);
}

std::unique_ptr<gr32::TBitmap32> TdtpShape::ExportToBitmap(int32_t width, int32_t height, int32_t curbSize,
                                                           TDeviceType deviceType) {
  // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and be refused as empty.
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
  // The curb is given in pixels but the rect in document units. For 200 x 100 pixels, a 100 x 50
  // box and a curb of 10, s is 2 and m is 5, so 110 units span 220 pixels.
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
// Lengths follow the vertical scale, also where the horizontal one differs.
int32_t TdtpShape::ShapeToPixel(float value) const { return roundPx(FTransform.VerticalScale(value)); }

TRect TdtpShape::CanvasRect() const {
  // Print preview cuts the children at this box, so the parent's transform has to be set before
  // they are painted, as RenderDIB does.
  const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth, FDocHeight});
  return TRect{a.X, a.Y, b.X, b.Y};
}

TFloatPoint TdtpShape::ShapeToCache(TFloatPoint p) const {
  // This point lies outside the picture, and HitTestCache takes it as a hit, so an invalid cache
  // does not make a shape unclickable.
  if (!CacheValid()) return TFloatPoint{-1, -1};
  const double d = FCache.Dpm();
  // The curb is rounded up to whole pixels before the point is added, so the shape's origin falls
  // on a pixel boundary: with d = 3, a curb of 1.5 takes 5 pixels and x = 2 lands on 11.
  return TFloatPoint{static_cast<float>(std::ceil(FCurbLeft * d) + p.X * d),
                     static_cast<float>(std::ceil(FCurbTop * d) + p.Y * d)};
}

TFloatPoint TdtpShape::ScreenToCache(TPoint p) const { return ShapeToCache(ScreenToShape(p)); }

}  // namespace vistrel
