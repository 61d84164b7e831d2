// The blurs on a 3000 x 2000 bitmap: StackBlur at radius 5, 20 and 50, BoxBlurSmooth of a level map
// at 30 and MotionBlurBitmap in place at length 30, each on one row worker and on all of them.
// The anchor is a plain sliding-sum box blur of the four channels (one pass each way, one thread).
// The running sums make the cost per pixel independent of the radius.
#include <benchmark/benchmark.h>

#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpUtil.h"

namespace {

using namespace vistrel;

constexpr int kWidth = 3000, kHeight = 2000;

void fill(gr32::TBitmap32& b) {
  uint32_t s = 777;
  gr32::TColor32* p = b.GetBits();
  for (int64_t i = 0, n = int64_t(b.GetWidth()) * b.GetHeight(); i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    p[i] = s;
  }
}

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel(state.range(1) == 1 ? "1 worker" : "all workers");
  SetRowWorkerCount(0);
}

void BM_StackBlur(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  gr32::TBitmap32 b(kWidth, kHeight);
  fill(b);
  for (auto _ : state) StackBlur(b, int32_t(state.range(0)));
  finish(state);
}
BENCHMARK(BM_StackBlur)
    ->ArgsProduct({{5, 20, 50}, {1, 0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BoxBlurSmooth(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  gr32::TBitmap32 b(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    fill(b);
    AlphaToLevelMap(&b, 1);
    state.ResumeTiming();
    BoxBlurSmooth(b, double(state.range(0)));
  }
  finish(state);
}
BENCHMARK(BM_BoxBlurSmooth)
    ->ArgsProduct({{30}, {1, 0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MotionBlurInPlace(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  gr32::TBitmap32 b(kWidth, kHeight);
  fill(b);
  for (auto _ : state) MotionBlurBitmap(b, b, 30, double(state.range(0)));
  finish(state);
}
BENCHMARK(BM_MotionBlurInPlace)
    ->ArgsProduct({{0, 30}, {1, 0}})
    ->ArgNames({"angle", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Anchor: window 2r + 1, edges repeated, each channel's running sum divided by the window.
void slidingBoxBlur(std::vector<uint32_t>& px, std::vector<uint32_t>& tmp, int w, int h, int r) {
  const uint32_t window = uint32_t(2 * r + 1);
  auto pass = [&](const uint32_t* in, uint32_t* out, int n, int lines, int step, int lineStep) {
    for (int line = 0; line < lines; ++line) {
      const uint32_t* s = in + size_t(line) * lineStep;
      uint32_t* d = out + size_t(line) * lineStep;
      uint32_t sum[4] = {0, 0, 0, 0};
      auto at = [&](int i) { return s[size_t(std::clamp(i, 0, n - 1)) * step]; };
      for (int i = -r; i <= r; ++i)
        for (int k = 0; k < 4; ++k) sum[k] += (at(i) >> (8 * k)) & 0xFF;
      for (int i = 0; i < n; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= (sum[k] / window) << (8 * k);
        d[size_t(i) * step] = v;
        const uint32_t add = at(i + r + 1), sub = at(i - r);
        for (int k = 0; k < 4; ++k) sum[k] += ((add >> (8 * k)) & 0xFF) - ((sub >> (8 * k)) & 0xFF);
      }
    }
  };
  pass(px.data(), tmp.data(), w, h, 1, w);  // rows
  pass(tmp.data(), px.data(), h, w, w, 1);  // columns
}

void BM_AnchorSlidingBoxBlur(benchmark::State& state) {
  std::vector<uint32_t> px(size_t(kWidth) * kHeight), tmp(px.size());
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u);
  for (auto _ : state) {
    slidingBoxBlur(px, tmp, kWidth, kHeight, int(state.range(0)));
    benchmark::DoNotOptimize(px[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel("1 thread");
}
BENCHMARK(BM_AnchorSlidingBoxBlur)
    ->Arg(5)
    ->Arg(50)
    ->ArgName("radius")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
