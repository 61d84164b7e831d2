// The two bitmap conversions at 4000 x 3000 with 1, 2 and all workers.
#include <benchmark/benchmark.h>

#include <random>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/imaging/IEBitmap.h"

namespace {

using namespace vistrel;

constexpr int kWidth = 4000, kHeight = 3000;

// Adds the full processor count only above 2, so no count is run twice: 8 processors give 1, 2 and
// 8, while 2 give just 1 and 2.
void workerArgs(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2);
  if (GetProcessorCount() > 2) b->Arg(GetProcessorCount());
}

void BM_Bitmap32ToIEBitmap(benchmark::State& state) {
  // The worker count outlives this function, so it is set back to 0 at the end for whatever runs
  // next.
  SetRowWorkerCount(int32_t(state.range(0)));
  TBitmap32 source(kWidth, kHeight);
  std::mt19937 rng(1);
  for (int32_t i = 0; i < kWidth * kHeight; ++i) source.GetBits()[i] = rng();
  // Declared outside the loop, so the same target object is handed to each conversion.
  imaging::TIEBitmap target;
  for (auto _ : state) {
    Bitmap32ToIEBitmap(source, target);
    benchmark::DoNotOptimize(target.Pixels());
  }
  // Both directions count 4 bytes a pixel, 48,000,000 a pass, so their rates can be compared.
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
  SetRowWorkerCount(0);
}
// Wall time is used because the calling thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_Bitmap32ToIEBitmap)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IEBitmapToBitmap32(benchmark::State& state) {
  SetRowWorkerCount(int32_t(state.range(0)));
  imaging::TIEBitmap source(kWidth, kHeight);
  std::mt19937 rng(2);
  // Three colour bytes a pixel are filled here; alpha is set separately below.
  for (size_t i = 0; i < size_t(kWidth) * kHeight * 3; ++i) source.Pixels()[i] = uint8_t(rng());
  source.FillAlphaChannel(200);
  TBitmap32 target;
  for (auto _ : state) {
    IEBitmapToBitmap32(source, target);
    benchmark::DoNotOptimize(target.GetBits());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
  SetRowWorkerCount(0);
}
BENCHMARK(BM_IEBitmapToBitmap32)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
