#include "docengine/raster/dtpSampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpTransform.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Resamplers.h"
#include "platform/rtl/VectorClones.h"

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

// mixEqual's first stage of the neighbours a and b at fraction wx: rb0 into rb, g0 into the low
// half of ga (below 2^16), and above it a's alpha and, above that, its xor with b's, for the second
// stage's test of the alphas.
inline void mixAcross(uint32_t a, uint32_t b, uint32_t wx, uint32_t& rb, uint32_t& ga) {
  const uint32_t vx = 256 - wx;
  rb = (a & 0xFF00FF) * vx + (b & 0xFF00FF) * wx;
  ga = (((a >> 8) & 0xFF) * vx + ((b >> 8) & 0xFF) * wx) | (a >> 24) << 16 | ((a ^ b) >> 24) << 24;
}

// Columns are checked for running on one by one in blocks of this many.
constexpr int32_t kStraightBlock = 16;

// Whether block b of the n columns col (see kStraightBlock) runs on one by one, into straight[b].
void findStraightBlocks(const int32_t* col, int32_t n, uint8_t* straight) {
  for (int32_t b = 0; b * kStraightBlock + kStraightBlock <= n; ++b) {
    const int32_t* c = col + b * kStraightBlock;
    bool on = true;
    for (int32_t j = 1; j < kStraightBlock && on; ++j) on = c[j] == c[0] + j;
    straight[b] = on;
  }
}

// The first stage along one map row r for n samples at columns col[t] with fractions fx[t]. Near
// scale 1 the columns mostly run on one by one: such blocks (straight, see findStraightBlocks)
// read the row directly, not gathered.
VISTREL_VECTOR_CLONES void mixAcross(const TColor32* __restrict r, const int32_t* __restrict col,
                                     const uint32_t* __restrict fx, const uint8_t* __restrict straight, int32_t n,
                                     uint32_t* __restrict rb, uint32_t* __restrict ga) {
  int32_t t = 0;
  for (; t + kStraightBlock <= n; t += kStraightBlock) {
    if (straight[t / kStraightBlock]) {
      const TColor32* q = r + col[t];
      for (int32_t j = 0; j < kStraightBlock; ++j) mixAcross(q[j], q[j + 1], fx[t + j], rb[t + j], ga[t + j]);
    } else {
      for (int32_t j = 0; j < kStraightBlock; ++j) {
        const int32_t i = col[t + j];
        mixAcross(r[i], r[i + 1], fx[t + j], rb[t + j], ga[t + j]);
      }
    }
  }
  for (; t < n; ++t) mixAcross(r[col[t]], r[col[t] + 1], fx[t], rb[t], ga[t]);
}

// Whether the four alphas behind the first stages g (row above) and h (row below) differ: a and c,
// then a and b, then c and d.
inline uint32_t alphasDiffer(uint32_t g, uint32_t h) { return ((g ^ h) & 0xFF0000) | ((g | h) >> 24); }

// mixEqual's second stage of the first stages p, g (row above) and q, h (row below) at fraction
// wy down (vy = 256 - wy): the sample's red and blue into rb and its alpha and green into ag, in
// SampleSum's lanes.
inline void mixDown(uint32_t p, uint32_t g, uint32_t q, uint32_t h, uint32_t wy, uint32_t vy, uint32_t& rb,
                    uint32_t& ag) {
  const uint32_t B = ((p & 0xFFFF) * vy + (q & 0xFFFF) * wy + 32768) >> 16;
  const uint32_t R = ((p >> 16) * vy + (q >> 16) * wy + 32768) >> 16;
  const uint32_t G = ((g & 0xFFFF) * vy + (h & 0xFFFF) * wy + 32768) >> 16;
  rb = R << 16 | B;
  ag = (g & 0xFF0000) | G;
}

// mixDown of n samples from the first stages of the row above (rb0, ga0) and the row below (rb1,
// ga1) at one fraction wy down, added to the sums rb and ag (see SampleSum). Returns not 0 where
// some sample's four alphas differ (alphasDiffer): the sums then hold a sample of no use there.
VISTREL_VECTOR_CLONES uint32_t addAcrossMix(const uint32_t* __restrict rb0, const uint32_t* __restrict ga0,
                                            const uint32_t* __restrict rb1, const uint32_t* __restrict ga1,
                                            uint32_t wy, int32_t n, uint32_t* __restrict rb,
                                            uint32_t* __restrict ag) {
  const uint32_t vy = 256 - wy;
  uint32_t any = 0;
  for (int32_t t = 0; t < n; ++t) {
    uint32_t sampleRb, sampleAg;
    mixDown(rb0[t], ga0[t], rb1[t], ga1[t], wy, vy, sampleRb, sampleAg);
    rb[t] += sampleRb;
    ag[t] += sampleAg;
    any |= alphasDiffer(ga0[t], ga1[t]);
  }
  return any;
}

// The sample addAcrossMix added from rb0 and so on at t (see there), as a pixel.
inline TColor32 acrossMix(uint32_t p, uint32_t g, uint32_t q, uint32_t h, uint32_t wy) {
  uint32_t rb, ag;
  mixDown(p, g, q, h, wy, 256 - wy, rb, ag);
  return ag << 8 | rb;
}

// Working arrays of a flat inside run (see flatRun): the sums of a chunk of pixels.
struct FlatChunk {
  static constexpr int32_t kSize = 256;
  uint32_t rb[kSize], ag[kSize];
};

// The columns and fractions of one column slot along one piece of a flat run; they follow from the
// slot's start, the steps along the span and the piece [k, k + n).
struct SlotColumns {
  struct Key {
    int64_t start, quotient, remainder, steps, k;
    int32_t n;
    bool operator==(const Key&) const = default;
  };
  std::vector<int32_t> col;
  std::vector<uint32_t> fx;
  std::vector<uint8_t> straight;  // see findStraightBlocks
  void reserve(int32_t n) {
    col.resize(size_t(n));
    fx.resize(size_t(n));
    straight.resize(size_t(n / kStraightBlock));
  }
};

// The first stage (mixAcross) of one map row at one slot's columns; it depends on the columns, the
// row and the map's contents (the pass).
struct AcrossRow {
  struct Key {
    SlotColumns::Key columns;
    uint64_t pass;
    int32_t y;
    bool operator==(const Key&) const = default;
  };
  std::vector<uint32_t> rb, ga;
  void reserve(int32_t n) {
    rb.resize(size_t(n));
    ga.resize(size_t(n));
  }
};

// What a worker's flat runs worked out lately, so that samples sharing a column slot step its
// columns once and samples sharing a map row and a slot mix it across once: near scale 1 at
// oversampling 2 a pixel's two sample rows read three map rows, and the next target row reads two
// of them again at the same columns. Entries the previous span did not use are given up first; the
// cache grows only for entries still in use, up to a bound.
template <class Entry>
class RecentCache {
 public:
  // What a piece needs at most: 36 slots, or two rows for each of 36 samples.
  static constexpr size_t kMaxEntries = 96;

  void beginSpan() {
    FPrevious = FSpan;
    FSpan = ++FTick;
  }
  // The entries found from here on stay until the next piece.
  void beginPiece() { FPiece = ++FTick; }
  // The entry for key, with room for n pixels; fresh says that it must be filled.
  Entry& find(const typename Entry::Key& key, int32_t n, bool& fresh) {
    const size_t size = FKeys.size();
    size_t oldest = size;
    for (size_t i = 0; i < size; ++i) {
      if (FKeys[i] == key) {
        FUsed[i] = FPiece;
        fresh = false;
        return *FEntries[i];
      }
      if (FUsed[i] != FPiece && (oldest == size || FUsed[i] < FUsed[oldest])) oldest = i;
    }
    fresh = true;
    size_t i = oldest;
    if (i == size || (FUsed[i] > FPrevious && size < kMaxEntries)) {
      i = size;
      FKeys.push_back(key);
      FUsed.push_back(FPiece);
      FEntries.push_back(std::make_unique<Entry>());
    }
    FKeys[i] = key;
    FUsed[i] = FPiece;
    FEntries[i]->reserve(n);
    return *FEntries[i];
  }

 private:
  std::vector<typename Entry::Key> FKeys;
  std::vector<uint64_t> FUsed;
  std::vector<std::unique_ptr<Entry>> FEntries;
  uint64_t FTick = 0, FSpan = 0, FPrevious = 0, FPiece = 0;
};

struct FlatCache {
  // Runs are cut into pieces of at most this many pixels, which bounds an entry's memory: the cache
  // holds at most 3 MB.
  static constexpr int32_t kPiece = 2048;
  RecentCache<SlotColumns> columns;
  RecentCache<AcrossRow> rows;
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

  // mixAcross of map row y at the columns c, t < n, columns inside less the half pixel.
  void across(int32_t y, const SlotColumns& c, int32_t n, uint32_t* rb, uint32_t* ga) const {
    mixAcross(FBits + std::ptrdiff_t(y) * FStride, c.col.data(), c.fx.data(), c.straight.data(), n, rb, ga);
  }

  // Where the alphas differ, replaces in the sums the sample that addAcrossMix added from the
  // first stages of rows y (rb0, ga0) and y + 1 (rb1, ga1) by the raster layer's read of unequal
  // alphas.
  void fixUnequal(int32_t y, uint32_t wy, const int32_t* col, const uint32_t* fx, const uint32_t* rb0,
                  const uint32_t* ga0, const uint32_t* rb1, const uint32_t* ga1, int32_t n, uint32_t* rb,
                  uint32_t* ag) const {
    const TColor32* r0 = FBits + std::ptrdiff_t(y) * FStride;
    const TColor32* r1 = r0 + FStride;
    for (int32_t t = 0; t < n; ++t)
      if (alphasDiffer(ga0[t], ga1[t])) {
        const int32_t i = col[t];
        const TColor32 right = mixUnequal(r0[i], r0[i + 1], r1[i], r1[i + 1], fx[t], wy);
        const TColor32 wrong = acrossMix(rb0[t], ga0[t], rb1[t], ga1[t], wy);
        // The sums hold wrong, so no lane borrows.
        rb[t] += (right & 0x00FF00FF) - (wrong & 0x00FF00FF);
        ag[t] += ((right >> 8) & 0x00FF00FF) - ((wrong >> 8) & 0x00FF00FF);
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
  int64_t steps() const { return FN; }
  int64_t quotient() const { return FQ; }
  int64_t remainder() const { return FR; }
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
  if (steps.quotient() == 0 && steps.remainder() == 0) {  // no steps: what halving would find
    first = start >= lo ? 0 : n + 1;
    end = std::max(start > hi ? 0 : n + 1, first);
    return;
  }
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

// stepRange for the samples' starts along one axis; samples often share a start (a column or a
// row of the sampling grid), which is then searched once.
class StartRanges {
 public:
  StartRanges(const SpanSteps& steps, int64_t n, const int64_t* start) : FSteps(steps), FN(n), FStart(start) {}
  void operator()(int32_t i, int64_t lo, int64_t hi, int64_t& first, int64_t& end) {
    const int64_t start = FStart[i];
    for (int32_t j = 0; j < FCount; ++j) {
      const Known& k = FKnown[j];
      if (k.start == start && k.lo == lo && k.hi == hi) {
        first = k.first;
        end = k.end;
        return;
      }
    }
    stepRange(FSteps, FN, start, lo, hi, first, end);
    if (FCount < kKnown) FKnown[FCount++] = Known{start, lo, hi, first, end};
  }

 private:
  struct Known {
    int64_t start, lo, hi, first, end;
  };
  static constexpr int32_t kKnown = 72;  // two bounds for each of 36 samples
  const SpanSteps& FSteps;
  int64_t FN;
  const int64_t* FStart;
  Known FKnown[kKnown];
  int32_t FCount = 0;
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

// out[t] = average of the sums rb[t], ag[t], t < n.
VISTREL_VECTOR_CLONES void averageSums(const uint32_t* __restrict rb, const uint32_t* __restrict ag, int32_t n,
                                       const SampleAverage& average, TColor32* __restrict out) {
  for (int32_t t = 0; t < n; ++t) out[t] = average(SampleSum{rb[t], ag[t]});
}

// addAcrossMix of S samples, sample i from rb0[i], ga0[i] (the row above) and rb1[i], ga1[i] (the
// row below) at fraction wy[i], and their average into out, at once. Returns not 0 where some
// sample's four alphas differ: out is then of no use.
template <int S>
inline uint32_t mixAcrossAveraged(const uint32_t* const* rb0, const uint32_t* const* ga0, const uint32_t* const* rb1,
                                  const uint32_t* const* ga1, const uint32_t* wy, int32_t n,
                                  const SampleAverage& average, TColor32* __restrict out) {
  uint32_t wyi[S], vyi[S];
  for (int i = 0; i < S; ++i) wyi[i] = wy[i], vyi[i] = 256 - wy[i];
  uint32_t any = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
  for (int32_t t = 0; t < n; ++t) {
    uint32_t rb = 0, ag = 0;
    for (int i = 0; i < S; ++i) {
      uint32_t sampleRb, sampleAg;
      mixDown(rb0[i][t], ga0[i][t], rb1[i][t], ga1[i][t], wyi[i], vyi[i], sampleRb, sampleAg);
      rb += sampleRb;
      ag += sampleAg;
      any |= alphasDiffer(ga0[i][t], ga1[i][t]);
    }
    // SampleAverage's quotients, as shifts.
    if constexpr (S == 1)
      out[t] = ag << 8 | rb;
    else if constexpr (S == 4)
      out[t] = (ag >> 18) << 24 | (rb >> 18) << 16 | ((ag & 0xFFFF) >> 2) << 8 | (rb & 0xFFFF) >> 2;
    else
      out[t] = average(SampleSum{rb, ag});
  }
  return any;
}

VISTREL_VECTOR_CLONES uint32_t mixAcrossAveraged1(const uint32_t* const* rb0, const uint32_t* const* ga0,
                                                  const uint32_t* const* rb1, const uint32_t* const* ga1,
                                                  const uint32_t* wy, int32_t n, const SampleAverage& average,
                                                  TColor32* __restrict out) {
  return mixAcrossAveraged<1>(rb0, ga0, rb1, ga1, wy, n, average, out);
}

VISTREL_VECTOR_CLONES uint32_t mixAcrossAveraged4(const uint32_t* const* rb0, const uint32_t* const* ga0,
                                                  const uint32_t* const* rb1, const uint32_t* const* ga1,
                                                  const uint32_t* wy, int32_t n, const SampleAverage& average,
                                                  TColor32* __restrict out) {
  return mixAcrossAveraged<4>(rb0, ga0, rb1, ga1, wy, n, average, out);
}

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
// are stepped once for each distinct start column. mixEqual is separable and its first stage does
// not round, so each map row is mixed across once for each column slot, and every sample takes
// only the second stage; the columns and the rows' first stages stay in the cache for the next
// spans (the rows for those of the same pass).
void flatRun(const MapReader& map, TColor32* out, int64_t k0, int64_t k1, SpanSteps sx, const int64_t* startX,
             const int64_t* startY, int32_t s, const SampleAverage& average, FlatCache& cache, uint64_t pass) {
  thread_local FlatChunk c;
  int32_t slot[36], slots = 0;
  int64_t slotX[36];
  for (int32_t i = 0; i < s; ++i) {
    int32_t j = 0;
    while (j < slots && slotX[j] != startX[i]) ++j;
    if (j == slots) slotX[slots++] = startX[i];
    slot[i] = j;
  }
  int32_t row[36];
  uint32_t wy[36];
  for (int32_t i = 0; i < s; ++i) {
    const int32_t v = int32_t(startY[i] - 128);
    row[i] = v >> 8;
    wy[i] = uint32_t(v) & 0xFF;
  }
  cache.columns.beginSpan();
  cache.rows.beginSpan();
  bool differed = false;  // some alphas in the last chunk
  const int64_t pieces = (k1 - k0 + FlatCache::kPiece - 1) / FlatCache::kPiece;
  for (int64_t p = 0; p < pieces; ++p) {
    // Pieces of nearly equal length.
    const int64_t p0 = k0 + (k1 - k0) * p / pieces, p1 = k0 + (k1 - k0) * (p + 1) / pieces;
    const int32_t n = int32_t(p1 - p0);
    cache.columns.beginPiece();
    cache.rows.beginPiece();
    const SlotColumns* columns[36];
    SlotColumns::Key keys[36];
    for (int32_t j = 0; j < slots; ++j) {
      keys[j] = SlotColumns::Key{slotX[j], sx.quotient(), sx.remainder(), sx.steps(), p0, n};
      bool fresh;
      SlotColumns& e = cache.columns.find(keys[j], n, fresh);
      columns[j] = &e;
      if (!fresh) continue;
      sx.seek(p0);
      const int64_t base = slotX[j] - 128;
      for (int32_t t = 0; t < n; ++t, sx.next()) {
        const int32_t u = int32_t(base + sx.pos());
        e.col[size_t(t)] = u >> 8;
        e.fx[size_t(t)] = uint32_t(u) & 0xFF;
      }
      findStraightBlocks(e.col.data(), n, e.straight.data());
    }
    // The two map rows of every sample, mixed across where they are new.
    const AcrossRow* above[36];
    const AcrossRow* below[36];
    for (int32_t i = 0; i < s; ++i) {
      const SlotColumns& cols = *columns[slot[i]];
      for (int32_t d = 0; d < 2; ++d) {
        const AcrossRow::Key key{keys[slot[i]], pass, row[i] + d};
        bool fresh;
        AcrossRow& r = cache.rows.find(key, n, fresh);
        (d == 0 ? above : below)[i] = &r;
        if (fresh) map.across(row[i] + d, cols, n, r.rb.data(), r.ga.data());
      }
    }
    for (int64_t k = p0; k < p1;) {
      const int32_t m = int32_t(std::min<int64_t>(FlatChunk::kSize, p1 - k));
      const size_t at = size_t(k - p0);
      if ((s == 4 || s == 1) && !differed) {
        // Oversampling 2, a shape's cache drawn back, or none, a picture: the samples at once,
        // unless some alphas differ (then the chunk is done again, and the next one, likely alike,
        // not tried).
        const uint32_t *rb0[4], *ga0[4], *rb1[4], *ga1[4];
        for (int32_t i = 0; i < s; ++i) {
          rb0[i] = above[i]->rb.data() + at, ga0[i] = above[i]->ga.data() + at;
          rb1[i] = below[i]->rb.data() + at, ga1[i] = below[i]->ga.data() + at;
        }
        if (!(s == 4 ? mixAcrossAveraged4 : mixAcrossAveraged1)(rb0, ga0, rb1, ga1, wy, m, average, out + k)) {
          k += m;
          continue;
        }
      }
      std::fill_n(c.rb, m, 0u);
      std::fill_n(c.ag, m, 0u);
      differed = false;
      for (int32_t i = 0; i < s; ++i) {
        const uint32_t *rb0 = above[i]->rb.data() + at, *ga0 = above[i]->ga.data() + at;
        const uint32_t *rb1 = below[i]->rb.data() + at, *ga1 = below[i]->ga.data() + at;
        if (addAcrossMix(rb0, ga0, rb1, ga1, wy[i], m, c.rb, c.ag)) {
          differed = true;
          const SlotColumns& cols = *columns[slot[i]];
          map.fixUnequal(row[i], wy[i], cols.col.data() + at, cols.fx.data() + at, rb0, ga0, rb1, ga1, m, c.rb,
                         c.ag);
        }
      }
      averageSums(c.rb, c.ag, m, average, out + k);
      k += m;
    }
  }
}

// Whether the n pixels at p are all opaque.
inline bool allOpaque(const TColor32* p, int32_t n) {
  uint32_t all = 0xFFFFFFFF;
  for (int32_t j = 0; j < n; ++j) all &= p[j];
  return all >> 24 == 255;
}

// BlendLineEx, with the blocks of opaque samples copied: at full master alpha an opaque sample
// takes its target pixel's place.
void blendSamples(const TColor32* source, TColor32* target, int32_t count, uint32_t masterAlpha) {
  if (masterAlpha < 255) {
    gr32::BlendLineEx(source, target, count, masterAlpha);
    return;
  }
  constexpr int32_t kBlock = 16;
  for (int32_t t = 0; t < count;) {
    int32_t e = t;
    while (e + kBlock <= count && allOpaque(source + e, kBlock)) e += kBlock;
    std::copy(source + t, source + e, target + t);
    const int32_t f = std::min(e + kBlock, count);
    gr32::BlendLineEx(source + e, target + e, f - e, masterAlpha);
    t = f;
  }
}

// A number no pass had before.
uint64_t newPass() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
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

struct TdtpMapSampler::RowCache {
  FlatCache flat;
};

TdtpMapSampler::SpanBuffers::SpanBuffers() : rows(std::make_unique<RowCache>()) {}
TdtpMapSampler::SpanBuffers::~SpanBuffers() = default;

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
  StartRanges rangeX(sx, n, startX), rangeY(sy, n, startY);
  if (map.touches(x0, x1, y0, y1)) {
    for (int32_t i = 0; i < s; ++i) {
      int64_t a, b, c, d;
      rangeX(i, x0, x1, a, b);
      rangeY(i, y0, y1, c, d);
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
      rangeX(i, x0, x1, a, b);
      rangeY(i, y0, y1, c, d);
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
      flatRun(map, out, inFirst, inEnd, sx, startX, startY, s, average, buffers.rows->flat, buffers.pass);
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
  FBuffer.pass = newPass();  // the map may have changed since the last call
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
  // Rows are independent, so those outside the target's window are simply not drawn.
  const double y0 = std::max(std::floor(minY), double(FDest->GetWindowTop()));
  const double y1 = std::min(std::ceil(maxY), double(FDest->GetWindowBottom()) - 1);
  if (!(x0 <= x1) || !(y0 <= y1)) return;
  const int32_t left = int32_t(x0);
  const int32_t count = int32_t(x1) - left + 1;
  const uint32_t masterAlpha = FMap->GetMasterAlpha();
  // A transparent sample leaves its target pixel as it is: the outer runs need no blending then.
  const bool clearOuter = FMap->GetOuterColor() >> 24 == 0;
  // Rows are independent: each worker samples into its own buffers, which it keeps for later calls.
  // The map stays as it is during the call, so its rows' mixes may be shared among the rows, unless
  // the target is the map itself.
  const uint64_t pass = newPass();
  RunRowWorkers(int32_t(y0), int32_t(y1) + 1, [&](int32_t y) {
    thread_local SpanBuffers buffers;
    buffers.pass = FDest == FMap ? newPass() : pass;
    auto draw = [&](int32_t from, int32_t to) {
      int32_t first, end;
      fillSpan(left, y, count, buffers, first, end, from, to);
      if (!clearOuter) first = from, end = to;
      if (end > first)
        blendSamples(buffers.samples.data() + first, FDest->GetScanLine(y) + left + first, end - first, masterAlpha);
    };
    // Drawn onto itself, a row's pieces would read what the earlier ones wrote.
    if (!FSkip || FDest == FMap) {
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
