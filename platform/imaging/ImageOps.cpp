/*
 * Resizes and reorients whole bitmaps. The resize works out integer weights for both axes once,
 * then for each target row blends source rows into one line of 16-bit values and blends that line
 * across into the target. Where there is an alpha plane, colour is multiplied by alpha on the way
 * in and divided by it on the way out. The EXIF turn copies pixel by pixel into a second bitmap,
 * which then replaces the caller's.
 */
#include "platform/imaging/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"

namespace vistrel::imaging {
namespace {

// The precision is chosen to fit 32-bit sums. A line value is at most 255 * 256 = 65280, and times
// the full weight of 16384 that makes 1,069,547,520, well inside uint32_t. More weight bits or
// more fraction bits use up this room.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

// The source samples one target sample reads, with weights that sum to exactly kWeightOne.
struct TContributions {
  std::vector<int32_t> start;  // first source index, per target index
  std::vector<int32_t> count;  // number of taps, per target index
  std::vector<size_t> offset;  // index of the first weight in weights, per target index
  std::vector<int32_t> weights;
};

TContributions contributions(int32_t sourceSize, int32_t targetSize) {
  TContributions c;
  c.start.resize(targetSize);
  c.count.resize(targetSize);
  c.offset.resize(targetSize);
  const double scale = static_cast<double>(sourceSize) / targetSize;
  // The radius never falls below 1, so an enlargement still blends two neighbours: from 2 to 4
  // samples, target 1 has its centre at 0.25 and takes 0.75 of sample 0 and 0.25 of sample 1.
  const double radius = std::max(1.0, scale);
  std::vector<double> w;
  for (int32_t i = 0; i < targetSize; ++i) {
    // The two halves line up pixel centres; without them the result would be shifted against the
    // source.
    const double center = (i + 0.5) * scale - 0.5;
    int32_t first = static_cast<int32_t>(std::ceil(center - radius));
    int32_t last = static_cast<int32_t>(std::floor(center + radius));
    // Taps outside the picture are dropped, not replaced by edge pixels. Dividing by the sum of
    // the remaining weights makes up for them.
    first = std::max(first, 0);
    last = std::min(last, sourceSize - 1);
    w.clear();
    double sum = 0;
    for (int32_t j = first; j <= last; ++j) {
      const double v = std::max(0.0, 1.0 - std::abs(j - center) / radius);
      w.push_back(v);
      sum += v;
    }
    // The tent can miss every sample only when it sits between two at the very edge.
    if (sum <= 0) {
      first = last = std::clamp(static_cast<int32_t>(std::nearbyint(center)), 0, sourceSize - 1);
      w.assign(1, 1.0);
      sum = 1.0;
    }
    // Trim taps of weight zero at both ends so the loops do no idle work.
    size_t lo = 0, hi = w.size();
    while (lo + 1 < hi && w[lo] == 0) ++lo;
    while (hi - 1 > lo && w[hi - 1] == 0) --hi;
    c.start[i] = first + static_cast<int32_t>(lo);
    c.count[i] = static_cast<int32_t>(hi - lo);
    c.offset[i] = c.weights.size();
    int32_t total = 0;
    size_t biggest = c.weights.size();
    for (size_t k = lo; k < hi; ++k) {
      const int32_t q = static_cast<int32_t>(std::nearbyint(w[k] / sum * kWeightOne));
      if (c.weights.size() == biggest || q > c.weights[biggest]) biggest = c.weights.size();
      c.weights.push_back(q);
      total += q;
    }
    // Rounding can leave the total slightly off, and the largest weight takes the difference,
    // where it shows least. Three equal taps round to 5461 each, 16383 together, so one becomes
    // 5462. An exact total keeps an even area at its exact value.
    c.weights[biggest] += kWeightOne - total;
  }
  return c;
}

// Divides by 255 with shifts alone. For c = 200 and a = 128, t is 25728 and the result 100; with a
// = 255 the colour comes back unchanged.
inline uint32_t premultiply(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;  // c * a / 255, rounded
}

}  // namespace

void FastLinearResample(const TIEBitmap& source, TIEBitmap& target, int32_t width, int32_t height) {
  if (source.IsEmpty()) throw EImageError("Cannot resize an empty picture");
  if (width <= 0 || height <= 0)
    throw EImageError("Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  const int32_t sw = source.GetWidth(), sh = source.GetHeight();
  const bool alpha = source.HasAlphaChannel();
  const int channels = alpha ? 4 : 3;
  // The target is allocated before a source row is read, which is why it cannot be the source
  // bitmap itself.
  target.Allocate(width, height);
  if (alpha) target.FillAlphaChannel(255);
  target.SetDpiX(source.GetDpiX());
  target.SetDpiY(source.GetDpiY());

  const TContributions cx = contributions(sw, width);
  const TContributions cy = contributions(sh, height);
  // Vertical pass into a row of sums (8 bits of fraction kept), then the horizontal pass.
  std::vector<uint32_t> acc(static_cast<size_t>(sw) * channels);
  std::vector<uint16_t> column(static_cast<size_t>(sw) * channels);
  for (int32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    const int32_t* wy = cy.weights.data() + cy.offset[y];
    for (int32_t t = 0; t < cy.count[y]; ++t) {
      const int32_t sy = cy.start[y] + t;
      const uint32_t w = static_cast<uint32_t>(wy[t]);
      const uint8_t* src = source.ScanLine(sy);
      if (!alpha) {
        const size_t n = static_cast<size_t>(sw) * 3;
        for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
      } else {
        const uint8_t* a = source.AlphaScanLine(sy);
        uint32_t* d = acc.data();
        // Colour counts by its opacity, so the hidden colour of transparent pixels does not bleed
        // into visible neighbours.
        for (int32_t x = 0; x < sw; ++x, src += 3, d += 4) {
          const uint32_t av = a[x];
          d[0] += w * premultiply(src[0], av);
          d[1] += w * premultiply(src[1], av);
          d[2] += w * premultiply(src[2], av);
          d[3] += w * av;
        }
      }
    }
    // Six of the 14 weight bits are dropped with rounding, which leaves 8 bits of fraction: an
    // even 200 sums to 3,276,800 and becomes 51200, or 200 * 256.
    for (size_t i = 0; i < acc.size(); ++i)
      column[i] = static_cast<uint16_t>((acc[i] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));

    uint8_t* dst = target.ScanLine(y);
    uint8_t* dstAlpha = alpha ? target.AlphaScanLine(y) : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t* wx = cx.weights.data() + cx.offset[x];
      const uint16_t* src = column.data() + static_cast<size_t>(cx.start[x]) * channels;
      uint32_t s[4] = {0, 0, 0, 0};
      for (int32_t t = 0; t < cx.count[x]; ++t, src += channels) {
        const uint32_t w = static_cast<uint32_t>(wx[t]);
        for (int k = 0; k < channels; ++k) s[k] += w * src[k];
      }
      // Removes the weight bits and the line's fraction together: 51200 * 16384 shifted right by
      // 22 is 200 again.
      constexpr int shift = kWeightBits + 8;
      uint32_t v[4];
      for (int k = 0; k < channels; ++k)
        v[k] = std::min<uint32_t>(255, (s[k] + (1u << (shift - 1))) >> shift);
      if (alpha) {
        // Colour was weighted by alpha; a fully transparent result has no colour to recover.
        const uint32_t a = v[3];
        // Colour 100 at alpha 128 goes back to 199. Colour and alpha were rounded separately, so
        // colour can come out just above alpha; 129 at alpha 128 would give 257, hence the limit.
        for (int k = 0; k < 3; ++k) v[k] = a == 0 ? 0 : std::min<uint32_t>(255, (v[k] * 255 + a / 2) / a);
        dstAlpha[x] = static_cast<uint8_t>(a);
      }
      dst[0] = static_cast<uint8_t>(v[0]);
      dst[1] = static_cast<uint8_t>(v[1]);
      dst[2] = static_cast<uint8_t>(v[2]);
      dst += 3;
    }
  }
}

void ApplyExifOrientation(TIEBitmap& bitmap, int32_t orientation) {
  if (orientation < 2 || orientation > 8 || bitmap.IsEmpty()) return;
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  const bool swap = OrientationSwapsSides(orientation);
  // A second bitmap is needed because a pixel's new place may hold one not yet copied, and the
  // sides may differ.
  TIEBitmap out;
  out.Allocate(swap ? h : w, swap ? w : h);
  const bool alpha = bitmap.HasAlphaChannel();
  if (alpha) out.FillAlphaChannel(255);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    const uint8_t* srcA = alpha ? bitmap.AlphaScanLine(y) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      // (dx, dy) is where the source pixel (x, y) goes. With orientation 6, a picture 3 wide and 2
      // high becomes 2 wide and 3 high: (0, 0) moves to (1, 0), the top right corner, and (2, 0)
      // to (1, 2), the bottom right.
      int32_t dx = x, dy = y;
      switch (orientation) {
        case 2:
          dx = w - 1 - x;
          break;
        case 3:
          dx = w - 1 - x;
          dy = h - 1 - y;
          break;
        case 4:
          dy = h - 1 - y;
          break;
        case 5:
          dx = y;
          dy = x;
          break;
        case 6:
          dx = h - 1 - y;
          dy = x;
          break;
        case 7:
          dx = h - 1 - y;
          dy = w - 1 - x;
          break;
        case 8:
          dx = y;
          dy = w - 1 - x;
          break;
      }
      std::memcpy(out.ScanLine(dy) + static_cast<size_t>(dx) * 3, src + static_cast<size_t>(x) * 3, 3);
      if (alpha) out.AlphaScanLine(dy)[dx] = srcA[x];
    }
  }
  out.SetDpiX(swap ? bitmap.GetDpiY() : bitmap.GetDpiX());
  out.SetDpiY(swap ? bitmap.GetDpiX() : bitmap.GetDpiY());
  bitmap = std::move(out);
}

}  // namespace vistrel::imaging
