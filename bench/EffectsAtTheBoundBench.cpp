// The filter effects at the largest values a design file can hold, each alone on a card-sized
// rectangle painted through its cache at 300 dpi; and a card page near the bound of the work its
// effects may ask (128 renders of the page): two card-sized shapes of 62 blurs each at 96 and 300
// dpi, or of one motion blur of the largest length each at 300 dpi.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {
namespace {

struct TEffectCase {
  TdtpEffectClass (*kind)();
  std::pair<const char*, const char*> values[3];
};

const TEffectCase kCases[] = {
    {&TdtpBlurEffect::StaticClass, {{"Blur", "2147483647"}}},
    {&TdtpSharpenEffect::StaticClass, {{"Sharpen", "2147483647"}}},
    {&TdtpBevelEffect::StaticClass, {{"Blur", "2147483647"}, {"Depth", "2147483647"}, {"Elevation", "1E30"}}},
    {&TdtpMotionBlurEffect::StaticClass, {{"Blur", "2147483647"}, {"Azimuth", "30"}}},
    {&TdtpNoiseEffect::StaticClass, {{"Amount", "2147483647"}}},
};

void paint(TdtpDocument& doc, float dpm) {
  TdtpPage* page = doc.GetCurrentPage();
  gr32::TBitmap32 bitmap(int32_t(page->GetDocWidth() * dpm), int32_t(page->GetDocHeight() * dpm));
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = dpm;
  page->PaintTo(bitmap, TFloatRect{0, 0, page->GetDocWidth(), page->GetDocHeight()}, device, true);
  benchmark::DoNotOptimize(bitmap.GetBits());
}

void addShapes(TdtpDocument& doc, const TEffectCase& c, int shapes, int effectsEach) {
  for (int s = 0; s < shapes; ++s) {
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* box = owned.get();
    box->SetDocBounds(0, 0, 85, 50);
    doc.ShapeAdd(std::move(owned));
    for (int e = 0; e < effectsEach; ++e) {
      TdtpEffect* effect = box->EffectAddClass(c.kind(), true);
      for (auto [name, value] : c.values)
        if (name) effect->SetPropertyByName(name, value);
    }
  }
}

void BM_FilterAtItsLargestValue(benchmark::State& state) {
  const TEffectCase& c = kCases[state.range(0)];
  state.SetLabel(c.kind()->ClassName);
  TdtpDocument doc;
  doc.SetPageCount(1);
  addShapes(doc, c, 1, 1);
  for (auto _ : state) {
    doc.GetCurrentPage()->CacheDrop();
    paint(doc, float(300 / 25.4));
  }
}
BENCHMARK(BM_FilterAtItsLargestValue)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PageAtTheEffectBound(benchmark::State& state) {
  const TEffectCase& c = kCases[state.range(0)];
  state.SetLabel(c.kind()->ClassName);
  TdtpDocument doc;
  doc.SetPageCount(1);
  doc.GetCurrentPage()->SetDocWidth(90);
  doc.GetCurrentPage()->SetDocHeight(50);
  addShapes(doc, c, 2, int(state.range(2)));
  for (auto _ : state) {
    doc.GetCurrentPage()->CacheDrop();
    paint(doc, float(state.range(1) / 25.4));
  }
  state.counters["page_renders"] = TdtpEffectShape::EffectWork(*doc.GetCurrentPage()) / (90 * 50);
}
BENCHMARK(BM_PageAtTheEffectBound)
    ->Args({0, 96, 62})
    ->Args({0, 300, 62})
    ->Args({3, 300, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace vistrel
