// A repaint of the page view: an A4 page with 50 turned (so cached) shapes in a 1920 x 1080
// window, the whole window painted through the paint buffer, every shape sampled from its cache.
// Arg 0: the whole page in the window; arg 1: the page width in the window (a third of the page
// shows).
#include <benchmark/benchmark.h>

#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"

namespace {

using namespace vistrel;

class TFilledShape : public TdtpShape {
 public:
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, 0xFF3366CC);
    const TPoint c = ShapeToPoint({GetDocWidth() / 4, GetDocHeight() / 4});
    const TPoint d = ShapeToPoint({GetDocWidth() * 3 / 4, GetDocHeight() * 3 / 4});
    bitmap.FillRectS(c.X, c.Y, d.X, d.Y, 0x80FFCC00);
  }
};

void BM_PageRepaint(benchmark::State& state) {
  const bool width = state.range(0) != 0;
  vcl::TControl parent;
  parent.SetBounds(0, 0, 1920, 1080);
  TdtpDocument doc;
  doc.SetBounds(0, 0, 1920, 1080);
  doc.SetParent(&parent);
  TdtpPage* page = doc.GetCurrentPage();
  for (int i = 0; i < 50; ++i) {
    auto s = std::make_unique<TFilledShape>();
    s->SetDocBoundsAndAngle(10 + float(i % 5) * 38, 10 + float(i / 5) * 28, 30, 20, float(5 + i));
    s->SetSelected(i % 10 == 0);
    page->ShapeAdd(std::move(s));
  }
  if (width)
    doc.FitPageWidth();
  else
    doc.ZoomPage();
  doc.PaintWindow(doc.GetClientRect());  // renders the caches once
  for (auto _ : state) {
    doc.PaintWindow(doc.GetClientRect());
    benchmark::DoNotOptimize(doc.GetSurface().GetBits());
  }
  state.SetLabel(width ? "page width" : "whole page");
  state.counters["Mpix/s"] =
      benchmark::Counter(1920.0 * 1080.0 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
