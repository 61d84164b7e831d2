// The texts at their sizes beyond a card: one text shape of 100,000 characters, and a page of
// 1,000 text shapes, each made, laid out and painted with the page through the shapes' caches at
// the screen's 96 dpi and at 300 dpi, with the peak memory of each run (VmHWM, reset before it).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/PeakMemory.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

// The page whole, at dpm, into a bitmap of its size.
void paintPage(TdtpDocument& doc, gr32::TBitmap32& bitmap, float dpm) {
  TdtpPage* page = doc.GetCurrentPage();
  bitmap.SetSize(static_cast<int32_t>(page->GetDocWidth() * dpm), static_cast<int32_t>(page->GetDocHeight() * dpm));
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = dpm;
  page->PaintTo(bitmap, TFloatRect{0, 0, page->GetDocWidth(), page->GetDocHeight()}, device, true);
}

void BM_LongText(benchmark::State& state) {
  const float dpm = static_cast<float>(state.range(0) / 25.4);
  std::u16string text;
  while (text.size() < 100000) text += u"Lorem ipsum dolor sit amet, consectetur. ";
  text.resize(100000);
  bench::ResetPeakMemory();
  for (auto _ : state) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    auto owned = std::make_unique<TdtpTextShape>();
    TdtpTextShape* t = owned.get();
    doc.ShapeAdd(std::move(owned));
    t->SetFontName("DejaVu Sans");
    t->SetDocBounds(5, 5, 80, 10);
    t->SetText(text);
    gr32::TBitmap32 bitmap;
    paintPage(doc, bitmap, dpm);
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
  state.counters["peak_MB"] = bench::PeakMemoryMb();
}
BENCHMARK(BM_LongText)->Arg(96)->Arg(300)->ArgName("dpi")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ThousandTexts(benchmark::State& state) {
  const float dpm = static_cast<float>(state.range(0) / 25.4);
  bench::ResetPeakMemory();
  for (auto _ : state) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    for (int i = 0; i < 1000; ++i) {
      auto t = std::make_unique<TdtpTextShape>();
      t->SetFontName("DejaVu Sans");
      t->SetDocBounds(float(i % 25) * 8, float(i / 25) * 7, 8, 5);
      t->SetText(rtl::Utf8ToUtf16(rtl::Format("Text %d", i)));
      doc.ShapeAdd(std::move(t));
    }
    gr32::TBitmap32 bitmap;
    paintPage(doc, bitmap, dpm);
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
  state.counters["peak_MB"] = bench::PeakMemoryMb();
}
BENCHMARK(BM_ThousandTexts)->Arg(96)->Arg(300)->ArgName("dpi")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vistrel
