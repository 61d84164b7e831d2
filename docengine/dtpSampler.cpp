#include "docengine/dtpSampler.h"

#include <algorithm>
#include <cmath>

#include "docengine/dtpTransform.h"
#include "platform/gr32/GR32Blend.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatPoint;
using gr32::TFloatRect;

namespace {

// Positions are clamped to 2^40 units (2^32 pixels), far outside any bitmap, so that the integer
// steps along a span never overflow.
constexpr double kPositionLimit = 1099511627776.0;
constexpr int64_t kFarAway = int64_t(1) << 41;

// Pixels to 1/256 pixel, rounded half to even.
int64_t toPosition(double v) {
  const double p = v * 256;
  if (std::isnan(p)) return kFarAway;
  return std::llrint(std::clamp(p, -kPositionLimit, kPositionLimit));
}

int64_t toDistance(double v) {
  const double p = v * 256;
  if (std::isnan(p)) return 0;
  return std::llrint(std::clamp(p, -kPositionLimit, kPositionLimit));
}

// Channel-wise mix of a and b, b weighted f / 256 (f 0 to 255), rounded; two channels at a time in
// 16-bit lanes, whose sums stay below 255 * 256 + 128.
inline TColor32 lerp(TColor32 a, TColor32 b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = ((((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8) & 0x00FF00FF);
  const uint32_t ag = ((((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080) & 0xFF00FF00);
  return rb | ag;
}

// The map as the sampler reads it, see the header for the pixel geometry.
class MapReader {
 public:
  explicit MapReader(const TBitmap32& map)
      : FBits(map.GetBits()), FStride(map.GetWidth()), FOuter(map.GetOuterColor()) {
    const gr32::TRect clip = map.GetClipRect();
    FLeft = clip.Left;
    FTop = clip.Top;
    FRight = clip.Right - 1;
    FBottom = clip.Bottom - 1;
    FMinX = int64_t(clip.Left) * 256;
    FMinY = int64_t(clip.Top) * 256;
    FEndX = clip.IsEmpty() ? FMinX : int64_t(clip.Right) * 256;
    FEndY = clip.IsEmpty() ? FMinY : int64_t(clip.Bottom) * 256;
  }

  TColor32 read(int64_t X, int64_t Y) const {
    if (X < FMinX || X >= FEndX || Y < FMinY || Y >= FEndY) return FOuter;
    // Relative to the centres; inside the clip the pixel to the left or above is at least
    // Left - 1 or Top - 1, which is then clamped back.
    const int64_t u = X - 128;
    const int64_t w = Y - 128;
    const int32_t ix = int32_t(u >> 8);
    const int32_t iy = int32_t(w >> 8);
    const uint32_t fx = uint32_t(u & 255);
    const uint32_t fy = uint32_t(w & 255);
    const int32_t x0 = std::max(ix, FLeft);
    const int32_t x1 = std::min(ix + 1, FRight);
    const TColor32* row0 = FBits + std::ptrdiff_t(std::max(iy, FTop)) * FStride;
    const TColor32* row1 = FBits + std::ptrdiff_t(std::min(iy + 1, FBottom)) * FStride;
    const TColor32 top = lerp(row0[x0], row0[x1], fx);
    if (fy == 0) return top;
    return lerp(top, lerp(row1[x0], row1[x1], fx), fy);
  }

 private:
  const TColor32* FBits;
  int32_t FStride;
  TColor32 FOuter;
  int32_t FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
  int64_t FMinX = 0, FMinY = 0, FEndX = 0, FEndY = 0;
};

// Sums of up to 36 samples, two channels to a word in 16-bit lanes (36 * 255 < 65536).
struct SampleSum {
  uint32_t rb = 0;
  uint32_t ag = 0;
  void add(TColor32 c) {
    rb += c & 0x00FF00FF;
    ag += (c >> 8) & 0x00FF00FF;
  }
  // Each channel's sum divided by s, truncated.
  TColor32 average(uint32_t s) const {
    return ((ag >> 16) / s) << 24 | ((rb >> 16) / s) << 16 | ((ag & 0xFFFF) / s) << 8 | (rb & 0xFFFF) / s;
  }
};

}  // namespace

void SpreadPositions(int64_t total, int32_t n, int64_t* positions) {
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

TdtpSampler::~TdtpSampler() = default;

void TdtpSampler::SetTransform(TdtpGenericTransform* transform) {
  if (!transform) {
    FTransform = nullptr;
    FTransInv.reset();
    return;
  }
  std::unique_ptr<TdtpGenericTransform> inverse = transform->NewInstance();
  inverse->Assign(*transform);
  inverse->Invert();
  FTransform = transform;
  FTransInv = std::move(inverse);
}

TdtpMapSampler::TdtpMapSampler() { SetOverSampling(2); }

void TdtpMapSampler::SetOverSampling(int32_t v) {
  if (v >= 1 && v <= 6 && v * v == FSamplingCount) return;
  if (v < 1 || v > 6) throw EVistrelError("Illegal oversampling value");
  FSamplingCount = v * v;
  FSamplingPoints.resize(size_t(FSamplingCount));
  for (int32_t i = 0; i < v; ++i)
    for (int32_t j = 0; j < v; ++j)
      FSamplingPoints[size_t(j + v * i)] =
          TFloatPoint{float((i + 0.5) / v - 0.5), float((j + 0.5) / v - 0.5)};
}

void TdtpMapSampler::fillSpan(int32_t x, int32_t y, int32_t count, SpanBuffers& buffers) const {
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
    for (int32_t k = 0; k < count; ++k) {
      SampleSum sum;
      for (int32_t i = 0; i < s; ++i) sum.add(map.read(startX[i] + xs[k], startY[i] + ys[k]));
      out[k] = sum.average(uint32_t(s));
    }
    return;
  }

  for (int32_t k = 0; k < count; ++k) {
    const float cx = float(double(x) + k + 0.5);
    SampleSum sum;
    for (int32_t i = 0; i < s; ++i) {
      const TFloatPoint& o = FSamplingPoints[size_t(i)];  // (0, 0) without oversampling
      const TFloatPoint q = inv.XFormP(TFloatPoint{cx + o.X, cy + o.Y});
      sum.add(map.read(toPosition(q.X), toPosition(q.Y)));
    }
    out[k] = sum.average(uint32_t(s));
  }
}

const TColor32* TdtpMapSampler::SampleSpan(int32_t x, int32_t y, int32_t count) {
  count = std::max(count, 0);
  fillSpan(x, y, count, FBuffer);
  return FBuffer.samples.data();
}

void TdtpMapSampler::SampleRect(const TFloatRect& rect) {
  if (!FDest || !FMap || !FTransform || !FTransInv) return;
  TFloatPoint corners[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom},
                            {rect.Left, rect.Bottom}};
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
  for (int32_t y = int32_t(y0); y <= int32_t(y1); ++y) {
    fillSpan(left, y, count, FBuffer);
    gr32::BlendLineEx(FBuffer.samples.data(), FDest->GetScanLine(y) + left, count, masterAlpha);
  }
}

}  // namespace vistrel
