// 10,000 stars and ellipses filled and outlined onto a card at 600 dpi (90 x 50 mm, 2126 x 1181),
// through the kit's polygon layer and, as the anchor, with plain AGG into a plain RGBA buffer.
#include <benchmark/benchmark.h>

#include <agg_conv_stroke.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "docengine/raster/dtpGraphics.h"

namespace {

using namespace vistrel;

// Times the same scene of random stars and ellipses through two rasterising routes. The scene is
// built once and shared read-only, so both benchmarks draw identical points and colours in the
// same order. The kit route turns the points into fixed-point polygons before its timed loop; the
// AGG route reads the float points directly through a small vertex adaptor. Each iteration clears
// to white and then, shape by shape, draws fill and outline.
constexpr int kWidth = 2126, kHeight = 1181, kShapes = 10000;

// The contour is closed implicitly: the first point is not repeated at the end. Colours are
// 0xAARRGGBB.
struct Shape {
  gr32::TArrayOfFloatPoint points;
  TColor32 fill, outline;
};

// The fixed seed makes runs repeatable. Every draw from rng shifts all later values, so adding or
// reordering one changes the whole scene.
std::vector<Shape> makeScene() {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> ux(0, kWidth), uy(0, kHeight), ur(10, 120), ua(0, 6.283f);
  std::vector<Shape> scene(kShapes);
  for (int i = 0; i < kShapes; ++i) {
    Shape& s = scene[size_t(i)];
    const float cx = ux(rng), cy = uy(rng), r = ur(rng), turn = ua(rng);
    if (i % 2 == 0) {
      // 5 to 8 tips, with outer and inner vertices alternating: 5 tips give 10 points, the odd
      // ones at 0.45 of the radius.
      const int tips = 5 + int(rng() % 4);
      for (int k = 0; k < 2 * tips; ++k) {
        const float a = turn + float(k) * std::numbers::pi_v<float> / float(tips);
        const float rr = k % 2 ? r * 0.45f : r;
        s.points.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
      }
    } else {
      const float ry = r * (0.4f + 0.6f * float(rng() % 100) / 100);
      for (int k = 0; k < 64; ++k) {
        const float a = float(k) * 2 * std::numbers::pi_v<float> / 64;
        s.points.push_back({cx + r * std::cos(a) * std::cos(turn) - ry * std::sin(a) * std::sin(turn),
                            cy + r * std::cos(a) * std::sin(turn) + ry * std::sin(a) * std::cos(turn)});
      }
    }
    // Half the fills opaque, half translucent; opaque outlines.
    s.fill = (i % 4 < 2 ? 0xFF000000 : 0x80000000) | (rng() & 0xFFFFFF);
    // The modulo 4 above, against modulo 2 for the kind of shape, gives stars and ellipses both
    // opaque and translucent fills.
    s.outline = 0xFF000000 | (rng() & 0xFFFFFF);
  }
  return scene;
}

const std::vector<Shape>& scene() {
  static const std::vector<Shape> s = makeScene();
  return s;
}

void BM_KitPolygons(benchmark::State& state) {
  std::vector<TPolygon32Ex> polys(scene().size());
  for (size_t i = 0; i < polys.size(); ++i)
    for (const auto& p : scene()[i].points) polys[i].Add(FloatToFixedPoint(p));
  TBitmap32 bitmap(kWidth, kHeight);
  for (auto _ : state) {
    // Cleared each time because translucent fills would otherwise blend over the previous
    // iteration's picture.
    bitmap.Clear(gr32::clWhite32);
    for (size_t i = 0; i < polys.size(); ++i)
      polys[i].DrawFillandOutline(bitmap, scene()[i].outline, scene()[i].fill, 2.0f, true, false, true);
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_KitPolygons)->Unit(benchmark::kMillisecond);

// Vertex source for AGG, holding only a reference, so the points must outlive it. For n points it
// yields one move_to, n - 1 line_to, a closing end_poly, then stop until rewound.
class FloatPath {
 public:
  explicit FloatPath(const gr32::TArrayOfFloatPoint& p) : FPoints(p) {}
  void rewind(unsigned) { FIndex = 0; }
  unsigned vertex(double* x, double* y) {
    if (FIndex < FPoints.size()) {
      *x = FPoints[FIndex].X;
      *y = FPoints[FIndex].Y;
      return FIndex++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
    }
    if (FIndex++ == FPoints.size()) return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
    return agg::path_cmd_stop;
  }

 private:
  const gr32::TArrayOfFloatPoint& FPoints;
  size_t FIndex = 0;
};

// Splits ARGB into AGG's r, g, b, a order: 0x80FFCC00 becomes (255, 204, 0, 128).
agg::rgba8 toAgg(TColor32 c) { return agg::rgba8((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24); }

void BM_PlainAgg(benchmark::State& state) {
  std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 4);
  agg::rendering_buffer rbuf(buffer.data(), kWidth, kHeight, kWidth * 4);
  agg::pixfmt_rgba32 pixf(rbuf);
  agg::renderer_base<agg::pixfmt_rgba32> base(pixf);
  agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_rgba32>> ren(base);
  agg::rasterizer_scanline_aa<> ras;
  agg::scanline_p8 sl;
  for (auto _ : state) {
    base.clear(agg::rgba8(255, 255, 255, 255));
    for (const Shape& s : scene()) {
      FloatPath path(s.points);
      ras.reset();
      ras.filling_rule(agg::fill_even_odd);
      ras.add_path(path);
      ren.color(toAgg(s.fill));
      agg::render_scanlines(ras, sl, ren);
      // The stroke reads the path already used for the fill, which works because add_path rewinds
      // its source first.
      agg::conv_stroke<FloatPath> pen(path);
      pen.width(2.0);
      pen.line_join(agg::miter_join_revert);
      pen.line_cap(agg::butt_cap);
      pen.miter_limit(4.0);
      ras.reset();
      // A stroke's contours can overlap themselves at sharp corners; even-odd would leave holes
      // there.
      ras.filling_rule(agg::fill_non_zero);
      ras.add_path(pen);
      ren.color(toAgg(s.outline));
      agg::render_scanlines(ras, sl, ren);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_PlainAgg)->Unit(benchmark::kMillisecond);

}  // namespace
