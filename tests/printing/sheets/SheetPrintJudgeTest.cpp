// test-label: sheet
// Outside judges of printed sheets: pdfinfo and pdftoppm read the PDF printer's file, and the
// gLabels template library's own XML places the cards of the shipped formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "printing/sheets/PreviewSheets.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/printing/print/FilePrinter.h"

namespace vistrel::printing {
namespace {

// Measures sheets against placements worked out without the grid code. The first test prints a
// two-page card through the preview to a PDF, has it turned into grey pixels and looks for the ink
// at each trim edge. The second leaves the printer unused for output: it reads expected origins
// and steps from a script and compares them with the cell shapes on the preview's sheet. Both need
// outside programs and skip when these are absent. In both, the paper state is filled before the
// preview is built, and the cells are read only after FormShow and FormActivate.
constexpr int64_t mm = EmuPerMillimetre;
// 23.62 pixels to the millimetre; it has to agree with the -r 600 given to pdftoppm, or every
// measured position is off by the same factor.
constexpr double kPxPerMm = 600 / 25.4;

// A failed command leaves "(exit)" at the end of its output, so callers can search for it, and
// comparing with an empty string checks both success and silence.
std::string run(const std::string& command) {
  std::string out;
  if (!vistrel::test::RunCommand(command, out)) out += "(exit)";
  return out;
}

struct TGrey {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  // A point outside the picture reads as 255, plain white, so a scan that leaves the sheet finds
  // no ink there instead of reading past the pixels.
  int32_t at(double xMm, double yMm) const {
    const int32_t x = int32_t(std::floor(xMm * kPxPerMm)), y = int32_t(std::floor(yMm * kPxPerMm));
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 255;
    return Pixels[size_t(y) * Width + x];
  }
};

// Any header other than 8-bit binary grey, or too few pixels, gives an empty picture, which the
// caller's check of Width then reports.
TGrey readPgm(const std::string& file) {
  TGrey g;
  const std::vector<uint8_t> bytes = vistrel::test::ReadFileBytes(file);
  std::istringstream head(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
  std::string magic;
  int32_t maxValue = 0;
  head >> magic >> g.Width >> g.Height >> maxValue;
  // Reading the last number stops right behind it, and one whitespace byte parts it from the
  // pixels. For "P5", "4961 7016" and "255" on three lines, tellg is 16 and the pixels start at
  // byte 17.
  const size_t start = size_t(head.tellg()) + 1;
  if (magic != "P5" || maxValue != 255 || bytes.size() < start + size_t(g.Width) * g.Height) return {};
  g.Pixels.assign(bytes.begin() + std::ptrdiff_t(start), bytes.end());
  return g;
}

// Where along a line the first pixel darker than the paper lies, in mm from `from`, scanning in
// steps of one pixel towards `to`; NaN when none.
double firstInk(const TGrey& g, double x0, double y0, double x1, double y1) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  // The scans below are 4 mm long, which makes 94 steps of about 0.043 mm.
  const int32_t steps = int32_t(length * kPxPerMm);
  for (int32_t i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    // Returns x and y added together, so one function serves both directions: the caller subtracts
    // the coordinate that stays fixed and is left with the one that moved.
    if (g.at(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t) < 200) return (x0 + (x1 - x0) * t) + (y0 + (y1 - y0) * t);
  }
  return NAN;
}

struct TJudgeFixture : test::TPaperFixture {};

TEST_F(TJudgeFixture, PrintedCardsLieWhereTheGridSaysFrontAndBackWithTheirMarks) {
  if (run("command -v pdftoppm pdfinfo").find("(exit)") != std::string::npos) GTEST_SKIP() << "poppler-utils";
  TPaperFormat f = format("Judge", "Judge 90x50", "Ten");
  f.MLeft = 12 * mm;
  f.MTop = 15 * mm;
  // The back margins differ from the front's, so a back laid out with the front's margins would
  // miss its edges by 2 mm and 1 mm.
  f.BLeft = 14 * mm;
  f.BTop = 16 * mm;
  f.GX = 5 * mm;
  f.GY = 4 * mm;
  f.Cut = true;
  insert(f);
  TPaperState state;
  state.SelectUnit(TDisplayUnit::duMillimetre);
  state.CurrentPaperModel = "Judge 90x50";
  state.BleedMm = 3;
  state.CutMarkType = 2;
  state.CutMarkColor = 0x0000FF;  // red
  TdtpDocument main;
  main.New();
  main.SetPageCount(2);
  // Page 0 is the front and page 1 the back. Each is 96 x 56 mm with the 3 mm bleed, but the
  // rectangle covers only the trimmed 90 x 50, so the first ink met from outside is the trim edge
  // itself.
  for (int32_t p = 0; p < 2; ++p) {
    TdtpPage& page = *main.GetPages(p);
    page.SetPageWidth(96);
    page.SetPageHeight(56);
    auto card = std::make_unique<TdtpRectangleShape>();
    card->SetDocBounds(3, 3, 90, 50);  // the trimmed card
    card->SetUseOutline(false);
    card->SetFillColor(p == 0 ? 0x800000 : 0x00FF00);  // dark blue, light green
    page.ShapeAdd(std::move(card));
  }
  const auto printer = test::FilePrinter(dir.file("sheet.pdf"));
  TPreviewSheets sheets(state, data, *printer);
  sheets.RenderImages = false;
  sheets.FormShow(main);
  sheets.FormActivate();
  // Two columns end at 12 + 2 * 90 + 5 = 197 of 210 mm and five rows at 15 + 5 * 50 + 4 * 4 = 281
  // of 297, hence ten cells.
  ASSERT_EQ(sheets.ilepage[0], 10);
  // Switched off before printing; cell 4 must then stay blank on both sides, which the pixel loop
  // checks.
  sheets.ToggleCell("vlx4");
  printer->PrintSheets(sheets.Sheets(), 0, 2);

  const std::string info = run("pdfinfo '" + dir.file("sheet.pdf") + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("pts (A4)"), std::string::npos) << info;
  ASSERT_EQ(run("pdftoppm -gray -r 600 '" + dir.file("sheet.pdf") + "' '" + dir.file("page") + "'"), "");
  for (int32_t side = 0; side < 2; ++side) {
    const TGrey g = readPgm(dir.file(side == 0 ? "page-1.pgm" : "page-2.pgm"));
    // 210 mm at 600 dpi is 4960.6 pixels and 297 mm is 7015.7, both rounded up.
    ASSERT_EQ(g.Width, 4961);
    ASSERT_EQ(g.Height, 7016);
    // The Part's formulas, worked here on their own: trimmed cards from the stored margins,
    // the gaps between them.
    const double marginX = side == 0 ? 12 : 14, marginY = side == 0 ? 15 : 16;
    // Cells are numbered along the rows from 1. In the first row the front reads 1, 2 from the
    // left and the back 2, 1, so the blank cell 4 is the right one of the second row in front and
    // the left one behind.
    for (int32_t i = 0; i < 5; ++i)
      for (int32_t j = 0; j < 2; ++j) {
        // The back's cells run mirrored, each behind its front.
        const int32_t n = i * 2 + (side == 0 ? j : 1 - j) + 1;
        const double xl = marginX + j * (90 + 5), xr = xl + 90;
        const double yt = marginY + i * (50 + 4), yb = yt + 50;
        const double midX = (xl + xr) / 2, midY = (yt + yb) / 2;
        // Samples a 5 mm raster starting 1 mm inside the trim; every sample must be almost white,
        // and the edge checks are skipped because there is no ink to find.
        if (n == 4) {
          for (double x = xl + 1; x < xr - 1; x += 5)
            for (double y = yt + 1; y < yb - 1; y += 5) ASSERT_GT(g.at(x, y), 240) << "cell 4 printed at " << x << "," << y;
          continue;
        }
        // Each edge: the first ink met coming from the paper outside, within 0.1 mm.
        EXPECT_NEAR(firstInk(g, xl - 2, midY, xl + 2, midY) - midY, xl, 0.1) << side << " cell " << n;
        // Coming from the right, the scan meets the last inked pixel, which begins up to one pixel
        // before the edge, so the tolerance grows by that pixel (0.042 mm). The bottom edge is
        // treated alike.
        EXPECT_NEAR(firstInk(g, xr + 2, midY, xr - 2, midY) - midY, xr, 0.1 + 1 / kPxPerMm) << side << " cell " << n;
        EXPECT_NEAR(firstInk(g, midX, yt - 2, midX, yt + 2) - midX, yt, 0.1) << side << " cell " << n;
        EXPECT_NEAR(firstInk(g, midX, yb + 2, midX, yb - 2) - midX, yb, 0.1 + 1 / kPxPerMm) << side << " cell " << n;
        // The card's own colour inside; the red type 2 marks on the front's trim lines only.
        const int32_t inside = g.at(midX, midY);
        EXPECT_LT(inside, side == 0 ? 40 : 200) << side << " cell " << n;
        int32_t marks = 0;
        // Crosses the top trim line from 0.3 mm outside to 0.3 mm inside in single pixels,
        // counting those in the grey band of the red marks.
        for (double y = yt - 0.3; y <= yt + 0.3; y += 1 / kPxPerMm) {
          const int32_t v = g.at(midX, y);
          marks += v > 60 && v < 110;
        }
        if (side == 0)  // the red of the marks is darker than the back's green, lighter than the blue
          EXPECT_GE(marks, 2) << "no mark on the top trim line of cell " << n;
        else
          EXPECT_EQ(marks, 0) << "a mark on the back of cell " << n;
      }
  }
}

TEST_F(TJudgeFixture, TheSeedsGlabelsRowsPlaceTheirCellsAtTheTemplatesOwnOrigins) {
  const std::string python = vistrel::test::PythonWith("xml.dom.minidom");
  if (python.empty()) GTEST_SKIP() << "python3";
  // A4 and Letter, with gaps and without, and Sigel's origin of 40 x 31 points.
  const std::string out = run(python + " '" VISTREL_SOURCE_DIR "/tests/printing/paper/glabels_layout.py' "
                              "Avery/7414 Avery/32015 Avery/5371 Avery/8373 'Sigel/DP 830'");
  std::istringstream lines(out);
  std::string line;
  int32_t checked = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.find("MISSING"), std::string::npos) << line;
    std::vector<std::string> v;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '|');) v.push_back(field);
    ASSERT_EQ(v.size(), 8u) << line;
    const int32_t nx = std::stoi(v[2]), ny = std::stoi(v[3]);
    const double x0 = std::stod(v[4]), y0 = std::stod(v[5]), dx = std::stod(v[6]), dy = std::stod(v[7]);
    // The lookup leaves dbf12 holding the matching row, and ReadPaperFormat reads from there, so
    // it has to come first and the emptiness check has to stand between them.
    data.FindLayout(v[0], v[1], "");
    ASSERT_FALSE(data.dbf12->IsEmpty()) << line;
    const TPaperFormat f = ReadPaperFormat(*data.dbf12);
    TPaperState state;
    state.SelectUnit(TDisplayUnit::duMillimetre);
    state.CurrentPaperModel = v[1];
    state.CurrentPaperPrint = f.Name;
    TdtpDocument main;
    main.New();
    // The design takes the format's own card size, as the grid is fitted to the size of the page.
    main.GetPages(0)->SetPageWidth(float(f.DocW));
    main.GetPages(0)->SetPageHeight(float(f.DocH));
    const auto printer = test::FilePrinter(dir.file("glabels.pdf"));
    TPreviewSheets sheets(state, data, *printer);
    sheets.RenderImages = false;
    sheets.FormShow(main);
    sheets.FormActivate();
    const TSheetGrid g = sheets.Grid(0);
    EXPECT_EQ(g.Columns, nx) << line;
    EXPECT_EQ(g.Rows, ny) << line;
    TdtpPage& sheet = *sheets.Sheets().GetPages(0);
    // The counts are only expected, not asserted, so the loop keeps to the cells both sides have
    // and a wrong count does not lead to a search for missing ones.
    for (int32_t i = 0; i < std::min(g.Rows, ny); ++i)
      for (int32_t j = 0; j < std::min(g.Columns, nx); ++j) {
        // The number uses the grid's own columns: with two columns, row 1 and column 0 give 1 * 2
        // + 0 + 1 = 3.
        const std::string name = CellName(i * g.Columns + j + 1);
        TdtpShape* cell = nullptr;
        for (int32_t k = 0; k < sheet.GetShapeCount(); ++k)
          if (sheet.GetShapes(k)->GetName() == name) cell = sheet.GetShapes(k);
        ASSERT_NE(cell, nullptr) << line << " " << name;
        EXPECT_NEAR(cell->GetDocLeft(), x0 + j * dx, 0.01) << line << " " << name;
        EXPECT_NEAR(cell->GetDocTop(), y0 + i * dy, 0.01) << line << " " << name;
      }
    sheets.FormClose();
    ++checked;
  }
  // One line is due for each of the five templates asked for; without this count, a script that
  // printed nothing would let the test pass.
  EXPECT_EQ(checked, 5) << out;
}

}  // namespace
}  // namespace vistrel::printing
