// The crop dialog's repaint of its band: the whole 664 x 405 view buffer faded outside the band and
// the band's inside shown through a mask effect of three masks (feather, ellipse, star), as each
// mouse move of a drag repaints it. The target is under 5 ms a repaint. The fade alone, and the
// view's whole paint (picture stretched, band painted, frame drawn), are set beside it.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/vcl/ImgView32.h"
#include "shapes/pictures/dtpCropBand.h"
#include "shapes/effects/dtpMaskEffects.h"

namespace {

using namespace vistrel;

constexpr int32_t kW = 664, kH = 405;

void fillView(gr32::TBitmap32& b) {
  b.SetSize(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) b.SetPixel(x, y, gr32::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
}

// The band of a 90 x 55 mm box over a picture shown at 70 % of the view.
const gr32::TFloatRect kBand{130, 75, 530, 320};

void threeMasks(TdtpMaskEffect& effect) {
  static_cast<TdtpFeatherMask*>(effect.MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.05f);
  effect.MaskAddClass(TdtpPolygonMask::StaticClass(), true);
  auto* star = static_cast<TdtpPolygonMask*>(effect.MaskAddClass(TdtpPolygonMask::StaticClass(), true));
  star->SetShape(msStar);
  star->SetOperation(moAdd);
}

void BM_BandPaintThreeMasks(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(0)));
  gr32::TBitmap32 fresh, buffer;
  fillView(fresh);
  buffer.SetSize(kW, kH);
  TdtpMaskEffect effect;
  threeMasks(effect);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy_n(fresh.GetBits(), int64_t(kW) * kH, buffer.GetBits());
    state.ResumeTiming();
    BandPaint(buffer, kBand, &effect);
    benchmark::DoNotOptimize(buffer.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(state.range(0) == 1 ? "1 worker" : "all workers");
  SetRowWorkerCount(0);
}
BENCHMARK(BM_BandPaintThreeMasks)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BandPaintFadeOnly(benchmark::State& state) {
  gr32::TBitmap32 fresh, buffer;
  fillView(fresh);
  buffer.SetSize(kW, kH);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy_n(fresh.GetBits(), int64_t(kW) * kH, buffer.GetBits());
    state.ResumeTiming();
    BandPaint(buffer, kBand, nullptr);
    benchmark::DoNotOptimize(buffer.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_BandPaintFadeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one mouse move of a drag costs the view: a 6000 x 4000 picture shown at 70 % (its shown copy
// is the full picture, drawn through a draft resampler), the band moved, the whole buffer painted.
void BM_ViewRepaintDuringDrag(benchmark::State& state) {
  vcl::TImgView32 view;
  view.SetBounds(0, 0, kW, kH);
  gr32::TBitmap32& picture = view.GetBitmap();
  picture.SetSize(6000, 4000);
  picture.Clear(0xFF5080B0);
  picture.SetResampler({gr32::rkDraft});
  view.SetScale(0.7f * std::min(float(kW) / 6000, float(kH) / 4000));
  TdtpMaskEffect effect;
  threeMasks(effect);
  gr32::TRubberbandLayer& band = view.AddRubberband();
  band.SetLocation({1000, 1000, 4000, 2833});
  band.OnPaint = [&](gr32::TRubberbandLayer& sender, gr32::TBitmap32& buffer) {
    BandPaint(buffer, sender.GetAdjustedLocation(), &effect);
  };
  float dx = 0;
  for (auto _ : state) {
    dx = dx > 100 ? 0 : dx + 7;
    band.SetLocation({1000 + dx, 1000, 4000 + dx, 2833});
    view.PaintWindow(view.GetClientRect());
    benchmark::DoNotOptimize(view.GetSurface().GetBits());
  }
}
BENCHMARK(BM_ViewRepaintDuringDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
