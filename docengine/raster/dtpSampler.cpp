#include "docengine/raster/dtpSampler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpTransform.h"
#include "docengine/raster/dtpUtil.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Resamplers.h"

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

// Blue and red (or, shifted by 8, green and alpha) of a pixel in two 32-bit lanes.
inline uint64_t lanes(uint32_t c) { return (c & 0xFF) | (uint64_t(c & 0xFF0000) << 16); }

// One sample of mixBilinear (see there); vx = 256 - wx, vy = 256 - wy.
inline TColor32 mixEqual(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t vx,
                         uint32_t wy, uint32_t vy) {
  const uint32_t rb0 = (a & 0xFF00FF) * vx + (b & 0xFF00FF) * wx;
  const uint32_t rb1 = (c & 0xFF00FF) * vx + (d & 0xFF00FF) * wx;
  const uint32_t g0 = ((a >> 8) & 0xFF) * vx + ((b >> 8) & 0xFF) * wx;
  const uint32_t g1 = ((c >> 8) & 0xFF) * vx + ((d >> 8) & 0xFF) * wx;
  const uint32_t B = ((rb0 & 0xFFFF) * vy + (rb1 & 0xFFFF) * wy + 32768) >> 16;
  const uint32_t R = ((rb0 >> 16) * vy + (rb1 >> 16) * wy + 32768) >> 16;
  const uint32_t G = (g0 * vy + g1 * wy + 32768) >> 16;
  return (a & 0xFF000000) | R << 16 | G << 8 | B;
}

// Bilinear mixes of n samples whose four neighbours share one alpha, with the raster layer's
// arithmetic: first along x, where each channel stays below 2^16, then along y, which gives the
// same sum of c w as the four products (256 - fx)(256 - fy) and so on. Plain 32-bit lanes, so that
// the loop vectorises. differs[t] is not 0 where the four alphas are not all the same; out[t] is
// then of no use.
VISTREL_VECTOR_CLONES void mixBilinear(const TColor32* __restrict p0, const TColor32* __restrict p1,
                                       const TColor32* __restrict p2, const TColor32* __restrict p3,
                                       const uint32_t* __restrict fx, const uint32_t* __restrict fy, int32_t n,
                                       TColor32* __restrict out, uint32_t* __restrict differs) {
  for (int32_t t = 0; t < n; ++t) {
    const uint32_t a = p0[t], b = p1[t], c = p2[t], d = p3[t];
    const uint32_t wx = fx[t], vx = 256 - wx, wy = fy[t], vy = 256 - wy;
    out[t] = mixEqual(a, b, c, d, wx, vx, wy, vy);
    differs[t] = ((a ^ b) | (a ^ c) | (a ^ d)) >> 24;
  }
}

// mixBilinear for n samples on one row pair (r0 and the row below it, r1) at columns col[t] with
// fractions fx[t] and one fraction wy down: the same arithmetic. Returns not 0 where some sample's
// four alphas differ (differs[t] then says which).
VISTREL_VECTOR_CLONES uint32_t mixRow(const TColor32* __restrict r0, const TColor32* __restrict r1,
                                      const int32_t* __restrict col, const uint32_t* __restrict fx,
                                      uint32_t wy, int32_t n, TColor32* __restrict out,
                                      uint32_t* __restrict differs) {
  const uint32_t vy = 256 - wy;
  uint32_t any = 0;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t i = col[t];
    const uint32_t a = r0[i], b = r0[i + 1], c = r1[i], d = r1[i + 1];
    const uint32_t wx = fx[t], vx = 256 - wx;
    out[t] = mixEqual(a, b, c, d, wx, vx, wy, vy);
    const uint32_t diff = ((a ^ b) | (a ^ c) | (a ^ d)) >> 24;
    differs[t] = diff;
    any |= diff;
  }
  return any;
}

// The raster layer's bilinear read of four neighbours whose alphas differ, weighted by alpha, with
// its arithmetic: every sum stays below 2^32 (255 A + A / 2 with A at most 255 * 65536), so 32-bit
// division gives the same quotients.
inline TColor32 mixUnequal(TColor32 p0, TColor32 p1, TColor32 p2, TColor32 p3, uint32_t wx, uint32_t wy) {
  const uint32_t a0 = ((256 - wx) * (256 - wy)) * (p0 >> 24), a1 = (wx * (256 - wy)) * (p1 >> 24);
  const uint32_t a2 = ((256 - wx) * wy) * (p2 >> 24), a3 = (wx * wy) * (p3 >> 24);
  const uint32_t A = a0 + a1 + a2 + a3;
  if (A == 0) return 0;
  const uint32_t half = A / 2;
  auto channel = [&](int shift) {
    const uint32_t v = ((p0 >> shift) & 0xFF) * a0 + ((p1 >> shift) & 0xFF) * a1 +
                       ((p2 >> shift) & 0xFF) * a2 + ((p3 >> shift) & 0xFF) * a3;
    return (v + half) / A << shift;
  };
  return ((A + 32768) >> 16) << 24 | channel(16) | channel(8) | channel(0);
}

// Adds n samples to running sums of two channels a word (see SampleSum).
VISTREL_VECTOR_CLONES void addSamples(const TColor32* __restrict c, int32_t n, uint32_t* __restrict rb,
                                      uint32_t* __restrict ag) {
  for (int32_t t = 0; t < n; ++t) {
    rb[t] += c[t] & 0x00FF00FF;
    ag[t] += (c[t] >> 8) & 0x00FF00FF;
  }
}

// Working arrays of a flat inside run (see flatRun): columns and fractions for each distinct
// start column of the samples, one sample's mixes, the sums.
struct FlatChunk {
  static constexpr int32_t kSize = 256;
  int32_t col[36][kSize];
  uint32_t fx[36][kSize];
  TColor32 out[kSize];
  uint32_t differs[kSize], rb[kSize], ag[kSize];
};

// Samples gathered for mixBilinear: positions less the half pixel, neighbours, fractions.
struct InsideChunk {
  static constexpr int32_t kSize = 256;
  int32_t u[kSize], v[kSize];
  TColor32 p0[kSize], p1[kSize], p2[kSize], p3[kSize], out[kSize];
  uint32_t fx[kSize], fy[kSize], differs[kSize];
};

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

  TColor32 outer() const { return FOuter; }

  // Positions whose read touches the map at all: X and Y inside these closed ranges.
  bool touches(int64_t& x0, int64_t& x1, int64_t& y0, int64_t& y1) const {
    x0 = FMinX + 1, x1 = FEndX - 1, y0 = FMinY + 1, y1 = FEndY - 1;
    return FEndX > FMinX;
  }
  // Positions whose four neighbours all lie inside the clip.
  bool inside(int64_t& x0, int64_t& x1, int64_t& y0, int64_t& y1) const {
    x0 = int64_t(FLeft) * 256 + 128, x1 = int64_t(FLastX) * 256 + 127;
    y0 = int64_t(FTop) * 256 + 128, y1 = int64_t(FLastY) * 256 + 127;
    return FLastX > FLeft && FLastY > FTop;
  }

  TColor32 read(int64_t X, int64_t Y) const {
    if (X <= FMinX || X >= FEndX || Y <= FMinY || Y >= FEndY) return FOuter;
    const int32_t u = int32_t(X - 128), v = int32_t(Y - 128);
    const int32_t x = u >> 8, y = v >> 8;
    if (x >= FLeft && y >= FTop && x < FLastX && y < FLastY) return readInside(u, v);
    return gr32::SampleBilinear256(FMap, u, v);
  }

  // The samples at c.u[0 .. n - 1], c.v[...] (positions inside, less the half pixel) into c.out.
  void readInside(InsideChunk& c, int32_t n) const {
    for (int32_t t = 0; t < n; ++t) {
      const int32_t u = c.u[t], v = c.v[t];
      const TColor32* r0 = FBits + std::ptrdiff_t(v >> 8) * FStride + (u >> 8);
      c.p0[t] = r0[0];
      c.p1[t] = r0[1];
      c.p2[t] = r0[FStride];
      c.p3[t] = r0[FStride + 1];
      c.fx[t] = uint32_t(u) & 0xFF;
      c.fy[t] = uint32_t(v) & 0xFF;
    }
    mixBilinear(c.p0, c.p1, c.p2, c.p3, c.fx, c.fy, n, c.out, c.differs);
    for (int32_t t = 0; t < n; ++t)
      if (c.differs[t]) c.out[t] = mixUnequal(c.p0[t], c.p1[t], c.p2[t], c.p3[t], c.fx[t], c.fy[t]);
  }

  // The samples at (col[t] 256 + fx[t], v), t < n, positions inside less the half pixel, into out.
  void readRow(int32_t v, const int32_t* col, const uint32_t* fx, int32_t n, TColor32* out,
               uint32_t* differs) const {
    const TColor32* r0 = FBits + std::ptrdiff_t(v >> 8) * FStride;
    const TColor32* r1 = r0 + FStride;
    const uint32_t wy = uint32_t(v) & 0xFF;
    if (!mixRow(r0, r1, col, fx, wy, n, out, differs)) return;
    for (int32_t t = 0; t < n; ++t)
      if (differs[t]) {
        const int32_t i = col[t];
        out[t] = mixUnequal(r0[i], r0[i + 1], r1[i], r1[i + 1], fx[t], wy);
      }
  }

  // A position inside (see inside()), less the half pixel: no clip test. Inside a map the
  // positions fit 32 bits.
  TColor32 readInside(int32_t u, int32_t v) const {
    const TColor32* r0 = FBits + std::ptrdiff_t(v >> 8) * FStride + (u >> 8);
    const TColor32* r1 = r0 + FStride;
    const TColor32 p0 = r0[0], p1 = r0[1], p2 = r1[0], p3 = r1[1];
    const uint32_t a = p0 >> 24;
    const uint64_t fx = uint32_t(u) & 0xFF, fy = uint32_t(v) & 0xFF;
    if (a != p1 >> 24 || a != p2 >> 24 || a != p3 >> 24)
      return mixUnequal(p0, p1, p2, p3, uint32_t(fx), uint32_t(fy));
    const uint64_t w0 = (256 - fx) * (256 - fy), w1 = fx * (256 - fy), w2 = (256 - fx) * fy, w3 = fx * fy;
    // Each lane stays below 255 * 65536 + 32768.
    constexpr uint64_t half = 0x0000800000008000;
    const uint64_t br = (lanes(p0) * w0 + lanes(p1) * w1 + lanes(p2) * w2 + lanes(p3) * w3 + half) >> 16;
    const uint64_t g =
        (lanes(p0 >> 8) * w0 + lanes(p1 >> 8) * w1 + lanes(p2 >> 8) * w2 + lanes(p3 >> 8) * w3 + half) >> 16;
    return a << 24 | uint32_t((br >> 32) & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(br & 0xFF);
  }

 private:
  const TBitmap32& FMap;
  const TColor32* FBits;
  int32_t FStride;
  TColor32 FOuter;
  int64_t FMinX = 0, FMinY = 0, FEndX = 0, FEndY = 0;
  int32_t FLeft = 0, FTop = 0, FLastX = 0, FLastY = 0;
};

// The positions SpreadPositions gives, floor(k total / n) for k = 0 to n, one at a time: total =
// q n + r with 0 <= r < n, so position k is q k + floor(k r / n), and the remainder runs on.
class SpanSteps {
 public:
  SpanSteps(int64_t total, int64_t n) : FN(n) {
    FQ = total / n;
    if (total % n != 0 && total < 0) --FQ;
    FR = total - FQ * n;
  }
  // Position k, directly (k r < n^2 < 2^62).
  int64_t at(int64_t k) const { return FQ * k + k * FR / FN; }
  void seek(int64_t k) {
    FPos = at(k);
    FRun = k * FR % FN;
  }
  int64_t pos() const { return FPos; }
  void next() {
    FPos += FQ;
    FRun += FR;
    if (FRun >= FN) {
      FRun -= FN;
      ++FPos;
    }
  }

 private:
  int64_t FN, FQ = 0, FR = 0, FPos = 0, FRun = 0;
};

// The k of [0, n] where lo <= start + steps.at(k) <= hi, as [first, end): positions along a span
// only ever rise or only ever fall, so the k form one run, found by halving.
void stepRange(const SpanSteps& steps, int64_t n, int64_t start, int64_t lo, int64_t hi, int64_t& first,
               int64_t& end) {
  const bool rising = steps.at(n) >= 0;
  // The first k in [0, n + 1) where test turns true; test turns true once and stays.
  auto firstTrue = [&](auto test) {
    int64_t a = 0, b = n + 1;
    while (a < b) {
      const int64_t m = a + (b - a) / 2;
      if (test(start + steps.at(m)))
        b = m;
      else
        a = m + 1;
    }
    return a;
  };
  if (rising) {
    first = firstTrue([&](int64_t v) { return v >= lo; });
    end = firstTrue([&](int64_t v) { return v > hi; });
  } else {
    first = firstTrue([&](int64_t v) { return v <= hi; });
    end = firstTrue([&](int64_t v) { return v < lo; });
  }
  end = std::max(end, first);
}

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

// The samples of pixels k0 to k1 - 1 of a span, one a pixel (the steps are copies, so that they
// stay in registers).
template <class Read>
void sampleRun(TColor32* out, int64_t k0, int64_t k1, SpanSteps sx, SpanSteps sy, int64_t X0, int64_t Y0,
               const Read& read) {
  sx.seek(k0);
  sy.seek(k0);
  for (int64_t k = k0; k < k1; ++k, sx.next(), sy.next()) out[k] = read(X0 + sx.pos(), Y0 + sy.pos());
}

// The same with s samples a pixel, averaged.
template <class Read>
void sampleRun(TColor32* out, int64_t k0, int64_t k1, SpanSteps sx, SpanSteps sy, const int64_t* startX,
               const int64_t* startY, int32_t s, const SampleAverage& average, const Read& read) {
  sx.seek(k0);
  sy.seek(k0);
  for (int64_t k = k0; k < k1; ++k, sx.next(), sy.next()) {
    SampleSum sum;
    const int64_t px = sx.pos(), py = sy.pos();
    for (int32_t i = 0; i < s; ++i) sum.add(read(startX[i] + px, startY[i] + py));
    out[k] = average(sum);
  }
}

// The pixels k0 to k1 - 1 of a span whose samples all lie inside the map, a chunk of samples at a
// time through MapReader's vector mix.
void insideRun(const MapReader& map, TColor32* out, int64_t k0, int64_t k1, SpanSteps sx, SpanSteps sy,
               const int64_t* startX, const int64_t* startY, int32_t s, const SampleAverage& average) {
  thread_local InsideChunk c;
  const int32_t pixels = InsideChunk::kSize / s;
  sx.seek(k0);
  sy.seek(k0);
  for (int64_t k = k0; k < k1;) {
    const int32_t m = int32_t(std::min<int64_t>(pixels, k1 - k));
    int32_t n = 0;
    for (int32_t j = 0; j < m; ++j, sx.next(), sy.next())
      for (int32_t i = 0; i < s; ++i, ++n) {
        c.u[n] = int32_t(startX[i] + sx.pos() - 128);
        c.v[n] = int32_t(startY[i] + sy.pos() - 128);
      }
    map.readInside(c, n);
    if (s == 1) {
      std::copy_n(c.out, m, out + k);
    } else {
      for (int32_t j = 0; j < m; ++j) {
        SampleSum sum;
        for (int32_t i = 0; i < s; ++i) sum.add(c.out[j * s + i]);
        out[k + j] = average(sum);
      }
    }
    k += m;
  }
}

// insideRun where the span's rows do not move (no turn or shear, sy's total 0): each sample keeps
// its row along the whole span, and samples sharing a start column share its columns, so those
// are stepped once a chunk for each distinct start column and every sample is mixed a row at a
// time.
void flatRun(const MapReader& map, TColor32* out, int64_t k0, int64_t k1, SpanSteps sx, const int64_t* startX,
             const int64_t* startY, int32_t s, const SampleAverage& average) {
  thread_local FlatChunk c;
  int32_t slot[36], slots = 0;
  int64_t slotX[36];
  for (int32_t i = 0; i < s; ++i) {
    int32_t j = 0;
    while (j < slots && slotX[j] != startX[i]) ++j;
    if (j == slots) slotX[slots++] = startX[i];
    slot[i] = j;
  }
  for (int64_t k = k0; k < k1;) {
    const int32_t m = int32_t(std::min<int64_t>(FlatChunk::kSize, k1 - k));
    for (int32_t j = 0; j < slots; ++j) {
      sx.seek(k);
      const int64_t base = slotX[j] - 128;
      int32_t* col = c.col[j];
      uint32_t* fx = c.fx[j];
      for (int32_t t = 0; t < m; ++t, sx.next()) {
        const int32_t u = int32_t(base + sx.pos());
        col[t] = u >> 8;
        fx[t] = uint32_t(u) & 0xFF;
      }
    }
    if (s == 1) {
      map.readRow(int32_t(startY[0] - 128), c.col[0], c.fx[0], m, out + k, c.differs);
    } else {
      std::fill_n(c.rb, m, 0u);
      std::fill_n(c.ag, m, 0u);
      for (int32_t i = 0; i < s; ++i) {
        map.readRow(int32_t(startY[i] - 128), c.col[slot[i]], c.fx[slot[i]], m, c.out, c.differs);
        addSamples(c.out, m, c.rb, c.ag);
      }
      SampleSum sum;
      for (int32_t t = 0; t < m; ++t) {
        sum.rb = c.rb[t];
        sum.ag = c.ag[t];
        out[k + t] = average(sum);
      }
    }
    k += m;
  }
}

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

void TdtpMapSampler::fillSpan(int32_t x, int32_t y, int32_t count, SpanBuffers& buffers, int32_t& first,
                              int32_t& end, int32_t from, int32_t to) const {
  if (buffers.samples.size() < size_t(count)) buffers.samples.resize(size_t(count));
  TColor32* out = buffers.samples.data();
  first = from;
  end = to;
  if (!FTransInv || !FMap) {
    std::fill(out + from, out + to, TColor32(0));
    return;
  }
  const MapReader map(*FMap);
  const TdtpGenericTransform& inv = *FTransInv;
  const float cy = float(y + 0.5);
  const int32_t s = FSamplingCount;
  const SampleAverage average{uint32_t(s)};

  if (!inv.IsLinear() || count <= 1) {
    for (int32_t k = from; k < to; ++k) {
      const float cx = float(double(x) + k + 0.5);
      SampleSum sum;
      for (int32_t i = 0; i < s; ++i) {
        const TFloatPoint& o = FSamplingPoints[size_t(i)];  // (0, 0) without oversampling
        const TFloatPoint q = inv.XFormP(TFloatPoint{cx + o.X, cy + o.Y});
        sum.add(map.read(toPosition(q.X), toPosition(q.Y)));
      }
      out[k] = average(sum);
    }
    return;
  }

  // Two exact mappings a span and one for each sample offset; the positions in between are
  // integer steps.
  const TFloatPoint p0 = inv.XFormP(TFloatPoint{float(x + 0.5), cy});
  const TFloatPoint p1 = inv.XFormP(TFloatPoint{float(double(x) + count - 0.5), cy});
  const int64_t n = count - 1;
  SpanSteps sx(toDistance(double(p1.X) - p0.X), n), sy(toDistance(double(p1.Y) - p0.Y), n);
  int64_t startX[36], startY[36];
  for (int32_t i = 0; i < s; ++i) {
    const TFloatPoint& o = FSamplingPoints[size_t(i)];
    const TFloatPoint q = s == 1 ? p0 : inv.XFormP(TFloatPoint{float(x + 0.5) + o.X, cy + o.Y});
    startX[i] = toPosition(q.X);
    startY[i] = toPosition(q.Y);
  }

  // The pixels whose samples may touch the map, [touchFirst, touchEnd), and those whose samples
  // all lie inside it, [inFirst, inEnd), worked out beforehand: the rest of the span is the outer
  // colour, and inside no sample needs a clip test.
  int64_t x0, x1, y0, y1;
  int64_t touchFirst = n + 1, touchEnd = 0, inFirst = 0, inEnd = n + 1;
  if (map.touches(x0, x1, y0, y1)) {
    for (int32_t i = 0; i < s; ++i) {
      int64_t a, b, c, d;
      stepRange(sx, n, startX[i], x0, x1, a, b);
      stepRange(sy, n, startY[i], y0, y1, c, d);
      if (std::max(a, c) < std::min(b, d)) {
        touchFirst = std::min(touchFirst, std::max(a, c));
        touchEnd = std::max(touchEnd, std::min(b, d));
      }
    }
  }
  if (touchFirst >= touchEnd) touchFirst = touchEnd = 0;
  if (map.inside(x0, x1, y0, y1)) {
    for (int32_t i = 0; i < s; ++i) {
      int64_t a, b, c, d;
      stepRange(sx, n, startX[i], x0, x1, a, b);
      stepRange(sy, n, startY[i], y0, y1, c, d);
      inFirst = std::max({inFirst, a, c});
      inEnd = std::min({inEnd, b, d});
    }
  } else {
    inEnd = 0;
  }
  if (inFirst >= inEnd) inFirst = inEnd = touchEnd;  // every touching pixel takes the tested path
  // Each position is found from the span's ends, so the runs cut to [from, to) give the samples
  // the whole span gives there.
  auto cut = [&](int64_t v) { return std::clamp<int64_t>(v, from, to); };
  touchFirst = cut(touchFirst), inFirst = cut(inFirst), inEnd = cut(inEnd), touchEnd = cut(touchEnd);

  auto run = [&](int64_t k0, int64_t k1, const auto& read) {
    if (k0 >= k1) return;
    if (s == 1)
      sampleRun(out, k0, k1, sx, sy, startX[0], startY[0], read);
    else
      sampleRun(out, k0, k1, sx, sy, startX, startY, s, average, read);
  };
  auto tested = [&](int64_t X, int64_t Y) { return map.read(X, Y); };
  std::fill(out + from, out + touchFirst, map.outer());
  run(touchFirst, inFirst, tested);
  if (inFirst < inEnd) {
    if (sy.at(n) == 0)
      flatRun(map, out, inFirst, inEnd, sx, startX, startY, s, average);
    else
      insideRun(map, out, inFirst, inEnd, sx, sy, startX, startY, s, average);
  }
  run(inEnd, touchEnd, tested);
  std::fill(out + touchEnd, out + to, map.outer());
  first = int32_t(touchFirst);
  end = int32_t(touchEnd);
}

const TColor32* TdtpMapSampler::SampleSpan(int32_t x, int32_t y, int32_t count) {
  count = std::max(count, 0);
  int32_t first, end;
  fillSpan(x, y, count, FBuffer, first, end, 0, count);
  return FBuffer.samples.data();
}

void TdtpMapSampler::SampleRect(const TFloatRect& rect) {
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
  // A transparent sample leaves its target pixel as it is: the outer runs need no blending then.
  const bool clearOuter = FMap->GetOuterColor() >> 24 == 0;
  // Rows are independent: each worker samples into its own buffers, which it keeps for later calls.
  RunRowWorkers(int32_t(y0), int32_t(y1) + 1, [&](int32_t y) {
    thread_local SpanBuffers buffers;
    auto draw = [&](int32_t from, int32_t to) {
      int32_t first, end;
      fillSpan(left, y, count, buffers, first, end, from, to);
      if (!clearOuter) first = from, end = to;
      if (end > first)
        gr32::BlendLineEx(buffers.samples.data() + first, FDest->GetScanLine(y) + left + first, end - first,
                          masterAlpha);
    };
    if (!FSkip) {
      draw(0, count);
      return;
    }
    // The row's pieces between the skipped runs.
    thread_local std::vector<std::pair<int32_t, int32_t>> skipped;
    skipped.clear();
    for (const gr32::TRect& r : *FSkip)
      if (y >= r.Top && y < r.Bottom) {
        const int32_t a = std::max(r.Left - left, 0), b = std::min(r.Right - left, count);
        if (a < b) skipped.emplace_back(a, b);
      }
    std::sort(skipped.begin(), skipped.end());
    int32_t at = 0;
    for (const auto& [a, b] : skipped) {
      if (a > at) draw(at, a);
      at = std::max(at, b);
    }
    if (at < count) draw(at, count);
  });
}

}  // namespace vistrel
