// test-label: transform
#include "docengine/raster/dtpStretch.h"

#include <gtest/gtest.h>

#include "platform/gr32/GR32Resamplers.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TRect;
using test::FillRandom;
using test::Pixels;

// Lengths are the gaps between neighbouring starts, with the total closing the last one, so they
// add up to the total. For 10 over 4 the exact starts 0, 2.5, 5 and 7.5 round down to 0, 2, 5 and
// 7, leaving lengths 2, 3, 2 and 3.
TEST(SpreadEvenly, CellsTable) {
  struct Case {
    int32_t total, count;
    std::vector<int32_t> offsets, lengths;
  };
  // Starts round towards minus infinity, so for -10 over 4 the start -2.5 becomes -3, where plain
  // integer division would give -2. With more cells than units some lengths are 0, and a count of
  // zero or less gives empty lists.
  const Case cases[] = {
      {10, 4, {0, 2, 5, 7}, {2, 3, 2, 3}},
      {7, 7, {0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1}},
      {9, 2, {0, 4}, {4, 5}},
      {0, 3, {0, 0, 0}, {0, 0, 0}},
      {2, 5, {0, 0, 0, 1, 1}, {0, 0, 1, 0, 1}},
      {-10, 4, {0, -3, -5, -8}, {-3, -2, -3, -2}},
      {5, 0, {}, {}},
      {5, -2, {}, {}},
  };
  for (const Case& c : cases) {
    // The leftover 99 shows that old contents are replaced, and that the lists are emptied when
    // there are no cells.
    std::vector<int32_t> offsets{99}, lengths{99};
    SpreadEvenly(c.total, c.count, offsets, lengths);
    EXPECT_EQ(offsets, c.offsets) << c.total << " / " << c.count;
    EXPECT_EQ(lengths, c.lengths) << c.total << " / " << c.count;
  }
}

// Cell i starts at floor(i * total / count): the closed form of the even spread.
int32_t cellStart(int32_t i, int32_t total, int32_t count) { return int32_t(int64_t(i) * total / count); }

// Starts from a copy of the target and overwrites only tr, so comparing whole bitmaps also catches
// a write outside the rectangle. The target has to be passed in before the real downsampling runs.
std::vector<TColor32> naiveDownsample(const TBitmap32& target, const TRect& tr, const TBitmap32& source,
                                      const TRect& sr) {
  std::vector<TColor32> out = Pixels(target);
  for (int32_t r = 0; r < tr.Height(); ++r)
    for (int32_t c = 0; c < tr.Width(); ++c) {
      const int32_t y0 = sr.Top + cellStart(r, sr.Height(), tr.Height());
      // A block ends where the next one starts, so blocks neither overlap nor leave gaps. 37
      // columns over 5 cells start at 0, 7, 14, 22 and 29 and end at 37, giving widths 7, 7, 8, 7
      // and 8.
      const int32_t y1 = sr.Top + cellStart(r + 1, sr.Height(), tr.Height());
      const int32_t x0 = sr.Left + cellStart(c, sr.Width(), tr.Width());
      const int32_t x1 = sr.Left + cellStart(c + 1, sr.Width(), tr.Width());
      TColor32 result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint64_t sum = 0;
        for (int32_t y = y0; y < y1; ++y)
          for (int32_t x = x0; x < x1; ++x) sum += test::Channel(source.GetPixel(x, y), shift);
        // The mean is cut down to a whole number, not rounded, separately for each channel. The
        // divisor stays above zero only while the target rectangle is no larger than the source
        // one, since otherwise some blocks are empty.
        result |= TColor32(sum / uint64_t((y1 - y0) * (x1 - x0))) << shift;
      }
      out[size_t(tr.Top + r) * target.GetWidth() + tr.Left + c] = result;
    }
  return out;
}

TEST(BoxDownsample, AveragesEachBlockAsTheFormulaSays) {
  TBitmap32 source(37, 23);
  FillRandom(source, 11);
  struct Case {
    TRect target, source;
  };
  const Case cases[] = {
      {{0, 0, 5, 3}, {0, 0, 37, 23}},    // uneven blocks both ways
      {{2, 1, 9, 8}, {3, 5, 30, 22}},    // inside both bitmaps
      {{0, 0, 11, 11}, {0, 0, 11, 11}},  // same size: a copy
      {{4, 4, 5, 5}, {0, 0, 37, 23}},    // one pixel: the mean of everything
      {{0, 0, 1, 20}, {0, 0, 37, 23}},   // one column
  };
  for (const Case& c : cases) {
    TBitmap32 target(13, 21);
    FillRandom(target, 12);
    const std::vector<TColor32> want = naiveDownsample(target, c.target, source, c.source);
    BoxDownsample(target, c.target, source, c.source);
    EXPECT_EQ(test::FirstDifference(Pixels(target), want, 13), "") << c.target.Right << " " << c.source.Right;
  }
}

TEST(BoxDownsample, RefusesWhatItCannotDo) {
  TBitmap32 source(8, 8);
  FillRandom(source, 13);
  TBitmap32 target(10, 10);
  target.Clear(0x12345678);
  const std::vector<TColor32> before = Pixels(target);
  // Refusal means returning without an exception and without a single changed pixel. Nine columns
  // out of eight would start the first two cells both at 0, leaving the first with no pixel to
  // average.
  for (const auto& [t, s] : {std::pair<TRect, TRect>{{0, 0, 9, 4}, {0, 0, 8, 8}},  // wider than the source
                             {{0, 0, 0, 4}, {0, 0, 8, 8}},                         // no width
                             {{0, 0, 4, 4}, {-1, 0, 7, 8}},                        // source rect outside
                             {{8, 8, 12, 12}, {0, 0, 8, 8}},                       // target rect outside
                             {{0, 0, 4, 4}, {4, 4, 2, 2}}}) {                      // reversed
    BoxDownsample(target, t, source, s);
    EXPECT_EQ(Pixels(target), before);
  }
}

TEST(StretchBitmap32, UsesTheTargetsResampler) {
  TBitmap32 source(2, 1);
  source.SetPixel(0, 0, 0xFF000000);
  source.SetPixel(1, 0, 0xFFFFFFFF);
  TBitmap32 target(4, 1);
  target.SetResampler(gr32::TResampler{gr32::rkNearest});
  // The resampler argument is deliberately the opposite of the target's own, so the doubled black
  // and white pixels can only come from the target's nearest setting.
  StretchBitmap32(target, TRect{0, 0, 4, 1}, target.GetBoundsRect(), source, source.GetBoundsRect(),
                  gr32::TResampler{gr32::rkLinear}, gr32::dmOpaque, {});
  EXPECT_EQ(Pixels(target), (std::vector<TColor32>{0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));

  target.SetResampler(gr32::TResampler{gr32::rkLinear});
  StretchBitmap32(target, TRect{0, 0, 4, 1}, target.GetBoundsRect(), source, source.GetBoundsRect(),
                  gr32::TResampler{gr32::rkNearest}, gr32::dmOpaque, {});
  TBitmap32 linear(4, 1);
  // The expected picture comes straight from the gr32 stretch with a linear resampler, while the
  // call above was handed nearest.
  gr32::StretchTransfer(linear, TRect{0, 0, 4, 1}, linear.GetBoundsRect(), source, source.GetBoundsRect(),
                        gr32::TResampler{gr32::rkLinear}, gr32::dmOpaque, {});
  EXPECT_EQ(Pixels(target), Pixels(linear));
  // Nearest left this pixel pure black above, so a different colour shows that the linear setting
  // really took effect.
  EXPECT_NE(target.GetPixel(1, 0), 0xFF000000u);

  // The combine handler is called for the custom mode, clipped by the target clip.
  int calls = 0;
  // The stretch spans four pixels but the clip lets through only two, hence two handler calls. The
  // handler's second parameter is a reference to the target pixel, and what it stores there is the
  // result.
  StretchBitmap32(target, TRect{0, 0, 4, 1}, TRect{0, 0, 2, 1}, source, source.GetBoundsRect(), {},
                  gr32::dmCustom, [&](TColor32, TColor32& b, TColor32) {
                    ++calls;
                    b = 7;
                  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(target.GetPixel(1, 0), 7u);
  // Just outside the clip, so it still holds the colour of the linear stretch before.
  EXPECT_EQ(target.GetPixel(2, 0), linear.GetPixel(2, 0));
}

}  // namespace
}  // namespace vistrel
