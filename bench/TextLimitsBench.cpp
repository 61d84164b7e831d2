// The texts at their sizes beyond a card: one text shape of 100,000 characters, and a page of
// 1,000 text shapes, each made, laid out and painted with the page at 300 dpi through the shapes'
// caches, with the peak memory of each run (VmHWM, reset before it).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

constexpr float cDpm = 300 / 25.4f;

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The page whole, at cDpm, into a bitmap of its size.
void paintPage(TdtpDocument& doc, gr32::TBitmap32& bitmap) {
  TdtpPage* page = doc.GetCurrentPage();
  bitmap.SetSize(static_cast<int32_t>(page->GetDocWidth() * cDpm), static_cast<int32_t>(page->GetDocHeight() * cDpm));
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = cDpm;
  page->PaintTo(bitmap, TFloatRect{0, 0, page->GetDocWidth(), page->GetDocHeight()}, device, true);
}

void BM_LongText(benchmark::State& state) {
  std::u16string text;
  while (text.size() < 100000) text += u"Lorem ipsum dolor sit amet, consectetur. ";
  text.resize(100000);
  resetPeak();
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
    paintPage(doc, bitmap);
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
  state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_LongText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ThousandTexts(benchmark::State& state) {
  resetPeak();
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
    paintPage(doc, bitmap);
    benchmark::DoNotOptimize(bitmap.GetBits());
  }
  state.counters["peak_MB"] = peakMb();
}
BENCHMARK(BM_ThousandTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vistrel
