// test-label: sheet
#include "printing/sheets/CutMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel::printing {
namespace {

// Joins the marks into one line, each as start-end followed by a semicolon. %g drops trailing
// zeros, so 10.0 reads as 10, and one string comparison checks number, order, direction and
// coordinates together.
std::string text(const std::vector<TCutMark>& marks) {
  std::string s;
  for (const TCutMark& m : marks) s += rtl::Format("%g,%g-%g,%g;", m.X0, m.Y0, m.X1, m.Y1);
  return s;
}

// A 3 x 2 grid of 60 x 40 cards, bleed 0, margins 10 and 20, gaps 5, on A4.
std::string marksOf(int32_t type, double bleed = 0) {
  // The format holds its lengths in EMU, while the card, paper and bleed passed further on are in
  // millimetres; only the format's fields are multiplied.
  TPaperFormat f;
  f.MLeft = 10 * EmuPerMillimetre;
  f.MTop = 20 * EmuPerMillimetre;
  f.GX = f.GY = 5 * EmuPerMillimetre;
  f.NumAcross = 3;
  f.NumDown = 2;
  // The bleed widens the cell on both sides: with bleed 3 a 60 x 40 card takes a 66 x 46 cell.
  const TSheetGrid g = ComputeSheetGrid(f, 0, 60 + 2 * bleed, 40 + 2 * bleed, 210, 297, bleed);
  const TSheetMargins m = SheetMargins(f, g, 210, 297);
  std::vector<TCutMark> marks;
  // Cells are visited row by row, left to right, and append to one list, so this loop order is
  // part of what the frozen strings check.
  for (int32_t i = 0; i < g.Rows; ++i)
    for (int32_t j = 0; j < g.Columns; ++j) AppendCellCutMarks(type, g, m, 210, 297, g.CellX(j), g.CellY(i), i, marks);
  return text(marks);
}

// The columns start at 10, 75 and 140 (60 plus the gap of 5) and the rows at 20 and 65, so the
// grid ends at 200 across and 105 down. The expected coordinates follow from these edges.
TEST(CutMarks, EachTypeOfA3x2GridGivesItsFrozenList) {
  // Type 1: per cell its rows' side marks; the last row adds its column's top and bottom marks,
  // 5 mm long and ending 1 mm outside the grid.
  EXPECT_EQ(marksOf(1),
            "4,20-9,20;206,20-201,20;4,60-9,60;206,60-201,60;"
            "4,20-9,20;206,20-201,20;4,60-9,60;206,60-201,60;"
            "4,20-9,20;206,20-201,20;4,60-9,60;206,60-201,60;"
            "10,14-10,19;10,111-10,106;70,14-70,19;70,111-70,106;"
            "4,65-9,65;206,65-201,65;4,105-9,105;206,105-201,105;"
            "75,14-75,19;75,111-75,106;135,14-135,19;135,111-135,106;"
            "4,65-9,65;206,65-201,65;4,105-9,105;206,105-201,105;"
            "140,14-140,19;140,111-140,106;200,14-200,19;200,111-200,106;"
            "4,65-9,65;206,65-201,65;4,105-9,105;206,105-201,105;");
  // Type 2: the trim box of each card.
  EXPECT_EQ(marksOf(2),
            "10,20-70,20;70,20-70,60;70,60-10,60;10,60-10,20;"
            "75,20-135,20;135,20-135,60;135,60-75,60;75,60-75,20;"
            "140,20-200,20;200,20-200,60;200,60-140,60;140,60-140,20;"
            "10,65-70,65;70,65-70,105;70,105-10,105;10,105-10,65;"
            "75,65-135,65;135,65-135,105;135,105-75,105;75,105-75,65;"
            "140,65-200,65;200,65-200,105;200,105-140,105;140,105-140,65;");
  // Type 3: a cross at every trim corner, 2 mm each way; first cell shown.
  const std::string crosses = marksOf(3);
  // rfind with position 0 looks for a match at the very start only, so it returns 0 when the
  // string begins with this prefix. The ninth mark already belongs to the second card, whose right
  // edge is at 135.
  EXPECT_EQ(crosses.rfind("68,20-72,20;68,60-72,60;8,20-12,20;8,60-12,60;10,58-10,62;70,58-70,62;10,18-10,22;"
                          "70,18-70,22;133,20-137,20;",
                          0),
            0u)
      << crosses;
  // Each mark ends in one semicolon: 6 cards with 4 corners of 2 lines give 48.
  EXPECT_EQ(std::count(crosses.begin(), crosses.end(), ';'), 48);
  EXPECT_EQ(marksOf(4), "");
}

TEST(CutMarks, ABleedMovesTheTrimLinesInsideTheCell) {
  // Bleed 3: the cell starts 3 mm before the stored margin, the trim line at the margin.
  const std::string s = marksOf(2, 3);
  // The cell itself starts at 7,17; adding the bleed of 3 gives the trim corner 10,20, and the
  // line is still 60 long.
  EXPECT_EQ(s.substr(0, s.find(';') + 1), "10,20-70,20;");
}

TEST(CutMarks, ASheetMarkIsAFourWideLineInTheColour) {
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  // Casting to a reference throws when the returned shape is of another class, so a wrong type
  // fails the test here.
  auto& shape = dynamic_cast<TdtpLineShape&>(AddCutMark(page, {10, 20, 70, 20}, 0x0000FF));
  EXPECT_EQ(shape.GetName(), "cutmarks");
  EXPECT_FLOAT_EQ(shape.GetLineWidth(), 4.0f);
  EXPECT_EQ(shape.GetFillColor(), 0x0000FFu);
  EXPECT_FLOAT_EQ(shape.GetPoints(0).X, 10);
  EXPECT_FLOAT_EQ(shape.GetPoints(1).X, 70);
  // The new mark has to be the last shape of the page, and the returned reference has to be that
  // very shape, not a copy.
  EXPECT_EQ(page.GetShapes(page.GetShapeCount() - 1), &shape);
}

TEST(ExportBorder, OnOffOnPutsTheCardBackAndMovesNothingTwice) {
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(96);
  page.SetDocHeight(56);
  auto card = std::make_unique<TdtpRectangleShape>();
  // The reference is taken before the pointer is moved. Moving hands over ownership but leaves the
  // object in place, so c stays usable through all the calls below.
  TdtpShape& c = *card;
  c.SetDocBounds(3, 4, 20, 10);
  page.ShapeAdd(std::move(card));
  // Names are compared whole, so counting "cutmarks" does not take in "cutmarks3" or "cutmarks4".
  auto count = [&](const std::string& name) {
    int32_t n = 0;
    for (int32_t i = 0; i < page.GetShapeCount(); ++i) n += page.GetShapes(i)->GetName() == name;
    return n;
  };
  // Switching the border on adds 10 on every side: the card goes from 3,4 to 13,14 and the page
  // from 96 to 116 wide.
  PrepareExportPage(page, 96, 56, 3, true);
  EXPECT_FLOAT_EQ(c.GetDocLeft(), 13);
  EXPECT_FLOAT_EQ(c.GetDocTop(), 14);
  EXPECT_FLOAT_EQ(page.GetDocWidth(), 116);
  EXPECT_EQ(count("cutmarks4"), 1);
  EXPECT_EQ(count("cutmarks3"), 8);
  EXPECT_EQ(count("cutmarks"), 8);
  // The card's name follows its state: "przes" while it is shifted, "nieprzes" once it has been
  // put back.
  EXPECT_EQ(c.GetName(), "przes");
  for (int32_t i = 0; i < page.GetShapeCount(); ++i) {
    const TdtpShape& s = *page.GetShapes(i);
    if (s.GetName() == "cutmarks") {
      EXPECT_FALSE(s.GetVisible());
    }
    if (s.GetName() == "cutmarks3") {
      EXPECT_TRUE(s.GetVisible());
    }
  }
  const auto& first = dynamic_cast<const TdtpLineShape&>(*page.GetShapes(2));
  EXPECT_FLOAT_EQ(first.GetPoints(0).X, 13);  // the left trim line, 10 + bleed
  // The mark runs from 2 to 9, so it stops 1 short of the card area, which now begins at 10.
  EXPECT_FLOAT_EQ(first.GetPoints(0).Y, 2);
  EXPECT_FLOAT_EQ(first.GetPoints(1).Y, 9);
  PrepareExportPage(page, 96, 56, 3, true);  // the dialog's side change: nothing moves again
  EXPECT_FLOAT_EQ(c.GetDocLeft(), 13);
  EXPECT_EQ(count("cutmarks3"), 8);
  PrepareExportPage(page, 96, 56, 3, false);
  EXPECT_FLOAT_EQ(c.GetDocLeft(), 3);
  EXPECT_FLOAT_EQ(c.GetDocTop(), 4);
  EXPECT_FLOAT_EQ(page.GetDocWidth(), 96);
  EXPECT_EQ(c.GetName(), "nieprzes");
  // Only the card is left: the 17 marks added by switching on (1, 8 and 8) are gone again.
  EXPECT_EQ(page.GetShapeCount(), 1);
  // A card that was put back must shift again, so "nieprzes" may not block the move the way
  // "przes" does.
  PrepareExportPage(page, 96, 56, 3, true);
  EXPECT_FLOAT_EQ(c.GetDocLeft(), 13);
  EXPECT_FLOAT_EQ(c.GetDocTop(), 14);
}

}  // namespace
}  // namespace vistrel::printing
