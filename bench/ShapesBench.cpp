// Figures rendered into their caches, and beside cairo filling and stroking the same outlines; and
// the effect pipeline's copies against its effects' work on a large shape.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "shapes/figures/dtpPolygonShape.h"

#ifdef VISTREL_HAVE_CAIRO
#include <cairo.h>

#include "bench/SideBySide.h"
#endif

namespace vistrel {
namespace {

constexpr int cFigures = 200;

std::vector<std::unique_ptr<TdtpPolygonShape>> figures(bool ellipses) {
  std::vector<std::unique_ptr<TdtpPolygonShape>> all;
  for (int i = 0; i < cFigures; ++i) {
    std::unique_ptr<TdtpPolygonShape> s;
    if (ellipses)
      s = std::make_unique<TdtpEllipseShape>();
    else
      s = std::make_unique<TdtpRoundRectShape>();
    s->SetDocBounds(0, 0, 18.0f + static_cast<float>(i % 7), 12.0f + static_cast<float>(i % 5));
    all.push_back(std::move(s));
  }
  return all;
}

// What a cache render does per shape: a bitmap of the box at dpm, the shape's own content into it.
void renderCaches(benchmark::State& state, bool ellipses) {
  const float dpm = static_cast<float>(state.range(0)) / 100;
  auto shapes = figures(ellipses);
  std::vector<gr32::TBitmap32> caches(shapes.size());
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  for (auto _ : state) {
    for (size_t i = 0; i < shapes.size(); ++i) {
      TdtpPolygonShape& s = *shapes[i];
      gr32::TBitmap32& b = caches[i];
      b.SetSize(static_cast<int32_t>(s.GetDocWidth() * dpm), static_cast<int32_t>(s.GetDocHeight() * dpm));
      b.Clear(0);
      b.SetCombineMode(gr32::cmMerge);
      s.RenderDIB(b, TFloatRect{0, 0, s.GetDocWidth(), s.GetDocHeight()}, device);
    }
    benchmark::DoNotOptimize(caches.back().GetBits());
  }
}

void BM_EllipseCaches(benchmark::State& state) { renderCaches(state, true); }
void BM_RoundRectCaches(benchmark::State& state) { renderCaches(state, false); }
BENCHMARK(BM_EllipseCaches)->Arg(1181)->Arg(2362)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundRectCaches)->Arg(1181)->Arg(2362)->Unit(benchmark::kMillisecond);

#ifdef VISTREL_HAVE_CAIRO
// Our cache renders beside cairo drawing each figure as ours does, in turns on one thread
// (bench/SideBySide.h): into a cleared surface of the cache's size, the outline the shape makes at
// the cache's scale filled even-odd in the fill colour, then stroked closed over it in the outline
// colour and width, mitred (limit 4) with butt ends, anti-aliased at cairo's default.
void cachesVsCairo(benchmark::State& state, bool ellipses) {
  SetRowWorkerCount(1);
  const float dpm = static_cast<float>(state.range(0)) / 100;
  auto shapes = figures(ellipses);
  std::vector<gr32::TBitmap32> caches(shapes.size());
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  std::vector<cairo_surface_t*> surfaces;
  std::vector<ArrayOfFPoint> outlines;
  std::vector<double> strokes;
  for (auto& s : shapes) {
    const int32_t w = static_cast<int32_t>(s->GetDocWidth() * dpm), h = static_cast<int32_t>(s->GetDocHeight() * dpm);
    // The scale RenderDIB gives the shape: the cache's pixels over the box.
    const double sx = w / double(s->GetDocWidth()), sy = h / double(s->GetDocHeight());
    TdtpTransform t;
    t.Scale(sx, sy);
    s->SetTransformMatrix(t.GetMatrix());
    s->CreatePoints();
    ArrayOfFPoint px;
    for (const TFloatPoint& p : s->GetPts()[0]) px.push_back({float(p.X * sx), float(p.Y * sy)});
    outlines.push_back(std::move(px));
    strokes.push_back(s->GetOutlineWidth() * sx);
    surfaces.push_back(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  }
  auto colour = [](cairo_t* cr, TColor c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
  };
  auto ours = [&] {
    for (size_t i = 0; i < shapes.size(); ++i) {
      TdtpPolygonShape& s = *shapes[i];
      gr32::TBitmap32& b = caches[i];
      b.SetSize(static_cast<int32_t>(s.GetDocWidth() * dpm), static_cast<int32_t>(s.GetDocHeight() * dpm));
      b.Clear(0);
      b.SetCombineMode(gr32::cmMerge);
      s.RenderDIB(b, TFloatRect{0, 0, s.GetDocWidth(), s.GetDocHeight()}, device);
    }
    benchmark::DoNotOptimize(caches.back().GetBits());
  };
  auto anchor = [&] {
    for (size_t i = 0; i < surfaces.size(); ++i) {
      const TdtpPolygonShape& s = *shapes[i];
      cairo_t* cr = cairo_create(surfaces[i]);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      const ArrayOfFPoint& o = outlines[i];
      cairo_move_to(cr, o[0].X, o[0].Y);
      for (size_t k = 1; k < o.size(); ++k) cairo_line_to(cr, o[k].X, o[k].Y);
      cairo_close_path(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      colour(cr, s.GetFillColor());
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, strokes[i]);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, 4);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      colour(cr, s.GetOutlineColor());
      cairo_stroke(cr);
      cairo_destroy(cr);
    }
    cairo_surface_flush(surfaces.back());
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surfaces.back()));
  };
  // Each side once before timing: the caches and the surfaces are made, and first uses are past.
  ours();
  anchor();
  bench::compare(state, ours, anchor, 1, CLOCK_PROCESS_CPUTIME_ID);
  for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
  SetRowWorkerCount(0);
  state.SetLabel("1 thread, fill and outline");
}

void BM_EllipseCachesVsCairo(benchmark::State& state) { cachesVsCairo(state, true); }
void BM_RoundRectCachesVsCairo(benchmark::State& state) { cachesVsCairo(state, false); }
BENCHMARK(BM_EllipseCachesVsCairo)->Arg(1181)->Arg(2362)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RoundRectCachesVsCairo)->Arg(1181)->Arg(2362)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

// A whole-bitmap effect on the row workers: each row's colours inverted.
class TBenchInvertEffect : public TdtpEffect {
 public:
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const int32_t w = bitmap.GetWidth();
    RunRowWorkers(0, bitmap.GetHeight(), [&](int32_t y) {
      gr32::TColor32* p = bitmap.GetScanLine(y);
      for (int32_t x = 0; x < w; ++x) p[x] ^= 0x00FFFFFF;
    });
  }
};

// 2000 x 2000 pixels, five effects. Range 0: 0 effects enabled and every result kept (copies
// alone), 1 enabled without copies (the effects' work alone), 2 both.
void BM_EffectPipeline(benchmark::State& state) {
  const bool apply = state.range(0) >= 1, copies = state.range(0) != 1;
  TdtpEffectShape shape;
  for (int i = 0; i < 5; ++i) {
    auto e = std::make_unique<TBenchInvertEffect>();
    e->SetEnabled(apply);
    // Each effect takes the kept result of the one before: every effect's result is copied.
    if (copies) e->SetSource(i == 0 ? -1 : i - 1);
    shape.EffectAdd(std::move(e));
  }
  gr32::TBitmap32 bitmap;
  bitmap.SetSize(2000, 2000);
  bitmap.Clear(0xFF336699);
  TDeviceContext device;
  for (auto _ : state) {
    shape.ApplyEffects(bitmap, device, gr32::TPixelRows::All(bitmap));
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
}
BENCHMARK(BM_EffectPipeline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vistrel
