// test-label: transform
// The blurs against loops written straight from their formulas, on odd sizes and on bitmaps large
// enough to be shared among several row workers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::Channel;
using test::FillRandom;
using test::FirstDifference;
using test::Pixels;
using test::SetPixels;

using Words = std::vector<TColor32>;

int32_t clampTo(int64_t v, int32_t n) { return int32_t(std::clamp<int64_t>(v, 0, n - 1)); }

// Runs the test body with the given number of row workers, then restores the default.
struct WorkerCount {
  explicit WorkerCount(int32_t n) { SetRowWorkerCount(n); }
  ~WorkerCount() { SetRowWorkerCount(0); }
};

// ---- stack blur

// One pass along rows (across = true) or columns, each channel divided by (r + 1)^2 on its own.
Words naiveStackPass(const Words& in, int32_t w, int32_t h, int32_t r, bool across) {
  Words out(in.size());
  const int64_t d = int64_t(r + 1) * (r + 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      TColor32 result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int64_t sum = 0;
        for (int64_t k = -r; k <= r; ++k) {
          const int32_t sx = across ? clampTo(x + k, w) : x, sy = across ? y : clampTo(y + k, h);
          sum += (r + 1 - std::abs(k)) * Channel(in[size_t(sy) * w + sx], shift);
        }
        result |= TColor32(sum / d) << shift;
      }
      out[size_t(y) * w + x] = result;
    }
  return out;
}

Words naiveStackBlur(const Words& in, int32_t w, int32_t h, int32_t r) {
  return naiveStackPass(naiveStackPass(in, w, h, r, true), w, h, r, false);
}

TEST(StackBlur, EqualsTheFormula) {
  struct Case {
    int32_t w, h, radius, workers;
  };
  const Case cases[] = {
      {13, 9, 1, 1},    {13, 9, 2, 1},    {13, 9, 5, 1}, {7, 5, 12, 1},    // radius beyond the size
      {1, 9, 3, 1},     {9, 1, 3, 1},     {1, 1, 4, 1},  {3, 2, 4500, 1},  // 64-bit sums
      {333, 211, 7, 4}, {217, 400, 50, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.radius);
    WorkerCount workers(c.workers);
    TBitmap32 b(c.w, c.h);
    FillRandom(b, uint32_t(c.w * 31 + c.radius));
    const Words want = naiveStackBlur(Pixels(b), c.w, c.h, c.radius);
    StackBlur(b, c.radius);
    EXPECT_EQ(FirstDifference(Pixels(b), want, c.w), "");
  }
}

// Each pass truncates its own division: one division by (r + 1)^4 at the end would give
// {6, 9, 9, 6} here.
TEST(StackBlur, EachPassDividesOnItsOwn) {
  TBitmap32 b;
  SetPixels(b, 2, 2, {0x01010101, 0x0F0F0F0F, 0x0F0F0F0F, 0x01010101});
  StackBlur(b, 1);
  EXPECT_EQ(Pixels(b), (Words{0x05050505, 0x09090909, 0x09090909, 0x05050505}));
}

TEST(StackBlur, NoRadiusDoesNothing) {
  TBitmap32 b(5, 4);
  FillRandom(b, 1);
  const Words before = Pixels(b);
  StackBlur(b, 0);
  StackBlur(b, -3);
  EXPECT_EQ(Pixels(b), before);
  TBitmap32 empty;
  StackBlur(empty, 3);
}

// ---- box blurs of level maps

Words naiveAverage(const Words& in, int64_t lead, int64_t window) {
  const int64_t n = int64_t(in.size());
  Words out(in.size());
  for (int64_t k = 0; k < n; ++k) {
    uint64_t sum = 0;
    for (int64_t m = k - window + lead + 1; m <= k + lead; ++m)
      if (m >= 0 && m < n) sum += in[size_t(m)];
    out[size_t(k)] = TColor32(sum / uint64_t(window));
  }
  return out;
}

Words naiveTranspose(const Words& in, int32_t rows, int32_t cols) {
  Words out(in.size());
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) out[size_t(x) * rows + y] = in[size_t(y) * cols + x];
  return out;
}

Words naiveBoxBlur(Words map, int32_t w, int32_t h, double radius) {
  const int32_t r = int32_t(std::nearbyint(radius));
  if (r < 2) return map;
  const int32_t window = r % 2 ? r : r + 1, lead = window / 2;
  map = naiveTranspose(naiveAverage(map, lead, window), h, w);
  return naiveTranspose(naiveAverage(map, lead, window), w, h);
}

Words naiveBoxBlurSmooth(Words map, int32_t w, int32_t h, double radius) {
  int32_t r = int32_t(std::nearbyint(radius));
  if (r < 2) return map;
  if (r == 2) r = 3;
  const int32_t c = r / 2, d = r % 2 ? c : c - 1;
  for (int i = 0; i < 2; ++i) map = naiveAverage(naiveAverage(map, c, r), d, r);
  map = naiveTranspose(map, h, w);
  for (int i = 0; i < 2; ++i) map = naiveAverage(naiveAverage(map, d, r), c, r);
  return naiveTranspose(map, w, h);
}

// Level words up to 2^20, with a few near 2^32 so that window sums need more than 32 bits.
void fillLevels(TBitmap32& b, uint32_t seed) {
  FillRandom(b, seed);
  TColor32* p = b.GetBits();
  for (int64_t i = 0, n = int64_t(b.GetWidth()) * b.GetHeight(); i < n; ++i)
    p[i] = i % 17 == 3 ? 0xFFFFFFF0u - TColor32(i) : p[i] & 0xFFFFF;
}

TEST(BoxBlur, BothKindsEqualTheFormula) {
  struct Case {
    int32_t w, h;
    double radius;
    int32_t workers;
  };
  const Case cases[] = {{11, 7, 1.4, 1},  {11, 7, 2, 1},    {11, 7, 2.5, 1}, {11, 7, 3, 1},
                        {11, 7, 4, 1},    {11, 7, 7.6, 1},  {9, 5, 100, 1},  {1, 13, 5, 1},
                        {301, 257, 9, 4}, {257, 301, 30, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.radius);
    WorkerCount workers(c.workers);
    TBitmap32 b(c.w, c.h);
    fillLevels(b, uint32_t(c.w + c.h));
    const Words start = Pixels(b);
    BoxBlur(b, c.radius);
    EXPECT_EQ(FirstDifference(Pixels(b), naiveBoxBlur(start, c.w, c.h, c.radius), c.w), "") << "BoxBlur";
    SetPixels(b, c.w, c.h, start);
    BoxBlurSmooth(b, c.radius);
    EXPECT_EQ(FirstDifference(Pixels(b), naiveBoxBlurSmooth(start, c.w, c.h, c.radius), c.w), "") << "Smooth";
  }
}

TEST(BoxBlur, SmallRadiusDoesNothingAndTwoIsAWindowOfThree) {
  TBitmap32 b;
  SetPixels(b, 5, 1, {0, 0, 900, 0, 0});
  BoxBlur(b, 1.4);
  EXPECT_EQ(Pixels(b), (Words{0, 0, 900, 0, 0}));
  BoxBlurSmooth(b, 1.49);
  EXPECT_EQ(Pixels(b), (Words{0, 0, 900, 0, 0}));
  // A window of three: 900 spreads to 300s. The second pass, meant for the one-word columns, runs
  // along the flat array as well and so blurs the row once more.
  BoxBlur(b, 2);
  EXPECT_EQ(Pixels(b), (Words{100, 200, 300, 200, 100}));
}

// ---- motion blur

struct Offset {
  int32_t dx, dy;
};

// The forward and backward samples of step l, case by case as the definition lists them.
std::pair<Offset, Offset> motionSamples(int32_t l, int32_t L, double angle) {
  const double b = std::abs(angle) * std::numbers::pi / 180;
  const double E = std::nearbyint(L * std::cos(b)), F = std::nearbyint(L * std::sin(b));
  const int32_t rs = int32_t(std::nearbyint(l * std::sin(b))), rc = int32_t(std::nearbyint(l * std::cos(b)));
  if (angle >= 0) {
    if (F < E) return {{l, -rs}, {-l, rs}};
    if (E < F) return {{rc, -l}, {-rc, l}};
    return {{l, -l}, {-l, l}};
  }
  if (F < E) return {{-l, -rs}, {l, rs}};
  if (E < F) return {{-rc, -l}, {rc, l}};
  return {{-l, -l}, {l, l}};
}

// Row by row, each row left to right; in place the samples read the target as it stands.
Words naiveMotionBlur(const Words& source, int32_t w, int32_t h, int32_t L, double angle, bool inPlace) {
  Words target = source;
  const Words& from = inPlace ? target : source;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const auto at = [&](Offset o) { return from[size_t(clampTo(y + o.dy, h)) * w + clampTo(x + o.dx, w)]; };
      const TColor32 centre = from[size_t(y) * w + x];
      TColor32 result = centre & 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        int64_t sum = Channel(centre, shift);
        for (int32_t l = 1; l <= L; ++l) {
          const auto [forward, backward] = motionSamples(l, L, angle);
          sum += Channel(at(forward), shift) + Channel(at(backward), shift);
        }
        result |= TColor32(Clamp255(int32_t(sum / (2 * L + 1)))) << shift;
      }
      target[size_t(y) * w + x] = result;
    }
  return target;
}

TEST(MotionBlurBitmap, EqualsTheFormulaInPlaceAndApart) {
  const double angles[] = {0, 30, 45, 60, 90, -20, -45, -75, -90};
  const int32_t lengths[] = {1, 2, 5, 9};
  TBitmap32 source(17, 11);
  FillRandom(source, 21);
  for (double angle : angles)
    for (int32_t length : lengths) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " length " << length);
      TBitmap32 target(17, 11);
      MotionBlurBitmap(source, target, length, angle);
      EXPECT_EQ(
          FirstDifference(Pixels(target), naiveMotionBlur(Pixels(source), 17, 11, length, angle, false), 17),
          "");
      TBitmap32 same(17, 11);
      same.Assign(source);
      MotionBlurBitmap(same, same, length, angle);
      EXPECT_EQ(
          FirstDifference(Pixels(same), naiveMotionBlur(Pixels(source), 17, 11, length, angle, true), 17),
          "");
    }
}

// In place, rows that run side by side must still see exactly what one row after the other sees.
TEST(MotionBlurBitmap, InPlaceOnSeveralWorkersEqualsOneAfterTheOther) {
  WorkerCount workers(6);
  TBitmap32 b(301, 97);
  for (double angle : {0.0, 17.0, -60.0, 90.0}) {
    FillRandom(b, 22);
    const Words want = naiveMotionBlur(Pixels(b), 301, 97, 12, angle, true);
    MotionBlurBitmap(b, b, 12, angle);
    EXPECT_EQ(FirstDifference(Pixels(b), want, 301), "") << angle;
  }
}

TEST(MotionBlurBitmap, RefusalsAndTheSimpleCases) {
  TBitmap32 source(6, 3);
  FillRandom(source, 23);
  TBitmap32 target(6, 3);
  target.Clear(0x11111111);
  MotionBlurBitmap(source, target, 3, 120);
  MotionBlurBitmap(source, target, 3, -90.5);
  MotionBlurBitmap(source, target, -1, 0);
  MotionBlurBitmap(source, target, 3, std::nan(""));
  TBitmap32 other(5, 3);
  MotionBlurBitmap(source, other, 3, 0);
  EXPECT_EQ(target.GetPixel(0, 0), 0x11111111u);
  EXPECT_EQ(target.GetPixel(5, 2), 0x11111111u);
  MotionBlurBitmap(source, target, 0, 10);
  EXPECT_EQ(Pixels(target), Pixels(source));

  // Angle 0, length 2: the pixel with its two neighbours each side, repeated at the edge.
  TBitmap32 row;
  SetPixels(row, 5, 1, {0xFF000000, 0x80000005, 0xFF00000A, 0x4000000F, 0xFF000014});
  TBitmap32 out(5, 1);
  MotionBlurBitmap(row, out, 2, 0);
  EXPECT_EQ(Pixels(out),
            (Words{(0 + 0 + 0 + 5 + 10) / 5 | 0xFF000000u, (0 + 0 + 5 + 10 + 15) / 5 | 0x80000000u,
                   (0 + 5 + 10 + 15 + 20) / 5 | 0xFF000000u, (5 + 10 + 15 + 20 + 20) / 5 | 0x40000000u,
                   (10 + 15 + 20 + 20 + 20) / 5 | 0xFF000000u}));
}

}  // namespace
}  // namespace vistrel
