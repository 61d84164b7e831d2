// The shadow knob turned through 90 positions on a shape whose cache is 2000 x 2000 pixels and
// which carries five effects (shadow, gradient, brightness/contrast, bevel, blur): each step goes
// through the shadow inlay's knob, the effect frame's re-binding (which re-binds the inlay) and
// a repaint of the page. Beside it, in the same program, the five effects' own pipeline over the
// same bitmap. The step's counters give its time against the pipeline's and how often a step
// renders the shape (at most once: the knob writes three values as one change).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/FrameHost.h"
#include "editors/geometry/EffectInlays.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/Knob.h"
#include "platform/lang/LangManager.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;

constexpr int32_t kSide = 2000, kSteps = 90;
// The shape's size at which its cache, at the document's 300 dots per inch, is kSide pixels.
constexpr float kShapeMm = kSide / (300.0f / 25.4f);

QApplication& app() {
  static int argc = 1;
  static char name[] = "KnobDragBench";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/");
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// A rectangle that counts how often its effects run (once a render).
class TCountedRectangle : public TdtpRectangleShape {
 public:
  int64_t Renders = 0;
  void ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows) override {
    ++Renders;
    TdtpRectangleShape::ApplyEffects(bitmap, device, rows);
  }
};

void addEffects(TdtpEffectShape& shape) {
  for (TdtpEffectClass c : {TdtpShadowEffect::StaticClass(), TdtpGradientEffect::StaticClass(),
                            TdtpBrightContrEffect::StaticClass(), TdtpBevelEffect::StaticClass(),
                            TdtpBlurEffect::StaticClass()})
    shape.EffectAddClass(c, true);
}

struct TScene {
  vcl::TControl parent;
  TdtpDocument doc;
  TCountedRectangle* shape = nullptr;
  editors::TStandaloneFrameHost host;
  std::unique_ptr<editors::TfrEffect> frame;

  TScene() {
    app();
    parent.SetBounds(0, 0, kSide, kSide);
    doc.SetBounds(0, 0, kSide, kSide);
    doc.SetParent(&parent);
    doc.GetCurrentPage()->SetPageWidth(kShapeMm);
    doc.GetCurrentPage()->SetPageHeight(kShapeMm);
    auto owned = std::make_unique<TCountedRectangle>();
    shape = owned.get();
    shape->SetDocBounds(0, 0, kShapeMm, kShapeMm);
    doc.ShapeAdd(std::move(owned));
    addEffects(*shape);
    shape->SetSelected(true);
    doc.ZoomPage();
    frame = std::make_unique<editors::TfrEffect>(host);
    frame->SetDocument(&doc);
    frame->Rules().SelectRow(0);
    frame->ShowInlay();
    doc.PaintWindow(doc.GetClientRect());
  }
  editors::TfrShadowInlay* inlay() const { return dynamic_cast<editors::TfrShadowInlay*>(frame->Inlay()); }
};

// The five effects over the shape's bitmap, as one render runs them.
double pipelineMs(int32_t runs) {
  TdtpEffectShape shape;
  shape.SetDocBounds(0, 0, kShapeMm, kShapeMm);
  addEffects(shape);
  gr32::TBitmap32 source;
  source.SetSize(kSide, kSide);
  source.Clear(0xFF3366CC);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = kSide / kShapeMm;
  gr32::TBitmap32 work;
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < runs; ++i) {
    work.Assign(source);
    shape.ApplyEffects(work, device, gr32::TPixelRows::All(work));
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

void BM_EffectPipeline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pipelineMs(1));
}
BENCHMARK(BM_EffectPipeline)->Unit(benchmark::kMillisecond);

void BM_ShadowKnobStep(benchmark::State& state) {
  TScene scene;
  editors::TfrShadowInlay* inlay = scene.inlay();
  if (!inlay) {
    state.SkipWithError("no shadow inlay");
    return;
  }
  const double pipeline = pipelineMs(3);
  int64_t steps = 0;
  const int64_t rendersBefore = scene.shape->Renders;
  int32_t k = 0;
  double stepsMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kSteps; ++i) {
      k = k >= 180 ? -180 : k + 4;
      inlay->Knob().SetPosition(k);
      scene.frame->SetDocument(&scene.doc);
      scene.doc.PaintWindow(scene.doc.GetClientRect());
      ++steps;
    }
    stepsMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    scene.doc.UndoClear();
    state.ResumeTiming();
  }
  const double renders = static_cast<double>(scene.shape->Renders - rendersBefore) / static_cast<double>(steps);
  // Below 1 where a step moved the knob but not the shadow (both offsets at a corner of the square).
  state.counters["renders/step"] = renders;
  if (const gr32::TBitmap32* cache = scene.shape->GetCacheDIB())
    state.counters["cache_px"] = static_cast<double>(cache->GetWidth()) * cache->GetHeight();
  state.counters["pipeline_ms"] = pipeline;
  state.counters["step_ms"] = stepsMs / static_cast<double>(steps);
  state.counters["step/pipeline"] = stepsMs / static_cast<double>(steps) / pipeline;
  if (renders > 1.0) state.SetLabel("a step should render the shape at most once");
}
BENCHMARK(BM_ShadowKnobStep)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
