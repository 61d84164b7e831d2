// A 1500 x 1000 picture drawn onto a 2000 x 2000 target through the map sampler, turned 17 degrees
// about its centre and enlarged 1.3 times, with oversampling 1, 2 and 3, on one row worker and on
// all of them; beside it, as the anchor, pixman's bilinear affine "over" of the same picture on one
// thread. Items are target pixels (4 Mpixel a pass), whatever the oversampling. BM_MapSamplerNearOne:
// a card-sized picture at nearly scale 1, as an exported card's background is sampled.
//
// BM_MapSamplerVsPixman runs the two in the same run on one thread (bench/SideBySide.h): each
// whole job, the 4 Mpixel target filled, with the same samples on both sides: one bilinear sample
// a pixel, or at oversampling 2 and 3 the 4 and 9 of ours, averaged (pixman drawing at twice or
// three times the size and box-filtering it down). "ratio" is ours / pixman's; "mean difference"
// is how far apart the two targets are on average (0 to 255 a byte), a check of the samples.
#include <benchmark/benchmark.h>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpTransform.h"

#ifdef VISTREL_HAVE_PIXMAN
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Anchors.h"
#include "bench/SideBySide.h"
#endif

namespace {

using namespace vistrel;

constexpr int kMapWidth = 1500, kMapHeight = 1000, kTarget = 2000;

void fill(gr32::TBitmap32& b) {
  uint32_t s = 12345;
  gr32::TColor32* p = b.GetBits();
  for (int64_t i = 0, n = int64_t(b.GetWidth()) * b.GetHeight(); i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p[i] = s | 0xFF000000u;  // an opaque photograph
  }
}

TdtpTransform makeTransform() {
  TdtpTransform t;
  t.Translate(-kMapWidth / 2.0, -kMapHeight / 2.0);
  t.Scale(1.3, 1.3);
  t.Rotate(17);
  t.Translate(kTarget / 2.0, kTarget / 2.0);
  return t;
}

// The whole job: the picture through the sampler onto the target.
struct SamplerJob {
  gr32::TBitmap32 Map{kMapWidth, kMapHeight}, Target{kTarget, kTarget};
  TdtpTransform Transform = makeTransform();
  TdtpMapSampler Sampler;
  explicit SamplerJob(int32_t oversampling) {
    fill(Map);
    Sampler.SetOverSampling(oversampling);
    Sampler.SetTransform(&Transform);
    Sampler.SetMap(&Map);
    Sampler.SetDest(&Target);
  }
  void run() {
    Sampler.SampleRect(gr32::TFloatRect{0, 0, float(kMapWidth), float(kMapHeight)});
    benchmark::DoNotOptimize(Target.GetBits()[0]);
  }
};

void BM_MapSampler(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  SamplerJob job(int32_t(state.range(0)));
  for (auto _ : state) job.run();
  state.SetItemsProcessed(state.iterations() * int64_t(kTarget) * kTarget);
  state.SetLabel(state.range(1) == 1 ? "1 worker" : "all workers");
  SetRowWorkerCount(0);
}
BENCHMARK(BM_MapSampler)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"oversampling", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A shape's cache drawn back at nearly its own size, as an exported card's background is: a
// 2126 x 1181 picture (90 x 50 mm at 600 dpi) scaled by 0.99995 and moved by a fraction of a pixel,
// with oversampling 1 to 3, on one row worker and on all of them. Items are target pixels.
void BM_MapSamplerNearOne(benchmark::State& state) {
  constexpr int w = 2126, h = 1181;
  gr32::TBitmap32 map{w, h}, target{w, h};
  fill(map);
  TdtpTransform t;
  t.Scale(0.99995, 0.99995);
  t.Translate(0.3, 0.6);
  TdtpMapSampler sampler;
  sampler.SetOverSampling(int32_t(state.range(0)));
  sampler.SetTransform(&t);
  sampler.SetMap(&map);
  sampler.SetDest(&target);
  SetRowWorkerCount(int32_t(state.range(1)));
  for (auto _ : state) {
    sampler.SampleRect(gr32::TFloatRect{0, 0, float(w), float(h)});
    benchmark::DoNotOptimize(target.GetBits()[0]);
  }
  SetRowWorkerCount(0);
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
  state.SetLabel(state.range(1) == 1 ? "1 worker" : "all workers");
}
BENCHMARK(BM_MapSamplerNearOne)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"oversampling", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef VISTREL_HAVE_PIXMAN
// pixman's whole job: the same picture composited "over" the target, bilinear, one thread.
struct PixmanJob {
  gr32::TBitmap32 Map{kMapWidth, kMapHeight}, Target{kTarget, kTarget};
  pixman_image_t* Source;
  pixman_image_t* Dest;
  PixmanJob() {
    fill(Map);
    Source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kMapWidth, kMapHeight,
                                      reinterpret_cast<uint32_t*>(Map.GetBits()), kMapWidth * 4);
    Dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTarget, kTarget, reinterpret_cast<uint32_t*>(Target.GetBits()),
                                    kTarget * 4);
    SetPixmanTransform(Source, makeTransform());
  }
  ~PixmanJob() {
    pixman_image_unref(Source);
    pixman_image_unref(Dest);
  }
  void run() {
    pixman_image_composite32(PIXMAN_OP_OVER, Source, nullptr, Dest, 0, 0, 0, 0, 0, 0, kTarget, kTarget);
    benchmark::DoNotOptimize(Target.GetBits()[0]);
  }
};

void BM_PixmanBilinearOver(benchmark::State& state) {
  PixmanJob job;
  for (auto _ : state) job.run();
  state.SetItemsProcessed(state.iterations() * int64_t(kTarget) * kTarget);
  state.SetLabel("1 thread");
}
BENCHMARK(BM_PixmanBilinearOver)->Unit(benchmark::kMillisecond)->UseRealTime();

// pixman doing what our oversampling does: the picture drawn bilinear onto a target n times as
// wide and high, a band of rows at a time (so that it stays in the cache), each n x n block then
// averaged by pixman's own box filter (a separable convolution of n taps each way; for 2 x 2 the
// bilinear filter at the block's centre, the same average on pixman's fast path) and composited
// "over" the target. The samples are ours: the centres of an n x n grid in each target pixel.
struct PixmanOversampledJob {
  static constexpr int kBandRows = 8;
  int32_t N;
  gr32::TBitmap32 Map{kMapWidth, kMapHeight}, Target{kTarget, kTarget};
  std::vector<uint32_t> Band;
  pixman_image_t* Source;
  pixman_image_t* BandImage;
  pixman_image_t* Dest;
  explicit PixmanOversampledJob(int32_t n) : N(n), Band(size_t(kTarget) * n * kBandRows * n) {
    fill(Map);
    Source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kMapWidth, kMapHeight,
                                      reinterpret_cast<uint32_t*>(Map.GetBits()), kMapWidth * 4);
    BandImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTarget * n, kBandRows * n, Band.data(), kTarget * n * 4);
    Dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTarget, kTarget, reinterpret_cast<uint32_t*>(Target.GetBits()),
                                    kTarget * 4);
    // Target pixel x takes band pixels n x to n x + n - 1: its centre n x + n / 2, moved by the
    // least step off the pixel edge an even n puts it on, so that pixman's rounding picks them.
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(n), pixman_int_to_fixed(n));
    t.matrix[0][2] = t.matrix[1][2] = pixman_fixed_e;
    pixman_image_set_transform(BandImage, &t);
    if (n == 2) {
      // A bilinear sample at a 2 x 2 block's centre is the block's average, on pixman's fast path.
      t.matrix[0][2] = t.matrix[1][2] = 0;
      pixman_image_set_transform(BandImage, &t);
      pixman_image_set_filter(BandImage, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      return;
    }
    int count = 0;
    pixman_fixed_t* box = pixman_filter_create_separable_convolution(
        &count, pixman_int_to_fixed(n), pixman_int_to_fixed(n), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    pixman_image_set_filter(BandImage, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, box, count);
    free(box);
  }
  ~PixmanOversampledJob() {
    pixman_image_unref(Source);
    pixman_image_unref(BandImage);
    pixman_image_unref(Dest);
  }
  void run() {
    for (int32_t y = 0; y < kTarget; y += kBandRows) {
      const int32_t rows = std::min(kBandRows, kTarget - y);
      // Band pixel (u, v) is target point (u / n, y + v / n).
      TdtpTransform t = makeTransform();
      t.Translate(0, -y);
      t.Scale(N, N);
      SetPixmanTransform(Source, t);
      pixman_image_composite32(PIXMAN_OP_SRC, Source, nullptr, BandImage, 0, 0, 0, 0, 0, 0, kTarget * N, rows * N);
      pixman_image_composite32(PIXMAN_OP_OVER, BandImage, nullptr, Dest, 0, 0, 0, 0, 0, y, kTarget, rows);
    }
    benchmark::DoNotOptimize(Target.GetBits()[0]);
  }
};

// How far apart two targets are, on average over every byte.
double meanDifference(const gr32::TBitmap32& a, const gr32::TBitmap32& b) {
  const auto* p = reinterpret_cast<const uint8_t*>(a.GetBits());
  const auto* q = reinterpret_cast<const uint8_t*>(b.GetBits());
  const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 4;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  return sum / double(n);
}

void BM_MapSamplerVsPixman(benchmark::State& state) {
  SetRowWorkerCount(1);
  const int32_t n = int32_t(state.range(0));
  SamplerJob ours(n);
  if (n == 1) {
    PixmanJob pixman;
    bench::compare(state, [&] { ours.run(); }, [&] { pixman.run(); });
    state.counters["mean difference"] = meanDifference(ours.Target, pixman.Target);
  } else {
    PixmanOversampledJob pixman(n);
    bench::compare(state, [&] { ours.run(); }, [&] { pixman.run(); });
    state.counters["mean difference"] = meanDifference(ours.Target, pixman.Target);
  }
  SetRowWorkerCount(0);
  state.SetItemsProcessed(state.iterations() * int64_t(kTarget) * kTarget);
  state.SetLabel("1 thread, " + std::to_string(n * n) + " samples a pixel each");
}
BENCHMARK(BM_MapSamplerVsPixman)
    ->ArgName("oversampling")
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
#endif

}  // namespace
