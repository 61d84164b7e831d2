// A 24-megapixel photo loaded for a 90 x 50 mm box at 300 dpi (1063 x 591 pixels), with and
// without DCT scaling; and our full decode beside libjpeg-turbo's own as the anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "bench/Anchors.h"
#include "bench/SideBySide.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/ImageOps.h"
#include "platform/rtl/PixelMemory.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel::imaging;

constexpr int32_t kWidth = 6000, kHeight = 4000;
const int32_t kBoxWidth = static_cast<int32_t>(std::nearbyint(90 * 300 / 25.4));   // 1063
const int32_t kBoxHeight = static_cast<int32_t>(std::nearbyint(50 * 300 / 25.4));  // 591

// Smooth gradients with some grain, so the file compresses like a photo (quality 90, 4:2:0).
const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> file = [] {
    TIEBitmap b(kWidth, kHeight);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* p = b.ScanLine(y);
      for (int32_t x = 0; x < kWidth; ++x, p += 3) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>(seed >> 28) - 8;
        const double fx = x / double(kWidth), fy = y / double(kHeight);
        p[0] = static_cast<uint8_t>(std::clamp(int(128 + 100 * std::sin(fx * 9 + fy * 3)) + grain, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(int(128 + 90 * std::cos(fy * 7 - fx * 2)) + grain, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(int(255 * fx * fy) + grain, 0, 255));
      }
    }
    vistrel::rtl::TMemoryStream s;
    TIOParams p;
    p.JpegQuality = 90;
    SaveImageToStream(s, b, TIOFileType::ioJPEG, p);
    return s.Bytes();
  }();
  return file;
}

// The document's rule: the longer side decides, the aspect is kept.
void shrinkForBox(const TIEBitmap& picture, TIEBitmap& target) {
  const int32_t w = picture.GetWidth(), h = picture.GetHeight();
  if (w > h)
    FastLinearResample(picture, target, kBoxWidth, h * kBoxWidth / w);
  else
    FastLinearResample(picture, target, w * kBoxHeight / h, kBoxHeight);
}

void loadForBox(benchmark::State& state, bool dctScaling) {
  const std::vector<uint8_t>& file = photo();
  TIEBitmap picture, target;
  for (auto _ : state) {
    TIOParams p;
    if (dctScaling) {
      p.JpegScale = TJpegScale::jsAutoCalc;
      p.TargetWidth = kBoxWidth;
      p.TargetHeight = kBoxHeight;
    }
    LoadImageFromBuffer(file.data(), file.size(), picture, p);
    shrinkForBox(picture, target);
    benchmark::DoNotOptimize(target.Pixels());
    state.counters["scale 1/"] = p.JpegScaleDenominator;
  }
  state.counters["out w"] = target.GetWidth();
  state.counters["out h"] = target.GetHeight();
  state.counters["file MB"] = file.size() / 1e6;
}

void BM_LoadForBoxWithDctScaling(benchmark::State& state) { loadForBox(state, true); }
void BM_LoadForBoxFullSize(benchmark::State& state) { loadForBox(state, false); }

void BM_FastLinearResampleFullSize(benchmark::State& state) {
  TIEBitmap picture, target;
  TIOParams p;
  LoadImageFromBuffer(photo().data(), photo().size(), picture, p);
  for (auto _ : state) {
    shrinkForBox(picture, target);
    benchmark::DoNotOptimize(target.Pixels());
  }
}

BENCHMARK(BM_LoadForBoxWithDctScaling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadForBoxFullSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastLinearResampleFullSize)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Our full decode beside libjpeg-turbo's, in turns (bench/SideBySide.h). Each side decodes into
// memory made for that decode, the same way (a picture's pixel block: faulted in at once, huge
// pages), and frees it after, as opening a picture does. Timed by the process's processor clock:
// whatever threads the decode uses count.
void BM_OurFullDecodeVsLibjpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& file = photo();
  vistrel::bench::compare(
      state,
      [&] {
        TIEBitmap picture;
        TIOParams p;
        LoadImageFromBuffer(file.data(), file.size(), picture, p);
        benchmark::DoNotOptimize(picture.Pixels());
      },
      [&] {
        vistrel::rtl::TPixelBlock pixels = vistrel::rtl::AllocatePixelBlock(size_t(kWidth) * kHeight * 3);
        if (!pixels.Data) std::abort();
        DecodeWithLibjpeg(file.data(), file.size(), static_cast<uint8_t*>(pixels.Data), kWidth);
        benchmark::DoNotOptimize(pixels.Data);
        vistrel::rtl::FreePixelBlock(pixels);
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
}
BENCHMARK(BM_OurFullDecodeVsLibjpegTurbo)->Unit(benchmark::kMillisecond)->UseManualTime();
}  // namespace
