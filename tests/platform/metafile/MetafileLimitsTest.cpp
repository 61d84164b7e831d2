// test-label: limits
// Clip records by the ten thousand: holes punched by excluded rectangles cost their own pixels, and
// clips that each start afresh stop at the playback's work budget instead of running for minutes.
#include <gtest/gtest.h>

#include <memory>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

namespace vistrel::metafile {
namespace {

using testing::TEmfWriter;

constexpr gr32::TColor32 kWhite = 0xFFFFFFFF;
constexpr gr32::TColor32 kRed = 0xFFFF0000;
constexpr int32_t kSide = 600;
constexpr int kHoles = 20000;

std::unique_ptr<gr32::TBitmap32> playAll(const std::vector<uint8_t>& bytes, int32_t& skipped) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  auto target = std::make_unique<gr32::TBitmap32>(kSide, kSide);
  target->Clear(kWhite);
  TMetafilePlayer player(mf, *target, gr32::TFloatRect{0, 0, float(kSide), float(kSide)});
  player.Play();
  skipped = player.GetSkippedCount();
  return target;
}

// 20,000 holes of 2 x 2 pixels, four pixels apart (a grid of 150 x 134), then one red fill over all.
TEST(MetafileClipLimits, TwentyThousandExcludedRectanglesPunchTheirHoles) {
  TEmfWriter w(kSide, kSide);
  for (int i = 0; i < kHoles; ++i) {
    const int32_t x = (i % 150) * 4, y = (i / 150) * 4;
    w.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{x, y, x + 2, y + 2}));
  }
  w.Select(w.Brush(U_BS_SOLID, U_COLORREF{0xFF, 0, 0, 0}));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, kSide, kSide);
  const std::vector<uint8_t> bytes = w.Finish();
  EXPECT_GT(bytes.size(), 400000u);
  int32_t skipped = 0;
  const auto bitmap = playAll(bytes, skipped);
  EXPECT_EQ(skipped, 0);
  for (int i : {0, 1, 149, 150, 7777, kHoles - 1}) {
    const int32_t x = (i % 150) * 4, y = (i / 150) * 4;
    SCOPED_TRACE(i);
    EXPECT_EQ(bitmap->GetPixel(x, y), kWhite);
    EXPECT_EQ(bitmap->GetPixel(x + 1, y + 1), kWhite);
    EXPECT_EQ(bitmap->GetPixel(x + 2, y), kRed);
    EXPECT_EQ(bitmap->GetPixel(x, y + 3), kRed);
  }
  EXPECT_EQ(bitmap->GetPixel(10, 590), kRed);  // below the last row of holes
}

// Each hole inside its own saved state must copy the mask: the budget ends the copying, the
// playback goes on, and what follows the restored states draws everywhere.
TEST(MetafileClipLimits, CopiedMasksStopAtTheWorkBudget) {
  TEmfWriter w(kSide, kSide);
  for (int i = 0; i < kHoles; ++i) {
    w.Add(U_EMRSAVEDC_set());
    w.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{100, 100, 200, 200}));
    w.Add(U_EMRRESTOREDC_set(-1));
  }
  w.Select(w.Brush(U_BS_SOLID, U_COLORREF{0xFF, 0, 0, 0}));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, kSide, kSide);
  int32_t skipped = 0;
  const auto bitmap = playAll(w.Finish(), skipped);
  EXPECT_GT(skipped, 0);
  EXPECT_LT(skipped, kHoles);
  EXPECT_EQ(bitmap->GetPixel(150, 150), kRed);
  EXPECT_EQ(bitmap->GetPixel(5, 5), kRed);
}

}  // namespace
}  // namespace vistrel::metafile
