// A master-alpha drag through the common shape frame: 100 track-bar ticks with 10 of a page's 50
// shapes bound, each tick written and the frame bound and refreshed again, as the main window
// does after every change (no painting: the document has no window). Beside it the same writes
// made straight through the setters; the difference is the frame's share.
#include <benchmark/benchmark.h>

#include <memory>

#include "docengine/document/dtpDocument.h"
#include "editors/FrameBinding.h"
#include "editors/ShapeFrameRules.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;

constexpr int32_t kShapes = 50, kBound = 10, kTicks = 100;

void fill(TdtpDocument& doc) {
  for (int32_t i = 0; i < kShapes; ++i) {
    auto shape = std::make_unique<TdtpRectangleShape>();
    shape->SetDocBounds(static_cast<float>(i % 10) * 9, static_cast<float>(i / 10) * 9, 8, 8);
    TdtpShape* raw = shape.get();
    doc.ShapeAdd(std::move(shape));
    raw->SetSelected(i % (kShapes / kBound) == 0);
  }
}

void BM_FrameAlphaDrag(benchmark::State& state) {
  TdtpDocument doc;
  fill(doc);
  editors::TFixedFrameState units;
  editors::TShapeFrameRules* rules = nullptr;
  editors::TFrameBinding binding([&] { benchmark::DoNotOptimize(rules->Refresh("Shape")); });
  editors::TShapeFrameRules shapeRules(binding, units);
  rules = &shapeRules;
  binding.SetDocument(&doc);
  if (binding.ShapeCount() != kBound) state.SkipWithError("not 10 shapes bound");
  int32_t base = 0;
  for (auto _ : state) {
    binding.BeginDrag();
    for (int32_t t = 0; t < kTicks; ++t) {
      rules->AlphaChanged(base + t);
      binding.SetDocument(&doc);
    }
    binding.EndDrag();
    base = base == 0 ? 120 : 0;
    state.PauseTiming();
    doc.UndoClear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_FrameAlphaDrag)->Unit(benchmark::kMillisecond);

void BM_SetterAlphaDrag(benchmark::State& state) {
  TdtpDocument doc;
  fill(doc);
  std::vector<TdtpShape*> bound;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i)
    if (doc.GetShapes(i)->GetSelected()) bound.push_back(doc.GetShapes(i));
  int32_t base = 0;
  for (auto _ : state) {
    for (int32_t t = 0; t < kTicks; ++t) {
      TdtpDocument::TUndoGuard step(doc);
      for (TdtpShape* shape : bound) shape->SetMasterAlpha(static_cast<uint32_t>(base + t));
    }
    base = base == 0 ? 120 : 0;
    state.PauseTiming();
    doc.UndoClear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_SetterAlphaDrag)->Unit(benchmark::kMillisecond);

}  // namespace
