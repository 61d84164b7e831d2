// The blurs on a 3000 x 2000 bitmap: StackBlur at radius 5, 20 and 50, BoxBlurSmooth of a level map
// at 30 (also streamed a band at a time) and MotionBlurBitmap in place at length 30, each on one
// row worker and on all of them.
// BoxBlurSmooth is also set beside the plain filter doing the same averaging, four running box
// averages each way (FourBoxBlur below), in the same run on one thread (bench/SideBySide.h): its
// "ratio" counter is ours / the four boxes, and the map read and written once is set against one
// thread's copy bandwidth (bench/CopyBandwidth.h). A one-box blur of the four channels (one pass
// each way, one thread) is timed on its own for scale: it does a quarter of the smooth blur's
// averaging.
// The running sums make the cost per pixel independent of the radius.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/CopyBandwidth.h"
#include "bench/SideBySide.h"
#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpRowWorkers.h"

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

// The same blur streamed, in place: the map read a band at a time and the result written back
// over the rows already handed out, without the whole-map work buffer.
void BM_BoxBlurSmoothStreamed(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(1)));
  gr32::TBitmap32 b(kWidth, kHeight);
  gr32::TColor32* words = b.GetBits();
  for (auto _ : state) {
    state.PauseTiming();
    fill(b);
    AlphaToLevelMap(&b, 1);
    state.ResumeTiming();
    BoxBlurSmoothStreamed(
        kWidth, kHeight, double(state.range(0)), 255 * 256, true,
        [&](int64_t first, int64_t end, uint32_t* out) { std::copy(words + first, words + end, out); },
        [&](int32_t y, int32_t x0, int32_t count, const uint32_t* in) {
          std::copy_n(in, count, words + int64_t(y) * kWidth + x0);
        });
  }
  finish(state);
}
BENCHMARK(BM_BoxBlurSmoothStreamed)
    ->ArgsProduct({{30}, {1, 0}})
    ->ArgNames({"radius", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The smooth box blur's averaging done the plain way: four running box averages of window words
// along every row, then four down every column (the column sums kept side by side, so each pass goes
// row by row through memory), positions outside the bitmap counting as 0, each sum divided by the
// window. The passes' windows reach lead words ahead, alternately window / 2 and one less for even
// windows, as BoxBlurSmooth's do. Sums in 32 bits, which level maps of alpha (words up to 255 x
// 256) allow for windows up to 65,793; px ends with the result, tmp is work space of the same size.
inline void FourBoxBlur(uint32_t* px, uint32_t* tmp, int w, int h, int window) {
  const int c = window / 2, d = window % 2 ? c : c - 1;
  const int leads[4] = {c, d, c, d};
  // s div window by one multiplication: exact for every 32-bit s, as s (window - 1) < 2^40.
  const uint64_t m = ((uint64_t(1) << 40) + uint64_t(window) - 1) / uint64_t(window);
  const auto div = [m](uint32_t s) { return uint32_t((uint64_t(s) * m) >> 40); };
  for (int y = 0; y < h; ++y) {
    uint32_t* a = px + size_t(y) * w;
    uint32_t* b = tmp + size_t(y) * w;
    for (int lead : leads) {
      const int back = lead + 1 - window;
      uint32_t s = 0;
      for (int x = std::max(0, back); x <= std::min(w - 1, lead); ++x) s += a[x];
      // Between the ends both the word coming in and the one leaving lie inside the row, so the
      // middle loop runs without tests.
      const int inner0 = std::min(w, -back), inner1 = std::max(inner0, w - lead - 1);
      const auto edge = [&](int x) {
        b[x] = div(s);
        if (x + lead + 1 < w) s += a[x + lead + 1];
        if (x + back >= 0) s -= a[x + back];
      };
      int x = 0;
      for (; x < inner0; ++x) edge(x);
      for (; x < inner1; ++x) {
        b[x] = div(s);
        s += a[x + lead + 1] - a[x + back];
      }
      for (; x < w; ++x) edge(x);
      std::swap(a, b);
    }
  }
  std::vector<uint32_t> sums(static_cast<size_t>(w));
  uint32_t *from = px, *to = tmp;
  for (int lead : leads) {
    const int back = lead + 1 - window;
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = std::max(0, back); y <= std::min(h - 1, lead); ++y)
      for (int x = 0; x < w; ++x) sums[size_t(x)] += from[size_t(y) * w + x];
    for (int y = 0; y < h; ++y) {
      uint32_t* out = to + size_t(y) * w;
      for (int x = 0; x < w; ++x) out[x] = div(sums[size_t(x)]);
      if (y + lead + 1 < h) {
        const uint32_t* add = from + size_t(y + lead + 1) * w;
        for (int x = 0; x < w; ++x) sums[size_t(x)] += add[x];
      }
      if (y + back >= 0) {
        const uint32_t* sub = from + size_t(y + back) * w;
        for (int x = 0; x < w; ++x) sums[size_t(x)] -= sub[x];
      }
    }
    std::swap(from, to);
  }
}

void BM_BoxBlurSmoothVsFourBoxes(benchmark::State& state) {
  SetRowWorkerCount(1);
  const int32_t window = int32_t(state.range(0));
  gr32::TBitmap32 levelMap(kWidth, kHeight), anchorMap(kWidth, kHeight);
  fill(levelMap);
  AlphaToLevelMap(&levelMap, 1);
  std::copy_n(levelMap.GetBits(), int64_t(kWidth) * kHeight, anchorMap.GetBits());
  std::vector<uint32_t> tmp(size_t(kWidth) * kHeight);
  // Both blur their own map again each time; the work does not depend on the values.
  bench::compare(
      state,
      [&] {
        BoxBlurSmooth(levelMap, window);
        benchmark::DoNotOptimize(levelMap.GetBits()[0]);
      },
      [&] {
        FourBoxBlur(anchorMap.GetBits(), tmp.data(), kWidth, kHeight, window);
        benchmark::DoNotOptimize(anchorMap.GetBits()[0]);
      });
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  // The map read once and written once.
  const double oursSeconds = state.counters["anchor ms"] * 1e-3 * state.counters["ratio"];
  bench::BandwidthCounters(state, 2.0 * kWidth * kHeight * 4, oursSeconds);
  state.SetLabel("1 thread, ratio to four boxes each way");
  SetRowWorkerCount(0);
}
BENCHMARK(BM_BoxBlurSmoothVsFourBoxes)
    ->Arg(30)
    ->ArgName("radius")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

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

// For scale, not the same work as any blur above: one box of window 2r + 1 each way, edges
// repeated, each channel's running sum divided by the window.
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

void BM_OneBoxBlurForScale(benchmark::State& state) {
  std::vector<uint32_t> px(size_t(kWidth) * kHeight), tmp(px.size());
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u);
  for (auto _ : state) {
    slidingBoxBlur(px, tmp, kWidth, kHeight, int(state.range(0)));
    benchmark::DoNotOptimize(px[0]);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
  state.SetLabel("1 thread, one box each way");
}
BENCHMARK(BM_OneBoxBlurForScale)
    ->Arg(5)
    ->Arg(50)
    ->ArgName("radius")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
