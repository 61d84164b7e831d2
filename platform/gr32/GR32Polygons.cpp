#include "platform/gr32/GR32Polygons.h"

#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_rasterizer_sl_clip.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_p.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/gr32/GR32Blend.h"

namespace vistrel::gr32 {

namespace {

// Clipping in doubles before the conversion to AGG's 24.8 integers, so that far-away points
// cannot overflow it.
using Rasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

inline void toXY(const TFloatPoint& p, double& x, double& y) {
  x = p.X;
  y = p.Y;
}
inline void toXY(const TFixedPoint& p, double& x, double& y) {
  x = p.X / 65536.0;
  y = p.Y / 65536.0;
}

// AGG vertex source over our contours, without copying them.
template <class Contours>
class ContourSource {
 public:
  ContourSource(const Contours& contours, bool closed) : FContours(contours), FClosed(closed) {}

  void rewind(unsigned) {
    FContour = 0;
    FPoint = 0;
    FEmitted = false;
  }

  unsigned vertex(double* x, double* y) {
    *x = *y = 0;  // defined also for the commands that carry no point
    while (FContour < FContours.size()) {
      const auto& contour = FContours[FContour];
      while (FPoint < contour.size()) {
        toXY(contour[FPoint++], *x, *y);
        if (!std::isfinite(*x) || !std::isfinite(*y)) continue;
        const unsigned cmd = FEmitted ? agg::path_cmd_line_to : agg::path_cmd_move_to;
        FEmitted = true;
        return cmd;
      }
      const bool close = FEmitted && FClosed;
      ++FContour;
      FPoint = 0;
      FEmitted = false;
      if (close) return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
    }
    return agg::path_cmd_stop;
  }

 private:
  const Contours& FContours;
  bool FClosed;
  size_t FContour = 0;
  size_t FPoint = 0;
  bool FEmitted = false;
};

// Each span of the scanline within the columns [left, right): solid(x, len, cover) for a run of one
// coverage, covered(x, len, covers) for one with a coverage per pixel. The rasteriser clips the
// geometry; the span is clamped again as a cell may touch the edge.
template <class Scanline, class Solid, class Covered>
void forClampedSpans(const Scanline& sl, int32_t left, int32_t right, const Solid& solid, const Covered& covered) {
  auto span = sl.begin();
  for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
    int32_t x = span->x;
    const bool isSolid = span->len < 0;
    int32_t len = isSolid ? -span->len : span->len;
    const agg::int8u* covers = span->covers;
    if (x < left) {
      const int32_t skip = left - x;
      len -= skip;
      x = left;
      if (!isSolid) covers += skip;
    }
    len = std::min(len, right - x);
    if (len <= 0) continue;
    if (isSolid)
      solid(x, len, uint32_t(*covers));
    else
      covered(x, len, covers);
  }
}

// Writes AGG's coverage spans into the straight-alpha buffer: each pixel gets the colour blended
// over it by the bitmap's combine mode with the coverage as extra opacity. Nothing is premultiplied.
class StraightAlphaRenderer {
 public:
  StraightAlphaRenderer(TBitmap32& bitmap, TColor32 color)
      : FBitmap(bitmap), FClip(bitmap.GetClipRect()), FColor(color), FMode(bitmap.GetCombineMode()) {
    // Rows outside the window are skipped here, not clipped away from the outline, so that those
    // inside get the coverage the whole outline gives them.
    FClip.Top = std::max(FClip.Top, bitmap.GetWindowTop());
    FClip.Bottom = std::min(FClip.Bottom, bitmap.GetWindowBottom());
  }

  void prepare() {}

  template <class Scanline>
  void render(const Scanline& sl) {
    const int32_t y = sl.y();
    if (y < FClip.Top || y >= FClip.Bottom) return;
    TColor32* row = FBitmap.GetScanLine(y);
    forClampedSpans(
        sl, FClip.Left, FClip.Right,
        [&](int32_t x, int32_t len, uint32_t cover) { BlendColorLineEx(FMode, FColor, row + x, len, cover); },
        [&](int32_t x, int32_t len, const agg::int8u* covers) {
          for (int32_t i = 0; i < len; ++i)
            if (covers[i]) row[x + i] = CombineModeRegEx(FMode, FColor, row[x + i], covers[i]);
        });
  }

 private:
  TBitmap32& FBitmap;
  TRect FClip;
  TColor32 FColor;
  TCombineMode FMode;
};

// Writes AGG's coverage spans into a byte map as the alpha that StraightAlphaRenderer would give a
// transparent pixel filled with opaque white by cmMerge (solid spans and single pixels by their
// own routines, as that renderer blends them); pixels no span covers keep their value.
class MergedCoverageRenderer {
 public:
  explicit MergedCoverageRenderer(TByteMap& map) : FMap(map) {
    for (uint32_t c = 0; c < 256; ++c) {
      TColor32 solid = 0;
      BlendColorLineEx(cmMerge, clWhite32, &solid, 1, c);
      FSolid[c] = uint8_t(solid >> 24);
      FSingle[c] = uint8_t(CombineModeRegEx(cmMerge, clWhite32, 0, c) >> 24);
    }
  }

  void prepare() {}

  template <class Scanline>
  void render(const Scanline& sl) {
    const int32_t y = sl.y();
    if (y < 0 || y >= FMap.GetHeight()) return;
    uint8_t* row = FMap.GetScanLine(y);
    forClampedSpans(
        sl, 0, FMap.GetWidth(), [&](int32_t x, int32_t len, uint32_t cover) { std::fill_n(row + x, len, FSolid[cover]); },
        [&](int32_t x, int32_t len, const agg::int8u* covers) {
          for (int32_t i = 0; i < len; ++i)
            if (covers[i]) row[x + i] = FSingle[covers[i]];
        });
  }

 private:
  TByteMap& FMap;
  uint8_t FSolid[256], FSingle[256];
};

// Rasteriser state reused between calls: AGG keeps its cell blocks, so drawing allocates only
// while a polygon is larger than every one before it.
struct RasterContext {
  Rasterizer ras;
  agg::scanline32_p8 sl;
};

RasterContext& context() {
  thread_local RasterContext ctx;
  return ctx;
}

bool prepare(Rasterizer& ras, const TBitmap32& bitmap) {
  const TRect clip = bitmap.GetClipRect();
  if (clip.IsEmpty()) return false;
  ras.reset();
  ras.clip_box(clip.Left, clip.Top, clip.Right, clip.Bottom);
  return true;
}

void render(RasterContext& ctx, TBitmap32& bitmap, TColor32 color) {
  StraightAlphaRenderer ren(bitmap, color);
  agg::render_scanlines(ctx.ras, ctx.sl, ren);
}

template <class Contours>
void fill(TBitmap32& bitmap, const Contours& points, TColor32 color, TPolyFillMode fillMode) {
  if ((color >> 24) == 0) return;
  RasterContext& ctx = context();
  if (!prepare(ctx.ras, bitmap)) return;
  ctx.ras.filling_rule(fillMode == pfWinding ? agg::fill_non_zero : agg::fill_even_odd);
  ContourSource<Contours> source(points, true);
  ctx.ras.add_path(source);
  render(ctx, bitmap, color);
  bitmap.Changed();
}

template <class Contours>
void stroke(TBitmap32& bitmap, const Contours& points, TColor32 color, bool closed, float strokeWidth,
            TJoinStyle joinStyle, TEndStyle endStyle, float miterLimit) {
  if (!(strokeWidth > 0) || (color >> 24) == 0) return;
  RasterContext& ctx = context();
  if (!prepare(ctx.ras, bitmap)) return;
  ContourSource<Contours> source(points, closed);
  agg::conv_stroke<ContourSource<Contours>> pen(source);
  pen.width(strokeWidth);
  switch (joinStyle) {
    case jsMiter:
      pen.line_join(agg::miter_join_revert);
      break;
    case jsBevel:
      pen.line_join(agg::bevel_join);
      break;
    case jsRound:
      pen.line_join(agg::round_join);
      break;
  }
  switch (endStyle) {
    case esButt:
      pen.line_cap(agg::butt_cap);
      break;
    case esSquare:
      pen.line_cap(agg::square_cap);
      break;
    case esRound:
      pen.line_cap(agg::round_cap);
      break;
  }
  pen.miter_limit(miterLimit);
  // The outline of a stroke overlaps itself at joins and crossings: non-zero paints it once.
  ctx.ras.filling_rule(agg::fill_non_zero);
  ctx.ras.add_path(pen);
  render(ctx, bitmap, color);
  bitmap.Changed();
}

}  // namespace

void PolyPolygonFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color,
                   TPolyFillMode fillMode) {
  fill(bitmap, points, color, fillMode);
}

void PolygonFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, TPolyFillMode fillMode) {
  fill(bitmap, std::span<const TArrayOfFloatPoint>(&points, 1), color, fillMode);
}

void PolyPolygonXS(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& points, TColor32 color,
                   TPolyFillMode fillMode) {
  fill(bitmap, points, color, fillMode);
}

void PolyPolygonMergedCoverageXS(TByteMap& map, const TArrayOfArrayOfFixedPoint& points, TPolyFillMode fillMode) {
  if (map.Empty()) return;
  RasterContext& ctx = context();
  ctx.ras.reset();
  ctx.ras.clip_box(0, 0, map.GetWidth(), map.GetHeight());
  ctx.ras.filling_rule(fillMode == pfWinding ? agg::fill_non_zero : agg::fill_even_odd);
  ContourSource<TArrayOfArrayOfFixedPoint> source(points, true);
  ctx.ras.add_path(source);
  MergedCoverageRenderer ren(map);
  agg::render_scanlines(ctx.ras, ctx.sl, ren);
}

void PolyPolylineFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, bool closed,
                    float strokeWidth, TJoinStyle joinStyle, TEndStyle endStyle, float miterLimit) {
  stroke(bitmap, points, color, closed, strokeWidth, joinStyle, endStyle, miterLimit);
}

void PolylineFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, bool closed,
                float strokeWidth, TJoinStyle joinStyle, TEndStyle endStyle, float miterLimit) {
  stroke(bitmap, std::span<const TArrayOfFloatPoint>(&points, 1), color, closed, strokeWidth, joinStyle,
         endStyle, miterLimit);
}

void PolyPolylineXS(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& points, TColor32 color, bool closed,
                    float strokeWidth, TJoinStyle joinStyle, TEndStyle endStyle, float miterLimit) {
  stroke(bitmap, points, color, closed, strokeWidth, joinStyle, endStyle, miterLimit);
}

}  // namespace vistrel::gr32
