// The map sampler's span filling as it stood before the interior and outer runs of a span were
// told apart in advance, copied with its helpers; SampleRect on one thread (its rows were
// independent). The reference the differential tests hold the shipping sampler to, bit for bit.
// Test code only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "docengine/raster/dtpTransform.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Resamplers.h"

namespace vistrel::reference {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatPoint;
using gr32::TFloatRect;

// Positions are clamped to 2^40 units (2^32 pixels), far outside any bitmap, so that the integer
// steps along a span never overflow.
constexpr double kPositionLimit = 1099511627776.0;
constexpr int64_t kFarAway = int64_t(1) << 41;

// Pixels to 1/256 pixel, rounded half to even.
inline int64_t toPosition(double v) {
  const double p = v * 256;
  if (std::isnan(p)) return kFarAway;
  return std::llrint(std::clamp(p, -kPositionLimit, kPositionLimit));
}

inline int64_t toDistance(double v) {
  const double p = v * 256;
  if (std::isnan(p)) return 0;
  return std::llrint(std::clamp(p, -kPositionLimit, kPositionLimit));
}

// Blue and red (or, shifted by 8, green and alpha) of a pixel in two 32-bit lanes.
inline uint64_t lanes(uint32_t c) { return (c & 0xFF) | (uint64_t(c & 0xFF0000) << 16); }

// The map as the sampler reads it, see the header for the pixel geometry: the raster layer's
// bilinear read puts pixel i at 256 i, so positions are moved by half a pixel (128) first. Beyond
// half a pixel outside the clip rectangle every neighbour is outside: the outer colour, at once.
// Four neighbours inside the clip with one alpha, the common case of a picture's inside, are
// mixed here with the raster layer's own arithmetic; everything else goes to it.
class MapReader {
 public:
  explicit MapReader(const TBitmap32& map)
      : FMap(map), FBits(map.GetBits()), FStride(map.GetWidth()), FOuter(map.GetOuterColor()) {
    const gr32::TRect clip = map.GetClipRect();
    if (clip.IsEmpty()) return;
    FMinX = int64_t(clip.Left) * 256 - 128;
    FMinY = int64_t(clip.Top) * 256 - 128;
    FEndX = int64_t(clip.Right) * 256 + 128;
    FEndY = int64_t(clip.Bottom) * 256 + 128;
    FLeft = clip.Left;
    FTop = clip.Top;
    FLastX = clip.Right - 1;
    FLastY = clip.Bottom - 1;
  }

  TColor32 read(int64_t X, int64_t Y) const {
    if (X <= FMinX || X >= FEndX || Y <= FMinY || Y >= FEndY) return FOuter;
    const int32_t u = int32_t(X - 128), v = int32_t(Y - 128);
    const int32_t x = u >> 8, y = v >> 8;
    if (x >= FLeft && y >= FTop && x < FLastX && y < FLastY) {
      const TColor32* r0 = FBits + std::ptrdiff_t(y) * FStride + x;
      const TColor32* r1 = r0 + FStride;
      const TColor32 p0 = r0[0], p1 = r0[1], p2 = r1[0], p3 = r1[1];
      const uint32_t a = p0 >> 24;
      if (a == p1 >> 24 && a == p2 >> 24 && a == p3 >> 24) {
        const uint64_t fx = uint32_t(u) & 0xFF, fy = uint32_t(v) & 0xFF;
        const uint64_t w0 = (256 - fx) * (256 - fy), w1 = fx * (256 - fy), w2 = (256 - fx) * fy, w3 = fx * fy;
        // Each lane stays below 255 * 65536 + 32768.
        constexpr uint64_t half = 0x0000800000008000;
        const uint64_t br = (lanes(p0) * w0 + lanes(p1) * w1 + lanes(p2) * w2 + lanes(p3) * w3 + half) >> 16;
        const uint64_t g =
            (lanes(p0 >> 8) * w0 + lanes(p1 >> 8) * w1 + lanes(p2 >> 8) * w2 + lanes(p3 >> 8) * w3 + half) >>
            16;
        return a << 24 | uint32_t((br >> 32) & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(br & 0xFF);
      }
    }
    return gr32::SampleBilinear256(FMap, u, v);
  }

 private:
  const TBitmap32& FMap;
  const TColor32* FBits;
  int32_t FStride;
  TColor32 FOuter;
  int64_t FMinX = 0, FMinY = 0, FEndX = 0, FEndY = 0;
  int32_t FLeft = 0, FTop = 0, FLastX = 0, FLastY = 0;
};

// Sums of up to 36 samples, two channels to a word in 16-bit lanes (36 * 255 < 65536).
struct SampleSum {
  uint32_t rb = 0;
  uint32_t ag = 0;
  void add(TColor32 c) {
    rb += c & 0x00FF00FF;
    ag += (c >> 8) & 0x00FF00FF;
  }
};

// n div s for n below 2^16 as (n * m) >> 24 with m = ceil(2^24 / s): the error n (m - 2^24 / s) / 2^24
// stays below 1 / s, too little to reach the next multiple of s.
class SampleAverage {
 public:
  explicit SampleAverage(uint32_t s) : FM(((1u << 24) + s - 1) / s) {}
  TColor32 operator()(const SampleSum& sum) const {
    return div(sum.ag >> 16) << 24 | div(sum.rb >> 16) << 16 | div(sum.ag & 0xFFFF) << 8 |
           div(sum.rb & 0xFFFF);
  }

 private:
  uint32_t div(uint32_t n) const { return uint32_t((uint64_t(n) * FM) >> 24); }
  uint32_t FM;
};

inline void SpreadPositions(int64_t total, int32_t n, int64_t* positions) {
  positions[0] = 0;
  if (n <= 0) return;
  // Floor division keeps the remainder r in 0 to n - 1 for a negative total too, so the running
  // sum spreads it and the last position is the total.
  int64_t q = total / n;
  if (total % n != 0 && total < 0) --q;
  const int64_t r = total - q * n;
  int64_t run = 0;
  int64_t p = 0;
  for (int32_t k = 1; k <= n; ++k) {
    p += q;
    run += r;
    if (run >= n) {
      ++p;
      run -= n;
    }
    positions[k] = p;
  }
}


class MapSampler {
 public:
  void SetOverSampling(int32_t v) {
    FSamplingCount = v * v;
    FSamplingPoints.resize(size_t(FSamplingCount));
    for (int32_t i = 0; i < v; ++i)
      for (int32_t j = 0; j < v; ++j)
        FSamplingPoints[size_t(j + v * i)] =
            TFloatPoint{float((i + 0.5) / v - 0.5), float((j + 0.5) / v - 0.5)};
  }
  void SetTransform(TdtpGenericTransform* transform) {
    FTransInv = transform->NewInstance();
    FTransInv->Assign(*transform);
    FTransInv->Invert();
    FTransform = transform;
  }
  void SetMap(TBitmap32* map) { FMap = map; }
  void SetDest(TBitmap32* dest) { FDest = dest; }
  const TColor32* SampleSpan(int32_t x, int32_t y, int32_t count) {
    count = std::max(count, 0);
    fillSpan(x, y, count, FBuffer);
    return FBuffer.samples.data();
  }

  void SampleRect(const TFloatRect& rect) {
  if (!FDest || !FMap || !FTransform || !FTransInv) return;
  TFloatPoint corners[4] = {
      {rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left, rect.Bottom}};
  FTransform->XFormPoints(corners, 4);
  double minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
  for (const TFloatPoint& c : corners) {
    minX = std::min<double>(minX, c.X);
    maxX = std::max<double>(maxX, c.X);
    minY = std::min<double>(minY, c.Y);
    maxY = std::max<double>(maxY, c.Y);
  }
  // Done in double so that huge or non-finite corners neither overflow nor pass the test.
  const double x0 = std::max(std::floor(minX), 0.0);
  const double x1 = std::min(std::ceil(maxX), double(FDest->GetWidth()) - 1);
  const double y0 = std::max(std::floor(minY), 0.0);
  const double y1 = std::min(std::ceil(maxY), double(FDest->GetHeight()) - 1);
  if (!(x0 <= x1) || !(y0 <= y1)) return;
  const int32_t left = int32_t(x0);
  const int32_t count = int32_t(x1) - left + 1;
  const uint32_t masterAlpha = FMap->GetMasterAlpha();
  // Rows are independent: each worker samples into its own buffers, which it keeps for later calls.
  SpanBuffers buffers;
  for (int32_t y = int32_t(y0); y <= int32_t(y1); ++y) {
    fillSpan(left, y, count, buffers);
    gr32::BlendLineEx(buffers.samples.data(), FDest->GetScanLine(y) + left, count, masterAlpha);
  }
}

 private:
  struct SpanBuffers {
    std::vector<TColor32> samples;
    std::vector<int64_t> xSpans;
    std::vector<int64_t> ySpans;
  };

  void fillSpan(int32_t x, int32_t y, int32_t count, SpanBuffers& buffers) const {
  if (buffers.samples.size() < size_t(count)) {
    buffers.samples.resize(size_t(count));
    buffers.xSpans.resize(size_t(count));
    buffers.ySpans.resize(size_t(count));
  }
  TColor32* out = buffers.samples.data();
  if (!FTransInv || !FMap) {
    std::fill_n(out, count, TColor32(0));
    return;
  }
  const MapReader map(*FMap);
  const TdtpGenericTransform& inv = *FTransInv;
  const float cy = float(y + 0.5);
  const int32_t s = FSamplingCount;

  if (inv.IsLinear() && count > 1) {
    // Two exact mappings a span; the positions in between are integer steps.
    const TFloatPoint p0 = inv.XFormP(TFloatPoint{float(x + 0.5), cy});
    const TFloatPoint p1 = inv.XFormP(TFloatPoint{float(double(x) + count - 0.5), cy});
    int64_t* xs = buffers.xSpans.data();
    int64_t* ys = buffers.ySpans.data();
    SpreadPositions(toDistance(double(p1.X) - p0.X), count - 1, xs);
    SpreadPositions(toDistance(double(p1.Y) - p0.Y), count - 1, ys);
    if (s == 1) {
      const int64_t X0 = toPosition(p0.X);
      const int64_t Y0 = toPosition(p0.Y);
      for (int32_t k = 0; k < count; ++k) out[k] = map.read(X0 + xs[k], Y0 + ys[k]);
      return;
    }
    int64_t startX[36];
    int64_t startY[36];
    for (int32_t i = 0; i < s; ++i) {
      const TFloatPoint& o = FSamplingPoints[size_t(i)];
      const TFloatPoint q = inv.XFormP(TFloatPoint{float(x + 0.5) + o.X, cy + o.Y});
      startX[i] = toPosition(q.X);
      startY[i] = toPosition(q.Y);
    }
    const SampleAverage average{uint32_t(s)};
    for (int32_t k = 0; k < count; ++k) {
      SampleSum sum;
      for (int32_t i = 0; i < s; ++i) sum.add(map.read(startX[i] + xs[k], startY[i] + ys[k]));
      out[k] = average(sum);
    }
    return;
  }

  const SampleAverage average{uint32_t(s)};
  for (int32_t k = 0; k < count; ++k) {
    const float cx = float(double(x) + k + 0.5);
    SampleSum sum;
    for (int32_t i = 0; i < s; ++i) {
      const TFloatPoint& o = FSamplingPoints[size_t(i)];  // (0, 0) without oversampling
      const TFloatPoint q = inv.XFormP(TFloatPoint{cx + o.X, cy + o.Y});
      sum.add(map.read(toPosition(q.X), toPosition(q.Y)));
    }
    out[k] = average(sum);
  }
}

  TdtpGenericTransform* FTransform = nullptr;
  std::unique_ptr<TdtpGenericTransform> FTransInv;
  TBitmap32* FDest = nullptr;
  TBitmap32* FMap = nullptr;
  SpanBuffers FBuffer;
  int32_t FSamplingCount = 0;
  std::vector<TFloatPoint> FSamplingPoints;
};

}  // namespace vistrel::reference
