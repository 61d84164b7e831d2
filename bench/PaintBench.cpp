// Shape painting at print resolution. A rotated 90 x 50 mm shape drawn into a 120 x 120 mm area at
// 300 dpi, once with its cache reused (only the sampling through the rotation) and once with the
// cache rendered again each time. Then a print-preview sheet of 10 card cells with 20 shapes each:
// each shape is cut at its cell by drawing into a copy of the cell's box; the "whole copy" variant
// adds the copy of the entire sheet per shape that the clipping used to make, for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"

namespace {

using namespace vistrel;

constexpr float kDpm300 = 300 / 25.4f;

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

void BM_PaintRotated(benchmark::State& state) {
  const bool valid = state.range(0) != 0;
  TFilledShape shape;
  shape.SetDocBoundsAndAngle(15, 60, 90, 50, 30);
  gr32::TBitmap32 target(int32_t(120 * kDpm300), int32_t(120 * kDpm300));
  TDeviceContext dev;
  dev.DeviceType = dtPrinter;
  dev.ActualDpm = dev.CacheDpm = kDpm300;
  const TFloatRect area{0, 0, 120, 120};
  shape.PaintTo(target, area, dev, false);
  for (auto _ : state) {
    if (!valid) shape.InvalidateCache();
    shape.PaintTo(target, area, dev, false);
  }
  state.SetLabel(valid ? "valid cache" : "invalid cache");
}
BENCHMARK(BM_PaintRotated)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PreviewSheet(benchmark::State& state) {
  const bool wholeCopy = state.range(0) != 0;
  TdtpDocument doc;
  doc.SetIsPrintPreview(!wholeCopy);
  TdtpPage* sheet = doc.GetCurrentPage();
  for (int cell = 0; cell < 10; ++cell) {
    auto page = std::make_unique<TdtpPage>();
    page->SetDocBounds(14 + 91 * float(cell % 2), 8 + 55 * float(cell / 2), 91, 55);
    for (int i = 0; i < 20; ++i) {
      auto s = std::make_unique<TFilledShape>();
      s->SetDocBounds(float(i % 5) * 20 - 5, float(i / 5) * 14 - 3, 18, 12);
      page->ShapeAdd(std::move(s));
    }
    sheet->ShapeAdd(std::move(page));
  }
  const float dpm = 4;
  gr32::TBitmap32 target(int32_t(210 * dpm), int32_t(297 * dpm));
  gr32::TBitmap32 scratch;
  TdtpClipScratch clipScratch;  // owned by the render, as a paint or a print job owns it
  TDeviceContext dev;
  dev.ClipScratch = &clipScratch;
  dev.DeviceType = dtScreen;
  dev.ActualDpm = dev.CacheDpm = dpm;
  for (auto _ : state) {
    sheet->PaintTo(target, {0, 0, 210, 297}, dev, true);
    if (wholeCopy)
      for (int i = 0; i < 200; ++i) scratch.Assign(target);
  }
  state.SetLabel(wholeCopy ? "whole copy per shape (former)" : "cell box copy");
}
BENCHMARK(BM_PreviewSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
