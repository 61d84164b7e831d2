// VEZ pictures as bitmap resources keep them: a 2000 x 1500 photo-like picture written, read at
// full size, read shrunk under a 1000 x 1000 limit, and a bitmap resource dropped and decoded again.
#include <benchmark/benchmark.h>

#include <cmath>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRasterVez.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace {

using vistrel::gr32::TBitmap32;

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;

// Smooth gradients with a little noise, as a scanned or photographed card picture.
void photo(TBitmap32& b) {
  b.SetSize(kWidth, kHeight);
  // A fixed, non-zero start gives the same picture on each call, so the benchmarks here work on
  // identical pixels. Zero would stay zero through the shifts and xors below.
  uint32_t x = 2463534242u;
  for (int32_t row = 0; row < kHeight; ++row) {
    for (int32_t col = 0; col < kWidth; ++col) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      // One noise value from 0 to 7 goes into all three channels of a pixel, so the grain is grey
      // and not coloured.
      const uint32_t n = x & 7;
      const uint32_t r = (uint32_t(col) * 255 / kWidth + n) & 0xFF;
      const uint32_t g = (uint32_t(row) * 255 / kHeight + n) & 0xFF;
      // The sine keeps this between 28 and 228 and the noise lifts it to 235 at most, so the value
      // is never negative when it is cast to unsigned.
      const uint32_t bl = uint32_t(128 + 100 * std::sin(col * 0.01) + n) & 0xFF;
      b.SetPixel(col, row, 0xFF000000u | r << 16 | g << 8 | bl);
    }
  }
}

void BM_VezWrite(benchmark::State& state) {
  TBitmap32 b;
  photo(b);
  vistrel::rtl::TMemoryStream s;
  for (auto _ : state) {
    // Emptied before each write, so the size reported after the loop is that of one picture.
    s.SetSize(0);
    vistrel::TVezImage().SaveImageToStream(s, b);
  }
  state.counters["bytes"] = double(s.GetSize());
  // Throughput counts raw pixels, 2000 * 1500 * 4 = 12,000,000 bytes a pass, and not the encoded
  // size.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_VezWrite)->Unit(benchmark::kMillisecond);

// The picture is encoded once, outside the timed loop, so only decoding is measured. The target is
// reused from pass to pass.
void readBench(benchmark::State& state, vistrel::gr32::TPoint maxSize) {
  TBitmap32 b;
  photo(b);
  vistrel::rtl::TMemoryStream s;
  vistrel::TVezImage().SaveImageToStream(s, b);
  TBitmap32 target;
  for (auto _ : state) {
    s.SetPosition(0);
    vistrel::TVezImage().LoadImageFromStream(s, target, maxSize, 0, 0, 0, 0);
  }
  // The shrunk read is also credited with the full source size, which keeps its rate comparable
  // with the full read.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_VezRead(benchmark::State& state) { readBench(state, {0, 0}); }
BENCHMARK(BM_VezRead)->Unit(benchmark::kMillisecond);

void BM_VezReadShrunk(benchmark::State& state) { readBench(state, {1000, 1000}); }
BENCHMARK(BM_VezReadShrunk)->Unit(benchmark::kMillisecond);

void BM_BitmapResourceDropAndDecode(benchmark::State& state) {
  TBitmap32 b;
  photo(b);
  vistrel::TdtpBitmapResource r;
  r.SetBitmap(&b);
  for (auto _ : state) {
    r.Drop();
    // The access object ends with each pass, so it is gone before the next Drop.
    vistrel::TdtpResourceAccess access(r);
    benchmark::DoNotOptimize(r.GetBitmap());
  }
}
BENCHMARK(BM_BitmapResourceDropAndDecode)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The anchor: the same picture through libpng (default compression), written and read.
void BM_PngReadAnchor(benchmark::State& state) {
  TBitmap32 b;
  photo(b);
  vistrel::rtl::TMemoryStream s;
  vistrel::imaging::TIEBitmap picture;
  vistrel::Bitmap32ToIEBitmap(b, picture);
  // Encoding runs once and untimed; it supplies the stream and the size counter, and the loop
  // times the read alone.
  vistrel::imaging::SaveImageToStream(s, picture, vistrel::imaging::TIOFileType::ioPNG,
                                      vistrel::imaging::TIOParams{});
  state.counters["bytes"] = double(s.GetSize());
  for (auto _ : state) {
    s.SetPosition(0);
    vistrel::imaging::TIOParams params;
    vistrel::imaging::LoadImageFromStream(s, picture, params);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_PngReadAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
