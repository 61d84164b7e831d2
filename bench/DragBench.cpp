// A drag of a selection across the page view: 20 selected shapes follow the pointer live through
// 100 mouse moves (with undo recording and, in the second variant, grid snapping), then the
// button is released. One iteration is the whole press, 100 moves and release.
#include <benchmark/benchmark.h>

#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"

namespace {

using namespace vistrel;

void BM_DragSelection(benchmark::State& state) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 1200, 1600);
  doc.SetScreenDpm(4);
  doc.SetSnapToGrid(state.range(0) != 0);
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(10.0f + 9 * (i % 5), 10.0f + 12 * (i / 5), 8, 10);
    TdtpShape* raw = s.get();
    doc.ShapeAdd(std::move(s));
    doc.AddToSelection(raw);
  }
  const int32_t x = 10 * 4 + 8, y = 10 * 4 + 8;
  int direction = 1;
  for (auto _ : state) {
    // Forth and back again, so the shapes stay on the page and the press lands on one of them.
    const int32_t bx = direction > 0 ? x : x + 300, by = direction > 0 ? y : y + 100;
    doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, bx, by);
    for (int m = 1; m <= 100; ++m) doc.MouseMove(vcl::ssLeft, bx + direction * 3 * m, by + direction * m);
    doc.MouseUp(vcl::TMouseButton::mbLeft, 0, bx + direction * 300, by + direction * 100);
    if (doc.GetSelectionCount() != 20 || doc.GetUndoCount() == 0) state.SkipWithError("the drag did not run");
    direction = -direction;
    state.PauseTiming();
    doc.UndoClear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DragSelection)->Arg(0)->Arg(1)->ArgName("snap")->Unit(benchmark::kMillisecond);

}  // namespace
