// The shadow at its own largest blur (50 mm) under a 50 x 30 mm box, painted through the shape's
// cache at 300, 600 and 1200 dpi, with the peak memory of each run (VmHWM, reset before it); beside
// libvips computing the same 50 mm spread at 1200 dpi on the cache's alpha. A Gaussian of that
// width at full size (sigma about 1,400 pixels) is beyond any tool's few seconds, so libvips takes
// the same road the shadow does: shrink to the blur's detail, blur, enlarge. And the two text
// shadows of the card ExportBench writes at 600 dpi, on caches of their sizes, beside the shadow
// as it stood before its passes were joined (tests/support/ReferenceShadow.h), one row worker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#ifdef VISTREL_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "bench/PeakMemory.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/ReferenceShadow.h"

namespace {

using namespace vistrel;

constexpr float kBoxW = 50, kBoxH = 30, kBlur = 50;

void BM_WideShadowPaint(benchmark::State& state) {
  const float dpm = static_cast<float>(state.range(0) / 25.4);
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape* box = owned.get();
  box->SetDocBounds(0, 0, kBoxW, kBoxH);
  box->SetMustCache(true);
  doc.ShapeAdd(std::move(owned));
  auto* shadow = static_cast<TdtpShadowEffect*>(box->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetBlur(kBlur);
  shadow->SetIntensity(1);
  shadow->SetDeltaX(3);
  shadow->SetDeltaY(3);
  // The box and its shadow as a print band would take them, at a twentieth of the resolution.
  gr32::TBitmap32 target(static_cast<int32_t>(250 * dpm / 20), static_cast<int32_t>(230 * dpm / 20));
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = dpm;
  bench::ResetPeakMemory();
  double slowest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    box->Regenerate();
    box->PaintTo(target, TFloatRect{-100, -100, 150, 130}, device, true);
    benchmark::DoNotOptimize(target.GetBits());
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const gr32::TBitmap32* cache = box->GetCacheDIB();
  state.counters["peak_MB"] = bench::PeakMemoryMb();
  // The slowest paint (the first, which also maps the cache's memory) against the 3 s a user may
  // wait for it.
  state.counters["ratio to 3 s"] = slowest / 3;
  state.counters["cache_Mpx"] = cache ? double(cache->GetWidth()) * cache->GetHeight() / 1e6 : 0;
}
BENCHMARK(BM_WideShadowPaint)->Arg(300)->Arg(600)->Arg(1200)->ArgName("dpi")->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines of glyph-like blocks with soft edges across a transparent cache, as a text's cache holds.
void textLikeCache(gr32::TBitmap32& b, int32_t w, int32_t h) {
  b.SetSize(w, h);
  b.Clear(0x00FFFFFF);
  const int32_t glyph = h / 3;
  for (int32_t x0 = glyph / 2; x0 + glyph < w; x0 += glyph * 7 / 10) {
    const int32_t top = h / 4 + (x0 / glyph % 3) * glyph / 8, bottom = h * 3 / 4;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = x0; x < x0 + glyph / 2; ++x) {
        const int32_t edge = std::min({x - x0, x0 + glyph / 2 - 1 - x, y - top, bottom - 1 - y});
        b.SetPixel(x, y, gr32::SetAlpha(gr32::clWhite32, uint8_t(std::min(255, 64 * (edge + 1)))));
      }
  }
}

// The card's 14 pt text (cache factor 4: the near shadow) and 6 pt text (factor 6: the wide
// one), their shadows 0.6 mm down and right, blur 0.2 mm; ours or the earlier shadow, on one row
// worker or on all of them.
void BM_CardTextShadow(benchmark::State& state) {
  const bool wide = state.range(0) == 1, earlier = state.range(1) == 1;
  const double dpm = 600 / 25.4 * (wide ? 6 : 4);
  gr32::TBitmap32 cache;
  textLikeCache(cache, wide ? 5917 : 3625, wide ? 505 : 649);
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = float(dpm);
  TdtpShadowEffect shadow;
  shadow.SetDeltaX(0.6f);
  shadow.SetDeltaY(0.6f);
  gr32::TBitmap32 b;
  SetRowWorkerCount(int32_t(state.range(2)));
  bench::ResetPeakMemory();
  const double before = bench::PeakMemoryMb();
  for (auto _ : state) {
    b.Assign(cache);
    if (earlier)
      reference::ShadowApply(b, dpm, 1, 0.6f, 0.6f, 0.2f, shadow.GetIntensity(), 0);
    else
      shadow.Apply(b, device);
    benchmark::DoNotOptimize(b.GetBits());
  }
  SetRowWorkerCount(0);
  state.counters["peak_MB"] = bench::PeakMemoryMb() - before;
}
BENCHMARK(BM_CardTextShadow)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->ArgNames({"wide", "earlier", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef VISTREL_HAVE_VIPS
// Anchor: the box's alpha at 1200 dpi with its 75 mm curbs as one 8-bit band (the cache's size),
// shrunk by the shadow's factor, blurred with the Gaussian of the four running boxes of the reduced
// window, and enlarged back, all by libvips into memory.
void BM_VipsWideBlur1200(benchmark::State& state) {
  static const bool started = VIPS_INIT("WideShadowBench") == 0;
  if (!started) {
    state.SkipWithError("libvips did not start");
    return;
  }
  vips_cache_set_max(0);
  const double dpm = 1200 / 25.4, radius = kBlur * dpm;
  // The cache within the render bounds, as the shape gets it.
  const int32_t w = 8192, h = 7373;
  std::vector<uint8_t> alpha(size_t(w) * h, 0);
  const int32_t bx = int32_t(w * 75 / 200.0), by = int32_t(h * 75 / 180.0);
  for (int32_t y = by; y < by + int32_t(kBoxH * dpm * w / (200 * dpm)); ++y)
    for (int32_t x = bx; x < bx + int32_t(kBoxW * w / 200.0); ++x) alpha[size_t(y) * w + x] = 255;
  const int32_t k = std::max(2, int32_t(radius / 12));
  const double window = std::nearbyint(radius / k);
  const double sigma = std::sqrt(4.0 * (window * window - 1) / 12);
  bench::ResetPeakMemory();
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(alpha.data(), alpha.size(), w, h, 1, VIPS_FORMAT_UCHAR);
    VipsImage *small = nullptr, *blurred = nullptr, *out = nullptr;
    // The small blurred map is made once in memory before it is enlarged: left in the demand-driven
    // pipeline, every tile of the enlargement would shrink and blur its part of the input again.
    VipsImage* held = nullptr;
    const bool ok = vips_shrink(in, &small, double(k), double(k), nullptr) == 0 &&
                    vips_gaussblur(small, &blurred, sigma, "precision", VIPS_PRECISION_INTEGER, nullptr) == 0 &&
                    (held = vips_image_copy_memory(blurred)) != nullptr &&
                    vips_resize(held, &out, double(k), "kernel", VIPS_KERNEL_LINEAR, nullptr) == 0;
    if (!ok) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    size_t size = 0;
    void* result = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(result);
    g_free(result);
    g_object_unref(out);
    g_object_unref(held);
    g_object_unref(blurred);
    g_object_unref(small);
    g_object_unref(in);
  }
  state.counters["peak_MB"] = bench::PeakMemoryMb();
}
BENCHMARK(BM_VipsWideBlur1200)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
