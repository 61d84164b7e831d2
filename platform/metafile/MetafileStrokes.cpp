#include "platform/metafile/MetafilePlayerState.h"

#include <algorithm>
#include <cmath>

#include "platform/gr32/GR32Polygons.h"

namespace vistrel::metafile {

void TPlayerState::stroke(const TArrayOfArrayOfFloatPoint& polys, bool closed) {
  const TGdiPen& pen = FDc.Pen;
  uint32_t style = pen.Style & PS_STYLE_MASK;
  if (style == PS_NULL) return;
  // Cosmetic pens (width 0, or extended without PS_GEOMETRIC) are one pixel whatever the mapping.
  const bool cosmetic = pen.Extended ? !(pen.Style & PS_GEOMETRIC) : pen.Width <= 0;
  double width = cosmetic ? 1.0 : pen.Width * scale();
  if (!std::isfinite(width) || width < 0) width = 1;
  // A pen of CreatePen draws its dash styles only while it is one device unit wide or less;
  // wider, it is solid.
  if (!pen.Extended && !cosmetic && style >= PS_DASH && style <= PS_DASHDOTDOT) {
    const double device = pen.Width * scale() / std::sqrt(std::fabs(FDeviceToTarget.Det()));
    if (device > 1.0 + 1e-9) style = PS_SOLID;
  }
  // Thinner than a pixel: a pixel wide with as much ink as the pen has.
  uint32_t ink = 255;
  if (width < 1) {
    ink = static_cast<uint32_t>(std::clamp(std::nearbyint(width * 255), 1.0, 255.0));
    width = 1;
  }
  // A pen wider than the clip box's diagonal twice over covers it anyway; wider ones would only
  // make the round joins and caps cost more.
  const TRect& clipBox = FDc.ClipArea.Box;
  width = std::min(width, 2 * std::hypot(double(clipBox.Right) - clipBox.Left, double(clipBox.Bottom) - clipBox.Top) + 2);
  gr32::TJoinStyle join = gr32::jsRound;
  gr32::TEndStyle end = gr32::esRound;
  if (cosmetic) {
    end = gr32::esButt;
    join = gr32::jsMiter;
  } else if (pen.Extended) {
    const uint32_t j = pen.Style & PS_JOIN_MASK, e = pen.Style & PS_ENDCAP_MASK;
    join = j == PS_JOIN_BEVEL ? gr32::jsBevel : j == PS_JOIN_MITER ? gr32::jsMiter : gr32::jsRound;
    end = e == PS_ENDCAP_SQUARE ? gr32::esSquare : e == PS_ENDCAP_FLAT ? gr32::esButt : gr32::esRound;
  }

  // Dashes split the lines into pieces, each with the pen's caps; past a bound the rest is drawn
  // solid. Cosmetic patterns count pixels, geometric ones the pen's width.
  std::vector<double> dashes;
  const bool geometricPattern = !cosmetic && pen.Extended;
  const double u = width;
  switch (style) {
    case PS_DASH: dashes = geometricPattern ? std::vector<double>{3 * u, u} : std::vector<double>{18, 6}; break;
    case PS_DOT: dashes = geometricPattern ? std::vector<double>{u, u} : std::vector<double>{3, 3}; break;
    case PS_DASHDOT:
      dashes = geometricPattern ? std::vector<double>{3 * u, u, u, u} : std::vector<double>{9, 6, 3, 6};
      break;
    case PS_DASHDOTDOT:
      dashes = geometricPattern ? std::vector<double>{3 * u, u, u, u, u, u} : std::vector<double>{9, 3, 3, 3, 3, 3};
      break;
    case PS_ALTERNATE:
      if (cosmetic) dashes = {1, 1};
      break;
    case PS_USERSTYLE:
      // Geometric lengths are logical units, cosmetic ones pixels.
      for (float d : pen.Dashes) dashes.push_back(std::max(0.0, double(d) * (cosmetic ? 1.0 : scale())));
      break;
    default: break;
  }
  double period = 0;
  for (double d : dashes) period += d;
  TArrayOfArrayOfFloatPoint pieces;
  const TArrayOfArrayOfFloatPoint* lines = &polys;
  bool piecesClosed = closed;
  if (!dashes.empty() && period > 0.5 && std::isfinite(period)) {
    piecesClosed = false;
    // Only the part of a segment near the clip box is cut into dashes; the rest only moves the
    // pattern on, so a far-reaching line costs no more than a short one.
    const TRect& cb = FDc.ClipArea.Box;
    const double grow = width + 2;
    const double bx0 = cb.Left - grow, by0 = cb.Top - grow, bx1 = cb.Right + grow, by1 = cb.Bottom + grow;
    size_t produced = 0;
    for (const auto& poly : polys) {
      if (poly.size() < 2) continue;
      size_t di = 0;
      double left = dashes[0];
      bool on = true;
      auto advance = [&](double d) {
        d = std::fmod(d, period);
        while (d > 0) {
          if (d < left) {
            left -= d;
            return;
          }
          d -= left;
          on = !on;
          di = (di + 1) % dashes.size();
          left = dashes[di];
        }
      };
      TArrayOfFloatPoint current{poly[0]};
      auto endPiece = [&](TFloatPoint restart) {
        if (on && current.size() > 1) pieces.push_back(std::move(current));
        current = TArrayOfFloatPoint{restart};
      };
      const size_t n = poly.size() + (closed ? 1 : 0);
      for (size_t i = 1; i < n; ++i) {
        const TFloatPoint p0 = poly[i - 1], p1 = poly[i % poly.size()];
        const double dx = double(p1.X) - p0.X, dy = double(p1.Y) - p0.Y;
        const double full = std::hypot(dx, dy);
        // The segment's stretch [t0, t1] inside the grown clip box (Liang-Barsky).
        double t0 = 0, t1 = 1;
        auto clipT = [&](double q, double r) {
          if (q == 0) return r >= 0;
          const double t = r / q;
          if (q < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
          } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
          }
          return true;
        };
        const bool visible = clipT(-dx, p0.X - bx0) && clipT(dx, bx1 - p0.X) && clipT(-dy, p0.Y - by0) &&
                             clipT(dy, by1 - p0.Y) && t0 < t1;
        if (!visible || produced >= kMaxDashPieces) {
          if (produced >= kMaxDashPieces && visible) {
            current.push_back(p1);  // past the bound the rest is drawn solid
            continue;
          }
          endPiece(p1);
          advance(full);
          continue;
        }
        auto at = [&](double t) {
          return TFloatPoint{static_cast<float>(p0.X + dx * t), static_cast<float>(p0.Y + dy * t)};
        };
        TFloatPoint a = p0;
        if (t0 > 0) {
          endPiece(at(t0));
          advance(t0 * full);
          a = at(t0);
        }
        const TFloatPoint b = at(t1);
        double len = (t1 - t0) * full;
        while (len > left && produced < kMaxDashPieces) {
          const double t = left / len;
          const TFloatPoint m{static_cast<float>(a.X + (b.X - a.X) * t), static_cast<float>(a.Y + (b.Y - a.Y) * t)};
          if (on) {
            current.push_back(m);
            pieces.push_back(std::move(current));
            ++produced;
          }
          current = TArrayOfFloatPoint{m};
          on = !on;
          len -= left;
          a = m;
          di = (di + 1) % dashes.size();
          left = dashes[di];
        }
        if (produced >= kMaxDashPieces) on = true;
        left -= std::min(len, left);
        current.push_back(b);
        if (t1 < 1) {
          endPiece(p1);
          advance((1 - t1) * full);
        }
      }
      if (on && current.size() > 1) pieces.push_back(std::move(current));
    }
    lines = &pieces;
  }
  const TRect box = boxOf(*lines, width * std::max(1.0f, FDc.MiterLimit) / 2 + 2);
  if (emptyRect(box)) return;
  const TColor32 color = (colorOf(pen.Color) & 0x00FFFFFFu) | (ink << 24);
  const float w = static_cast<float>(width);
  const float miter = std::clamp(FDc.MiterLimit, 1.0f, 100.0f);
  if (!FDc.ClipArea.Mask && FDc.Rop2 == 13) {
    const TRect old = FTarget.GetClipRect();
    FTarget.SetClipRect(box);
    gr32::PolyPolylineFS(FTarget, *lines, color, piecesClosed, w, join, end, miter);
    FTarget.SetClipRect(old);
    return;
  }
  FCoverage.SetSize(box.Right - box.Left, box.Bottom - box.Top);
  FCoverage.Clear(0);
  TArrayOfArrayOfFloatPoint shifted = *lines;
  for (auto& poly : shifted)
    for (TFloatPoint& p : poly) {
      p.X -= static_cast<float>(box.Left);
      p.Y -= static_cast<float>(box.Top);
    }
  gr32::PolyPolylineFS(FCoverage, shifted, (ink << 24) | 0x00FFFFFFu, piecesClosed, w, join, end, miter);
  paintCoverage(box, FCoverage, nullptr, color | 0xFF000000u);
}

}  // namespace vistrel::metafile
