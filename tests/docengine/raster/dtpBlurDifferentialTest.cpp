// test-label: transform
// BoxBlurSmooth against its earlier implementation (kept in tests/support/ReferenceBoxBlur.h) on
// 10,000 random level maps: sizes, radii, word ranges (narrow and 64-bit sums) and worker counts,
// once with the widest code this processor takes and once with the portable code.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpBlur.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/support/ReferenceBoxBlur.h"
#include "tests/support/CodePaths.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::FirstDifference;
using test::Pixels;

using Rng = test::TXorShift;

// Words of the kinds a level map holds: alpha levels (mostly 0 or full, with soft edges), plain
// noise up to a bound, and now and then words near 2^32 that need 64-bit sums.
void fillLevelMap(TBitmap32& b, Rng& rng) {
  const uint32_t kind = rng.below(4);
  const uint32_t bound = kind == 1 ? 65281 : 1 + rng();
  TColor32* p = b.GetBits();
  const int64_t n = int64_t(b.GetWidth()) * b.GetHeight();
  for (int64_t i = 0; i < n; ++i) {
    if (kind == 0)
      p[i] = (rng.below(3) == 0 ? 0 : rng.below(3) == 0 ? rng.below(256) : 255) * 256;
    else if (kind == 3 && rng.below(16) == 0)
      p[i] = 0xFFFFFFFFu - rng.below(1024);
    else
      p[i] = rng() % bound;
  }
}

class BoxBlurSmoothDifferential : public test::TBothCodePaths {};
VISTREL_BOTH_CODE_PATHS(BoxBlurSmoothDifferential);

TEST_P(BoxBlurSmoothDifferential, TheSameWordsAsBefore) {
  Rng rng{20261215};
  for (int i = 0; i < 10000; ++i) {
    // Most cases small enough for the cascade's lanes to reach past their neighbours, some wide
    // enough for several strips of lanes (every 500th for several column strips), some with
    // windows too long for the cascade.
    const bool wide = i % 100 == 0, tiny = i % 10 == 1, wider = i % 500 == 0;
    const int32_t w = wider ? 260 + int32_t(rng.below(900))
                      : tiny ? 1 + int32_t(rng.below(8))
                             : 8 + int32_t(rng.below(wide ? 150 : 28));
    const int32_t h = tiny ? 1 + int32_t(rng.below(8)) : 8 + int32_t(rng.below(wide ? 90 : 28));
    // Radii up to where the lanes' reach beyond their ends stays below their length, now and then
    // far beyond it, or below 2.
    const uint32_t reach = uint32_t(std::max(1, std::min(w, h) / 4 - 1));
    const uint32_t kind = rng.below(16);
    const double radius = kind == 0   ? rng.below(60)
                          : kind == 1 ? rng.below(8) * 0.25
                                      : 2 + rng.below(reach) + rng.below(4) * 0.125;
    SetRowWorkerCount(i % 50 == 0 && i % 1000 != 0 ? 3 : 1);
    TBitmap32 b(w, h);
    fillLevelMap(b, rng);
    TBitmap32 want(w, h);
    std::copy_n(b.GetBits(), int64_t(w) * h, want.GetBits());
    BoxBlurSmooth(b, radius);
    reference::BoxBlurSmooth(want, radius);
    const std::string difference = FirstDifference(Pixels(b), Pixels(want), w);
    ASSERT_EQ(difference, "") << "case " << i << ": " << w << " x " << h << ", radius " << radius;
  }
  SetRowWorkerCount(0);
}

// The streamed blur against the whole-map one, both ways: heights that end mid-band and
// mid-window, maps shorter than the window and one to three columns wide, widths over several
// column strips, clear bands of rows and columns, radii up to the shadow's switch to its reduced
// map and now and then of hundreds of pixels, 64-bit sums. The rows are
// asked for and handed out only as the streamed blur promises.
TEST_P(BoxBlurSmoothDifferential, StreamedGivesTheWholeMapsWords) {
  Rng rng{20261216};
  for (int i = 0; i < 2000; ++i) {
    const uint32_t shape = rng.below(8);
    const int32_t w = shape == 0 || i % 200 == 7 ? 1 + int32_t(rng.below(3))
                      : shape == 1                ? 250 + int32_t(rng.below(600))
                                                  : 1 + int32_t(rng.below(60));
    const int32_t h = i % 200 == 7 ? 1300 + int32_t(rng.below(400))
                      : shape == 2   ? 1 + int32_t(rng.below(12))
                                     : 1 + int32_t(rng.below(shape == 1 ? 70 : 140));
    // Every 100th a window of a hundred rows and more: in a map too short for its rings, or (every
    // 200th) in a tall one.
    const double radius = i % 200 == 7   ? 70 + rng.below(100)
                          : i % 100 == 7 ? 250 + rng.below(100)
                          : rng.below(10) == 0 ? rng.below(8) * 0.25
                                               : 2 + rng.below(23) + rng.below(4) * 0.125;
    const bool downwards = rng.below(2) == 0;
    SetRowWorkerCount(i % 40 == 0 ? 3 : 1);
    TBitmap32 want(w, h);
    fillLevelMap(want, rng);
    // Now and then clear bands of rows and of columns, as a text's cache has between its lines.
    if (rng.below(2) == 0)
      for (int band = 0; band < 3; ++band) {
        const int32_t y0 = int32_t(rng.below(uint32_t(h))), y1 = std::min(h, y0 + int32_t(rng.below(120)));
        const int32_t x0 = int32_t(rng.below(uint32_t(w))), x1 = rng.below(2) ? w : std::min(w, x0 + 300);
        want.FillRect(rng.below(2) ? 0 : x0, y0, x1, y1, 0);
      }
    const std::vector<TColor32> map(want.GetBits(), want.GetBits() + int64_t(w) * h);
    const uint32_t most = *std::max_element(map.begin(), map.end());
    BoxBlurSmooth(want, radius);
    std::vector<TColor32> got(map.size(), 0xDEADBEEF);
    std::vector<int32_t> pieces(size_t(h), 0);
    int32_t handed = downwards ? -1 : h;  // the furthest row a piece of which was handed out
    std::map<int32_t, int32_t> lastOfPiece;  // by first column
    std::mutex handing;
    std::string broken;
    BoxBlurSmoothStreamed(
        w, h, radius, most, downwards,
        [&](int64_t first, int64_t end, uint32_t* words) {
          const bool early = downwards ? first < int64_t(handed + 1) * w : end > int64_t(handed) * w;
          if (first < 0 || end > int64_t(map.size()) || first >= end || early) broken = "levels asked out of turn";
          else std::copy(map.begin() + first, map.begin() + end, words);
        },
        [&](int32_t y, int32_t x0, int32_t count, const uint32_t* words) {
          const std::lock_guard lock(handing);  // the pieces of a row come from several workers
          const auto [last, fresh] = lastOfPiece.emplace(x0, y);
          if (!fresh && (downwards ? y <= last->second : y >= last->second)) broken = "rows out of order";
          last->second = y;
          handed = downwards ? std::max(handed, y) : std::min(handed, y);
          pieces[size_t(y)] += count;
          std::copy_n(words, count, got.begin() + int64_t(y) * w + x0);
        });
    const bool whole = std::all_of(pieces.begin(), pieces.end(), [&](int32_t p) { return p == w; });
    ASSERT_TRUE(broken.empty() && whole) << broken << ", case " << i;
    ASSERT_EQ(FirstDifference(got, Pixels(want), w), "")
        << "case " << i << ": " << w << " x " << h << ", radius " << radius << (downwards ? " down" : " up");
  }
  SetRowWorkerCount(0);
}

}  // namespace
}  // namespace vistrel
