// One drag step of 20 selected shapes with grid snapping on: the pointer moves once and the
// shapes follow. The main window's shape-changed handler (its own snapping, handle-edge colours,
// the frames asked once) beside the same step through the kit alone. One iteration is a press,
// one move and the release, the undo lists emptied outside the timing.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/AppState.h"
#include "app/window/CanvasEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;
using namespace vistrel::app;

struct QuietFrames : IMainFrames {
  void RequestRebind() override {}
  void UpdateActions() override {}
  void RefreshWindow() override {}
  void ShowShapeTab() override {}
  bool LayersTabActive() const override { return false; }
};

void BM_DragStep(benchmark::State& state) {
  const bool window = state.range(0) != 0;
  TAppState appState;
  TdtpDocument doc;
  doc.SetBounds(0, 0, 1200, 1600);
  doc.SetScreenDpm(4);
  doc.SetSnapToGrid(true);
  doc.SetDefaultGridSize(1);
  QuietFrames frames;
  TNoLayerRows layers;
  TNoContactFrame contact;
  TNoProofing proofing;
  TCanvasEvents events(doc, appState, frames, layers, contact, proofing, nullptr, {});
  if (window) events.Connect();
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<TdtpRectangleShape>();
    s->SetDocBounds(10.0f + 9 * (i % 5), 10.0f + 12 * (i / 5), 8, 10);
    TdtpShape* raw = s.get();
    doc.ShapeAdd(std::move(s));
    doc.AddToSelection(raw);
  }
  const int32_t x = 10 * 4 + 8, y = 10 * 4 + 8;
  int direction = 1;
  for (auto _ : state) {
    const int32_t bx = direction > 0 ? x : x + 40, by = direction > 0 ? y : y + 20;
    doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, bx, by);
    doc.MouseMove(vcl::ssLeft, bx + direction * 40, by + direction * 20);
    doc.MouseUp(vcl::TMouseButton::mbLeft, 0, bx + direction * 40, by + direction * 20);
    if (doc.GetSelectionCount() != 20) state.SkipWithError("the drag did not run");
    direction = -direction;
    state.PauseTiming();
    doc.UndoClear();
    state.ResumeTiming();
  }
  state.SetLabel(window ? "with the window's handler" : "the kit alone");
}
BENCHMARK(BM_DragStep)->Arg(0)->Arg(1)->ArgName("window")->Unit(benchmark::kMicrosecond);

}  // namespace
