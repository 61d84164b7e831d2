// BoxBlurSmooth as it stood before the vectorised cascade: eight running averages along the flat
// array with two transposes between them, one thread (its chunks of work gave the same words as
// one chunk). The reference the differential tests hold the shipping code to, bit for bit. Test
// code only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::reference {

// target[k] = (sum of source[m] for m from k - window + lead + 1 to k + lead, positions outside
// 0 to n - 1 counting as 0) div window.
inline void RunningBoxAverage(const uint32_t* source, uint32_t* target, int64_t n, int32_t lead, int32_t window) {
  const int64_t back = int64_t(lead) + 1 - window;
  uint64_t sum = 0;
  for (int64_t m = std::max<int64_t>(0, back), last = std::min<int64_t>(n - 1, lead); m <= last; ++m)
    sum += source[m];
  for (int64_t k = 0; k < n; ++k) {
    target[k] = uint32_t(sum / uint64_t(window));
    const int64_t in = k + lead + 1, out = k + back;
    if (in >= 0 && in < n) sum += source[in];
    if (out >= 0 && out < n) sum -= source[out];
  }
}

// Word (x, y) of rows rows of cols words goes to position x * rows + y.
inline void TransposePixels(const uint32_t* source, uint32_t* target, int32_t rows, int32_t cols) {
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) target[int64_t(x) * rows + y] = source[int64_t(y) * cols + x];
}

inline void BoxBlurSmooth(gr32::TBitmap32& levelMap, double radius) {
  if (std::isnan(radius)) return;
  int32_t r = int32_t(std::nearbyint(std::clamp(radius, -1073741824.0, 1073741824.0)));
  if (r < 2 || levelMap.Empty()) return;
  if (r == 2) r = 3;
  const int32_t window = r;
  const int32_t c = r / 2;
  const int32_t d = r % 2 ? c : c - 1;
  const int32_t w = levelMap.GetWidth(), h = levelMap.GetHeight();
  const int64_t n = int64_t(w) * h;
  uint32_t* bits = levelMap.GetBits();
  std::vector<uint32_t> temp(static_cast<size_t>(n));
  for (int pass = 0; pass < 2; ++pass) {
    RunningBoxAverage(bits, temp.data(), n, c, window);
    RunningBoxAverage(temp.data(), bits, n, d, window);
  }
  TransposePixels(bits, temp.data(), h, w);
  for (int pass = 0; pass < 2; ++pass) {
    RunningBoxAverage(temp.data(), bits, n, d, window);
    RunningBoxAverage(bits, temp.data(), n, c, window);
  }
  TransposePixels(temp.data(), bits, w, h);
}

}  // namespace vistrel::reference
