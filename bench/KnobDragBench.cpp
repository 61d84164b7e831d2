// The shadow knob turned through 90 positions on a shape whose cache is 2000 x 2000 pixels and
// which carries five effects (shadow, gradient, brightness/contrast, bevel, blur): each step goes
// through the shadow inlay's knob, the effect frame's re-binding (which re-binds the inlay) and
// a repaint of the page. A second shape with effects lies on the page, untouched by the drag.
// Beside each step, in turns on the same core, the five effects alone over the very bitmap and
// device that step gave them (the shape's drawing, before its effects): the "ratio" is the step's
// time over theirs. The counters also give how often a step renders the shape (at most once: the
// knob writes three values as one change) and the other shape (never: its cache is kept), and
// the memory traffic a step cannot avoid against one thread's copy bandwidth.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/CopyBandwidth.h"
#include "bench/SideBySide.h"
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

constexpr int32_t kSide = 2000;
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

// A rectangle that counts how often its effects run (once a render) and, when asked, keeps what
// they were given; the copy's time is kept apart so that the step's own can leave it out.
class TCountedRectangle : public TdtpRectangleShape {
 public:
  int64_t Renders = 0;
  bool Keep = false;
  gr32::TBitmap32 Input;
  TDeviceContext InputDevice;
  double KeepSeconds = 0;
  void ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext& device,
                    const gr32::TPixelRows& rows) override {
    ++Renders;
    if (Keep) {
      const double start = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
      Input.Assign(bitmap);
      InputDevice = device;
      KeepSeconds += bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    }
    TdtpRectangleShape::ApplyEffects(bitmap, device, rows);
  }
  // The effects alone over what they were last given, as a render runs them.
  void EffectsAlone(gr32::TBitmap32& work) {
    work.Assign(Input);
    TdtpRectangleShape::ApplyEffects(work, InputDevice, gr32::TPixelRows::All(work));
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
  TCountedRectangle* other = nullptr;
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
    auto second = std::make_unique<TCountedRectangle>();
    other = second.get();
    other->SetDocBounds(kShapeMm / 4, kShapeMm / 4, kShapeMm / 4, kShapeMm / 4);
    doc.ShapeAdd(std::move(second));
    addEffects(*other);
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

// The five effects over a plain opaque bitmap of the shape's size, for scale.
void BM_EffectPipeline(benchmark::State& state) {
  TdtpEffectShape shape;
  shape.SetDocBounds(0, 0, kShapeMm, kShapeMm);
  addEffects(shape);
  gr32::TBitmap32 source;
  source.SetSize(kSide, kSide);
  source.Clear(0xFF3366CC);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = kSide / kShapeMm;
  gr32::TBitmap32 work;
  for (auto _ : state) {
    work.Assign(source);
    shape.ApplyEffects(work, device, gr32::TPixelRows::All(work));
  }
}
BENCHMARK(BM_EffectPipeline)->Unit(benchmark::kMillisecond);

// Timed by the processor time of all threads, so that the row workers count and other processes
// taking turns on the core do not.
void BM_ShadowKnobStep(benchmark::State& state) {
  TScene scene;
  editors::TfrShadowInlay* inlay = scene.inlay();
  if (!inlay) {
    state.SkipWithError("no shadow inlay");
    return;
  }
  TCountedRectangle& shape = *scene.shape;
  shape.Keep = true;
  int32_t k = 0;
  int64_t steps = 0, compared = 0;
  const int64_t rendersBefore = shape.Renders, otherBefore = scene.other->Renders;
  double sumStep = 0, sumEffects = 0, bestStep = 1e300, bestEffects = 1e300;
  gr32::TBitmap32 work;
  const TRect window = scene.doc.GetClientRect();
  for (auto _ : state) {
    shape.KeepSeconds = 0;
    const int64_t rendered = shape.Renders;
    const double t0 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    k = k >= 180 ? -180 : k + 4;
    inlay->Knob().SetPosition(k);
    scene.frame->SetDocument(&scene.doc);
    scene.doc.PaintWindow(window);
    const double t1 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    shape.EffectsAlone(work);
    const double t2 = bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double step = t1 - t0 - shape.KeepSeconds, effects = t2 - t1;
    // A step that left the shadow where it was (and so did not render) is set beside nothing.
    if (shape.Renders > rendered) {
      ++compared;
      sumStep += step;
      sumEffects += effects;
      bestStep = std::min(bestStep, step);
      bestEffects = std::min(bestEffects, effects);
    }
    state.SetIterationTime(step);
    if (++steps % 30 == 0) {
      state.PauseTiming();
      scene.doc.UndoClear();
      state.ResumeTiming();
    }
  }
  const double n = double(steps);
  const double renders = double(shape.Renders - rendersBefore) / n;
  const double cachePixels = double(shape.Input.GetWidth()) * shape.Input.GetHeight();
  // Below 1 where a step moved the knob but not the shadow (both offsets at a corner of the square).
  state.counters["renders/step"] = renders;
  state.counters["other renders/step"] = double(scene.other->Renders - otherBefore) / n;
  state.counters["cache_px"] = cachePixels;
  state.counters["anchor ms"] = sumEffects / double(compared) * 1e3;
  state.counters["ratio"] = sumStep / sumEffects;
  state.counters["best ratio"] = bestStep / bestEffects;
  // What a step cannot do without: the cache written and read once, the window written once.
  bench::BandwidthCounters(state, (2 * cachePixels + double(window.Width()) * window.Height()) * 4,
                           sumStep / double(compared));
  if (renders > 1.0) state.SetLabel("a step should render the shape at most once");
  if (scene.other->Renders > otherBefore) state.SetLabel("a step should keep the other shape's cache");
}
BENCHMARK(BM_ShadowKnobStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(90);

}  // namespace
