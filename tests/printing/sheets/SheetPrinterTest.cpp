// test-label: sheet
#include "printing/sheets/SheetPrinter.h"

#include <gtest/gtest.h>

#include "printing/paper/PaperTables.h"

namespace vistrel::printing {
namespace {

TEST(SheetPrinter, TheFormatsOwnSheetBecomesThePdfPrintersPaper) {
  struct TCase {
    const char* paper;
    double width4, height3;
    double width, height;  // the sheet as laid out, after the turn
    bool landscape;
  } cases[] = {
      {"A4", 0, 0, 210, 297, false},
      {"Letter", 0, 0, 215.9, 279.4, false},
      {"SRA3", 0, 0, 320, 450, false},
      {"Custom", 480, 330, 480, 330, true},  // set upright 330 x 480 and turned
      {"Single", 90, 50, 90, 50, true},
      {"unknown", 200, 300, 200, 300, false},
      {"B5", 0, 0, 210, 297, false},         // a name we do not know, no size of its own: A4
      {"Custom", -5, 0, 210, 297, false},
  };
  for (const TCase& c : cases) {
    TPaperFormat f;
    f.Paper = c.paper;
    f.Width4 = c.width4;
    f.Height3 = c.height3;
    TPdfSheetPrinter printer("unused.pdf");
    printer.ApplyPaper(f);
    const print::TPrinterMetrics m = printer.Metrics();
    EXPECT_EQ(m.DpiX, 600) << c.paper;
    EXPECT_NEAR(m.PhysicalWidth / 600.0 * 25.4, c.width, 0.05) << c.paper << " " << c.width4;
    EXPECT_NEAR(m.PhysicalHeight / 600.0 * 25.4, c.height, 0.05) << c.paper << " " << c.width4;
    EXPECT_EQ(FormatSheetOf(f).Landscape, c.landscape) << c.paper << " " << c.width4;
    EXPECT_LE(FormatSheetOf(f).Width, FormatSheetOf(f).Height) << c.paper;
  }
}

}  // namespace
}  // namespace vistrel::printing
