// A crop picture's paint step: a 6000 x 4000 photo cropped into a 90 x 55 mm card box at the
// screen's 11.81 and the printer's 23.62 dots per mm (300 and 600 dpi), with the draft resampler
// of previews and the Lanczos kernel of printing. The crop rectangle is the picture's default one
// for that box (the whole width, 3667 rows).
#include <benchmark/benchmark.h>

#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "shapes/pictures/dtpCropBitmap.h"

namespace {

using namespace vistrel;

constexpr int32_t kPictureW = 6000, kPictureH = 4000;
constexpr float kBoxW = 90, kBoxH = 55;
constexpr float kDpms[] = {11.81f, 23.62f};

const gr32::TBitmap32& photo() {
  static gr32::TBitmap32* picture = [] {
    auto* b = new gr32::TBitmap32;
    b->SetSize(kPictureW, kPictureH);
    for (int32_t y = 0; y < kPictureH; ++y) {
      gr32::TColor32* row = b->GetScanLine(y);
      for (int32_t x = 0; x < kPictureW; ++x)
        row[x] = gr32::Color32(uint8_t(x * 3 + y), uint8_t((x ^ y) >> 2), uint8_t(y * 5 - x));
    }
    return b;
  }();
  return *picture;
}

// range(0): the dots per mm index; range(1): the resampler quality (2 draft, 0 Lanczos).
void BM_CropBitmapToSize(benchmark::State& state) {
  const float dpm = kDpms[state.range(0)];
  const auto quality = static_cast<int32_t>(state.range(1));
  const int32_t w = static_cast<int32_t>(std::nearbyint(kBoxW * dpm));
  const int32_t h = static_cast<int32_t>(std::nearbyint(kBoxH * dpm));
  const gr32::TBitmap32& src = photo();
  const double k = std::min(kPictureW / double(kBoxW), kPictureH / double(kBoxH));
  const int32_t cw = static_cast<int32_t>(std::nearbyint(kBoxW * k));
  const int32_t ch = static_cast<int32_t>(std::nearbyint(kBoxH * k));
  const gr32::TRect crop{(kPictureW - cw) / 2, (kPictureH - ch) / 2, (kPictureW - cw) / 2 + cw,
                         (kPictureH - ch) / 2 + ch};
  gr32::TBitmap32 dst;
  SetBitmapResampler(dst, quality);
  for (auto _ : state) {
    CropBitmapToSize(src, dst, crop, w, h);
    benchmark::DoNotOptimize(dst.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (quality == 2 ? " draft" : " Lanczos"));
}
BENCHMARK(BM_CropBitmapToSize)->ArgsProduct({{0, 1}, {2, 0}})->Unit(benchmark::kMillisecond);

}  // namespace
