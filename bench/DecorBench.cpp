// The decorating effects on a business card at 600 dpi (85 x 55 mm, 2008 x 1299 pixels): the
// feather and ellipse masks together, the shadow with a 2 mm blur, and the gradient in each of its
// nine directions on 2.6 Mpx; each on one row worker and on all of them. The shadow's blur is set
// beside libvips' gaussblur of the same single-channel bitmap at the same spread (libvips only here,
// as a benchmark dependency), on one thread and on all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#ifdef VISTREL_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/effects/dtpShadowEffect.h"

namespace {

using namespace vistrel;

constexpr float kDpm = 600 / 25.4f;
constexpr float kCardW = 85, kCardH = 55;
constexpr int32_t kW = 2008, kH = 1299;

// An opaque card with a soft-edged disc cut out of its alpha, so every effect meets edges.
void fillCard(gr32::TBitmap32& b) {
  b.SetSize(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double d = std::hypot(x - kW * 0.6, y - kH * 0.4) - 300;
      const int32_t a = d < 0 ? 0 : (d > 40 ? 255 : int32_t(d * 255 / 40));
      b.SetPixel(x, y, gr32::Color32(uint8_t(x), uint8_t(y), 90, uint8_t(a)));
    }
}

struct Card {
  TdtpEffectShape Shape;
  gr32::TBitmap32 Bitmap, Fresh;
  TDeviceContext Device;
  Card() {
    Shape.SetDocBounds(0, 0, kCardW, kCardH);
    Shape.SetTransformMatrix(TdtpMatrix{kDpm, 0, 0, kDpm, 0, 0});
    Device.ActualDpm = Device.CacheDpm = kDpm;
    fillCard(Fresh);
    Bitmap.SetSize(kW, kH);
  }
  void reset() { std::copy_n(Fresh.GetBits(), int64_t(kW) * kH, Bitmap.GetBits()); }
};

void finish(benchmark::State& state, int64_t pixels, int workerArg) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetLabel(state.range(workerArg) == 1 ? "1 worker" : "all workers");
  SetRowWorkerCount(0);
}

void BM_FeatherAndEllipseMask(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(0)));
  Card card;
  auto* mask = static_cast<TdtpMaskEffect*>(card.Shape.EffectAddClass(TdtpMaskEffect::StaticClass(), true));
  static_cast<TdtpFeatherMask*>(mask->MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.01f);
  mask->MaskAddClass(TdtpPolygonMask::StaticClass(), true);
  for (auto _ : state) {
    state.PauseTiming();
    card.reset();
    state.ResumeTiming();
    mask->Apply(card.Bitmap, card.Device);
  }
  finish(state, int64_t(kW) * kH, 0);
}
BENCHMARK(BM_FeatherAndEllipseMask)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Shadow2mm(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(0)));
  Card card;
  auto* shadow = static_cast<TdtpShadowEffect*>(card.Shape.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetBlur(2);
  shadow->SetDeltaX(1);
  shadow->SetDeltaY(1);
  for (auto _ : state) {
    state.PauseTiming();
    card.reset();
    state.ResumeTiming();
    shadow->Apply(card.Bitmap, card.Device);
  }
  finish(state, int64_t(kW) * kH, 0);
}
BENCHMARK(BM_Shadow2mm)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

// The shadow's blur alone, on the level map of the card's alpha.
void BM_ShadowBlurOnly(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(0)));
  Card card;
  for (auto _ : state) {
    state.PauseTiming();
    card.reset();
    AlphaToLevelMap(&card.Bitmap, 1);
    state.ResumeTiming();
    BoxBlurSmooth(card.Bitmap, 2 * kDpm);
  }
  finish(state, int64_t(kW) * kH, 0);
}
BENCHMARK(BM_ShadowBlurOnly)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VISTREL_HAVE_VIPS
// Anchor: libvips' Gaussian of the card's alpha as one 8-bit band, sigma that of the four running
// boxes of the shadow's window (sqrt(4 (w^2 - 1) / 12)), computed into memory each time.
void BM_VipsGaussblur(benchmark::State& state) {
  static const bool started = VIPS_INIT("DecorBench") == 0;
  if (!started) {
    state.SkipWithError("libvips did not start");
    return;
  }
  vips_cache_set_max(0);
  vips_concurrency_set(state.range(0) == 1 ? 1 : GetProcessorCount());
  Card card;
  std::vector<uint8_t> alpha(size_t(kW) * kH);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(card.Fresh.GetBits()[i] >> 24);
  const int32_t window = int32_t(std::nearbyint(2 * kDpm));
  const double sigma = std::sqrt(4.0 * (double(window) * window - 1) / 12);
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(alpha.data(), alpha.size(), kW, kH, 1, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    if (vips_gaussblur(in, &out, sigma, "precision", VIPS_PRECISION_INTEGER, nullptr) != 0) {
      g_object_unref(in);
      state.SkipWithError(vips_error_buffer());
      return;
    }
    size_t size = 0;
    void* result = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(result);
    g_free(result);
    g_object_unref(out);
    g_object_unref(in);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kW) * kH);
  state.SetLabel(state.range(0) == 1 ? "1 thread" : "all threads");
}
BENCHMARK(BM_VipsGaussblur)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_GradientDirection(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  constexpr int32_t w = 2000, h = 1300;  // 2.6 Mpx
  TdtpEffectShape shape;
  shape.SetDocBounds(0, 0, w / kDpm, h / kDpm);
  auto* g = static_cast<TdtpGradientEffect*>(shape.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  g->SetDirection(int32_t(state.range(0)));
  g->SetPaletteMethod(pmPreset);
  g->SetPreset(4);
  gr32::TBitmap32 b(w, h);
  TDeviceContext device;
  device.ActualDpm = kDpm;
  for (auto _ : state) {
    state.PauseTiming();
    b.Clear(gr32::Color32(10, 20, 30, 200));
    state.ResumeTiming();
    g->Apply(b, device);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
  state.SetLabel(GradientDirectionName(int32_t(state.range(0))) + (state.range(1) == 1 ? ", 1 worker" : ", all workers"));
  SetRowWorkerCount(0);
}
BENCHMARK(BM_GradientDirection)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 0}})
    ->ArgNames({"direction", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
