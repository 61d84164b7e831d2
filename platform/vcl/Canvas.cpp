#include "platform/vcl/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel::vcl {
namespace {

// 0x00BBGGRR (system colours resolved) -> 0x00RRGGBB.
uint32_t colorToPixel(TColor color) {
  const uint32_t c = static_cast<uint32_t>(ColorToRGB(color)) & 0xFFFFFF;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint32_t rasterOp(TPenMode mode, uint32_t p, uint32_t d) {
  switch (mode) {
    case pmBlack:
      return 0;
    case pmWhite:
      return 0xFFFFFFFFu;
    case pmNop:
      return d;
    case pmNot:
      return ~d;
    case pmCopy:
      return p;
    case pmNotCopy:
      return ~p;
    case pmMergePenNot:
      return p | ~d;
    case pmMaskPenNot:
      return p & ~d;
    case pmMergeNotPen:
      return ~p | d;
    case pmMaskNotPen:
      return ~p & d;
    case pmMerge:
      return p | d;
    case pmNotMerge:
      return ~(p | d);
    case pmMask:
      return p & d;
    case pmNotMask:
      return ~(p & d);
    case pmXor:
      return p ^ d;
    case pmNotXor:
      return ~(p ^ d);
  }
  return d;
}

// On and off runs of the styled one-pixel pens, starting with "on".
struct Pattern {
  const uint8_t* runs;
  uint32_t count;
  uint32_t length;
};

Pattern patternOf(TPenStyle style) {
  static const uint8_t dash[] = {18, 6};
  static const uint8_t dot[] = {3, 3};
  static const uint8_t dashDot[] = {9, 6, 3, 6};
  static const uint8_t dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash:
      return {dash, 2, 24};
    case psDot:
      return {dot, 2, 6};
    case psDashDot:
      return {dashDot, 4, 24};
    case psDashDotDot:
      return {dashDotDot, 6, 24};
    default:
      return {nullptr, 0, 0};  // solid, inside frame, user styles
  }
}

TRect normalized(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

TCanvas::TCanvas(gr32::TBitmap32* bitmap) : FBitmap(bitmap) {}

TRect TCanvas::GetClipRect() const {
  if (!FBitmap) return TRect{0, 0, 0, 0};
  TRect r{0, 0, FBitmap->GetWidth(), FBitmap->GetHeight()};
  if (FHasClip) {
    r.Left = std::max(r.Left, FClip.Left);
    r.Top = std::max(r.Top, FClip.Top);
    r.Right = std::min(r.Right, FClip.Right);
    r.Bottom = std::min(r.Bottom, FClip.Bottom);
  }
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void TCanvas::SetClipRect(const TRect& rect) {
  FClip = rect;
  FHasClip = true;
}

void TCanvas::ResetClipRect() { FHasClip = false; }

bool TCanvas::PatternOn() {
  if (FPen.GetWidth() > 1) return true;
  const Pattern p = patternOf(FPen.GetStyle());
  if (!p.runs) return true;
  uint32_t pos = FPatternPos++ % p.length;
  for (uint32_t i = 0; i < p.count; ++i) {
    if (pos < p.runs[i]) return i % 2 == 0;
    pos -= p.runs[i];
  }
  return true;
}

void TCanvas::BeginMask(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TRect clip = GetClipRect();
  FMaskLeft = std::max(left, clip.Left);
  FMaskTop = std::max(top, clip.Top);
  FMaskWidth = std::max(0, std::min(right, clip.Right) - FMaskLeft);
  FMaskHeight = std::max(0, std::min(bottom, clip.Bottom) - FMaskTop);
  FMask.assign(static_cast<size_t>(FMaskWidth) * static_cast<size_t>(FMaskHeight), 0);
}

void TCanvas::MarkPen(int32_t x, int32_t y) {
  const int32_t mx = x - FMaskLeft, my = y - FMaskTop;
  if (mx < 0 || my < 0 || mx >= FMaskWidth || my >= FMaskHeight) return;
  FMask[static_cast<size_t>(my) * FMaskWidth + mx] = 2;
}

namespace {

// Whether pixel (x, y) of the bitmap lies on a line of the hatch.
bool hatchOn(TBrushStyle style, int32_t x, int32_t y) {
  const int32_t cx = x & 7, cy = y & 7;
  const bool horizontal = cy == 0, vertical = cx == 0;
  const bool forward = cx == cy, backward = cx == 7 - cy;
  switch (style) {
    case bsHorizontal:
      return horizontal;
    case bsVertical:
      return vertical;
    case bsFDiagonal:
      return forward;
    case bsBDiagonal:
      return backward;
    case bsCross:
      return horizontal || vertical;
    case bsDiagCross:
      return forward || backward;
    default:
      return true;
  }
}

}  // namespace

void TCanvas::MarkBrush(int32_t x, int32_t y) {
  if (!hatchOn(FBrush.GetStyle(), x, y)) return;
  const int32_t mx = x - FMaskLeft, my = y - FMaskTop;
  if (mx < 0 || my < 0 || mx >= FMaskWidth || my >= FMaskHeight) return;
  uint8_t& m = FMask[static_cast<size_t>(my) * FMaskWidth + mx];
  if (m == 0) m = 1;
}

void TCanvas::MarkStrokePoint(int32_t x, int32_t y) {
  const int32_t w = FPen.GetWidth();
  if (w <= 1) {
    MarkPen(x, y);
    return;
  }
  // A round pen tip of diameter w centred on the pixel (on its corner for even widths).
  const double c = (w % 2 == 0) ? 0.5 : 0.0;
  const double r2 = (w / 2.0) * (w / 2.0);
  const int32_t lo = -(w - 1) / 2, hi = w / 2;
  for (int32_t dy = lo; dy <= hi; ++dy)
    for (int32_t dx = lo; dx <= hi; ++dx) {
      const double fx = dx - c, fy = dy - c;
      if (fx * fx + fy * fy <= r2 + 1e-9) MarkPen(x + dx, y + dy);
    }
}

void TCanvas::MarkSegment(TPoint a, TPoint b, bool includeLast) {
  int32_t x = a.X, y = a.Y;
  const int32_t dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  const int32_t sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    const bool last = x == b.X && y == b.Y;
    if (last && !includeLast) break;
    if (PatternOn()) MarkStrokePoint(x, y);
    if (last) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void TCanvas::ApplyMask() {
  if (!FBitmap || FMaskWidth == 0 || FMaskHeight == 0) return;
  const uint32_t pen = colorToPixel(FPen.GetColor());
  const uint32_t brush = colorToPixel(FBrush.GetColor());
  for (int32_t my = 0; my < FMaskHeight; ++my) {
    uint32_t* row = FBitmap->GetScanLine(FMaskTop + my) + FMaskLeft;
    const uint8_t* m = &FMask[static_cast<size_t>(my) * FMaskWidth];
    for (int32_t mx = 0; mx < FMaskWidth; ++mx) {
      if (m[mx] == 2)
        row[mx] = rasterOp(FPen.GetMode(), pen, row[mx]);
      else if (m[mx] == 1)
        row[mx] = rasterOp(FPen.GetMode(), brush, row[mx]);
    }
  }
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = FPenPos, to{x, y};
  FPenPos = to;
  if (!PenVisible()) return;
  const int32_t m = FPen.GetWidth();
  BeginMask(std::min(from.X, to.X) - m, std::min(from.Y, to.Y) - m, std::max(from.X, to.X) + m + 1,
            std::max(from.Y, to.Y) + m + 1);
  ResetPattern();
  MarkSegment(from, to, FPen.GetWidth() > 1);
  ApplyMask();
}

void TCanvas::Polyline(const TPoint* points, size_t count) {
  if (count == 0) return;
  FPenPos = points[count - 1];
  if (count < 2 || !PenVisible()) return;
  int32_t l = points[0].X, t = points[0].Y, r = l, b = t;
  for (size_t i = 1; i < count; ++i) {
    l = std::min(l, points[i].X), t = std::min(t, points[i].Y);
    r = std::max(r, points[i].X), b = std::max(b, points[i].Y);
  }
  const int32_t m = FPen.GetWidth();
  BeginMask(l - m, t - m, r + m + 1, b + m + 1);
  ResetPattern();
  // Each joint is the first pixel of the following segment; only the very last pixel stays out.
  for (size_t i = 1; i < count; ++i) MarkSegment(points[i - 1], points[i], FPen.GetWidth() > 1);
  ApplyMask();
}

void TCanvas::Polygon(const TPoint* points, size_t count) {
  if (count == 0) return;
  const bool pen = PenVisible(), brush = BrushVisible();
  if (!pen && !brush) return;
  int32_t l = points[0].X, t = points[0].Y, r = l, b = t;
  for (size_t i = 1; i < count; ++i) {
    l = std::min(l, points[i].X), t = std::min(t, points[i].Y);
    r = std::max(r, points[i].X), b = std::max(b, points[i].Y);
  }
  const int32_t m = FPen.GetWidth();
  BeginMask(l - m, t - m, r + m + 1, b + m + 1);
  if (pen) {
    ResetPattern();
    for (size_t i = 0; i < count; ++i) MarkSegment(points[i], points[(i + 1) % count], count == 1);
  }
  if (brush && count >= 3) {
    // Alternate rule, sampled at pixel centres.
    std::vector<double> xs;
    for (int32_t y = std::max(t, FMaskTop); y < std::min(b + 1, FMaskTop + FMaskHeight); ++y) {
      const double sy = y + 0.5;
      xs.clear();
      for (size_t i = 0; i < count; ++i) {
        const TPoint p = points[i], q = points[(i + 1) % count];
        if ((p.Y <= sy) == (q.Y <= sy)) continue;
        xs.push_back(p.X + (sy - p.Y) * (q.X - p.X) / static_cast<double>(q.Y - p.Y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const int32_t x0 = static_cast<int32_t>(std::ceil(xs[k] - 0.5));
        const int32_t x1 = static_cast<int32_t>(std::ceil(xs[k + 1] - 0.5));
        for (int32_t x = x0; x < x1; ++x) MarkBrush(x, y);
      }
    }
  }
  ApplyMask();
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const TRect r = normalized(x1, y1, x2, y2);
  if (r.Right - r.Left < 1 || r.Bottom - r.Top < 1) return;
  const bool pen = PenVisible(), brush = BrushVisible();
  if (!pen && !brush) return;
  const int32_t m = FPen.GetWidth();
  BeginMask(r.Left - m, r.Top - m, r.Right + m, r.Bottom + m);
  if (pen) {
    const TPoint c[4] = {
        {r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}};
    ResetPattern();
    if (r.Right - r.Left == 1 || r.Bottom - r.Top == 1) {
      MarkSegment(c[0], c[2], true);
    } else {
      for (int i = 0; i < 4; ++i) MarkSegment(c[i], c[(i + 1) % 4], false);
    }
  }
  if (brush) {
    // Without a pen the window system leaves the last row and column out.
    const int32_t right = pen ? r.Right : r.Right - 1, bottom = pen ? r.Bottom : r.Bottom - 1;
    for (int32_t y = r.Top; y < bottom; ++y)
      for (int32_t x = r.Left; x < right; ++x) MarkBrush(x, y);
  }
  ApplyMask();
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const TRect r = normalized(x1, y1, x2, y2);
  const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w < 1 || h < 1) return;
  const bool pen = PenVisible(), brush = BrushVisible();
  if (!pen && !brush) return;
  BeginMask(r.Left, r.Top, r.Right, r.Bottom);
  const double cx = (r.Left + r.Right - 1) / 2.0, cy = (r.Top + r.Bottom - 1) / 2.0;
  const double ax = w / 2.0, ay = h / 2.0;
  const double pw = pen ? std::max(FPen.GetWidth(), int32_t(1)) : 0;
  const double bx = ax - pw, by = ay - pw;
  auto inside = [](double dx, double dy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return false;
    return (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0 + 1e-9;
  };
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) {
      const double dx = x - cx, dy = y - cy;
      if (!inside(dx, dy, ax, ay)) continue;
      if (pen && !inside(dx, dy, bx, by))
        MarkPen(x, y);
      else if (brush)
        MarkBrush(x, y);
    }
  ApplyMask();
}

void TCanvas::FillRect(const TRect& r) {
  if (!FBitmap) return;
  const TRect n = normalized(r.Left, r.Top, r.Right, r.Bottom);
  const TRect clip = GetClipRect();
  const int32_t l = std::max(n.Left, clip.Left), t = std::max(n.Top, clip.Top);
  const int32_t rr = std::min(n.Right, clip.Right), b = std::min(n.Bottom, clip.Bottom);
  const uint32_t c = colorToPixel(FBrush.GetColor());
  for (int32_t y = t; y < b; ++y)
    std::fill(FBitmap->GetScanLine(y) + l, FBitmap->GetScanLine(y) + std::max(l, rr), c);
}

void TCanvas::FrameRect(const TRect& r) {
  const TRect n = normalized(r.Left, r.Top, r.Right, r.Bottom);
  if (n.Right - n.Left < 1 || n.Bottom - n.Top < 1) return;
  BeginMask(n.Left, n.Top, n.Right, n.Bottom);
  for (int32_t x = n.Left; x < n.Right; ++x) MarkPen(x, n.Top), MarkPen(x, n.Bottom - 1);
  for (int32_t y = n.Top; y < n.Bottom; ++y) MarkPen(n.Left, y), MarkPen(n.Right - 1, y);
  const TPen saved = FPen;
  FPen.SetColor(FBrush.GetColor());
  FPen.SetMode(pmCopy);
  ApplyMask();
  FPen = saved;
}

void TCanvas::DrawFocusRect(const TRect& r) {
  const TRect n = normalized(r.Left, r.Top, r.Right, r.Bottom);
  if (n.Right - n.Left < 1 || n.Bottom - n.Top < 1) return;
  BeginMask(n.Left, n.Top, n.Right, n.Bottom);
  auto dot = [this](int32_t x, int32_t y) {
    if (((x + y) & 1) == 0) MarkPen(x, y);
  };
  for (int32_t x = n.Left; x < n.Right; ++x) dot(x, n.Top), dot(x, n.Bottom - 1);
  for (int32_t y = n.Top; y < n.Bottom; ++y) dot(n.Left, y), dot(n.Right - 1, y);
  const TPen saved = FPen;
  FPen.SetColor(clWhite);
  FPen.SetMode(pmXor);
  ApplyMask();
  FPen = saved;
}

TColor TCanvas::GetPixel(int32_t x, int32_t y) const {
  if (!FBitmap || x < 0 || y < 0 || x >= FBitmap->GetWidth() || y >= FBitmap->GetHeight()) return -1;
  const uint32_t p = FBitmap->GetScanLine(y)[x];
  return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  const TRect clip = GetClipRect();
  if (x < clip.Left || y < clip.Top || x >= clip.Right || y >= clip.Bottom) return;
  FBitmap->GetScanLine(y)[x] = colorToPixel(color);
}

}  // namespace vistrel::vcl
