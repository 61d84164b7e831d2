// test-label: sheet
#include "printing/sheets/SheetLayout.h"

#include <gtest/gtest.h>

namespace vistrel::printing {
namespace {

// Checks the grid that places cards on a sheet, using numbers worked out by hand in millimetres.
// Each grid test builds a paper format with the helper below, has the grid computed for the front
// (0) or the back (1), and compares counts, pitches and cell corners. The margin test feeds one
// such grid on into the sheet margins, and the last test covers sheet size and map scale without a
// format.
constexpr int64_t mm = EmuPerMillimetre;

// The back margins come out 2 mm and 1 mm larger than the front ones, so a grid that took the
// wrong side's margins gives other corners. The limits are doubles so that a case can pass 1e12 or
// a negative count.
TPaperFormat format(double marginX, double marginY, double gx, double gy, double across = 0, double down = 0) {
  TPaperFormat f;
  f.MLeft = int64_t(marginX * mm);
  f.MTop = int64_t(marginY * mm);
  f.BLeft = int64_t((marginX + 2) * mm);
  f.BTop = int64_t((marginY + 1) * mm);
  f.GX = int64_t(gx * mm);
  f.GY = int64_t(gy * mm);
  f.NumAcross = across;
  f.NumDown = down;
  return f;
}

TEST(SheetGrid, ColumnsAndRowsFitTheSheetWithinTheFormatsLimitAndOneToThirty) {
  // The first case by hand: from a 5 mm margin, (210 - 5) / 50 = 4.1 gives 4 columns and (297 - 5)
  // / 50 = 5.84 gives 5 rows.
  struct TCase {
    const char* what;
    TPaperFormat f;
    double cardW, cardH, sheetW, sheetH, bleed;
    int32_t columns, rows;
  } cases[] = {
      {"as many as fit", format(5, 5, 0, 0), 50, 50, 210, 297, 0, 4, 5},
      {"at most NUMACROSS", format(5, 5, 0, 0, 3, 0), 50, 50, 210, 297, 0, 3, 5},
      {"a limit above the fit", format(5, 5, 0, 0, 9, 9), 50, 50, 210, 297, 0, 4, 5},
      {"a card wider than the sheet", format(5, 5, 0, 0), 250, 50, 210, 297, 0, 1, 5},
      {"a 1 mm card", format(0, 0, 0, 0), 1, 1, 320, 450, 0, 30, 30},
      {"a pitch of no size", format(0, 0, 0, 0), 0, 0, 210, 297, 0, 1, 1},
      {"a gap that eats the card", format(0, 0, 0, 0), 6, 6, 210, 297, 3, 30, 30},
      {"two cards exactly", format(0, 0, 0, 0), 105, 148.5, 210, 297, 0, 2, 2},
      {"a limit beyond any", format(0, 0, 0, 0, 1e12, -4), 1, 1, 210, 297, 0, 30, 30},
  };
  for (const TCase& c : cases) {
    const TSheetGrid g = ComputeSheetGrid(c.f, 0, c.cardW, c.cardH, c.sheetW, c.sheetH, c.bleed);
    EXPECT_EQ(g.Columns, c.columns) << c.what;
    EXPECT_EQ(g.Rows, c.rows) << c.what;
  }
}

// The pitch is 96 + 5 - 2 * 3 = 95 mm, so the cells start at 7 and 102.
TEST(SheetGrid, ABleedWithAGapOverlapsTheCellsAndKeepsTheTrimmedCardsTheGapApart) {
  // Card 90 x 50 trimmed, 96 x 56 with the bleed.
  const TSheetGrid g = ComputeSheetGrid(format(10, 12, 5, 4), 0, 96, 56, 210, 297, 3);
  ASSERT_GE(g.Columns, 2);
  EXPECT_DOUBLE_EQ(g.Shift, 0);
  EXPECT_DOUBLE_EQ(g.CellX(0), 10 - 3);
  EXPECT_DOUBLE_EQ(g.CellY(0), 12 - 3);
  EXPECT_NEAR((g.CellX(0) + 96) - g.CellX(1), 1.0, 1e-9);                // cells overlap 1 mm
  EXPECT_NEAR((g.CellX(1) + 3) - (g.CellX(0) + 96 - 3), 5.0, 1e-9);      // trimmed cards 5 mm apart
  EXPECT_NEAR((g.CellY(1) + 3) - (g.CellY(0) + 56 - 3), 4.0, 1e-9);
  // The back takes its own margins.
  const TSheetGrid back = ComputeSheetGrid(format(10, 12, 5, 4), 1, 96, 56, 210, 297, 3);
  EXPECT_DOUBLE_EQ(back.CellX(0), 12 - 3);
  EXPECT_DOUBLE_EQ(back.CellY(0), 13 - 3);
}

TEST(SheetGrid, AZeroGapWithABleedSpacesByTheBledCardAndShiftsBothAxes) {
  // GX 0, GY 5: the rows move too, as sheets have always been laid out.
  const TSheetGrid g = ComputeSheetGrid(format(10, 12, 0, 5), 0, 96, 56, 210, 297, 3);
  // Exactly two columns are needed here, as the shift grows with the count: CellX(0) = 10 - 3 - 3
  // = 4 and CellX(1) = 4 + 96 = 100.
  ASSERT_EQ(g.Columns, 2);
  EXPECT_DOUBLE_EQ(g.Shift, 3);
  EXPECT_DOUBLE_EQ(g.PitchX, 96);
  EXPECT_NEAR((g.CellX(1) + 3) - (g.CellX(0) + 93), 6.0, 1e-9);  // trimmed cards 6 mm apart
  EXPECT_DOUBLE_EQ(g.CellX(0), 10 - 3 - (g.Columns - 1) * 3);
  EXPECT_DOUBLE_EQ(g.CellY(0), 12 - 3 - (g.Rows - 1) * 3);
  EXPECT_DOUBLE_EQ(g.PitchY, 56 + 5 - 6);
}

TEST(SheetGrid, TheFrontMarginsFollowTheGrid) {
  const TPaperFormat f = format(10, 12, 5, 4);
  const TSheetGrid g = ComputeSheetGrid(f, 0, 96, 56, 210, 297, 3);
  const TSheetMargins m = SheetMargins(f, g, 210, 297);
  EXPECT_DOUBLE_EQ(m.Left, 7);
  EXPECT_DOUBLE_EQ(m.Top, 9);
  // Counts full bled cards and gaps, not the overlapping pitch: two columns leave 210 - (10 + 192
  // + 5) = 3 mm.
  EXPECT_DOUBLE_EQ(m.Right, 210 - (10 + g.Columns * 96 + (g.Columns - 1) * 5));
  EXPECT_DOUBLE_EQ(m.Bottom, 297 - (12 + g.Rows * 56 + (g.Rows - 1) * 4));
}

TEST(SheetGrid, TheSheetTakesEachAxisByItsOwnResolutionAndTheMapItsScale) {
  // Unequal resolutions expose swapped axes. A dot at 300 dpi is 0.085 mm, so rounding to whole
  // dots stays within 0.05.
  const print::TPrinterMetrics m = print::PaperMetrics(210, 297, 300, 600);
  const TSheetExtent e = SheetExtentOf(m);
  EXPECT_NEAR(e.Width, 210, 0.05);
  EXPECT_NEAR(e.Height, 297, 0.05);
  EXPECT_DOUBLE_EQ(SheetExtentOf({}).Width, 0);
  EXPECT_DOUBLE_EQ(LayoutMapScale(320, 450), 3.0);
  EXPECT_DOUBLE_EQ(LayoutMapScale(210, 297), 2.12);
  EXPECT_DOUBLE_EQ(LayoutMapScale(297, 420), 3.0);
}

}  // namespace
}  // namespace vistrel::printing
