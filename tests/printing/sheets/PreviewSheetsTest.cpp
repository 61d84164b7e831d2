// test-label: sheet
#include "printing/sheets/PreviewSheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/vcl/Canvas.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/printing/print/FilePrinter.h"

namespace vistrel::printing {
namespace {

// Table lengths are whole EMU numbers; multiplying by this keeps the test values readable in
// millimetres.
constexpr int64_t mm = EmuPerMillimetre;

// Puts a new shape on the page and hands back a reference to it. The page owns the shape, so the
// reference is good only as long as the page keeps it. Without a name the shape keeps the one it
// was created with.
template <class T>
T& add(TdtpPage& page, float left, float top, float width, float height, const std::string& name = {}) {
  auto shape = std::make_unique<T>();
  T& s = *shape;
  page.ShapeAdd(std::move(shape));
  s.SetDocBounds(left, top, width, height);
  if (!name.empty()) s.SetName(name);
  return s;
}

// Members are destroyed in reverse order, so sheets goes before main, printer and state. It is
// built from references to state and the printer, so it must stay declared after them.
struct TSheetsFixture : test::TPaperFixture {
  TPaperState state;
  std::unique_ptr<TPrinterSetup> printer;
  TdtpDocument main;
  std::unique_ptr<TPreviewSheets> sheets;
  // Goes up by one when the main window is suspended and down by one when it is released: 1 while
  // the preview is open, 0 when the calls balance.
  int32_t suspended = 0;
  // When not empty, the next design read through the host throws an error with this text.
  std::string readFails;

  void SetUp() override {
    // The base has to be set up first, because the printer's file is placed in its folder.
    test::TPaperFixture::SetUp();
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    printer = test::FilePrinter(dir.file("sheets.pdf"));
    state.SelectUnit(TDisplayUnit::duMillimetre);
    // Model and sheet name must match what sheetFormat gives its formats. With "B" preset, a test
    // that inserts A and B opens on B.
    state.CurrentPaperModel = "Sheet test";
    state.CurrentPaperPrint = "B";
    main.New();
    main.SetPageCount(2);
  }

  // A card of w x h on both pages, a text on the front and a rectangle on the back.
  void design(float w, float h, bool twoSided = true) {
    for (int32_t p = 0; p < 2; ++p) {
      main.GetPages(p)->SetPageWidth(w);
      main.GetPages(p)->SetPageHeight(h);
    }
    // The text goes on first, so it is shape 0 of the front; tests below read and write texts by
    // that index.
    auto& text = add<TdtpPolygonText>(*main.GetPages(0), 5, 5, 40, 8);
    text.SetText(u"Jan Kowalski");
    add<TdtpRectangleShape>(*main.GetPages(0), 2, 20, 30, 10);
    // With twoSided false the second page exists but stays empty, and the preview then makes a
    // front sheet only.
    if (twoSided) add<TdtpRectangleShape>(*main.GetPages(1), 10, 10, 20, 20);
  }

  // Front and back margins differ by 1 mm (15 and 16, 10 and 11), so a test can tell from a cell's
  // position which pair was used.
  TPaperFormat sheetFormat(const std::string& name) {
    TPaperFormat f = format("Test", "Sheet test", name);
    f.DocW = 90;
    f.DocH = 50;
    f.MLeft = 15 * mm;
    f.MTop = 10 * mm;
    f.BLeft = 16 * mm;
    f.BTop = 11 * mm;
    // Zero leaves the count to what fits. On A4 two cards of 90 take 15 + 180 = 195 of 210, and
    // five of 50 take 10 + 250 = 260 of 297, which gives 10.
    f.NumAcross = 0;
    f.NumDown = 0;
    f.Cut = true;
    return f;
  }

  // Opens the preview in the order the window goes through: show first, then activate, which lays
  // out the sheets. A second call replaces the earlier preview.
  void open(bool images = false) {
    TPrintPreviewHost host;
    host.SuspendMainWindow = [this](bool on) { suspended += on ? 1 : -1; };
    host.ReadDesign = [this](TdtpDocument& doc, const std::string& file) {
      // Throwing before the load leaves the document passed in untouched, as with a file that
      // cannot be read.
      if (!readFails.empty()) throw EVistrelError(readFails);
      doc.LoadFromFile(file);
    };
    sheets = std::make_unique<TPreviewSheets>(state, data, *printer, host);
    sheets->RenderImages = images;
    sheets->FormShow(main);
    sheets->FormActivate();
  }

  TdtpPage& sheet(int32_t side) { return *sheets->Sheets().GetPages(side); }
  // Finds a cell by name among the page's direct shapes, or gives nullptr. Look it up again after
  // a rebuild instead of keeping the pointer.
  TdtpShape* cell(int32_t side, const std::string& name) {
    for (int32_t i = 0; i < sheet(side).GetShapeCount(); ++i)
      if (sheet(side).GetShapes(i)->GetName() == name) return sheet(side).GetShapes(i);
    return nullptr;
  }
  int32_t count(int32_t side, const std::string& name) {
    int32_t n = 0;
    for (int32_t i = 0; i < sheet(side).GetShapeCount(); ++i) n += sheet(side).GetShapes(i)->GetName() == name;
    return n;
  }
  // Gives the whole database as SQL text. The database is closed while the outside sqlite3 command
  // reads the file and is opened again afterwards, even if the command fails, since EXPECT does
  // not end the function.
  std::string sqliteDump() {
    data.Close();
    std::string out;
    EXPECT_TRUE(vistrel::test::RunCommand("sqlite3 -readonly '" + dataFolder() + "/data2.ADB' .dump", out));
    data.Open(dataFolder() + "/data2.ADB");
    return out;
  }
};

TEST_F(TSheetsFixture, OpeningBuildsBothSidesOnceOnTheChosenSheetAndSuspendsTheMainWindow) {
  TPaperFormat a5 = sheetFormat("A");
  a5.Paper = "A5";
  insert(a5);
  insert(sheetFormat("B"), false);
  design(90, 50);
  // Set before opening so that the check at the end can show that copying the design leaves its
  // unsaved state alone.
  main.SetModified(true);
  open();
  EXPECT_EQ(suspended, 1);
  ASSERT_EQ(sheets->SheetNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(sheets->SheetIndex(), 1);
  EXPECT_EQ(sheets->SheetPageCount(), 2);
  // Every side counts as a build of its own, so opening a two-sided design once makes 2.
  EXPECT_EQ(sheets->BuildCount(), 2);
  EXPECT_EQ(sheets->CurrentSide(), 0);
  EXPECT_EQ(sheets->SideLabel(), "Front ( 1/2 )");
  EXPECT_EQ(sheets->ilepage[0], 10);  // 2 x 5 on A4
  EXPECT_EQ(sheet(0).GetName(), "PrintPreview");
  // Cells inserted at the front: the list runs from the highest number down.
  EXPECT_EQ(sheet(0).GetShapes(0)->GetName(), "vlx10");
  TdtpShape* first = cell(0, "vlx1");
  ASSERT_NE(first, nullptr);
  // The first cell carries the design's shapes, here the text and the rectangle, while vlx2 stays
  // an empty cell that only has a place.
  EXPECT_EQ(first->GetTag(), TemplateCellTag);
  EXPECT_EQ(first->GetShapeCount(), 2);
  EXPECT_EQ(cell(0, "vlx2")->GetShapeCount(), 0);
  // The left margin of 15 plus one card of 90.
  EXPECT_FLOAT_EQ(cell(0, "vlx2")->GetDocLeft(), 105);
  // The back's card 1 lies behind the front's: in the right column of the upright sheet.
  EXPECT_FLOAT_EQ(cell(1, "vlx1")->GetDocLeft(), 106);
  EXPECT_EQ(cell(1, "vlx1")->GetShapeCount(), 1);
  // The map: A4 at 2.12 mm a pixel.
  EXPECT_DOUBLE_EQ(sheets->Map().Scale, 2.12);
  // 210 / 2.12 is 99.06, which comes out as 99 pixels.
  EXPECT_EQ(sheets->Map().Width, 99);
  EXPECT_EQ(sheets->Map().Cells.size(), 10u);
  EXPECT_EQ(sheets->PrinterLabel(), "600 DPI  210x297");
  // Another sheet: its paper goes to the printer and both sides are built again.
  sheets->ChooseSheet(0);
  EXPECT_EQ(state.CurrentPaperPrint, "A");
  EXPECT_EQ(sheets->BuildCount(), 4);
  EXPECT_EQ(sheets->PrinterLabel(), "600 DPI  148x210");
  EXPECT_EQ(sheets->FormLabel(), "A5");
  // On A5 a second column would need 195 of 148 mm. Four rows need 10 + 4 x 50 = 210, exactly the
  // paper's height, so an exact fit has to count as fitting.
  EXPECT_EQ(sheets->ilepage[0], 4);  // one column of four rows on A5
  sheets->FormClose();
  EXPECT_EQ(suspended, 0);
  EXPECT_EQ(sheets->DesignCopy(), nullptr);
  // The copy is made without touching the design: its unsaved changes are still there.
  EXPECT_TRUE(main.GetModified());
  EXPECT_EQ(main.GetPages(0)->GetShapeCount(), 2);
}

// The back page is there but has no shapes, so neither side button has anywhere to go and just one
// side is built.
TEST_F(TSheetsFixture, AOneSidedDesignGivesOneSheetAndNoBackSide) {
  insert(sheetFormat("B"));
  design(90, 50, false);
  open();
  EXPECT_EQ(sheets->SheetPageCount(), 1);
  EXPECT_FALSE(sheets->CanShowBack());
  EXPECT_FALSE(sheets->CanShowFront());
  EXPECT_EQ(sheets->SideLabel(), "Front ( 1/1 )");
  EXPECT_EQ(sheets->BuildCount(), 1);
}

TEST_F(TSheetsFixture, TwoCardsExactlyAcrossBuildOnceAndACardOfNoSizeIsRefused) {
  TPaperFormat f = sheetFormat("B");
  // Without margins, two cards of 105 fill 210 and two of 148.5 fill 297 to the last millimetre. A
  // rounding error in the division would lose a row or a column.
  f.MLeft = f.MTop = 0;
  insert(f);
  design(105, 148.5f);
  open();
  EXPECT_EQ(sheets->ilepage[0], 4);
  EXPECT_EQ(sheets->BuildCount(), 2);
  // Neither a size refresh nor changing sides may build again while the grid is the same, so the
  // count stays at the 2 of opening.
  sheets->SizeRefresh();
  sheets->ShowSide(1);
  sheets->ShowSide(0);
  EXPECT_EQ(sheets->BuildCount(), 2);
  sheets->FormClose();

  // The copy of a design whose card has no size is refused as damaged before any sheet is laid
  // out; the window still gives the main window back.
  main.GetPages(0)->SetPageWidth(0);
  sheets->FormShow(main);
  // Showing the window has already suspended the main window when activation throws, so FormClose
  // must still work afterwards and bring the counter back to 0.
  EXPECT_THROW(sheets->FormActivate(), EdtpDamagedDesign);
  sheets->FormClose();
  EXPECT_EQ(suspended, 0);
}

// By size alone 195 columns and 287 rows would fit inside the margins; the limit of 30 each way
// gives 900 cells.
TEST_F(TSheetsFixture, AOneMillimetreCardIsHeldToThirtyByThirty) {
  insert(sheetFormat("B"));
  design(1, 1, false);
  open();
  EXPECT_EQ(sheets->ilepage[0], 900);
}

TEST_F(TSheetsFixture, ADoubleToggleRestoresFrontAndBack) {
  insert(sheetFormat("B"));
  design(90, 50);
  open();
  // One toggle has to reach three places: the cell on the front, the cell of the same name on the
  // back, and the map.
  sheets->ToggleCell("vlx3");
  EXPECT_FALSE(cell(0, "vlx3")->GetVisible());
  EXPECT_FALSE(cell(1, "vlx3")->GetVisible());
  EXPECT_FALSE(sheets->Map().CellByName("vlx3")->Printed);
  EXPECT_TRUE(sheets->Map().CellByName("vlx4")->Printed);
  sheets->ToggleCell("vlx3");
  EXPECT_TRUE(cell(0, "vlx3")->GetVisible());
  EXPECT_TRUE(cell(1, "vlx3")->GetVisible());
  EXPECT_TRUE(sheets->Map().CellByName("vlx3")->Printed);
}

TEST_F(TSheetsFixture, AnotherPrintersPaperKeepsTheCardsChangesAndNamesTheCardsNoLongerThere) {
  insert(sheetFormat("B"));
  design(90, 50);
  open();
  ASSERT_EQ(sheets->ilepage[0], 10);
  // One change is made to a card that will survive (2), one to a card that will not (10), and card
  // 3 gets its own text. On A5 only cards 1 to 4 remain.
  sheets->ToggleCell("vlx2");
  sheets->ToggleCell("vlx10");
  const TCellTexts texts = sheets->BeginEditTexts("vlx3");
  ASSERT_EQ(texts.size(), 1u);
  sheets->AcceptTexts("vlx3", {{texts[0].first, u"Anna Nowak"}});
  // The same printer on A5: four cards down one column.
  TPaperFormat a5 = sheetFormat("B");
  a5.Paper = "A5";
  // The paper is changed on the printer directly, behind the preview's back; RefreshKeepingCells
  // then has to take up the new size by itself.
  printer->ApplyPaper(a5);
  // Cards 5 to 9 vanish as well but had no changes, so only vlx10 is reported.
  EXPECT_EQ(sheets->RefreshKeepingCells(), (std::vector<std::string>{"vlx10"}));
  EXPECT_EQ(sheets->ilepage[0], 4);
  EXPECT_FALSE(cell(0, "vlx2")->GetVisible());
  EXPECT_FALSE(cell(1, "vlx2")->GetVisible());
  EXPECT_FALSE(sheets->Map().CellByName("vlx2")->Printed);
  // This must hold before the cast below, because a cell without its own content may have no shape
  // at that index.
  ASSERT_EQ(cell(0, "vlx3")->GetTag(), OwnContentCellTag);
  EXPECT_EQ(static_cast<TdtpTextBaseShape*>(cell(0, "vlx3")->GetShapes(texts[0].first))->GetText(), u"Anna Nowak");
  // It lies where the new grid puts card 3.
  EXPECT_FLOAT_EQ(cell(0, "vlx3")->GetDocTop(), float(sheets->Grid(0).CellY(2)));
  EXPECT_EQ(cell(0, "vlx10"), nullptr);
}

TEST_F(TSheetsFixture, AMissingCellIsNotPrinted) {
  insert(sheetFormat("B"));
  design(90, 50, false);
  open();
  // Counted while all cards are there, as the base for the comparison after the deletion.
  const int32_t marks = count(0, "cutmarks");
  for (int32_t i = 0; i < sheet(0).GetShapeCount(); ++i)
    if (sheet(0).GetShapes(i)->GetName() == "vlx1") sheet(0).ShapeDelete(i);
  sheets->SizeRefresh();
  EXPECT_FALSE(sheets->Map().CellByName("vlx1")->Printed);
  EXPECT_TRUE(sheets->Map().CellByName("vlx2")->Printed);
  // vlx1 is in the top row, so it had 4 side marks and none above or below, which come from the
  // last row. vlx2 still draws the same side marks for that row.
  EXPECT_EQ(count(0, "cutmarks"), marks - 4);  // its row's side marks only
}

TEST_F(TSheetsFixture, MarginEditsWriteTheFormatOnlyWhenChangedAndARowMoreRebuilds) {
  TPaperFormat f = sheetFormat("B");
  insert(f);
  // A height of 48 puts the sheet close to the next row: (297 - 10) / 48 is 5.98, so five rows
  // fit, and slightly more room gives a sixth.
  design(90, 48);
  open();
  ASSERT_EQ(sheets->ilepage[0], 10);
  const int32_t builds = sheets->BuildCount();
  sheets->EditFormatLength(TFormatLength::flMLeft, 15.0);  // the same value
  EXPECT_EQ(data.dbf12->AsInteger("MLEFT"), 15 * mm);
  sheets->EditFormatLength(TFormatLength::flMLeft, 16.0);  // one unit more
  // The stored value moves by a whole unit of the display unit, counted from the old value.
  EXPECT_EQ(data.dbf12->AsInteger("MLEFT"), 15 * mm + int64_t(state.EmuPerUnit));
  EXPECT_FLOAT_EQ(cell(0, "vlx1")->GetDocLeft(), 16);
  EXPECT_FLOAT_EQ(cell(0, "vlx2")->GetDocLeft(), 106);
  // 16 + 180 still fits in 210, so the grid keeps its 2 columns and the cells are moved without a
  // new build.
  EXPECT_EQ(sheets->BuildCount(), builds);
  // 289 / 48 is 6.02, so a change of the row count forces a build, and only one, as the design has
  // a single filled side or both are counted together here.
  sheets->EditFormatLength(TFormatLength::flMTop, 8.0);  // a sixth row fits: (297 - 8) / 48
  EXPECT_EQ(sheets->ilepage[0], 12);
  EXPECT_EQ(sheets->BuildCount(), builds + 1);
  EXPECT_NE(cell(0, "vlx12"), nullptr);
  // While this is set, an edit is ignored: the gap stays at 0 in the table.
  sheets->DontChange = true;
  sheets->EditFormatLength(TFormatLength::flGX, 3.0);
  EXPECT_EQ(data.dbf12->AsInteger("GX"), 0);
}

TEST_F(TSheetsFixture, OpeningAnInchFormatWithANegativeMarginLeavesTheTableAsItWas) {
  TPaperFormat f = sheetFormat("B");
  f.Units = "in";
  f.MLeft = -91440;  // -0.1 in, not a whole number of the unit's decimals below
  f.MTop = 12345;
  // An inch is 914400 EMU, so this is 0.03 in and 7 EMU more, a value that cannot be shown exactly
  // with three decimals.
  f.GX = 3 * 914400 / 100 + 7;
  insert(f);
  design(90, 50);
  state.SelectUnit(TDisplayUnit::duInch);
  // Dumped before opening, so that a write made by merely opening the preview would show up too.
  const std::string before = sqliteDump();
  open();
  const TPreviewSheets::TFormatValues shown = sheets->ShowFormatValues();
  EXPECT_NEAR(shown.Lengths[0], -0.1, 1e-6);
  // The format's own negative margin stays in the edit's range; a margin or gap typed below 0 is not.
  EXPECT_LE(sheets->LengthRange(TFormatLength::flMLeft).Low, -0.1);
  EXPECT_EQ(sheets->LengthRange(TFormatLength::flMTop).Low, 0);
  EXPECT_EQ(sheets->LengthRange(TFormatLength::flGX).Low, 0);
  // Below the range's low end of 0, so it must be refused and not stored.
  sheets->EditFormatLength(TFormatLength::flMTop, -0.5);
  // What the spin boxes give back after showing, at the unit's decimals, writes nothing.
  sheets->EditFormatLength(TFormatLength::flMTop, 0.014);
  sheets->EditFormatLength(TFormatLength::flGX, 0.030);
  sheets->FormClose();
  const std::string after = sqliteDump();
  // The dumps are written out only when they differ, so that the failure message holds the changed
  // rows and not two whole databases.
  if (after != before) {
    vistrel::test::WriteFileBytes(dir.file("before.sql"), {before.begin(), before.end()});
    vistrel::test::WriteFileBytes(dir.file("after.sql"), {after.begin(), after.end()});
    std::string diff;
    vistrel::test::RunCommand("diff '" + dir.file("before.sql") + "' '" + dir.file("after.sql") + "'", diff);
    ADD_FAILURE() << diff;
  }
}

TEST_F(TSheetsFixture, MarksAreOnTheFrontOnlyAndFollowTypeColourAndCells) {
  TPaperFormat f = sheetFormat("B");
  // Fixed counts replace the fit: 6 cards in 2 columns and 3 rows, with vlx5 and vlx6 in the last
  // row.
  f.NumAcross = 2;
  f.NumDown = 3;
  insert(f);
  design(90, 50);
  open();
  EXPECT_EQ(count(0, "cutmarks"), 6 * 4 + 2 * 4);  // type 1 on a 2 x 3 grid
  sheets->ShowSide(1);
  EXPECT_EQ(count(1, "cutmarks"), 0);
  sheets->ShowSide(0);
  // The bottom-left card off: its column loses the marks above and below, the rows keep theirs.
  sheets->ToggleCell("vlx5");
  EXPECT_EQ(count(0, "cutmarks"), 5 * 4 + 1 * 4);
  sheets->ToggleCell("vlx5");
  sheets->SetCutMarkType(2);
  // Type 2 draws a box of 4 lines around each card, and the last row adds nothing.
  EXPECT_EQ(count(0, "cutmarks"), 6 * 4);
  sheets->SetCutMarkColor(0x00FF00);
  for (int32_t i = 0; i < sheet(0).GetShapeCount(); ++i)
    if (auto* line = dynamic_cast<TdtpLineShape*>(sheet(0).GetShapes(i))) {
      EXPECT_EQ(line->GetFillColor(), 0x00FF00u);
    }
  sheets->SetCut(false);
  EXPECT_FALSE(data.dbf12->AsBoolean("CUT"));
  EXPECT_EQ(count(0, "cutmarks"), 0);
  const int32_t shapes = sheet(0).GetShapeCount();
  // With cutting off, the chosen type is still remembered in the state, but no shape may appear on
  // the sheet.
  sheets->SetCutMarkType(3);
  EXPECT_EQ(state.CutMarkType, 3);
  EXPECT_EQ(sheet(0).GetShapeCount(), shapes);
  EXPECT_EQ(count(0, "cutmarks"), 0);
}

TEST_F(TSheetsFixture, TheCopyIsCleanedAndTheDesignKeepsItsProofing) {
  insert(sheetFormat("B"));
  design(90, 50);
  TdtpPage& front = *main.GetPages(0);
  // The background covers the card exactly; in the copy it has to come out 0.2 wider, 90.2.
  add<TdtpRectangleShape>(front, 0, 0, 90, 50, "tlo");
  auto& proofed = add<TdtpRectangleShape>(front, 40, 30, 10, 10, "proofed");
  proofed.EffectAdd(std::make_unique<TdtpCMYKEffect>());
  // Starts at 120 on a card 90 wide, so it lies wholly off the card.
  add<TdtpRectangleShape>(front, 120, 10, 5, 5, "outside");
  add<TdtpRectangleShape>(front, 10, 10, 5, 5, "obwdnow");
  add<TdtpRectangleShape>(front, 10, 10, 5, 5, "hidden").SetVisible(false);
  add<TdtpPolygonText>(front, 10, 40, 20, 5, "empty");
  open();
  TdtpPage& copy = *sheets->DesignCopy()->GetPages(0);
  auto named = [](TdtpShape& parent, const std::string& name) -> TdtpShape* {
    for (int32_t i = 0; i < parent.GetShapeCount(); ++i)
      if (parent.GetShapes(i)->GetName() == name) return parent.GetShapes(i);
    return nullptr;
  };
  EXPECT_EQ(named(copy, "outside"), nullptr);
  EXPECT_EQ(named(copy, "obwdnow"), nullptr);
  EXPECT_EQ(named(copy, "hidden"), nullptr);
  ASSERT_NE(named(copy, "empty"), nullptr);
  // An empty text is kept in the copy but hidden, unlike the shapes above, which are removed.
  EXPECT_FALSE(named(copy, "empty")->GetVisible());
  EXPECT_FLOAT_EQ(named(copy, "tlo")->GetDocWidth(), 90.2f);
  TdtpShape* card = cell(0, "vlx1");
  ASSERT_NE(named(*card, "proofed"), nullptr);
  // The effect is gone from the card on the sheet, while the checks below show that the design
  // still has it, and enabled.
  EXPECT_EQ(static_cast<TdtpEffectShape*>(named(*card, "proofed"))->GetEffectCount(), 0);
  EXPECT_EQ(proofed.GetEffectCount(), 1);
  EXPECT_TRUE(proofed.GetEffects(0)->GetEnabled());
  EXPECT_NE(named(front, "outside"), nullptr);
}

TEST_F(TSheetsFixture, ATemplateGoesIntoItsCellOnEachSideItHasAPageFor) {
  insert(sheetFormat("B"));
  design(90, 50);
  TdtpDocument two;
  two.New();
  two.SetPageCount(2);
  add<TdtpEllipseShape>(*two.GetPages(0), 1, 1, 5, 5, "t-front");
  add<TdtpEllipseShape>(*two.GetPages(1), 1, 1, 5, 5, "t-back");
  two.SaveToFile(dir.file("two.vsl"));
  TdtpDocument one;
  one.New();
  add<TdtpEllipseShape>(*one.GetPages(0), 1, 1, 5, 5, "o-front");
  one.SaveToFile(dir.file("one.vsl"));
  open();
  // Noted before loading, because the template replaces the cell's content and must leave its
  // place and name alone.
  const float left5 = cell(0, "vlx5")->GetDocLeft(), top5 = cell(0, "vlx5")->GetDocTop();
  sheets->LoadTemplate("vlx5", dir.file("two.vsl"));
  EXPECT_EQ(cell(0, "vlx5")->GetTag(), OwnContentCellTag);
  EXPECT_EQ(cell(0, "vlx5")->GetShapes(0)->GetName(), "t-front");
  EXPECT_EQ(cell(1, "vlx5")->GetShapes(0)->GetName(), "t-back");
  EXPECT_FLOAT_EQ(cell(0, "vlx5")->GetDocLeft(), left5);
  EXPECT_FLOAT_EQ(cell(0, "vlx5")->GetDocTop(), top5);
  EXPECT_EQ(cell(0, "vlx5")->GetName(), "vlx5");
  // Other cells are not touched: vlx4 stays empty and vlx1 keeps the design's text.
  EXPECT_EQ(cell(0, "vlx4")->GetShapeCount(), 0);
  EXPECT_EQ(cell(0, "vlx1")->GetShapes(0)->ClassName(), "TdtpPolygonText");
  sheets->LoadTemplate("vlx2", dir.file("one.vsl"));
  EXPECT_EQ(cell(0, "vlx2")->GetShapes(0)->GetName(), "o-front");
  EXPECT_EQ(cell(1, "vlx2")->GetShapeCount(), 0);
  // The template has no second page, so the back cell is not marked as having its own content.
  EXPECT_NE(cell(1, "vlx2")->GetTag(), OwnContentCellTag);
  // A template whose back is empty keeps the back the cell had.
  TdtpDocument frontOnly;
  frontOnly.New();
  frontOnly.SetPageCount(2);
  add<TdtpEllipseShape>(*frontOnly.GetPages(0), 1, 1, 5, 5, "f-front");
  frontOnly.SaveToFile(dir.file("front-only.vsl"));
  sheets->LoadTemplate("vlx5", dir.file("front-only.vsl"));
  EXPECT_EQ(cell(0, "vlx5")->GetShapes(0)->GetName(), "f-front");
  ASSERT_GT(cell(1, "vlx5")->GetShapeCount(), 0);
  EXPECT_EQ(cell(1, "vlx5")->GetShapes(0)->GetName(), "t-back");
  // An unreadable template changes nothing.
  readFails = "Cannot open the design";
  EXPECT_THROW(sheets->LoadTemplate("vlx3", dir.file("two.vsl")), EVistrelError);
  EXPECT_EQ(cell(0, "vlx3")->GetShapeCount(), 0);
  EXPECT_NE(cell(0, "vlx3")->GetTag(), OwnContentCellTag);
}

TEST_F(TSheetsFixture, EditedTextsGoIntoTheirCellAndAClearedOneBecomesTwoBlanks) {
  insert(sheetFormat("B"));
  design(90, 50);
  add<TdtpPolygonText>(*main.GetPages(0), 5, 15, 40, 8).SetText(u"Kierownik");
  open();
  const TCellTexts texts = sheets->BeginEditTexts("vlx3");
  ASSERT_EQ(texts.size(), 2u);
  // The number is the shape's index inside the cell, not the place in this list, since the
  // rectangle is no text and is left out. It has to be handed back unchanged when the texts are
  // accepted.
  EXPECT_EQ(texts[0], (std::pair<int32_t, std::u16string>{0, u"Jan Kowalski"}));
  EXPECT_EQ(texts[1].second, u"Kierownik");
  // The cell gets its own content as soon as editing begins, before anything is accepted.
  EXPECT_EQ(cell(0, "vlx3")->GetTag(), OwnContentCellTag);
  sheets->AcceptTexts("vlx3", {{0, u"Anna Nowak"}, {texts[1].first, u""}});
  auto textOf = [&](const std::string& name, int32_t j) {
    return dynamic_cast<TdtpTextBaseShape&>(*cell(0, name)->GetShapes(j)).GetText();
  };
  EXPECT_EQ(textOf("vlx3", 0), u"Anna Nowak");
  EXPECT_EQ(textOf("vlx3", texts[1].first), u"  ");
  EXPECT_EQ(textOf("vlx1", 0), u"Jan Kowalski");
  EXPECT_EQ(cell(0, "vlx4")->GetShapeCount(), 0);
  // A cell without texts gives none.
  EXPECT_TRUE(sheets->BeginEditTexts("vlx99").empty());
}

TEST_F(TSheetsFixture, TheSideImageIsTheSheetAtHalfThePrinterResolution) {
  insert(sheetFormat("B"));
  design(90, 50, false);
  std::vector<float> told;
  // No callbacks are set here, so the preview has to open without a main window to suspend or a
  // reader for designs.
  TPrintPreviewHost host;
  sheets = std::make_unique<TPreviewSheets>(state, data, *printer, host);
  // Attached before the window is shown, so that the first picture's progress is caught from its
  // start.
  sheets->Sheets().OnProgress = [&](TdtpDocument*, TdtpProgressType type, int32_t, int32_t, float percent) {
    if (type == ptCreate) told.push_back(percent);
  };
  sheets->FormShow(main);
  sheets->FormActivate();
  const gr32::TBitmap32* image = sheets->SideImage(0);
  ASSERT_NE(image, nullptr);
  // 300 dots per inch give 210 / 25.4 x 300 = 2480.3 and 297 / 25.4 x 300 = 3507.9, rounded to
  // 2480 x 3508.
  EXPECT_EQ(image->GetWidth(), 2480);
  EXPECT_EQ(image->GetHeight(), 3508);
  // The picture's creation is told step by step, up to the whole.
  ASSERT_GT(told.size(), 2u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_GT(told.front(), 0);
  EXPECT_LT(told.front(), 1);
  EXPECT_FLOAT_EQ(told.back(), 1);
  // Drawn in bands, it is the sheet drawn at once.
  gr32::TBitmap32 whole(image->GetWidth(), image->GetHeight());
  whole.Clear(gr32::clWhite32);
  vcl::TCanvas canvas(&whole);
  // The scale is in pixels per millimetre: 600 / 25.4 / 2 is about 11.81, the same half resolution
  // as the image.
  sheet(0).PrintToFile(canvas, TRect{0, 0, whole.GetWidth(), whole.GetHeight()}, float(600 / 25.4 / 2), 0, false,
                       false);
  // Differing pixels are added up and checked once, so a mismatch gives one number instead of a
  // message for each of 8.7 million pixels.
  int32_t differ = 0;
  for (int32_t y = 0; y < whole.GetHeight(); ++y)
    for (int32_t x = 0; x < whole.GetWidth(); ++x) differ += whole.GetPixel(x, y) != image->GetPixel(x, y);
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace vistrel::printing
