// test-label: paper
#include "printing/paper/LayoutPreview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "printing/paper/MainPaper.h"
#include "tests/printing/paper/PaperFixture.h"

namespace vistrel::printing {
namespace {

using test::TPaperFixture;

// Checks the sheet preview of a card format on two levels. MakeLayoutPreview and FitCount are
// first called directly, on formats built by hand around a 90 x 50 mm card. The later tests go
// through TfrmMainPaper: select() puts the wanted names into the shared TPaperState and triggers
// the double click, which looks the format up in the scratch database, writes its results back to
// that state and leaves the drawing in scpanelvl. Expected pixel values are millimetres divided by
// the scale and rounded to the nearest whole number.
TPaperFormat sheet(const std::string& paper, bool landscape) {
  TPaperFormat f;
  f.Paper = paper;
  f.Landscape = landscape;
  f.DocW = 90;
  f.DocH = 50;
  return f;
}

// A4 is divided by 2.12, so 297 mm becomes 140 pixels and 210 mm becomes 99; A3 is divided by 3
// and ends at the same 140. Landscape swaps the two sides. An unknown paper name still gets a
// scale, but its sides are 0.
TEST(LayoutPreview, SheetScaleAndTurn) {
  struct Case {
    const char* paper;
    bool landscape;
    double scale;
    int width, height;
  } cases[] = {{"A4", true, 2.12, 140, 99},  {"A4", false, 2.12, 99, 140},   {"A3", false, 3, 99, 140},
               {"SRA3", false, 3, 107, 150}, {"Letter", false, 2.12, 102, 132}, {"unknown", false, 2.12, 0, 0}};
  for (const Case& c : cases) {
    const TLayoutPreview p = MakeLayoutPreview(sheet(c.paper, c.landscape), 230, 170);
    EXPECT_DOUBLE_EQ(p.Scale, c.scale) << c.paper;
    EXPECT_EQ(p.Width, c.width) << c.paper;
    EXPECT_EQ(p.Height, c.height) << c.paper;
    EXPECT_EQ(p.ShapeByName("shapage1")->Width, c.width);
    EXPECT_GE(p.CellCount(), 1);  // at least one cell, even on a sheet of no size
  }
  const TLayoutPreview landscape = MakeLayoutPreview(sheet("A4", true), 230, 170);
  EXPECT_DOUBLE_EQ(landscape.SheetWidth, 297);
  EXPECT_DOUBLE_EQ(landscape.SheetHeight, 210);
  EXPECT_EQ(landscape.Left, 45);  // centred in the group
  EXPECT_EQ(landscape.Top, 40);
}

TEST(LayoutPreview, CellsRowByRowWithFoldLinesForTentCards) {
  TPaperFormat f = sheet("A4", false);
  f.NumAcross = 2;
  f.NumDown = 5;
  // Margins and gaps are held in EMU, 36000 to the millimetre, while DocW and DocH are plain
  // millimetres.
  f.MLeft = 15 * 36000;
  f.MTop = 23.5 * 36000;
  f.GX = 2 * 36000;
  TLayoutPreview p = MakeLayoutPreview(f, 230, 170);
  ASSERT_EQ(p.CellCount(), 10);
  for (int i = 1; i <= 10; ++i) EXPECT_NE(p.ShapeByName("vlx" + std::to_string(i)), nullptr) << i;
  EXPECT_EQ(p.ShapeByName("vlx11"), nullptr);
  // Cells are numbered along the row first, so with two columns vlx2 stands to the right of vlx1:
  // 15 + 90 + 2 = 107 mm, and 107 / 2.12 = 50.47 is drawn at 50.
  const TPreviewShape* second = p.ShapeByName("vlx2");
  EXPECT_EQ(second->Left, int(std::nearbyint((15 + 92) / 2.12)));
  EXPECT_EQ(second->Top, int(std::nearbyint(23.5 / 2.12)));
  // Copied by value, because p is assigned again further down and a pointer into the old preview
  // must not be used after that.
  const TPreviewShape third = *p.ShapeByName("vlx3");
  EXPECT_EQ(third.Top, int(std::nearbyint((23.5 + 50) / 2.12)));
  EXPECT_EQ(third.Width, 42);
  EXPECT_EQ(third.Height, 24);
  EXPECT_EQ(p.ShapeByName("tent1"), nullptr);

  f.CutType1 = 1;
  p = MakeLayoutPreview(f, 230, 170);
  const TPreviewShape* fold = p.ShapeByName("tent3");
  ASSERT_NE(fold, nullptr);
  EXPECT_EQ(fold->Height, 1);
  EXPECT_EQ(fold->Width, third.Width);
  // On a portrait sheet the fold runs across the card at half its height: 23.5 + 50 + 25 = 98.5
  // mm, which is 46 pixels.
  EXPECT_EQ(fold->Top, int(std::nearbyint((23.5 + 50 + 25) / 2.12)));
  f.Landscape = true;
  p = MakeLayoutPreview(f, 230, 170);
  // Fetched again after the new assignment to p. Landscape turns the fold upright, at half the
  // card width: 15 + 45 = 60 mm, which is 28 pixels.
  fold = p.ShapeByName("tent1");
  EXPECT_EQ(fold->Width, 1);
  EXPECT_EQ(fold->Left, int(std::nearbyint((15 + 45) / 2.12)));
}

// A usable count is cut to a whole number, so 2.7 gives 2, and is limited to 30. A count of 0 or
// NaN is worked out from the sheet instead: (210 - 15) / 90 = 2.17 gives 2. A step of size plus
// gap that is 0 cannot be divided by and gives 1, which is also the lower limit when nothing fits.
TEST(LayoutPreview, CountsFromDamagedFormatsStayBounded) {
  struct Case {
    const char* what;
    double count, sheet, margin, size, gap;
    int expected;
  } cases[] = {
      {"fits", 0, 210, 15, 90, 0, 2},
      {"card and gap of no size", 0, 210, 0, 0, 0, 1},
      {"gap cancels the card", 0, 210, 0, 90, -90, 1},
      {"a million columns", 1e6, 210, 0, 90, 0, 30},
      {"fraction", 2.7, 210, 0, 90, 0, 2},
      {"not a number", std::nan(""), 210, 0, 90, 0, 2},
      {"tiny card", 0, 210, 0, 1e-30, 0, 30},
      {"nothing fits", 0, 50, 0, 90, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(FitCount(c.count, c.sheet, c.margin, c.size, c.gap), c.expected) << c.what;
  TPaperFormat f = sheet("A4", false);
  f.DocW = 0;
  f.GX = 0;
  f.NumDown = 1e6;
  f.MLeft = INT64_MAX;
  const TLayoutPreview p = MakeLayoutPreview(f, 230, 170);
  EXPECT_EQ(p.Rows, 30);
  EXPECT_EQ(p.Columns, 1);
}

struct TSelectionFixture : TPaperFixture {
  TPaperState state;
  std::unique_ptr<TfrmMainPaper> paper;
  // The database has to be open before the form is built on it. The form is declared after the
  // state, so it is also destroyed before it.
  void SetUp() override {
    TPaperFixture::SetUp();
    paper = std::make_unique<TfrmMainPaper>(state, data);
  }
  void select(const std::string& vendor, const std::string& model, const std::string& print = "") {
    state.CurrentVendor = vendor;
    state.CurrentPaperModel = model;
    state.CurrentPaperPrint = print;
    paper->sdblselectClick();
  }
};

TEST_F(TSelectionFixture, AppliesTheFormatAndItsUnit) {
  select("standard", "standard 3.5x2 in");
  EXPECT_EQ(paper->svendor, "Standard");
  EXPECT_EQ(paper->spaper, "Standard 3.5x2 in");
  EXPECT_TRUE(paper->sRadioButton1);
  EXPECT_EQ(state.UnitLabel, "in");
  // Hundredths of a millimetre: 3.5 in x 25.4 x 100 = 8890.
  EXPECT_FLOAT_EQ(state.CardWidth100, 8890);
  EXPECT_EQ(paper->sbuswidth1, "3.500 in");
  EXPECT_EQ(paper->sbusheight1, "2.000 in");
  EXPECT_EQ(paper->sLayout1Caption, "Layout ( Letter )");
  EXPECT_EQ(paper->scpanelvl->CellCount(), 10);
  // Set before the next selection, since the size captions are written as text while the format is
  // applied.
  paper->DecimalSeparator = ',';
  select("Standard", "Standard 90x50");
  EXPECT_TRUE(paper->sRadioButton2);
  EXPECT_EQ(paper->sbuswidth1, "90,00 mm");
  EXPECT_FALSE(paper->stentcard1);
  select("Standard", "Standard tent card");
  EXPECT_TRUE(paper->stentcard1);
  EXPECT_NE(paper->scpanelvl->ShapeByName("tent2"), nullptr);
}

TEST_F(TSelectionFixture, FallBacks) {
  // A layout name that is gone: the first layout of the format, the name kept.
  select("Standard", "Standard 85x55", "no such layout");
  EXPECT_EQ(paper->spaper, "Standard 85x55");
  EXPECT_EQ(state.CurrentPaperPrint, "no such layout");
  // An unknown format, or one whose card has no size: the standard format.
  select("Nobody", "Nothing");
  EXPECT_EQ(state.CurrentVendor, "Standard");
  EXPECT_EQ(state.CurrentPaperModel, "Standard 90x50");
  EXPECT_FLOAT_EQ(state.CardWidth, 90);
  TPaperFormat broken = format("Broken", "Zero");
  broken.DocW = 0;
  insert(broken);
  select("Broken", "Zero");
  EXPECT_EQ(state.CurrentPaperModel, "Standard 90x50");
  // The message names the format that was asked for, although the state already names the standard
  // one.
  EXPECT_EQ(paper->LastMessage, "The paper format \"Zero\" has no card size and cannot be used");
  // Without the standard format as well the retry ends and the sizes stay.
  data.FindLayout("Standard", "Standard 90x50", "");
  // Delete acts on the current record, which the FindLayout call has just set.
  data.dbf12->Delete();
  select("Nobody", "Nothing");
  EXPECT_FLOAT_EQ(state.CardWidth, 90);
  ASSERT_TRUE(paper->scpanelvl.has_value());
  EXPECT_EQ(paper->scpanelvl->CellCount(), 1);
}

TEST_F(TSelectionFixture, DamagedRowsOfTheDatabaseDrawABoundedSheet) {
  TPaperFormat f = format("Old", "Rows");
  f.GX = -90 * EmuPerMillimetre;  // W + GX = 0
  // With no stored count the columns must be worked out, which brings the zero step into play.
  f.NumAcross = 0;
  f.NumDown = 1e6;
  insert(f);
  select("Old", "Rows");
  EXPECT_EQ(paper->spaper, "Rows");
  EXPECT_EQ(paper->scpanelvl->Columns, 1);
  EXPECT_EQ(paper->scpanelvl->Rows, MaxPreviewCount);
  data.FindLayout("Old", "Rows", "");
  // Text in a numeric field makes reading the format fail; the selection then falls back to the
  // standard format and reports the conversion error.
  data.dbf12->Update({{"DOCW", db::TFieldValue{std::string("ninety")}}});
  select("Old", "Rows");
  EXPECT_EQ(paper->spaper, "Standard 90x50");
  EXPECT_EQ(paper->LastMessage, "'ninety' is not a valid floating point value");
}

TEST_F(TSelectionFixture, VendorChoiceNarrowsTheFormatNames) {
  paper->cbbDefaultPageSizeChange("zweckform");
  const auto names = data.NameList();
  EXPECT_NE(std::count(names.begin(), names.end(), "32015"), 0);
  // While FUpdating is set the change handler must leave the list alone, so the names are still
  // those of the first choice.
  paper->FUpdating = true;
  paper->cbbDefaultPageSizeChange("Standard");
  EXPECT_EQ(data.NameList(), names);
}

}  // namespace
}  // namespace vistrel::printing
