/*
 * Finds which part of a shape lies under a screen point and draws its selection, drag and insert
 * borders. A point must first fall inside the outline from BoundsRegion; then the alpha of the
 * cached picture decides or, without a picture, the shape's box as a screen polygon. Double clicks
 * try the children before the shape itself. Handle tests and the selection and drag borders share
 * the painter in FHandles, made on first need, whose block handles CreateHandles rebuilds.
 */
#include "docengine/model/dtpShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

int32_t roundPx(double v) { return RoundPixel(v); }

}  // namespace

bool TdtpShape::HitTestCache(TPoint pos) {
  const gr32::TBitmap32* picture = GetCacheDIB();
  // Without a picture nothing can rule the point out, so it counts as a hit. The same goes below
  // for a point outside the clip rect, such as the (-1, -1) that ShapeToCache gives for an invalid
  // cache.
  if (!picture) return true;
  const TFloatPoint c = ScreenToCache(pos);
  const TPoint px{roundPx(c.X), roundPx(c.Y)};
  const gr32::TRect clip = picture->GetClipRect();
  if (px.X < clip.Left || px.X >= clip.Right || px.Y < clip.Top || px.Y >= clip.Bottom) return true;
  if (!FDocument) return false;
  // The limit follows the shape's own alpha, so a faded shape stays clickable: 255 gives 50, 128
  // gives 6400 / 255 = 25, and 5 gives 0, where a pixel alpha of 1 is enough.
  const uint32_t threshold = FMasterAlpha * 50 / 255;
  for (int32_t i = 0; i < FDocument->GetSmartHitPointCount(); ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (gr32::AlphaComponent(picture->GetPixelS(px.X + o.X, px.Y + o.Y)) > threshold) return true;
  }
  return false;
}

THitTestInfo TdtpShape::GetHitTestInfoAt(TPoint pos) {
  if (!BoundsRegion().Contains(pos)) return htNone;
  if (GetCacheDIB()) return HitTestCache(pos) ? htShape : htNone;
  const vcl::TRegion region = HitTestRegion();
  if (region.Empty() || !FDocument) return htNone;
  for (int32_t i = 0; i < FDocument->GetSmartHitPointCount(); ++i) {
    const TPoint o = FDocument->GetSmartHitPoints(i);
    if (region.Contains(TPoint{pos.X + o.X, pos.Y + o.Y})) return htShape;
  }
  return htNone;
}

THitTestInfo TdtpShape::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
  shape = nullptr;
  if (!BoundsRegion().Contains(pos)) return htNone;
  shape = this;
  // RenderDIB paints the children first to last, so the walk runs backwards to let the topmost one
  // answer first.
  for (auto it = FShapes.rbegin(); it != FShapes.rend(); ++it) {
    TdtpShape* found = nullptr;
    const THitTestInfo info = (*it)->GetHitTestInfoDblClickAt(pos, found);
    if (info != htNone) {
      shape = found;
      return info;
    }
  }
  // A shape with children is hit through them alone: a click in a gap between them gives htNone.
  if (!FShapes.empty()) return htNone;
  if (GetCacheDIB() && !HitTestCache(pos)) {
    shape = nullptr;
    return htNone;
  }
  return htShape;
}

namespace {

vcl::TRegion screenRegion(const TdtpShape& shape, const TFloatRect& r) {
  // The corners run round the box, as a crossing order would give a bow-tie polygon. Mapping each
  // by itself lets the region follow a rotated shape.
  const TFloatPoint corners[4] = {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}};
  std::vector<TPoint> points;
  points.reserve(4);
  for (const TFloatPoint& c : corners) {
    const TFloatPoint s = shape.ShapeToScreen(c);
    points.push_back(TPoint{roundPx(s.X), roundPx(s.Y)});
  }
  return vcl::TRegion(std::move(points));
}

}  // namespace

vcl::TRegion TdtpShape::HitTestRegion() {
  return screenRegion(*this, TFloatRect{0, 0, FDocWidth, FDocHeight});
}

vcl::TRegion TdtpShape::BoundsRegion() const { return screenRegion(*this, CurbedRect()); }

TRect TdtpShape::BoundsRect() const {
  const TFloatRect r = CurbedRect();
  const TFloatPoint corners[4] = {{r.Left, r.Top}, {r.Left, r.Bottom}, {r.Right, r.Bottom}, {r.Right, r.Top}};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    const TFloatPoint s = ShapeToScreen(corners[i]);
    x0 = i ? std::min<double>(x0, s.X) : s.X;
    y0 = i ? std::min<double>(y0, s.Y) : s.Y;
    x1 = i ? std::max<double>(x1, s.X) : s.X;
    y1 = i ? std::max<double>(y1, s.Y) : s.Y;
  }
  // Moving half a pixel outwards before rounding to nearest takes in partly covered pixels: 10.3
  // becomes 9.8 and then 10, 20.2 becomes 20.7 and then 21.
  return TRect{roundPx(x0 - 0.5), roundPx(y0 - 0.5), roundPx(x1 + 0.5), roundPx(y1 + 0.5)};
}

bool TdtpShape::IntersectWithRect(const TRect& rect) const { return BoundsRegion().IntersectsRect(rect); }

void TdtpShape::MakeSilhouette(gr32::TBitmap32& bitmap, gr32::TColor32 color) {
  gr32::TColor32* p = bitmap.GetBits();
  const size_t n = size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight());
  for (size_t i = 0; i < n; ++i) p[i] = gr32::AlphaComponent(p[i]) == 0 ? (p[i] | 0xFF000000u) : color;
}

void TdtpShape::EnsureHandlePainter() {
  if (FHandles) return;
  if (FDocument) FDocument->CreateHandlePainter(this, FHandles);
  if (!FHandles) FHandles = std::make_unique<TdtpHandlePainter>();
  FHandles->SetShape(this);
}

void TdtpShape::CreateHandles() {
  EnsureHandlePainter();
  FHandles->CreateBlockHandles();
}

namespace {

// The range test leans on the order of THitTestInfo: a value inserted between htLT and htTop would
// be barred along with resizing.
bool isResizeOrPoint(THitTestInfo h) { return (h >= htLT && h <= htTop) || h == htPoint; }

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  // Clamping measures to the nearer end when the foot point falls outside: from (13, 4) to the
  // segment (0, 0)-(10, 0), t is 1.3, becomes 1, and the distance is 5.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool rectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

THitTestInfo TdtpShape::HitTestHandles(TPoint pos) {
  // HandlesBoundsRect calls CreateHandles, so FHandles exists for the loops below; an unselected
  // shape skips that work.
  if (!FSelected || !rectHolds(HandlesBoundsRect(), pos)) return htNone;
  FDragHandle = -1;
  THitTestInfo result = htNone;
  auto allowed = [this](THitTestInfo h) { return isResizeOrPoint(h) && !FAllowResize ? htNone : h; };
  for (int32_t i = 0; i < FHandles->GetHandleCount(); ++i) {
    if (!rectHolds(FHandles->GetHandleRect(i), pos)) continue;
    result = allowed(FHandles->GetHandles(i)->HitTest);
    if (result != htNone) {
      FDragHandle = i;
      break;
    }
  }
  if (result == htNone) {
    for (int32_t i = 0; i < FHandles->GetDragLineCount(); ++i) {
      const TdtpDragLine* line = FHandles->GetDragLines(i);
      const TdtpHandle* h1 = FHandles->GetHandles(line->H1);
      const TdtpHandle* h2 = FHandles->GetHandles(line->H2);
      if (!h1 || !h2) continue;
      const TFloatPoint a = ShapeToScreen(h1->Pos), b = ShapeToScreen(h2->Pos);
      if (segmentDistance(pos.X, pos.Y, a.X, a.Y, b.X, b.Y) >= 3) continue;
      result = allowed(line->HitTest);
      if (result != htNone) break;
    }
  }
  // Rotation is checked after the search, not in allowed, so a barred rotate handle ends the test
  // with htNone and does not let a drag line beneath it answer.
  if (result == htRotate && !FAllowRotate) {
    FDragHandle = -1;
    return htNone;
  }
  return result;
}

TRect TdtpShape::HandlesBoundsRect() {
  CreateHandles();
  TRect r = BoundsRect();
  if (FAllowSelect) {
    for (int32_t i = 0; i < FHandles->GetHandleCount(); ++i) {
      const TRect h = FHandles->GetHandleRect(i);
      r.Left = std::min(r.Left, h.Left);
      r.Top = std::min(r.Top, h.Top);
      r.Right = std::max(r.Right, h.Right);
      r.Bottom = std::max(r.Bottom, h.Bottom);
    }
  }
  return r;
}

void TdtpShape::PaintSelectionBorder(vcl::TCanvas& canvas) {
  if (!FDocument) return;
  CreateHandles();
  FHandles->PaintSelectionBorder(canvas);
}

void TdtpShape::PaintDragBorder(vcl::TCanvas& canvas) {
  if (!FDocument) return;
  // Unlike the selection border, this does not rebuild the handles; it just makes sure that there
  // is a painter.
  EnsureHandlePainter();
  FHandles->PaintDragBorder(canvas);
}

void TdtpShape::PaintInsertBorder(vcl::TCanvas& canvas, const TRect& rect, TColor color) {
  canvas.GetPen().SetColor(color);
  canvas.GetPen().SetStyle(vcl::psDot);
  // With an XOR pen, drawing the same rect a second time restores the pixels, so the border can be
  // moved without repainting what is below.
  canvas.GetPen().SetMode(vcl::pmXor);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  canvas.Rectangle(rect);
}

}  // namespace vistrel
