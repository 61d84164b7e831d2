/*
 * Scales a rectangle of one bitmap into a rectangle of another, and samples single points between
 * pixels. StretchTransfer clips both sides and picks nearest-pixel or kernel filtering; either way
 * each target row is first built in a separate span, which writeSpan then copies, blends or hands
 * to the combine callback. Kernel filtering gets its weights from buildContributions, which
 * evaluates KernelValue over the reach given by KernelWidth, so those two must agree.
 * SampleBilinear256 works on its own in integer arithmetic.
 */
#include "platform/gr32/GR32Resamplers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/gr32/GR32Blend.h"

namespace vistrel::gr32 {

namespace {

// Rectangles that do not overlap give an inverted result, so the caller has to test IsEmpty before
// using it.
TRect intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

void writeSpan(TDrawMode mode, const TBitmap32& source, const TPixelCombineEvent& combine,
               const TColor32* span, TColor32* target, int32_t count) {
  // Combine mode and master alpha come from the source bitmap, not the target. dmOpaque uses
  // neither and replaces the target's alpha as well.
  switch (mode) {
    case dmOpaque:
      std::copy_n(span, count, target);
      break;
    case dmBlend:
      CombineModeLineEx(source.GetCombineMode(), span, target, count, source.GetMasterAlpha());
      break;
    case dmCustom:
      // Without a callback, dmCustom leaves the target as it was.
      if (combine)
        for (int32_t i = 0; i < count; ++i) combine(span[i], target[i], source.GetMasterAlpha());
      break;
  }
}

double sinc(double x) {
  // The limit at zero, where the formula below would divide zero by zero.
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

// Source positions and weights of every target position along one axis.
struct Contributions {
  std::vector<int32_t> first;  // per target position, the index of its first weight
  std::vector<int32_t> count;  // per target position, the number of weights
  std::vector<int32_t> index;  // source index of each weight (clamped into the source run)
  std::vector<float> weight;   // normalised weights
  int32_t low = 0, high = 0;   // source indices used, [low, high)
};

// Target positions [from, to) of a run starting at targetStart of targetLength, over the source run
// [sourceStart, sourceStart + sourceLength). When shrinking, the kernel widens by the scale so that
// every source pixel contributes.
void buildContributions(Contributions& c, int32_t targetStart, int32_t targetLength, int32_t from, int32_t to,
                        int32_t sourceStart, int32_t sourceLength, TKernelKind kernel) {
  const double scale = double(sourceLength) / targetLength;
  // Shrinking 8 pixels to 2 gives a scale of 4, so a linear kernel reaches 4 source pixels each
  // way instead of 1. Enlarging keeps the kernel at its own width.
  const double filterScale = std::max(scale, 1.0);
  const double support = KernelWidth(kernel) * filterScale;
  const int32_t last = sourceStart + sourceLength - 1;
  c.first.clear();
  c.count.clear();
  c.index.clear();
  c.weight.clear();
  // Starts as an inverted range, which the min and max below widen to the indices in use.
  c.low = last;
  c.high = sourceStart;
  for (int32_t t = from; t < to; ++t) {
    // The halves convert between pixel centres and indices: with 8 pixels shrunk to 2, target 0 is
    // centred at 0.5 x 4 - 0.5 = 1.5, midway between source pixels 1 and 2. Counting from
    // targetStart rather than from makes a clipped draw match the same part of a full one.
    const double centre = sourceStart + (t - targetStart + 0.5) * scale - 0.5;
    const int32_t left = int32_t(std::ceil(centre - support));
    const int32_t right = int32_t(std::floor(centre + support));
    const size_t start = c.weight.size();
    double sum = 0;
    for (int32_t i = left; i <= right; ++i) {
      const double w = KernelValue(kernel, (i - centre) / filterScale);
      if (w == 0) continue;
      // Positions past the ends repeat the edge pixel. Enlarging 2 pixels to 4, target 0 is
      // centred at -0.25: index -1 with weight 0.25 and index 0 with 0.75 both land on pixel 0.
      c.index.push_back(std::clamp(i, sourceStart, last));
      c.weight.push_back(float(w));
      sum += w;
    }
    if (c.weight.size() == start || sum == 0) {
      // A kernel too narrow to reach a pixel centre: take the nearest pixel.
      c.weight.resize(start);
      c.index.resize(start);
      c.index.push_back(std::clamp(int32_t(std::floor(centre + 0.5)), sourceStart, last));
      c.weight.push_back(1);
      sum = 1;
    }
    for (size_t k = start; k < c.weight.size(); ++k) {
      // Dividing by the sum keeps evenly coloured areas unchanged, even where the kernel's samples
      // do not add up to 1.
      c.weight[k] = float(c.weight[k] / sum);
      c.low = std::min(c.low, c.index[k]);
      c.high = std::max(c.high, c.index[k] + 1);
    }
    c.first.push_back(int32_t(start));
    c.count.push_back(int32_t(c.weight.size() - start));
  }
}

// Takes alpha from 0 to 1 and colours from 0 to 255 already multiplied by it: alpha 0.5 with red
// 100 gives alpha 128 and red 200. Alpha that would round to 0 returns 0 at once, which also
// avoids dividing by almost nothing. The clamp is needed because kernels with negative parts can
// overshoot.
inline TColor32 unpremultiply(float a, float r, float g, float b) {
  if (!(a > 0.5f / 255)) return 0;
  const float inv = 1.0f / a;
  auto ch = [](float v) { return uint32_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); };
  return (ch(a * 255) << 24) | (ch(r * inv) << 16) | (ch(g * inv) << 8) | ch(b * inv);
}

void stretchNearest(TBitmap32& target, const TRect& targetRect, const TRect& dst, const TBitmap32& source,
                    const TRect& src, TDrawMode drawMode, const TPixelCombineEvent& combine) {
  const double sx = double(src.Width()) / targetRect.Width();
  const double sy = double(src.Height()) / targetRect.Height();
  std::vector<TColor32> span(size_t(dst.Width()));
  // Source columns are the same for every row, so they are worked out once. Shrinking 4 pixels to
  // 2 picks columns 1 and 3.
  std::vector<int32_t> columns(size_t(dst.Width()));
  for (int32_t x = dst.Left; x < dst.Right; ++x)
    columns[size_t(x - dst.Left)] =
        std::clamp(src.Left + int32_t(std::floor((x - targetRect.Left + 0.5) * sx)), src.Left, src.Right - 1);
  for (int32_t y = dst.Top; y < dst.Bottom; ++y) {
    const int32_t row =
        std::clamp(src.Top + int32_t(std::floor((y - targetRect.Top + 0.5) * sy)), src.Top, src.Bottom - 1);
    const TColor32* s = source.GetScanLine(row);
    for (size_t i = 0; i < span.size(); ++i) span[i] = s[columns[i]];
    writeSpan(drawMode, source, combine, span.data(), target.GetScanLine(y) + dst.Left, dst.Width());
  }
}

// Separable filtering with alpha-weighted colours: for every target row the source rows are summed
// vertically into one premultiplied float row, which is then filtered horizontally.
void stretchKernel(TBitmap32& target, const TRect& targetRect, const TRect& dst, const TBitmap32& source,
                   const TRect& src, TKernelKind kernelX, TKernelKind kernelY, TDrawMode drawMode,
                   const TPixelCombineEvent& combine) {
  Contributions cx, cy;
  buildContributions(cx, targetRect.Left, targetRect.Width(), dst.Left, dst.Right, src.Left, src.Width(),
                     kernelX);
  buildContributions(cy, targetRect.Top, targetRect.Height(), dst.Top, dst.Bottom, src.Top, src.Height(),
                     kernelY);
  // Just the source columns that the horizontal pass reads are summed; entry i of acc stands for
  // source column cx.low + i.
  const int32_t columns = cx.high - cx.low;
  std::vector<float> acc(size_t(columns) * 4);
  std::vector<TColor32> span(size_t(dst.Width()));
  for (int32_t y = dst.Top; y < dst.Bottom; ++y) {
    const size_t ry = size_t(y - dst.Top);
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int32_t k = cy.first[ry], e = k + cy.count[ry]; k < e; ++k) {
      // The 1/255 brings alpha to the range 0 to 1, while colours stay on the 0 to 255 scale times
      // alpha, as unpremultiply expects.
      const float w = cy.weight[size_t(k)] * (1.0f / 255);
      const TColor32* s = source.GetScanLine(cy.index[size_t(k)]) + cx.low;
      float* a = acc.data();
      for (int32_t i = 0; i < columns; ++i, a += 4) {
        const TColor32 p = s[i];
        const float wa = w * float(p >> 24);  // alpha weight of this sample, 0 to w
        a[0] += wa;
        a[1] += wa * float((p >> 16) & 0xFF);
        a[2] += wa * float((p >> 8) & 0xFF);
        a[3] += wa * float(p & 0xFF);
      }
    }
    for (int32_t x = dst.Left; x < dst.Right; ++x) {
      const size_t rx = size_t(x - dst.Left);
      float A = 0, R = 0, G = 0, B = 0;
      for (int32_t k = cx.first[rx], e = k + cx.count[rx]; k < e; ++k) {
        const float w = cx.weight[size_t(k)];
        // Indices are absolute source columns, so cx.low is taken off to match the offset used
        // when the row was summed.
        const float* a = acc.data() + size_t(cx.index[size_t(k)] - cx.low) * 4;
        A += w * a[0];
        R += w * a[1];
        G += w * a[2];
        B += w * a[3];
      }
      span[rx] = unpremultiply(A, R, G, B);
    }
    writeSpan(drawMode, source, combine, span.data(), target.GetScanLine(y) + dst.Left, dst.Width());
  }
}

}  // namespace

void StretchTransfer(TBitmap32& target, const TRect& targetRect, const TRect& targetClip,
                     const TBitmap32& source, const TRect& sourceRect, const TResampler& resampler,
                     TDrawMode drawMode, const TPixelCombineEvent& combine) {
  // The source is cut before the scale is worked out, so what remains of it fills the whole
  // targetRect. Clipping the target below leaves the scale alone.
  const TRect src = intersect(sourceRect, source.GetBoundsRect());
  if (src.IsEmpty() || targetRect.IsEmpty()) return;
  TRect dst = intersect(intersect(targetRect, targetClip), target.GetClipRect());
  // Each target pixel is found from targetRect alone, so the row window only bounds the rows.
  dst.Top = std::max(dst.Top, target.GetWindowTop());
  dst.Bottom = std::min(dst.Bottom, target.GetWindowBottom());
  if (dst.IsEmpty()) return;
  switch (resampler.Kind) {
    case rkNearest:
      stretchNearest(target, targetRect, dst, source, src, drawMode, combine);
      break;
    case rkDraft: {
      // Boxes when shrinking along an axis, linear when enlarging.
      const TKernelKind kx = src.Width() > targetRect.Width() ? kkBox : kkLinear;
      // At equal size linear takes a single source pixel: the centre falls exactly on it, and its
      // neighbours at distance 1 weigh 0.
      const TKernelKind ky = src.Height() > targetRect.Height() ? kkBox : kkLinear;
      stretchKernel(target, targetRect, dst, source, src, kx, ky, drawMode, combine);
      break;
    }
    case rkLinear:
      stretchKernel(target, targetRect, dst, source, src, kkLinear, kkLinear, drawMode, combine);
      break;
    case rkKernel:
      stretchKernel(target, targetRect, dst, source, src, resampler.Kernel, resampler.Kernel, drawMode,
                    combine);
      break;
  }
}

TColor32 SampleBilinear256(const TBitmap32& source, int32_t x256, int32_t y256) {
  // Coordinates carry 8 fraction bits: 576 is pixel 2 with fraction 64, a quarter of the way to
  // pixel 3. Negative values work too, as the shift rounds down: -64 gives pixel -1 with fraction
  // 192.
  const int32_t x = x256 >> 8, y = y256 >> 8;
  const uint32_t wx = uint32_t(x256) & 0xFF, wy = uint32_t(y256) & 0xFF;
  const TRect clip = source.GetClipRect();
  TColor32 p[4];
  // Direct reads need all four pixels inside the clip; otherwise each goes through GetPixelS.
  if (x >= clip.Left && y >= clip.Top && x + 1 < clip.Right && y + 1 < clip.Bottom) {
    const TColor32* r0 = source.GetPixelPtr(x, y);
    const TColor32* r1 = r0 + source.GetWidth();
    p[0] = r0[0], p[1] = r0[1], p[2] = r1[0], p[3] = r1[1];
  } else {
    p[0] = source.GetPixelS(x, y), p[1] = source.GetPixelS(x + 1, y);
    p[2] = source.GetPixelS(x, y + 1), p[3] = source.GetPixelS(x + 1, y + 1);
  }
  const uint32_t w[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};  // sum 65536
  const uint32_t a0 = p[0] >> 24;
  if (a0 == (p[1] >> 24) && a0 == (p[2] >> 24) && a0 == (p[3] >> 24)) {
    // Equal alphas: plain interpolation gives the same as the alpha-weighted one.
    uint32_t result = a0 << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v += ((p[i] >> shift) & 0xFF) * w[i];
      result |= ((v + 32768) >> 16) << shift;
    }
    return result;
  }
  uint64_t wa[4], A = 0;
  for (int i = 0; i < 4; ++i) {
    // Weighting colours by alpha keeps transparent pixels from tinting the result. Halfway between
    // opaque red and transparent black, A is 32768 x 255, which gives alpha 128 and red still 255.
    wa[i] = uint64_t(w[i]) * (p[i] >> 24);
    A += wa[i];
  }
  // Possible even though the alphas differ, when the pixels that are not transparent have weight
  // 0; the colour division below needs A above 0.
  if (A == 0) return 0;
  uint32_t result = uint32_t((A + 32768) >> 16) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint64_t v = 0;
    for (int i = 0; i < 4; ++i) v += ((p[i] >> shift) & 0xFF) * wa[i];
    result |= uint32_t((v + A / 2) / A) << shift;
  }
  return result;
}

// Values need not sum to 1 over the pixels, since buildContributions normalises them. Some kernels
// go negative, and those weights are kept.
double KernelValue(TKernelKind kernel, double x) {
  x = std::abs(x);
  switch (kernel) {
    case kkBox:
      return x < 0.5 ? 1.0 : (x == 0.5 ? 0.5 : 0.0);  // a shared edge counts half each way
    case kkLinear:
      return x < 1 ? 1 - x : 0;
    case kkCosine:
      return x < 1 ? (std::cos(x * std::numbers::pi) + 1) / 2 : 0;
    case kkSpline:
      // Gives 2/3 at the centre and 1/6 at distance 1, so this kernel softens the picture even
      // without scaling.
      if (x < 1) return 2.0 / 3 - x * x + x * x * x / 2;
      if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
      return 0;
    case kkMitchell: {
      constexpr double B = 1.0 / 3, C = 1.0 / 3;
      if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
      if (x < 2)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                (8 * B + 24 * C)) /
               6;
      return 0;
    }
    case kkCubic: {
      constexpr double a = -0.5;
      // Is 1 at 0 and 0 at distances 1 and 2, so pixels hit exactly keep their value; between 1
      // and 2 it dips below zero, to -0.0625 at 1.5.
      if (x < 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
      if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
      return 0;
    }
    case kkHermite:
      return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
    case kkLanczos:
      // The second, wider sinc fades the first one out to zero at distance 3.
      return x < 3 ? sinc(x) * sinc(x / 3) : 0;
  }
  // A kind without a case above weighs 0 everywhere, which makes buildContributions fall back to
  // the nearest pixel.
  return 0;
}

// The distance beyond which KernelValue is 0, before any widening for shrinking. Too small a value
// would cut the kernel off; too large a one would just add zero weights that are skipped. A new
// kernel needs a case in both functions.
double KernelWidth(TKernelKind kernel) {
  switch (kernel) {
    case kkBox:
      return 0.5;
    case kkLinear:
    case kkCosine:
    case kkHermite:
      return 1;
    case kkSpline:
    case kkMitchell:
    case kkCubic:
      return 2;
    case kkLanczos:
      return 3;
  }
  return 1;
}

}  // namespace vistrel::gr32
