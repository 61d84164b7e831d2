#include "docengine/raster/dtpBlur.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

#include "docengine/raster/dtpPixelLoops.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/CpuFeatures.h"
#include "platform/rtl/VectorClones.h"

// Picked at run time rather than by the loader, so sanitizer builds have them too.
#ifdef VISTREL_X86_DISPATCH
#define VISTREL_AVX512_AVERAGES 1
#include <immintrin.h>
#endif

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using namespace pixel_loops;

namespace {

// n div d by one multiplication: with m = ceil(2^64 / d), the high 64 bits of n m are n div d for
// every 32-bit n and d >= 2 (Lemire, Kaser and Kurz, "Faster remainder by direct computation").
class Divider {
 public:
  explicit Divider(uint32_t d) : FD(d), FM(d > 1 ? std::numeric_limits<uint64_t>::max() / d + 1 : 0) {}
  uint32_t operator()(uint32_t n) const {
    return FD > 1 ? uint32_t((static_cast<unsigned __int128>(n) * FM) >> 64) : n;
  }
  uint64_t operator()(uint64_t n) const { return n >> 32 ? n / FD : (*this)(uint32_t(n)); }

 private:
  uint32_t FD;
  uint64_t FM;
};

// Blue and red of a pixel in two 32-bit lanes, for sums of many pixels.
inline uint64_t lanes(TColor32 c) { return (c & 0xFF) | (uint64_t(c & 0xFF0000) << 16); }

// ---- stack blur

// Sums fit in 32 bits up to this radius: 255 (r + 1)^2 plus one side's 255 (r + 2).
constexpr int32_t kStackBlur32 = 4000;
constexpr int32_t kStackBlurMax = 1 << 20;

template <class Sum>
struct StackDivide {
  explicit StackDivide(int32_t r)
      : d(uint64_t(r + 1) * uint64_t(r + 1)), div(uint32_t(std::min<uint64_t>(d, 0xFFFFFFFF))) {}
  uint32_t operator()(Sum v) const {
    if constexpr (sizeof(Sum) == 4) return div(uint32_t(v));
    return uint32_t(uint64_t(v) / d);
  }
  uint64_t d;
  Divider div;
};

// The three running sums of one channel of a line x[0..n-1] (positions held inside it) at
// position i: S = sum of (r + 1 - |k|) x[i + k], Out = x[i - r] + ... + x[i], In = x[i + 1] + ...
// + x[i + r + 1]. Moving to i + 1: S += In - Out, then Out and In slide by one.
template <class Sum>
struct StackSums {
  Sum S, In, Out;
  // At i = 0. first, last: x[0] and x[n - 1]; inner(j): x[j] for 1 <= j <= n - 1.
  template <class Inner>
  void start(int32_t n, int32_t r, uint32_t first, uint32_t last, const Inner& inner) {
    const Sum r1 = Sum(r) + 1;
    Out = r1 * first;
    In = 0;
    S = first * (r1 * (r1 + 1) / 2);
    const int32_t inReach = std::min(r + 1, n - 1);
    for (int32_t j = 1; j <= inReach; ++j) {
      const uint32_t v = inner(j);
      In += v;
      if (j <= r) S += Sum(r + 1 - j) * v;
    }
    In += Sum(r + 1 - inReach) * last;
    if (r >= n) {  // positions n to r all read x[n - 1]
      const Sum m = Sum(r) + 1 - Sum(n);
      S += last * (m * (m + 1) / 2);
    }
  }
  // added = x[i + 1], leaving = x[i - r], entering = x[i + r + 2], all held inside the line.
  void step(uint32_t added, uint32_t leaving, uint32_t entering) {
    S = S + In - Out;
    Out = Out + added - leaving;
    In = In + entering - added;
  }
};

template <class Sum>
void stackRow(const TColor32* in, TColor32* out, int32_t n, int32_t r, const StackDivide<Sum>& divide) {
  StackSums<Sum> s[4];
  for (int k = 0; k < 4; ++k)
    s[k].start(n, r, channel(in[0], k), channel(in[n - 1], k), [&](int32_t j) { return channel(in[j], k); });
  for (int32_t i = 0; i < n; ++i) {
    out[i] = divide(s[3].S) << 24 | divide(s[2].S) << 16 | divide(s[1].S) << 8 | divide(s[0].S);
    const TColor32 a = in[std::min(i + 1, n - 1)];
    const TColor32 b = in[std::max(i - r, 0)];
    const TColor32 c = in[int32_t(std::min<int64_t>(int64_t(i) + r + 2, n - 1))];
    for (int k = 0; k < 4; ++k) s[k].step(channel(a, k), channel(b, k), channel(c, k));
  }
}

// Columns c0 to c1 - 1 (at most kStrip) of in, h rows of w words, into the same columns of out,
// row after row so that memory is read in order.
constexpr int32_t kStrip = 64;

template <class Sum>
void stackColumns(const TColor32* in, TColor32* out, int32_t w, int32_t h, int32_t c0, int32_t c1, int32_t r,
                  const StackDivide<Sum>& divide) {
  StackSums<Sum> s[kStrip][4];
  const int32_t m = c1 - c0;
  const TColor32* firstRow = in + c0;
  const TColor32* lastRow = in + std::ptrdiff_t(h - 1) * w + c0;
  for (int32_t x = 0; x < m; ++x)
    for (int k = 0; k < 4; ++k)
      s[x][k].start(h, r, channel(firstRow[x], k), channel(lastRow[x], k),
                    [&](int32_t j) { return channel(in[std::ptrdiff_t(j) * w + c0 + x], k); });
  for (int32_t y = 0; y < h; ++y) {
    TColor32* o = out + std::ptrdiff_t(y) * w + c0;
    const TColor32* a = in + std::ptrdiff_t(std::min(y + 1, h - 1)) * w + c0;
    const TColor32* b = in + std::ptrdiff_t(std::max(y - r, 0)) * w + c0;
    const TColor32* c = in + std::ptrdiff_t(std::min<int64_t>(int64_t(y) + r + 2, h - 1)) * w + c0;
    for (int32_t x = 0; x < m; ++x) {
      StackSums<Sum>* p = s[x];
      o[x] = divide(p[3].S) << 24 | divide(p[2].S) << 16 | divide(p[1].S) << 8 | divide(p[0].S);
      for (int k = 0; k < 4; ++k) p[k].step(channel(a[x], k), channel(b[x], k), channel(c[x], k));
    }
  }
}

template <class Sum>
void stackBlur(TColor32* bits, TColor32* mid, int32_t w, int32_t h, int32_t r) {
  const StackDivide<Sum> divide(r);
  forRows(h, w, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      stackRow<Sum>(bits + std::ptrdiff_t(y) * w, mid + std::ptrdiff_t(y) * w, w, r, divide);
  });
  forChunks((w + kStrip - 1) / kStrip, 1, [&](int64_t s0, int64_t s1) {
    for (int64_t s = s0; s < s1; ++s)
      stackColumns<Sum>(mid, bits, w, h, int32_t(s * kStrip), int32_t(std::min<int64_t>(w, (s + 1) * kStrip)),
                        r, divide);
  });
}

// ---- box blurs of level maps

// target[k] = (sum of source[m] for m from k - window + lead + 1 to k + lead, positions outside
// 0 to n - 1 counting as 0) div window, over the flat arrays of n words.
void RunningBoxAverage(const TColor32* source, TColor32* target, int64_t n, int32_t lead, int32_t window) {
  const Divider divide{uint32_t(window)};
  const int64_t back = int64_t(lead) + 1 - window;  // first position of the window, relative to k
  // Each chunk starts its own window sum, so chunks are kept well above the window's length.
  forChunks(n, std::max<int64_t>(kChunkPixels, 4 * int64_t(window)), [&](int64_t begin, int64_t end) {
    uint64_t sum = 0;
    for (int64_t m = std::max<int64_t>(0, begin + back), last = std::min<int64_t>(n - 1, begin + lead);
         m <= last; ++m)
      sum += source[m];
    for (int64_t k = begin; k < end; ++k) {
      target[k] = TColor32(divide(sum));
      const int64_t in = k + lead + 1, out = k + back;
      if (in >= 0 && in < n) sum += source[in];
      if (out >= 0 && out < n) sum -= source[out];
    }
  });
}

// source holds rows rows of cols words; target receives cols rows of rows words: word (x, y)
// goes to position x * rows + y. Done in tiles so that both sides stay in the cache.
void TransposePixels(const TColor32* source, TColor32* target, int32_t rows, int32_t cols) {
  constexpr int32_t kTile = 64;
  forChunks((rows + kTile - 1) / kTile, 1, [&](int64_t t0, int64_t t1) {
    for (int64_t t = t0; t < t1; ++t) {
      const int32_t y0 = int32_t(t * kTile), y1 = std::min(rows, y0 + kTile);
      for (int32_t x0 = 0; x0 < cols; x0 += kTile) {
        const int32_t x1 = std::min(cols, x0 + kTile);
        for (int32_t y = y0; y < y1; ++y) {
          const TColor32* s = source + std::ptrdiff_t(y) * cols;
          for (int32_t x = x0; x < x1; ++x) target[std::ptrdiff_t(x) * rows + y] = s[x];
        }
      }
    }
  });
}

// ---- the smooth box blur's cascade

// n div d for every n up to Limit by one 32 x 32-bit multiplication, which the compiler
// vectorises (Divider's 128-bit product does not): with m = ceil(2^s / d) and e = m d - 2^s,
// (n m) >> s = n div d whenever n e < 2^s. d >= 2.
struct NarrowDivider {
  uint32_t M = 0;
  int32_t Shift = 0;
  uint64_t Limit = 0;
  explicit NarrowDivider(uint32_t d) {
    const int32_t log2d = 31 - std::countl_zero(d);
    // The larger shift is the more exact; its m overflows 32 bits only for a power of two.
    for (int32_t s = 32 + log2d; s >= 31 + log2d; --s) {
      const unsigned __int128 p = static_cast<unsigned __int128>(1) << s;
      const unsigned __int128 m = (p + d - 1) / d;
      if (m >> 32) continue;
      const uint64_t e = uint64_t(m * d - p);
      M = uint32_t(m);
      Shift = s - 32;
      Limit = e == 0 ? UINT32_MAX : uint64_t(std::min<unsigned __int128>(UINT32_MAX, (p - 1) / e));
      return;
    }
  }
  uint32_t operator()(uint32_t n) const { return uint32_t((uint64_t(n) * M) >> 32) >> Shift; }
};

// Divider over 64-bit sums, for level maps whose words are too large for NarrowDivider.
struct WideDivider {
  Divider D;
  uint32_t operator()(uint64_t n) const { return uint32_t(D(n)); }
};

// BoxBlurSmooth's four running averages each way, as one cascade. Each runs along a flat array of
// C lanes of R words (lane j holds positions j R to j R + R - 1, the next lane going on where it
// ends) and counts positions outside the array as 0, as RunningBoxAverage does. The lanes run side
// by side, so that every step is one vector operation across them; a lane reads past its ends
// into its neighbours' words and works their averages out again itself rather than waiting for
// them. The four passes run in lockstep through small rings, so the arrays between them are never
// written out.
struct CascadeShape {
  int64_t R, C;
  int32_t window;
  std::array<int32_t, 4> leads;
  int32_t strip;  // of the strip layout between the two directions
};

// q = floor(p / R): lane j's position p lies in lane j + q at position p - q R, which is inside
// the array for 0 <= j + q < C.
inline int64_t laneShift(int64_t p, int64_t R) { return p >= 0 ? p / R : -((R - 1 - p) / R); }

// The lanes [first, end) of the strip's lanes [j0, j0 + lanes) whose position p is inside.
inline void insideLanes(int64_t p, const CascadeShape& g, int64_t j0, int32_t lanes, int32_t& first,
                        int32_t& end) {
  if (p >= 0 && p < g.R) {
    first = 0;
    end = lanes;
    return;
  }
  const int64_t q = laneShift(p, g.R);
  first = int32_t(std::clamp<int64_t>(-q - j0, 0, lanes));
  end = int32_t(std::clamp<int64_t>(g.C - q - j0, first, lanes));
}

// The steps below carry nearly all of BoxBlurSmooth's work; the narrow ones have vector clones.

// One step of every lane's window: the newest word in, the leaving one out. The parameters are
// restrict so that the loops vectorise without overlap tests.
VISTREL_VECTOR_CLONES void slideSums(uint32_t* __restrict s, const uint32_t* __restrict add,
                                     const uint32_t* __restrict sub, int32_t lanes) {
  for (int32_t l = 0; l < lanes; ++l) s[l] += add[l] - sub[l];
}

VISTREL_VECTOR_CLONES void slideAverages(uint32_t* __restrict s, const uint32_t* __restrict add,
                                         const uint32_t* __restrict sub, uint32_t* __restrict out,
                                         int32_t lanes, uint32_t m, int32_t shift) {
  for (int32_t l = 0; l < lanes; ++l) {
    s[l] += add[l] - sub[l];
    out[l] = uint32_t((uint64_t(s[l]) * m) >> 32) >> shift;  // NarrowDivider
  }
}

// Whether any of the n words is not 0.
VISTREL_VECTOR_CLONES bool anyWord(const uint32_t* __restrict p, int64_t n) {
  uint32_t any = 0;
  for (int64_t i = 0; i < n; ++i) any |= p[i];
  return any != 0;
}

// The baseline has no unsigned 32-bit maximum in vector form; the clones have.
VISTREL_VECTOR_CLONES uint32_t largestWord(const uint32_t* __restrict p, int32_t n, uint32_t most) {
  for (int32_t i = 0; i < n; ++i) most = std::max(most, p[i]);
  return most;
}

#ifdef VISTREL_AVX512_AVERAGES
// The compilers widen the clones' 32-bit products into full 64-bit multiplies, three times the
// work of the 32 x 32-bit multiply each lane needs, which only this hand-written loop gets.
// GCC 12's own intrinsics header trips its uninitialised-value warning.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void slideAveragesAvx512(uint32_t* __restrict s, const uint32_t* __restrict add,
                                                            const uint32_t* __restrict sub, uint32_t* __restrict out,
                                                            int32_t lanes, uint32_t m, int32_t shift) {
  const __m512i M = _mm512_set1_epi64(m);
  const __m128i evenShift = _mm_cvtsi32_si128(32 + shift), oddShift = _mm_cvtsi32_si128(shift);
  int32_t l = 0;
  for (; l + 16 <= lanes; l += 16) {
    __m512i v = _mm512_loadu_si512(s + l);
    v = _mm512_sub_epi32(_mm512_add_epi32(v, _mm512_loadu_si512(add + l)), _mm512_loadu_si512(sub + l));
    _mm512_storeu_si512(s + l, v);
    // Even lanes' quotients end in the low halves, odd lanes' in the high halves.
    const __m512i even = _mm512_srl_epi64(_mm512_mul_epu32(v, M), evenShift);
    const __m512i odd = _mm512_srl_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 32), M), oddShift);
    _mm512_storeu_si512(out + l, _mm512_mask_blend_epi32(0xAAAA, even, odd));
  }
  for (; l < lanes; ++l) {
    s[l] += add[l] - sub[l];
    out[l] = uint32_t((uint64_t(s[l]) * m) >> 32) >> shift;
  }
}

// Where one position of all four passes reads and writes: the first pass's newest and leaving
// input, each ring's slot taken and the one leaving its window, the last pass's output.
struct FusedPosition {
  const uint32_t* add;
  const uint32_t* sub;
  uint32_t* ring[3];
  const uint32_t* leaving[3];
  uint32_t* out;
};

// Every lane's v div d, M holding m and the shifts 32 + shift and shift (NarrowDivider): even lanes'
// quotients end in the low halves, odd lanes' in the high halves.
__attribute__((target("avx512f"), always_inline)) inline __m512i quotientsAvx512(__m512i v, __m512i M,
                                                                                __m128i evenShift,
                                                                                __m128i oddShift) {
  const __m512i even = _mm512_srl_epi64(_mm512_mul_epu32(v, M), evenShift);
  const __m512i odd = _mm512_srl_epi64(_mm512_mul_epu32(_mm512_srli_epi64(v, 32), M), oddShift);
  return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}

// The four passes of count positions at once, 16 lanes at a time: each pass's average goes
// straight on as the next pass's newest word, and the sums stay in registers through the positions,
// so a lane group's words are loaded and stored once a position rather than once a pass.
__attribute__((target("avx512f"))) void fusedPositionsAvx512(const FusedPosition* at, int32_t count,
                                                             uint32_t* __restrict sums, int32_t lanes, uint32_t m,
                                                             int32_t shift) {
  const __m512i M = _mm512_set1_epi64(m);
  const __m128i evenShift = _mm_cvtsi32_si128(32 + shift), oddShift = _mm_cvtsi32_si128(shift);
  for (int32_t l = 0; l < lanes; l += 16) {
    const __mmask16 k = lanes - l >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (lanes - l)) - 1);
    uint32_t* s = sums + l;
    const size_t L = size_t(lanes);
    __m512i s1 = _mm512_maskz_loadu_epi32(k, s), s2 = _mm512_maskz_loadu_epi32(k, s + L);
    __m512i s3 = _mm512_maskz_loadu_epi32(k, s + 2 * L), s4 = _mm512_maskz_loadu_epi32(k, s + 3 * L);
    for (int32_t i = 0; i < count; ++i) {
      const FusedPosition& p = at[i];
      s1 = _mm512_sub_epi32(_mm512_add_epi32(s1, _mm512_maskz_loadu_epi32(k, p.add + l)),
                            _mm512_maskz_loadu_epi32(k, p.sub + l));
      __m512i o = quotientsAvx512(s1, M, evenShift, oddShift);
      _mm512_mask_storeu_epi32(p.ring[0] + l, k, o);
      s2 = _mm512_sub_epi32(_mm512_add_epi32(s2, o), _mm512_maskz_loadu_epi32(k, p.leaving[0] + l));
      o = quotientsAvx512(s2, M, evenShift, oddShift);
      _mm512_mask_storeu_epi32(p.ring[1] + l, k, o);
      s3 = _mm512_sub_epi32(_mm512_add_epi32(s3, o), _mm512_maskz_loadu_epi32(k, p.leaving[1] + l));
      o = quotientsAvx512(s3, M, evenShift, oddShift);
      _mm512_mask_storeu_epi32(p.ring[2] + l, k, o);
      s4 = _mm512_sub_epi32(_mm512_add_epi32(s4, o), _mm512_maskz_loadu_epi32(k, p.leaving[2] + l));
      _mm512_mask_storeu_epi32(p.out + l, k, quotientsAvx512(s4, M, evenShift, oddShift));
    }
    _mm512_mask_storeu_epi32(s, k, s1);
    _mm512_mask_storeu_epi32(s + L, k, s2);
    _mm512_mask_storeu_epi32(s + 2 * L, k, s3);
    _mm512_mask_storeu_epi32(s + 3 * L, k, s4);
  }
}

// Word c of row r of in to word r of row c of out, 16 x 16: three rounds of interleaving, each
// doubling the run of words that are already in place.
__attribute__((target("avx512f"))) void transpose16(const uint32_t* in, size_t inStride, uint32_t* out,
                                                    size_t outStride) {
  __m512i r[16], t[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm512_loadu_si512(in + size_t(i) * inStride);
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
  }
  // Now in each 128-bit quarter q of r[4 g + c]: word 4 q + c of rows 4 g to 4 g + 3.
  for (int g = 0; g < 16; g += 4) {
    r[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
    r[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
    r[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
    r[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
  }
  for (int c = 0; c < 4; ++c) {
    t[c] = _mm512_shuffle_i32x4(r[c], r[c + 4], 0x88);
    t[c + 4] = _mm512_shuffle_i32x4(r[c], r[c + 4], 0xDD);
    t[c + 8] = _mm512_shuffle_i32x4(r[c + 8], r[c + 12], 0x88);
    t[c + 12] = _mm512_shuffle_i32x4(r[c + 8], r[c + 12], 0xDD);
  }
  for (int c = 0; c < 4; ++c) {
    r[c] = _mm512_shuffle_i32x4(t[c], t[c + 8], 0x88);
    r[c + 8] = _mm512_shuffle_i32x4(t[c], t[c + 8], 0xDD);
    r[c + 4] = _mm512_shuffle_i32x4(t[c + 4], t[c + 12], 0x88);
    r[c + 12] = _mm512_shuffle_i32x4(t[c + 4], t[c + 12], 0xDD);
  }
  for (int i = 0; i < 16; ++i) _mm512_storeu_si512(out + size_t(i) * outStride, r[i]);
}
#pragma GCC diagnostic pop
#endif

// Copies rows x cols words, word c of row r of in to word r of row c of out.
inline void transposeBlock(const uint32_t* in, size_t inStride, uint32_t* out, size_t outStride, int32_t rows,
                           int32_t cols) {
  int32_t tiledRows = 0, tiledCols = 0;
#ifdef VISTREL_AVX512_AVERAGES
  if (rtl::CpuHasAvx512()) {
    tiledRows = rows & ~15;
    tiledCols = cols & ~15;
    for (int32_t r0 = 0; r0 < tiledRows; r0 += 16)
      for (int32_t c0 = 0; c0 < tiledCols; c0 += 16)
        transpose16(in + size_t(r0) * inStride + size_t(c0), inStride, out + size_t(c0) * outStride + size_t(r0),
                    outStride);
  }
#endif
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = r < tiledRows ? tiledCols : 0; c < cols; ++c)
      out[size_t(c) * outStride + size_t(r)] = in[size_t(r) * inStride + size_t(c)];
}

inline void slideAverages(uint32_t* s, const uint32_t* add, const uint32_t* sub, uint32_t* out, int32_t lanes,
                          const NarrowDivider& div) {
#ifdef VISTREL_AVX512_AVERAGES
  if (rtl::CpuHasAvx512()) {
    slideAveragesAvx512(s, add, sub, out, lanes, div.M, div.Shift);
    return;
  }
#endif
  slideAverages(s, add, sub, out, lanes, div.M, div.Shift);
}

template <class Sum>
void slideSums(Sum* __restrict s, const uint32_t* __restrict add, const uint32_t* __restrict sub, int32_t lanes) {
  for (int32_t l = 0; l < lanes; ++l) s[l] += Sum(add[l]) - Sum(sub[l]);
}

template <class Sum, class Div>
void slideAverages(Sum* __restrict s, const uint32_t* __restrict add, const uint32_t* __restrict sub,
                   uint32_t* __restrict out, int32_t lanes, const Div& div) {
  for (int32_t l = 0; l < lanes; ++l) {
    s[l] += Sum(add[l]) - Sum(sub[l]);
    out[l] = div(s[l]);
  }
}

// Positions each pass produces: the last pass 0 to R - 1; every pass before it those its
// successor's windows cover; index 0 is the input.
inline void cascadeRanges(const CascadeShape& g, std::array<int64_t, 5>& lo, std::array<int64_t, 5>& hi) {
  lo[4] = 0;
  hi[4] = g.R - 1;
  for (int k = 4; k >= 1; --k) {
    lo[k - 1] = lo[k] + g.leads[k - 1] + 1 - g.window;
    hi[k - 1] = hi[k] + g.leads[k - 1];
  }
}

// Positions of one pass, lanes side by side, the slots taken in turn.
struct CascadeRing {
  uint32_t* words = nullptr;
  int32_t size = 0;
  int32_t lanes = 0;
  int32_t slot = -1;  // the newest position's
  uint32_t* row(int32_t s) const { return words + size_t(s) * size_t(lanes); }
  uint32_t* next() {
    if (++slot == size) slot = 0;
    return row(slot);
  }
  uint32_t* back(int32_t d) const { return row(slot >= d ? slot - d : slot - d + size); }
};

// The cascade over the strip of lanes [j0, j0 + lanes). io.row(m) gives the first pass's input at
// position m (lanes words), valid from the step io.step(m) until window steps later; io.out(p)
// takes the last pass's output at position p, io.wrote(p) says it is there.
template <class Sum, class Div, class Io>
void runCascade(const CascadeShape& g, int32_t j0, int32_t lanes, const Div& div, Io& io) {
  const int32_t win = g.window;
  std::array<int64_t, 5> lo, hi, delay;
  cascadeRanges(g, lo, hi);
  // Pass k runs delay[k] positions behind the loads.
  delay[0] = 0;
  for (int k = 1; k <= 4; ++k) delay[k] = delay[k - 1] + g.leads[k - 1];

  // Rings 1 to 3 hold a window and the word leaving it.
  thread_local std::vector<uint32_t> words;
  thread_local std::vector<Sum> sumWords;
  words.resize(size_t(3 * (win + 1) + 1) * size_t(lanes));
  sumWords.assign(4 * size_t(lanes), 0);
  std::array<CascadeRing, 4> rings;
  uint32_t* w = words.data();
  for (int k = 1; k < 4; ++k) {
    rings[k] = CascadeRing{w, win + 1, lanes};
    w += size_t(rings[k].size) * size_t(lanes);
  }
  uint32_t* const zeros = w;
  std::fill_n(zeros, lanes, 0);  // no pass reads a position before it is written

  const auto position = [&](int64_t t) {
    io.step(t);
    for (int k = 1; k <= 4; ++k) {
      const int64_t p = t - delay[k];
      if (p <= lo[k] - win) continue;  // its first window is not loaded yet
      const int64_t newest = p + g.leads[k - 1], leaving = newest - win;
      const uint32_t* add = k == 1 ? io.row(newest) : rings[k - 1].row(rings[k - 1].slot);
      const uint32_t* sub = leaving < lo[k - 1] ? zeros : k == 1 ? io.row(leaving) : rings[k - 1].back(win);
      Sum* s = sumWords.data() + size_t(k - 1) * size_t(lanes);
      if (p < lo[k]) {
        slideSums(s, add, sub, lanes);
        continue;
      }
      if (k == 4) {
        slideAverages(s, add, sub, io.out(p), lanes, div);
        io.wrote(p);
        continue;
      }
      uint32_t* out = rings[k].next();
      slideAverages(s, add, sub, out, lanes, div);
      int32_t first, end;
      insideLanes(p, g, j0, lanes, first, end);
      std::fill(out, out + first, 0);
      std::fill(out + end, out + lanes, 0);
    }
  };
  int64_t t = lo[0];
#ifdef VISTREL_AVX512_AVERAGES
  if constexpr (std::is_same_v<Sum, uint32_t> && std::is_same_v<Div, NarrowDivider>) {
    if (rtl::CpuHasAvx512()) {
      // Inside, every pass has its whole window of positions of the array, so nothing is held to 0:
      // from the last pass's first position, the leaving words all produced, to the first pass's
      // last position inside the array.
      int64_t first = delay[4], last = hi[0];
      for (int k = 1; k <= 4; ++k) {
        first = std::max(first, delay[k - 1] + win + lo[k - 1]);
        if (k < 4) last = std::min(last, delay[k] + g.R - 1);
      }
      // Blocks of the last pass's positions, so that a block of output is whole when it is written.
      constexpr int32_t kBlock = 16;
      const int64_t start = first + (kBlock - (first - delay[4]) % kBlock) % kBlock;
      if (start + kBlock - 1 <= last) {
        for (; t < start; ++t) position(t);
        std::array<FusedPosition, kBlock> at;
        for (; t + kBlock - 1 <= last; t += kBlock) {
          for (int32_t i = 0; i < kBlock; ++i) {
            const int64_t u = t + i;
            io.step(u);
            FusedPosition& p = at[size_t(i)];
            p.add = io.row(u);
            p.sub = io.row(u - win);
            for (int k = 1; k < 4; ++k) {
              p.ring[k - 1] = rings[k].next();
              p.leaving[k - 1] = rings[k].back(win);
            }
            p.out = io.out(u - delay[4]);
          }
          fusedPositionsAvx512(at.data(), kBlock, sumWords.data(), lanes, div.M, div.Shift);
          for (int32_t i = 0; i < kBlock; ++i) io.wrote(t + i - delay[4]);
        }
      }
    }
  }
#endif
  for (; t <= hi[0]; ++t) position(t);
}

// Copies position m of the strip's lanes from the array word(lane, position) into out, 0 for
// lanes whose position m lies outside the array.
template <class Word>
void loadPosition(const CascadeShape& g, int32_t j0, int32_t lanes, int64_t m, uint32_t* out, const Word& word) {
  const int64_t q = laneShift(m, g.R), at = m - q * g.R;
  int32_t first, end;
  insideLanes(m, g, j0, lanes, first, end);
  std::fill(out, out + first, 0);
  std::fill(out + end, out + lanes, 0);
  for (int32_t l = first; l < end; ++l) out[l] = word(j0 + q + l, at);
}

// How the rows pass leaves its result for the columns pass: strip after strip of `strip` columns
// (the last one narrower), each strip row after row; the columns pass takes a strip's columns as
// its lanes. It then reads every strip front to back, which the memory delivers far better than
// a short piece of each row.
struct StripLayout {
  int64_t width, height;  // of the bitmap
  int64_t strip;
  int64_t stripWidth(int64_t x) const { return std::min<int64_t>(strip, width - x / strip * strip); }
  // Word (x, y).
  int64_t at(int64_t x, int64_t y) const { return x / strip * strip * height + y * stripWidth(x) + x % strip; }
};

// Wider strips keep the columns pass's steps longer, as long as every worker still has a strip.
// A multiple of the rows pass's block.
int32_t columnStripWidth(int32_t width) {
  return width / 512 >= GetRowWorkerCount() ? 512 : 256;
}

// Where the rows pass leaves a block of positions p0.. of lane j0 and on: the strip layout of the
// whole bitmap, or rows of a band.
struct StripOut {
  TColor32* dst;
  StripLayout layout;
  TColor32* at(int64_t p0, int64_t j0) const { return dst + layout.at(p0, j0); }
  size_t stride(int64_t p0) const { return size_t(layout.stripWidth(p0)); }
};
struct BandOut {
  TColor32* rows;  // of lane firstLane and on, rowStride words apart
  int64_t firstLane;
  size_t rowStride;
  TColor32* at(int64_t p0, int64_t j0) const { return rows + size_t(j0 - firstLane) * rowStride + size_t(p0); }
  size_t stride(int64_t) const { return rowStride; }
};

// A lane is a row of the bitmap, src[j R + i - origin] (src holding the flat array from position
// origin on, as far as the lanes read): positions are loaded a block at a time, each lane's
// block a contiguous piece of its row, into a ring of whole blocks; the output collects a block
// and goes back likewise, through Out. Keeps the largest word loaded.
template <int32_t K, class Out>
class RowLanesIo {
 public:
  RowLanesIo(const CascadeShape& g, int32_t j0, int32_t lanes, const TColor32* src, const Out& dst,
             int64_t origin = 0)
      : g(g), j0(j0), lanes(lanes), src(src), dst(dst), origin(origin) {
    std::array<int64_t, 5> hi;
    cascadeRanges(g, lo, hi);
    last0 = hi[0];
    // From the word leaving the first window to the end of the block loaded ahead.
    size0 = int32_t(std::bit_ceil(uint32_t(g.window + 2 * K)));
    words.resize(size_t(size0 + K) * size_t(lanes));
  }

  void step(int64_t t) {
    if ((t - lo[0]) % K != 0) return;
    const int32_t count = int32_t(std::min<int64_t>(K, last0 - t + 1));
    const int64_t R = g.R;
    for (int32_t i = 0; i < count;) {
      const int64_t m = t + i, q = laneShift(m, R), at = m - q * R;
      const int32_t run = int32_t(std::min<int64_t>(count - i, R - at));  // inside one row
      if (m < 0 || m + run > R) {  // the lanes reach into their neighbours
        for (int32_t r = 0; r < run; ++r) loadPosition(g, j0, lanes, m + r, slotRow(m + r), [&](int64_t j, int64_t x) {
            return src[j * R + x - origin];
          });
        for (int32_t r = 0; r < run; ++r) most = largestWord(slotRow(m + r), lanes, most);
      } else {
        uint32_t* o = slotRow(m);
        const TColor32* p = src + (j0 * R + at - origin);
        // The lanes' rows lie far apart: the pieces two blocks ahead are asked for now.
        if (at + 3 * K <= R)
          for (int32_t l = 0; l < lanes; ++l) __builtin_prefetch(p + l * R + 2 * K);
        transposeBlock(p, size_t(R), o, size_t(lanes), lanes, run);
        // The block's rows lie side by side in the ring.
        most = largestWord(o, run * lanes, most);
      }
      i += run;
    }
  }
  const uint32_t* row(int64_t m) { return slotRow(m); }
  uint32_t* out(int64_t p) { return outRows() + size_t(p % K) * size_t(lanes); }
  void wrote(int64_t p) {
    if (p % K != K - 1 && p != g.R - 1) return;
    const int64_t p0 = p - p % K, count = p - p0 + 1;
    // In the strip layout the block lies inside one strip, as K divides the strip's width.
    transposeBlock(outRows(), size_t(lanes), dst.at(p0, j0), dst.stride(p0), int32_t(count), lanes);
  }
  uint32_t most = 0;

 private:
  uint32_t* slotRow(int64_t m) { return words.data() + size_t((m - lo[0]) & (size0 - 1)) * size_t(lanes); }
  uint32_t* outRows() { return words.data() + size_t(size0) * size_t(lanes); }

  const CascadeShape& g;
  int32_t j0, lanes;
  const TColor32* src;
  Out dst;
  int64_t origin;
  std::array<int64_t, 5> lo;
  int64_t last0;
  int32_t size0;
  std::vector<uint32_t>& words = rowLanesWords();
  static std::vector<uint32_t>& rowLanesWords() {
    thread_local std::vector<uint32_t> w;
    return w;
  }
};

// A lane is a column of the bitmap: the first pass reads the strip of src (in the strip layout)
// where it is and the last pass writes into the target's rows, dst[i C + j]; only the positions
// beyond the lanes' ends are gathered, once, at the start.
class ColumnLanesIo {
 public:
  ColumnLanesIo(const CascadeShape& g, int32_t j0, int32_t lanes, const TColor32* src, TColor32* dst)
      : g(g), j0(j0), lanes(lanes), dst(dst), strip(src + StripLayout{g.C, g.R, g.strip}.at(j0, 0)) {
    std::array<int64_t, 5> lo, hi;
    cascadeRanges(g, lo, hi);
    first0 = lo[0];
    last0 = hi[0];
    words.resize(size_t(-first0 + last0 - g.R + 1) * size_t(lanes));
    const StripLayout layout{g.C, g.R, g.strip};
    for (int64_t m = first0; m <= last0; m = m == -1 ? g.R : m + 1)
      loadPosition(g, j0, lanes, m, wrapRow(m), [&](int64_t j, int64_t y) { return src[layout.at(j, y)]; });
  }
  void step(int64_t) {}
  // Inside the array, the strip's rows follow each other.
  const uint32_t* row(int64_t m) { return m >= 0 && m < g.R ? strip + m * lanes : wrapRow(m); }
  uint32_t* out(int64_t p) { return dst + p * g.C + j0; }
  void wrote(int64_t) {}

 private:
  uint32_t* wrapRow(int64_t m) {
    return words.data() + size_t(m < 0 ? m - first0 : -first0 + m - g.R) * size_t(lanes);
  }
  const CascadeShape& g;
  int32_t j0, lanes;
  TColor32* dst;
  const TColor32* strip;
  int64_t first0, last0;
  std::vector<uint32_t>& words = columnLanesWords();
  static std::vector<uint32_t>& columnLanesWords() {
    thread_local std::vector<uint32_t> w;
    return w;
  }
};

// Along the rows: lane j is row j of the bitmap; dst takes the strip layout. Returns the largest
// word of src.
uint32_t cascadeAlongRows(const TColor32* src, TColor32* dst, const CascadeShape& g) {
  // A block a lane is a cache line of its row; the strips are wide enough that the vector steps
  // are long, narrow enough that their rings stay in the first two cache levels (the first alone
  // for the fused passes, whose steps are long enough at two vectors).
  constexpr int32_t kBlock = 16;
  const int32_t kLanes = rtl::CpuHasAvx512() ? 32 : 128;
  const int32_t strips = int32_t((g.C + kLanes - 1) / kLanes);
  std::atomic<uint32_t> most{0};
  RunRowWorkers(0, strips, [&](int32_t strip) {
    const int32_t j0 = strip * kLanes, lanes = int32_t(std::min<int64_t>(kLanes, g.C - j0));
    const StripOut out{dst, StripLayout{g.R, g.C, g.strip}};
    RowLanesIo<kBlock, StripOut> io(g, j0, lanes, src, out);
    const NarrowDivider narrow(uint32_t(g.window));
    runCascade<uint32_t>(g, j0, lanes, narrow, io);
    // Words this large do not occur in the kit's level maps; the strip is done again, exactly.
    if (uint64_t(io.most) * uint64_t(g.window) > narrow.Limit) {
      RowLanesIo<kBlock, StripOut> wide(g, j0, lanes, src, out);
      runCascade<uint64_t>(g, j0, lanes, WideDivider{Divider(uint32_t(g.window))}, wide);
    }
    for (uint32_t m = most.load(); m < io.most && !most.compare_exchange_weak(m, io.most);) {
    }
  });
  return most.load();
}

// Down the columns: lane j is column j of the bitmap, src in the strip layout, its words at most
// `most`.
void cascadeDownColumns(const TColor32* src, TColor32* dst, const CascadeShape& g, uint32_t most) {
  // The strips of the layout the rows pass left.
  const int32_t stripLanes = g.strip;
  const int32_t strips = int32_t((g.C + stripLanes - 1) / stripLanes);
  const NarrowDivider narrow(uint32_t(g.window));
  const bool fits = uint64_t(most) * uint64_t(g.window) <= narrow.Limit;
  RunRowWorkers(0, strips, [&](int32_t strip) {
    const int32_t j0 = strip * stripLanes, lanes = int32_t(std::min<int64_t>(stripLanes, g.C - j0));
    ColumnLanesIo io(g, j0, lanes, src, dst);
    if (fits)
      runCascade<uint32_t>(g, j0, lanes, narrow, io);
    else
      runCascade<uint64_t>(g, j0, lanes, WideDivider{Divider(uint32_t(g.window))}, io);
  });
}

// ---- the smooth box blur streamed a band of rows at a time

// The columns cascade over the columns [x0, x0 + lanes) of a map whose rows come one at a time,
// in the order of the stream's positions: downwards, position p is row p; upwards, row R - 1 - p,
// the leads mirrored so that every window covers the rows it covers downwards. Each pass keeps
// its sums and a ring of the window's rows; the first pass's ring holds the rows fed.
template <class Sum, class Div>
class ColumnStream {
 public:
  static size_t Words(int32_t window, int32_t lanes) { return (4 * size_t(window + 1) + 2) * size_t(lanes); }

  ColumnStream(const CascadeShape& g, bool upwards, int32_t x0, int32_t lanes, uint32_t* words, Sum* sums)
      : g(g), upwards(upwards), x0(x0), lanes(lanes), sums(sums) {
    std::array<int64_t, 5> hi;
    cascadeRanges(g, lo, hi);
    delay[0] = 0;
    for (int k = 1; k <= 4; ++k) delay[k] = delay[k - 1] + g.leads[k - 1];
    for (int k = 0; k < 4; ++k) {
      rings[k] = CascadeRing{words, g.window + 1, lanes};
      words += size_t(rings[k].size) * size_t(lanes);
    }
    zeros = words;
    last = zeros + lanes;
    // Every ring starts as 0, so that a quiet stream may skip steps without its rings' slots
    // falling out of step: all of them then hold 0.
    std::fill(rings[0].words, last, 0);
    std::fill_n(sums, 4 * size_t(lanes), Sum(0));
    t = lo[0];
    // After this many rows of 0 every window and ring holds 0, and so would the output.
    quietAfter = 8 * (int64_t(g.window) + 1);
    zeroRun = quietAfter;
  }

  // The stream's next position: word l of its row is row[x0 + l + q], 0 outside the row (a
  // position before the array's start or past its end reads a neighbouring column). take(p,
  // words) receives the last pass's position p.
  template <class Take>
  void Feed(const uint32_t* row, int64_t q, const Div& div, const Take& take) {
    int32_t first, end;
    insideColumns(q, first, end);
    // Clear margins of a text's cache: rows of 0 into a stream of 0 give 0.
    const bool zero = !anyWord(row + x0 + q + first, end - first);
    if (zero && zeroRun >= quietAfter) {
      const int64_t p = t++ - delay[4];
      if (p >= lo[4]) take(p, zeros);
      return;
    }
    zeroRun = zero ? zeroRun + 1 : 0;
    uint32_t* in = rings[0].next();
    std::fill(in, in + first, 0);
    std::copy(row + x0 + q + first, row + x0 + q + end, in + first);
    std::fill(in + end, in + lanes, 0);
    const int32_t win = g.window;
    for (int k = 1; k <= 4; ++k) {
      const int64_t p = t - delay[k];
      if (p <= lo[k] - win) continue;  // its first window is not loaded yet
      const int64_t leaving = p + g.leads[k - 1] - win;
      const uint32_t* add = rings[k - 1].row(rings[k - 1].slot);
      const uint32_t* sub = leaving < lo[k - 1] ? zeros : rings[k - 1].back(win);
      Sum* s = sums + size_t(k - 1) * size_t(lanes);
      if (p < lo[k]) {
        slideSums(s, add, sub, lanes);
        continue;
      }
      if (k == 4) {
        slideAverages(s, add, sub, last, lanes, div);
        take(p, last);
        continue;
      }
      uint32_t* out = rings[k].next();
      slideAverages(s, add, sub, out, lanes, div);
      const int64_t P = upwards ? g.R - 1 - p : p;
      if (P >= 0 && P < g.R) continue;
      int32_t first, end;
      insideColumns(laneShift(P, g.R), first, end);
      std::fill(out, out + first, 0);
      std::fill(out + end, out + lanes, 0);
    }
    ++t;
  }

 private:
  // The lanes whose column moved by q lies inside the map.
  void insideColumns(int64_t q, int32_t& first, int32_t& end) const {
    first = int32_t(std::clamp<int64_t>(-q - x0, 0, lanes));
    end = int32_t(std::clamp<int64_t>(g.C - q - x0, first, lanes));
  }

  const CascadeShape& g;
  bool upwards;
  int32_t x0, lanes;
  Sum* sums;
  std::array<int64_t, 5> lo, delay;
  std::array<CascadeRing, 4> rings;
  uint32_t* zeros;
  uint32_t* last;
  int64_t t;
  int64_t quietAfter, zeroRun;
};

// BoxBlurSmoothStreamed with its sums and divider chosen: hg the rows cascade (R the width), vg
// the columns cascade in the stream's direction (R the height).
template <class Sum, class Div>
void streamedSmooth(const CascadeShape& hg, const CascadeShape& vg, bool downwards, const Div& div,
                    const TLevelSource& levels, const TBlurredRows& blurred) {
  const int32_t w = int32_t(hg.R), h = int32_t(vg.R);
  const int64_t n = int64_t(w) * h;
  std::array<int64_t, 5> hlo, hhi, vlo, vhi;
  cascadeRanges(hg, hlo, hhi);
  cascadeRanges(vg, vlo, vhi);
  const int64_t back = -hlo[0], ahead = hhi[0] - (w - 1);
  // Rows a band of the rows pass computes: lanes enough for long vector steps, bands small enough
  // to stay in the cache between the passes.
  constexpr int32_t kLanes = 32, kStripLanes = 256, kBlock = 16;
  // Each band is two calls on the row workers; with several, a band gives each its own lanes.
  const int32_t workers = std::clamp(GetRowWorkerCount(), 1, 8), kBand = kLanes * workers;
  const int32_t strips = (w + kStripLanes - 1) / kStripLanes;
  auto stripLanes = [&](int32_t s) { return std::min(kStripLanes, w - s * kStripLanes); };

  // The calling thread's buffers, kept from call to call so that no fresh pages are touched: each
  // is written before it is read.
  struct Buffers {
    std::vector<uint32_t> columnWords, kept, band, source;
    std::vector<Sum> columnSums;
  };
  thread_local Buffers buffers;
  auto sized = [](auto& v, size_t n) -> auto& {
    if (v.size() < n) v.resize(n);
    return v;
  };
  std::vector<uint32_t>& columnWords =
      sized(buffers.columnWords, strips * ColumnStream<Sum, Div>::Words(vg.window, kStripLanes));
  std::vector<Sum>& columnSums = sized(buffers.columnSums, size_t(strips) * 4 * kStripLanes);
  std::vector<ColumnStream<Sum, Div>> streams;
  streams.reserve(size_t(strips));
  for (int32_t s = 0; s < strips; ++s)
    streams.emplace_back(vg, !downwards, s * kStripLanes, stripLanes(s),
                         columnWords.data() + size_t(s) * ColumnStream<Sum, Div>::Words(vg.window, kStripLanes),
                         columnSums.data() + size_t(s) * 4 * kStripLanes);

  // The stream's last positions read the rows at its start again, moved by a column; by then those
  // may have been handed out (and what levels reads them from overwritten), so they are kept.
  const int64_t keptRows = std::min<int64_t>(vhi[0] - (h - 1), h);
  const int64_t keptFirst = downwards ? 0 : h - keptRows;
  std::vector<uint32_t>& kept = sized(buffers.kept, size_t(keptRows) * size_t(w));
  std::vector<uint32_t>& band = sized(buffers.band, size_t(kBand) * size_t(w));
  std::vector<uint32_t>& source = sized(buffers.source, size_t(kBand) * size_t(w) + size_t(back + ahead));

  // The rows pass over rows [r0, r1) into band.
  auto rowsPass = [&](int64_t r0, int64_t r1) {
    const int64_t first = std::max<int64_t>(0, r0 * w - back), end = std::min<int64_t>(n, r1 * w + ahead);
    levels(first, end, source.data());
    const int32_t lanes = int32_t(r1 - r0);
    if (!anyWord(source.data(), end - first)) {
      std::fill_n(band.data(), size_t(lanes) * size_t(w), 0);
      return;
    }
    // Groups of lanes for the workers; one group when there is one.
    const int32_t group = std::max(8, std::min(kLanes, (lanes + workers - 1) / workers));
    RunRowWorkers(0, (lanes + group - 1) / group, [&](int32_t i) {
      const int32_t j0 = int32_t(r0) + i * group, count = std::min(group, int32_t(r1) - j0);
      const BandOut out{band.data(), r0, size_t(w)};
      RowLanesIo<kBlock, BandOut> io(hg, j0, count, source.data(), out, first);
      runCascade<Sum>(hg, j0, count, div, io);
    });
  };

  // The stream's positions in pieces that read one run of rows, all moved by the same q columns.
  for (int64_t t0 = vlo[0]; t0 <= vhi[0];) {
    const int64_t P0 = downwards ? t0 : h - 1 - t0;
    const int64_t q = laneShift(P0, h);
    const int64_t t1 = std::min({t0 + kBand, vhi[0] + 1, downwards ? (q + 1) * h : h - q * h});
    const int64_t count = t1 - t0;
    const int64_t r0 = downwards ? P0 - q * h : P0 - q * h - count + 1, r1 = r0 + count;
    const uint32_t* rows;
    if (downwards ? q > 0 : q < 0) {
      rows = kept.data() + size_t(r0 - keptFirst) * size_t(w);
    } else {
      rowsPass(r0, r1);
      rows = band.data();
      if (q == 0) {
        const int64_t k0 = std::max(r0, keptFirst), k1 = std::min(r1, keptFirst + keptRows);
        for (int64_t r = k0; r < k1; ++r)
          std::copy_n(band.data() + size_t(r - r0) * size_t(w), w, kept.data() + size_t(r - keptFirst) * size_t(w));
      }
    }
    RunRowWorkers(0, strips, [&](int32_t s) {
      ColumnStream<Sum, Div>& stream = streams[size_t(s)];
      const int32_t x0 = s * kStripLanes;
      for (int64_t i = 0; i < count; ++i) {
        const int64_t r = downwards ? i : count - 1 - i;
        stream.Feed(rows + size_t(r) * size_t(w), q, div, [&](int64_t p, const uint32_t* words) {
          blurred(int32_t(downwards ? p : h - 1 - p), x0, stripLanes(s), words);
        });
      }
    });
    t0 = t1;
  }
  // Buffers of a huge map are not kept for the next.
  constexpr size_t kKeptBytes = size_t{16} << 20;
  const size_t bytes = (columnWords.size() + kept.size() + band.size() + source.size()) * sizeof(uint32_t) +
                       columnSums.size() * sizeof(Sum);
  if (bytes > kKeptBytes) buffers = Buffers{};
}

// ---- motion blur

void waitUntil(const std::atomic<int32_t>& value, int32_t least) {
  for (int spins = 0; value.load(std::memory_order_acquire) < least; ++spins)
    if (spins > 64) std::this_thread::yield();
}

}  // namespace

void MotionBlurBitmap(const TBitmap32& source, TBitmap32& target, int32_t length, double angle) {
  if (source.GetWidth() != target.GetWidth() || source.GetHeight() != target.GetHeight()) return;
  if (!(angle >= -90 && angle <= 90) || length < 0) return;
  const int32_t w = target.GetWidth(), h = target.GetHeight();
  if (w == 0 || h == 0) return;
  const TColor32* src = source.GetBits();
  TColor32* dst = target.GetBits();
  const bool inPlace = src == dst;
  if (length == 0) {
    if (!inPlace) std::copy_n(src, pixelCount(source), dst);
    return;
  }
  const int32_t L = std::min(length, 65535);  // 255 (2 L + 1) stays inside a 32-bit lane
  const double b = std::abs(angle) * std::numbers::pi / 180;
  const double E = std::nearbyint(L * std::cos(b)), F = std::nearbyint(L * std::sin(b));
  const int32_t side = angle < 0 ? -1 : 1;  // a negative angle mirrors the x offsets
  // Sample offsets: forward sample l at 2 (l - 1), its backward mirror image after it.
  std::vector<int32_t> dx(size_t(2 * L)), dy(size_t(2 * L));
  std::vector<std::ptrdiff_t> flat(size_t(2 * L));
  int32_t reachX = 0, reachY = 0;
  for (int32_t l = 1; l <= L; ++l) {
    int32_t fx, fy;
    if (F < E) {
      fx = l, fy = -int32_t(std::nearbyint(l * std::sin(b)));
    } else if (E < F) {
      fx = int32_t(std::nearbyint(l * std::cos(b))), fy = -l;
    } else {
      fx = l, fy = -l;
    }
    const size_t j = size_t(2 * (l - 1));
    dx[j] = side * fx, dy[j] = fy;
    dx[j + 1] = -side * fx, dy[j + 1] = -fy;
    reachX = std::max(reachX, std::abs(fx));
    reachY = std::max(reachY, std::abs(fy));
  }
  for (size_t j = 0; j < flat.size(); ++j) flat[j] = std::ptrdiff_t(dy[j]) * w + dx[j];
  const Divider divide{uint32_t(2 * L + 1)};
  const int32_t samples = 2 * L;

  const auto blurPixel = [&](int32_t x, int32_t y) {
    const std::ptrdiff_t i = std::ptrdiff_t(y) * w + x;
    const TColor32 centre = src[i];
    uint64_t br = lanes(centre);
    uint32_t g = channel(centre, 1);
    if (x >= reachX && x < w - reachX && y >= reachY && y < h - reachY) {
      const TColor32* p = src + i;
      for (int32_t j = 0; j < samples; ++j) {
        const TColor32 c = p[flat[size_t(j)]];
        br += lanes(c);
        g += channel(c, 1);
      }
    } else {
      for (int32_t j = 0; j < samples; ++j) {
        const int32_t sx = std::clamp(x + dx[size_t(j)], 0, w - 1);
        const int32_t sy = std::clamp(y + dy[size_t(j)], 0, h - 1);
        const TColor32 c = src[std::ptrdiff_t(sy) * w + sx];
        br += lanes(c);
        g += channel(c, 1);
      }
    }
    // An average of bytes: Clamp255 has nothing to do.
    dst[i] = (centre & 0xFF000000) | divide(uint32_t(br >> 32)) << 16 | divide(g) << 8 | divide(uint32_t(br));
  };

  if (!inPlace) {
    forRows(h, w, [&](int32_t y0, int32_t y1) {
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < w; ++x) blurPixel(x, y);
    });
    return;
  }
  // In place, every pixel must see the pixels above and to its left blurred and the others not
  // yet. Rows run as a wavefront: a row goes on only while the row above is at least reachX + 1
  // columns ahead, so everything it reads above is done and nothing it reads below is touched.
  constexpr int32_t kChunk = 64;
  std::unique_ptr<std::atomic<int32_t>[]> done(new std::atomic<int32_t>[size_t(h)]);
  for (int32_t y = 0; y < h; ++y) done[size_t(y)].store(0, std::memory_order_relaxed);
  RunRowWorkers(0, h, [&](int32_t y) {
    for (int32_t x0 = 0; x0 < w; x0 += kChunk) {
      const int32_t x1 = std::min(w, x0 + kChunk);
      if (y > 0) waitUntil(done[size_t(y - 1)], int32_t(std::min<int64_t>(int64_t(x1) + reachX, w)));
      for (int32_t x = x0; x < x1; ++x) blurPixel(x, y);
      done[size_t(y)].store(x1, std::memory_order_release);
    }
  });
}

void StackBlur(TBitmap32& bitmap, int32_t radius) {
  if (radius <= 0 || bitmap.Empty()) return;
  const int32_t r = std::min(radius, kStackBlurMax);
  TColor32* mid = scratchWords(pixelCount(bitmap));
  if (r <= kStackBlur32)
    stackBlur<uint32_t>(bitmap.GetBits(), mid, bitmap.GetWidth(), bitmap.GetHeight(), r);
  else
    stackBlur<uint64_t>(bitmap.GetBits(), mid, bitmap.GetWidth(), bitmap.GetHeight(), r);
}

void BoxBlur(TBitmap32& levelMap, double radius) {
  const int32_t r = roundToInt(radius);
  if (r < 2 || levelMap.Empty()) return;
  const int32_t window = r % 2 ? r : r + 1;
  const int32_t lead = window / 2;
  const int32_t w = levelMap.GetWidth(), h = levelMap.GetHeight();
  const int64_t n = pixelCount(levelMap);
  TColor32* bits = levelMap.GetBits();
  TColor32* temp = scratchWords(n);
  RunningBoxAverage(bits, temp, n, lead, window);
  TransposePixels(temp, bits, h, w);
  RunningBoxAverage(bits, temp, n, lead, window);
  TransposePixels(temp, bits, w, h);
}

void BoxBlurSmooth(TBitmap32& levelMap, double radius) {
  int32_t r = roundToInt(radius);
  if (r < 2 || levelMap.Empty()) return;
  if (r == 2) r = 3;
  const int32_t window = r;
  const int32_t c = r / 2;
  const int32_t d = r % 2 ? c : c - 1;  // even windows lean one way, then the other
  const int32_t w = levelMap.GetWidth(), h = levelMap.GetHeight();
  const int64_t n = pixelCount(levelMap);
  TColor32* bits = levelMap.GetBits();
  TColor32* temp = scratchWords(n);
  // A lane works through 4 (window - 1) positions beyond its own R; past R that costs more than
  // the flat passes save.
  if (4 * int64_t(window - 1) <= std::min(w, h)) {
    const int32_t strip = columnStripWidth(w);
    const uint32_t most = cascadeAlongRows(bits, temp, CascadeShape{w, h, window, {c, d, c, d}, strip});
    // Averages are no larger than the words they average.
    cascadeDownColumns(temp, bits, CascadeShape{h, w, window, {d, c, d, c}, strip}, most);
    return;
  }
  for (int pass = 0; pass < 2; ++pass) {
    RunningBoxAverage(bits, temp, n, c, window);
    RunningBoxAverage(temp, bits, n, d, window);
  }
  TransposePixels(bits, temp, h, w);
  for (int pass = 0; pass < 2; ++pass) {
    RunningBoxAverage(temp, bits, n, d, window);
    RunningBoxAverage(bits, temp, n, c, window);
  }
  TransposePixels(temp, bits, w, h);
}

void BoxBlurSmoothStreamed(int32_t width, int32_t height, double radius, uint32_t most, bool downwards,
                           const TLevelSource& levels, const TBlurredRows& blurred) {
  if (width <= 0 || height <= 0) return;
  int32_t r = roundToInt(radius);
  if (r < 2) {
    constexpr int32_t kBand = 32;
    std::vector<uint32_t> band(size_t(kBand) * size_t(width));
    for (int32_t b = 0; b < height; b += kBand) {
      const int32_t count = std::min(kBand, height - b), y0 = downwards ? b : height - b - count;
      levels(int64_t(y0) * width, int64_t(y0 + count) * width, band.data());
      for (int32_t i = 0; i < count; ++i) {
        const int32_t y = downwards ? y0 + i : y0 + count - 1 - i;
        blurred(y, 0, width, band.data() + size_t(y - y0) * size_t(width));
      }
    }
    return;
  }
  if (r == 2) r = 3;
  if (r > 64 && int64_t(r) * 5 > height) {
    // The rings of so long a window would come near the map itself.
    TBitmap32 whole(width, height);
    levels(0, pixelCount(whole), whole.GetBits());
    BoxBlurSmooth(whole, radius);
    for (int32_t i = 0; i < height; ++i) {
      const int32_t y = downwards ? i : height - 1 - i;
      blurred(y, 0, width, whole.GetScanLine(y));
    }
    return;
  }
  const int32_t window = r, c = r / 2, d = r % 2 ? c : c - 1;
  const CascadeShape hg{width, height, window, {c, d, c, d}, 0};
  CascadeShape vg{height, width, window, {d, c, d, c}, 0};
  // Upwards, a window leading by l rows trails by window - 1 - l.
  if (!downwards)
    for (int32_t& lead : vg.leads) lead = window - 1 - lead;
  const NarrowDivider narrow{uint32_t(window)};
  if (uint64_t(most) * uint64_t(window) <= narrow.Limit)
    streamedSmooth<uint32_t>(hg, vg, downwards, narrow, levels, blurred);
  else
    streamedSmooth<uint64_t>(hg, vg, downwards, WideDivider{Divider(uint32_t(window))}, levels, blurred);
}

// ---- the box blur of a byte map

namespace {

// The level words of a byte map are at most 255 x 256; a window of them must sum in 32 bits.
constexpr uint32_t kTopLevel = 255 * 256;
constexpr int32_t kMaxByteWindow = int32_t(UINT32_MAX / kTopLevel);

// One row of the column pass: out[x] = (sums[x] div window) shr 8 (NarrowDivider's m and shift),
// then the window moves down a row: add comes in, sub leaves.
VISTREL_VECTOR_CLONES void slideColumnRow(uint32_t* __restrict sums, const uint16_t* __restrict add,
                                          const uint16_t* __restrict sub, uint8_t* __restrict out, int32_t n,
                                          uint32_t m, int32_t shift) {
  for (int32_t x = 0; x < n; ++x) {
    out[x] = uint8_t((uint32_t((uint64_t(sums[x]) * m) >> 32) >> shift) >> 8);
    sums[x] += uint32_t(add[x]) - uint32_t(sub[x]);
  }
}

// Row r of the column pass's flat array seen in the bitmap's layout. That array runs down column
// 0, then column 1, ...; rows above the top are the previous column's last ones and rows below the
// bottom the next column's first, so E(r)[x] = words[x + shift] with the row and shift below, and 0
// where x + shift leaves the row. Windows no taller than the bitmap reach one column either way.
struct ExtendedRow {
  const uint16_t* words;
  int32_t shift;
  uint32_t at(int32_t x, int32_t w) const {
    const int32_t i = x + shift;
    return i >= 0 && i < w ? words[i] : 0;
  }
};

// The row pass over [begin, end) of the flat array: level[k] = (256 x the sum of the bytes from
// k - lead to k + lead) div window, positions outside 0 to n - 1 counting as 0.
void byteRowPass(const uint8_t* a, uint16_t* level, int64_t n, int32_t lead, const NarrowDivider& div,
                 int64_t begin, int64_t end) {
  uint32_t s = 0;
  for (int64_t m = std::max<int64_t>(0, begin - lead), last = std::min<int64_t>(n - 1, begin + lead); m <= last; ++m)
    s += a[m];
  const auto edge = [&](int64_t k) {
    level[k] = uint16_t(div(s << 8));
    if (k + lead + 1 < n) s += a[k + lead + 1];
    if (k - lead >= 0) s -= a[k - lead];
  };
  // Between the two ends every window lies inside the array.
  const int64_t inner0 = std::clamp<int64_t>(lead, begin, end), inner1 = std::clamp<int64_t>(n - lead - 1, inner0, end);
  int64_t k = begin;
  for (; k < inner0; ++k) edge(k);
  for (; k < inner1; ++k) {
    level[k] = uint16_t(div(s << 8));
    s += uint32_t(a[k + lead + 1]) - uint32_t(a[k - lead]);
  }
  for (; k < end; ++k) edge(k);
}

}  // namespace

void BoxBlurByteMap(const gr32::TByteMap& source, gr32::TByteMap& target, double radius, const uint8_t (&lut)[256]) {
  const int32_t w = source.GetWidth(), h = source.GetHeight();
  const int64_t n = int64_t(w) * h;
  const int32_t r = roundToInt(radius);
  const int32_t window = r % 2 ? r : r + 1;
  const uint8_t* a = source.GetBits();
  if (r < 2 || n == 0) {
    // Level 256 v reads back as v.
    target.SetSize(w, h);
    uint8_t* t = target.GetBits();
    for (int64_t i = 0; i < n; ++i) t[i] = lut[a[i]];
    return;
  }
  const NarrowDivider div{uint32_t(window)};
  if (window > h || window > kMaxByteWindow || div.Limit < uint64_t(kTopLevel) * uint64_t(window)) {
    // Windows taller than the bitmap wrap through more than one column: the steps one by one.
    TBitmap32 levels(w, h);
    TColor32* p = levels.GetBits();
    for (int64_t i = 0; i < n; ++i) p[i] = TColor32(a[i]) << 8;
    BoxBlur(levels, radius);
    target.SetSize(w, h);
    uint8_t* t = target.GetBits();
    for (int64_t i = 0; i < n; ++i) t[i] = lut[std::min<TColor32>(p[i] >> 8, 255)];
    return;
  }
  const int32_t lead = window / 2;
  uint16_t* level = reinterpret_cast<uint16_t*>(scratchWords((n + 1) / 2));
  forChunks(n, std::max<int64_t>(kChunkPixels, 4 * int64_t(window)),
            [&](int64_t begin, int64_t end) { byteRowPass(a, level, n, lead, div, begin, end); });
  target.SetSize(w, h);
  uint8_t* out = target.GetBits();
  const auto row = [&](int64_t y) -> ExtendedRow {
    if (y < 0) return {level + (h + y) * w, -1};
    if (y >= h) return {level + (y - h) * w, 1};
    return {level + y * w, 0};
  };
  // Each band of rows starts its own window sums: few bands, each well above the window.
  const int32_t bands = std::clamp(h / (4 * window), 1, 4 * GetRowWorkerCount());
  forChunks(h, (h + bands - 1) / bands, [&](int64_t y0, int64_t y1) {
    std::vector<uint32_t> sums(size_t(w), 0);
    for (int64_t y = y0 - lead; y <= y0 + lead; ++y) {
      const ExtendedRow e = row(y);
      for (int32_t x = 0; x < w; ++x) sums[size_t(x)] += e.at(x, w);
    }
    for (int64_t y = y0; y < y1; ++y) {
      const ExtendedRow add = row(y + lead + 1), sub = row(y - lead);
      uint8_t* o = out + y * w;
      // The first and last words may lack a neighbour column; the rest never do.
      for (int32_t x = 0; x < w; x += std::max(w - 1, 1)) {
        o[x] = uint8_t(div(sums[size_t(x)]) >> 8);
        sums[size_t(x)] += add.at(x, w) - sub.at(x, w);
      }
      if (w > 2) slideColumnRow(sums.data() + 1, add.words + 1 + add.shift, sub.words + 1 + sub.shift, o + 1, w - 2,
                                div.M, div.Shift);
      for (int32_t x = 0; x < w; ++x) o[x] = lut[o[x]];
    }
  });
}

}  // namespace vistrel
