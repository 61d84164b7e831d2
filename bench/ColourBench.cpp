// The colour and filter effects on a 2000 x 1300 bitmap (2.6 Mpx): HSL and brightness/contrast on
// 1, 2 and all row workers; blur at radius 3 and 10 and motion blur at length 5 and 20 on a shape
// (silhouette kept), all workers; and the CMYK proof against Little CMS's own transform of the same
// pixels, made directly and spread over the same workers (the anchor), and in one call on one
// thread.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"

namespace {

using namespace vistrel;

constexpr int kWidth = 2000, kHeight = 1300;
const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

void fill(gr32::TBitmap32& b) {
  b.SetSize(kWidth, kHeight);
  uint32_t s = 4242;
  gr32::TColor32* p = b.GetBits();
  for (int64_t i = 0, n = int64_t(kWidth) * kHeight; i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p[i] = s | 0xFF000000u;
  }
}

void finish(benchmark::State& state, int64_t workers) {
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel(workers == 0 ? "all workers" : std::to_string(workers) + " worker(s)");
  SetRowWorkerCount(0);
}

// Runs the effect over the same source again and again; the copy back is not timed.
void runEffect(benchmark::State& state, TdtpEffect& effect, int64_t workers) {
  SetRowWorkerCount(int32_t(workers));
  gr32::TBitmap32 source, b(kWidth, kHeight);
  fill(source);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(source.GetBits(), source.GetBits() + int64_t(kWidth) * kHeight, b.GetBits());
    state.ResumeTiming();
    effect.Apply(b, TDeviceContext{});
  }
  finish(state, workers);
}

void BM_HSLAdjust(benchmark::State& state) {
  TdtpHSLAdjustEffect e;
  e.SetHue(0.2f);
  e.SetSaturation(0.1f);
  e.SetLightness(-0.05f);
  runEffect(state, e, state.range(0));
}
BENCHMARK(BM_HSLAdjust)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BrightContr(benchmark::State& state) {
  TdtpBrightContrEffect e;
  e.SetContrast(1.4f);
  e.SetBrightness(12);
  runEffect(state, e, state.range(0));
}
BENCHMARK(BM_BrightContr)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The filters run on a shape whose box is the whole bitmap.
std::unique_ptr<TdtpEffectShape> shapeBox() {
  auto s = std::make_unique<TdtpEffectShape>();
  s->SetDocBounds(0, 0, kWidth, kHeight);
  return s;
}

void BM_Blur(benchmark::State& state) {
  auto shape = shapeBox();
  auto* e = static_cast<TdtpBlurEffect*>(shape->EffectAddClass(TdtpBlurEffect::StaticClass(), true));
  e->SetBlur(int32_t(state.range(0)));
  runEffect(state, *e, 0);
}
BENCHMARK(BM_Blur)->Arg(3)->Arg(10)->ArgName("radius")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MotionBlur(benchmark::State& state) {
  auto shape = shapeBox();
  auto* e =
      static_cast<TdtpMotionBlurEffect*>(shape->EffectAddClass(TdtpMotionBlurEffect::StaticClass(), true));
  e->SetBlur(int32_t(state.range(0)));
  e->SetAzimuth(30);
  runEffect(state, *e, 0);
}
BENCHMARK(BM_MotionBlur)->Arg(5)->Arg(20)->ArgName("length")->Unit(benchmark::kMillisecond)->UseRealTime();

// An sRGB profile file for the proofs, made once.
const std::string& srgbFile() {
  static const std::string name = [] {
    std::string n = rtl::CreateTempFile(rtl::GetTempFolder(), "srgb");
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSaveProfileToFile(p, n.c_str());
    cmsCloseProfile(p);
    return n;
  }();
  return name;
}

void BM_CMYKEffect(benchmark::State& state) {
  TdtpCMYKEffect e;
  e.SetSrcProfile(srgbFile());
  e.SetDestProfile(kCmykProfile);
  if (e.GetState() != TdtpCMYKState::csReady) {
    state.SkipWithError("no CMYK profile (scripts/setup installs it)");
    return;
  }
  runEffect(state, e, 0);
}
BENCHMARK(BM_CMYKEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Little CMS itself: range(0) 1 spreads the rows over all workers, 0 transforms the whole buffer in
// one call on this thread.
void BM_LittleCMSProof(benchmark::State& state) {
  cmsHPROFILE srgb = cmsOpenProfileFromFile(srgbFile().c_str(), "r");
  cmsHPROFILE cmyk = cmsOpenProfileFromFile(kCmykProfile, "r");
  if (!srgb || !cmyk) {
    state.SkipWithError("no CMYK profile (scripts/setup installs it)");
    return;
  }
  cmsHTRANSFORM t = cmsCreateProofingTransform(srgb, TYPE_BGRA_8, srgb, TYPE_BGRA_8, cmyk, INTENT_PERCEPTUAL,
                                               INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
  gr32::TBitmap32 source, b(kWidth, kHeight);
  fill(source);
  const bool rows = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(source.GetBits(), source.GetBits() + int64_t(kWidth) * kHeight, b.GetBits());
    state.ResumeTiming();
    if (rows)
      RunRowWorkers(0, kHeight,
                    [&](int32_t y) { cmsDoTransform(t, b.GetScanLine(y), b.GetScanLine(y), kWidth); });
    else
      cmsDoTransform(t, b.GetBits(), b.GetBits(), cmsUInt32Number(kWidth) * kHeight);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(cmyk);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel(rows ? "rows on all workers" : "one call, one thread");
}
BENCHMARK(BM_LittleCMSProof)->Arg(1)->Arg(0)->ArgName("rows")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
