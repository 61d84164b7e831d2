// test-label: papereditor
#include "printing/paper/FormatEditor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "tests/printing/paper/PaperFixture.h"

namespace vistrel::printing {
namespace {

using E = TEditorEdit;
// Tags are whole EMU in 64 bits, so expected lengths such as 40 * mmTag compare exactly, without
// rounding.
constexpr int64_t mmTag = EmuPerMillimetre;

// Drives the editor's model without widgets. The host callbacks stand in for the main window and
// the dialogs: they record what they are told and take their answers from the members here.
struct TEditorFixture : test::TPaperFixture {
  TPaperState state;
  std::vector<std::string> messages, questions;
  bool answerYes = true;
  // What the new-format dialog does before OK: nothing means the suggested names.
  std::function<bool(TNewFormatModel&)> newFormat = [](TNewFormatModel&) { return true; };
  int documentChanges = 0, applied = 0, refills = 0;
  std::unique_ptr<TFormatEditorModel> editor;

  void SetUp() override {
    TPaperFixture::SetUp();
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    state.SelectUnit(TDisplayUnit::duMillimetre);
    TFormatEditorHost host;
    host.AskYesNo = [this](const std::string& q) {
      questions.push_back(q);
      return answerYes;
    };
    host.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
    // Looks up newFormat when the editor asks, not when the host is built, so a test may replace
    // it after SetUp. answerYes works the same way.
    host.AskNewFormat = [this](TNewFormatModel& d) { return newFormat(d); };
    host.DocumentChanged = [this] { ++documentChanges; };
    host.ApplyFormat = [this] { ++applied; };
    host.RefillVendors = [this] { ++refills; };
    host.MainVendors = [this] { return data.VendorList(); };
    editor = std::make_unique<TFormatEditorModel>(state, data, std::move(host));
  }
  // Opens the editor on a format of our own, which becomes the current one.
  void show(const TPaperFormat& f, bool insertIt = true) {
    // Pass insertIt as false when the row is already stored, to load it again without adding a
    // second one.
    if (insertIt) insert(f);
    state.CurrentVendor = f.Vendor;
    state.CurrentPaperModel = f.LocName;
    state.CurrentPaperPrint = f.Name;
    // FormShow opens on the three current names in state, so they have to be set before it.
    editor->FormShow();
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_EQ(editor->sName1, f.Name);
  }
  // Counts with SQL on the database itself rather than through the editor's lists, so it shows
  // what was really written. The default condition "1" is true for all rows.
  int rows(const char* table, const std::string& where = "1") {
    db::TStatement s(data.dbase1, std::string("SELECT COUNT(*) FROM \"") + table + "\" WHERE " + where);
    s.Step();
    return static_cast<int>(s.ColumnInt(0));
  }
  // DocW and DocH are plain millimetres, while margins and gaps such as MLeft and GX are tags. The
  // zero counts stand for "nothing stored", which makes the load fit columns and rows itself.
  TPaperFormat a4(double w, double h) {
    TPaperFormat f = format("Mine", "Cards", "Plain");
    f.DocW = w;
    f.DocH = h;
    f.MLeft = f.MTop = 0;
    f.NumAcross = f.NumDown = 0;
    return f;
  }
};

TEST_F(TEditorFixture, FitsAndArrangementFollowTheSheetAndItsTurn) {
  struct Case {
    const char* paper;
    double w, h;
    bool landscape;
    int columns, rows;
    // The margins centre the block of cards. On upright A4, 210 x 297, two columns take 170 and
    // leave 40, so 20 on the left; five rows take 275 and leave 22, so 11 on top. On A5, 148 wide,
    // a 160 card still gets one column and overhangs evenly: (148 - 160) / 2 = -6.
    double left, top;
  } cases[] = {
      {"A4", 85, 55, false, 2, 5, 20, 11},
      {"A4", 85, 55, true, 3, 3, 21, 22.5},
      {"A5", 160, 50, false, 1, 4, -6, 5},  // a card wider than the sheet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + (c.landscape ? " landscape" : ""));
    TPaperFormat f = a4(c.w, c.h);
    f.Paper = c.paper;
    f.Landscape = c.landscape;
    // A different name for each case keeps the inserted layouts apart, so show() finds the one
    // just added.
    f.Name = std::string(c.paper) + std::to_string(c.landscape);
    show(f);
    // Nothing stored: the load fits them, ignoring the margins.
    EXPECT_EQ(editor->col1.Value, c.columns);
    EXPECT_EQ(editor->row1.Value, c.rows);
    editor->sBitBtn8Click();
    EXPECT_EQ(editor->LMargin1.Tag, int64_t(c.left * mmTag));
    EXPECT_EQ(editor->TMargin1.Tag, int64_t(c.top * mmTag));
    EXPECT_EQ(editor->col1.Value, c.columns);
    EXPECT_EQ(editor->row1.Value, c.rows);
    EXPECT_EQ(editor->scpanelvl->CellCount(), c.columns * c.rows);
  }
  // Margins that left room for fewer rows do not hold the arrangement back.
  editor->sBitBtn4Click();
  editor->SetPaperType(1);
  editor->SetLandscape(false);
  editor->SetEditValue(E::Width1, 85);
  // Five rows of 55 need 275, but 297 - 23.5 leaves 273.5, so only four fit until the cards are
  // arranged afresh.
  editor->SetEditValue(E::TMargin1, 23.5);
  editor->SetEditValue(E::Height1, 55);
  EXPECT_EQ(editor->row1.Value, 4);
  editor->sBitBtn8Click();
  EXPECT_EQ(editor->row1.Value, 5);
  EXPECT_EQ(editor->TMargin1.Tag, 11 * mmTag);
}

TEST_F(TEditorFixture, ThePreviewScalesTheSheetAndDrawsCellsAndFoldLines) {
  TPaperFormat single = a4(90, 50);
  single.Paper = "Single";
  show(single);
  const TLayoutPreview& p = *editor->scpanelvl;
  EXPECT_EQ(p.Scale, 1.0);
  ASSERT_EQ(p.CellCount(), 1);
  // Cells are named from 1, not 0.
  const TPreviewShape* cell = p.ShapeByName("vlx1");
  EXPECT_EQ(cell->Left, 0);
  EXPECT_EQ(cell->Width, 90);
  EXPECT_EQ(cell->Height, 50);
  EXPECT_EQ(p.Width, 90);
  EXPECT_EQ(editor->sbuswidth1, "90.00 mm");

  editor->sBitBtn4Click();
  editor->SetPaperType(4);  // SRA3
  // SRA3 is 320 x 450. Divided by 1.5 it becomes 300 high and 213.33 wide, and the width is cut to
  // 213.
  EXPECT_EQ(editor->scpanelvl->Scale, 1.5);
  EXPECT_EQ(editor->scpanelvl->Width, 213);
  EXPECT_EQ(editor->scpanelvl->Height, 300);
  EXPECT_EQ(editor->spapwidth2, "320.00 mm");

  editor->SetPaperType(1);  // A4, two cards of 90 x 50 with a gap of 10
  editor->SetEditValue(E::HSpace1, 10);
  editor->SetEditValue(E::LMargin1, 5);
  editor->SetEditValue(E::col1, 2);
  editor->SetEditValue(E::row1, 1);
  editor->SetTentCard(true);
  const TLayoutPreview& t = *editor->scpanelvl;
  // Left margin 5, first card 90 and gap 10 put the second card at 105, as this sheet is drawn at
  // scale 1.
  EXPECT_EQ(t.ShapeByName("vlx2")->Left, 105);
  const TPreviewShape* fold = t.ShapeByName("tent2");
  ASSERT_NE(fold, nullptr);
  EXPECT_EQ(fold->Height, 1);
  EXPECT_EQ(fold->Width, 90);
  // The fold line lies across the middle of the card: half of 50, with no top margin to add. There
  // are two cards, so no third line.
  EXPECT_EQ(fold->Top, 25);
  EXPECT_EQ(t.ShapeByName("tent3"), nullptr);
  editor->SetLandscape(true);
  // On a turned sheet the fold runs down the card instead: 1 wide, at 5 + 90 / 2 = 50. The shape
  // is looked up again because the preview has changed since fold was found.
  EXPECT_EQ(editor->scpanelvl->ShapeByName("tent1")->Width, 1);
  EXPECT_EQ(editor->scpanelvl->ShapeByName("tent1")->Left, 50);
}

TEST_F(TEditorFixture, UnitSwitchesKeepEveryTag) {
  TPaperFormat f = a4(90, 50);
  // The 7 extra EMU are far below what the edits can display. A switch that rebuilt the tag from
  // the shown number would lose them.
  f.MLeft = 15 * mmTag + 7;
  f.GX = 3 * mmTag;
  show(f);
  editor->sBitBtn4Click();
  std::vector<int64_t> before;
  // Relies on the length edits being the first EditorLengthEdits values of the enum, counted from
  // 0.
  for (int i = 0; i < EditorLengthEdits; ++i) before.push_back(editor->Length(E(i)).Tag);
  editor->SetUnits(2);
  // 90 / 25.4 is 3.5433: the edit shows three decimals in inches, the label only two.
  EXPECT_EQ(rtl::Format("%.*f", editor->Width1.Decimals, editor->Width1.Value), "3.543");
  EXPECT_EQ(editor->sbuswidth1, "3.54 inch");
  EXPECT_EQ(state.EmuPerUnit, float(EmuPerInch));
  editor->SetUnits(1);
  editor->SetUnits(0);
  for (int i = 0; i < EditorLengthEdits; ++i) EXPECT_EQ(editor->Length(E(i)).Tag, before[i]) << i;
}

TEST_F(TEditorFixture, ATypedValueAppliesOnlyOnEnterUpDownOrLeaving) {
  show(a4(85, 55));
  editor->sBitBtn4Click();
  struct Case {
    const char* how;
    int key;  // 0: leaving the edit
  } cases[] = {{"Enter", VK_ENTER}, {"Up", VK_UP}, {"Down", VK_DOWN}, {"leaving", 0}};
  // The heights run 40, 45, 50 and 55, giving 7, 6, 5 and 5 rows on a 297 sheet. The last two
  // share a row count, so for leaving the edit it is the tag that proves the value was applied.
  double typed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int64_t tag = editor->Height1.Tag;
    const int32_t rowsBefore = editor->row1.Value;
    // The digit key marks the edit as being typed in. Without it SetEditValue applies at once, as
    // the other tests use it.
    editor->HSpace1KeyDown(E::Height1, '4');
    editor->SetEditValue(E::Height1, typed);
    editor->HSpace1KeyDown(E::Height1, '0');
    EXPECT_EQ(editor->Height1.Tag, tag);
    EXPECT_EQ(editor->row1.Value, rowsBefore);
    if (c.key)
      editor->HSpace1KeyDown(E::Height1, c.key);
    else
      editor->HSpace1Exit(E::Height1);
    EXPECT_EQ(editor->Height1.Tag, int64_t(typed * mmTag));
    EXPECT_EQ(editor->row1.Value, int(297 / typed));
    typed += 5;
  }
}

TEST_F(TEditorFixture, SaveAsNewWritesOneLayoutUnderTheSameNamesAndThreeRowsUnderANewVendor) {
  show(format("Mine", "Cards", "Standard"));
  const int layouts = rows("data2"), names = rows("dataname"), vendors = rows("datavend");
  editor->sBitBtn4Click();
  editor->sBitBtn2Click();
  // Vendor and format name exist already, so only the layout table grows.
  EXPECT_EQ(rows("data2"), layouts + 1);
  EXPECT_EQ(rows("data2", "NAME = 'Standard - copy' AND VENDOR = 'Mine'"), 1);
  EXPECT_EQ(rows("dataname"), names);
  EXPECT_EQ(rows("datavend"), vendors);
  EXPECT_EQ(editor->sName1, "Standard - copy");
  EXPECT_FALSE(editor->EditMode);

  // Keeps the suggested layout name and changes the vendor alone, which calls for a name row and a
  // vendor row as well.
  newFormat = [](TNewFormatModel& d) {
    d.Catalog1 = "Newcomer";
    return true;
  };
  // The save ended edit mode, so it has to be entered again before the next one.
  editor->sBitBtn4Click();
  editor->sBitBtn2Click();
  EXPECT_EQ(rows("data2"), layouts + 2);
  EXPECT_EQ(rows("dataname", "VENDOR = 'Newcomer' AND LOCNAME = 'Cards'"), 1);
  EXPECT_EQ(rows("datavend", "VENDOR = 'Newcomer'"), 1);
  EXPECT_EQ(editor->Catalog1, "Newcomer");
  EXPECT_EQ(editor->svendor1Items[editor->svendor1Index], "Newcomer");
  EXPECT_TRUE(messages.empty());
}

TEST_F(TEditorFixture, DeleteRemovesOnlyTheLayoutsOwnRows) {
  // Two vendors share a format name; the second has another format besides.
  insert(format("Beta", "Shared", "B1"));
  insert(format("Beta", "Other", "B2"), false);
  // Gives Beta a second format name by hand. That is what must keep its vendor row alive once
  // "Shared" is deleted below.
  data.dbname->Insert({{"LOCNAME", db::TFieldValue{"Other"}}, {"VENDOR", db::TFieldValue{"Beta"}}});
  show(format("Alpha", "Shared", "A1"));
  const int layouts = rows("data2");
  editor->sBitBtn7Click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Do you want to delete the layout \"A1\"?");
  EXPECT_EQ(rows("data2"), layouts - 1);
  // A1 was Alpha's only layout, so its name row and vendor row go too. Beta's row of the same
  // format name stays, which means the delete has to match on vendor as well as name.
  EXPECT_EQ(rows("dataname", "LOCNAME = 'Shared'"), 1);
  EXPECT_EQ(rows("dataname", "VENDOR = 'Beta' AND LOCNAME = 'Shared'"), 1);
  EXPECT_EQ(rows("datavend", "VENDOR = 'Alpha'"), 0);
  EXPECT_FALSE(editor->CancelEnabled);
  EXPECT_EQ(editor->svendor1Index, 0);  // the vendor is gone: "All"

  // "All" selected, Beta's last layout of "Shared": Beta keeps its vendor row for "Other".
  editor->SelectVendor(0);
  editor->sLocname1Click(int32_t(std::find(editor->sLocname1Items.begin(), editor->sLocname1Items.end(), "Shared") -
                                 editor->sLocname1Items.begin()));
  ASSERT_EQ(editor->sName1, "B1");
  editor->sBitBtn7Click();
  EXPECT_EQ(rows("dataname", "LOCNAME = 'Shared'"), 0);
  EXPECT_EQ(rows("datavend", "VENDOR = 'Beta'"), 1);
  EXPECT_EQ(rows("datavend", "VENDOR = 'Standard'"), 1);
  EXPECT_EQ(editor->svendor1Items[0], "All");
  EXPECT_TRUE(editor->OkEnabled);  // the lists loaded another layout

  // No: nothing goes.
  answerYes = false;
  const int left = rows("data2");
  editor->sBitBtn7Click();
  EXPECT_EQ(rows("data2"), left);
}

TEST_F(TEditorFixture, CancelKeepsTheCurrentFormatAndTheMainWindowsUnit) {
  state.CurrentVendor = "Standard";
  state.CurrentPaperModel = "Standard 85x55";
  state.CurrentPaperPrint = "";
  TPaperFormat inch = format("Mine", "Inches", "In");
  // Loading this layout turns the shared state to inches, three decimals. That change is what
  // cancelling has to undo.
  inch.Units = "in";
  insert(inch);
  editor->FormShow();
  EXPECT_EQ(editor->sNameLoc1, "Standard 85x55");
  editor->SelectVendor(int32_t(std::find(editor->svendor1Items.begin(), editor->svendor1Items.end(), "Mine") -
                               editor->svendor1Items.begin()));
  editor->sLocname1Click(0);
  ASSERT_EQ(editor->sName1, "In");
  EXPECT_EQ(state.UnitDecimals, 3);
  editor->sBitBtn5Click();
  // The close query belongs to the sequence: the state is checked only after both the cancel
  // button and the query, as when the window closes.
  EXPECT_TRUE(editor->FormCloseQuery());
  EXPECT_EQ(state.CurrentVendor, "Standard");
  EXPECT_EQ(state.CurrentPaperModel, "Standard 85x55");
  EXPECT_EQ(state.UnitDecimals, 2);
  EXPECT_EQ(state.UnitStep, 1.0f);
  EXPECT_EQ(state.EmuPerUnit, float(EmuPerMillimetre));
  // The table must stand on the main window's layout again, not on the one last browsed.
  EXPECT_EQ(data.dbf12->AsString("LOCNAME"), "Standard 85x55");
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(documentChanges, 0);

  // Ok takes the loaded layout's three names.
  editor->FormShow();
  editor->SelectVendor(int32_t(std::find(editor->svendor1Items.begin(), editor->svendor1Items.end(), "Mine") -
                               editor->svendor1Items.begin()));
  editor->sLocname1Click(0);
  editor->sBitBtn1Click();
  EXPECT_EQ(state.CurrentVendor, "Mine");
  EXPECT_EQ(state.CurrentPaperModel, "Inches");
  EXPECT_EQ(state.CurrentPaperPrint, "In");
  // All three names differ from the ones before, and the document is told of three changes, while
  // the format is applied once.
  EXPECT_EQ(documentChanges, 3);
  EXPECT_EQ(applied, 1);
}

TEST_F(TEditorFixture, LengthsAreSavedFromTheTagsAndALandscapeSheetKeepsItsTurn) {
  TPaperFormat f = a4(90, 50);
  f.Units = "in";
  f.Paper = "Custom";
  f.Landscape = true;
  // Width4 and Height3 describe the sheet as printed, already turned. The editor keeps the upright
  // size in its edits, so widthpap1 gets 200, and SheetWidth is 300 after the turn.
  f.Width4 = 300;  // the printed sheet: 300 wide, 200 high
  f.Height3 = 200;
  show(f);
  EXPECT_EQ(editor->widthpap1.Tag, 200 * mmTag);
  EXPECT_EQ(editor->SheetWidth, 300);
  editor->sBitBtn4Click();
  editor->sBitBtn3Click();
  ASSERT_TRUE(messages.empty()) << messages[0];
  data.FindLayout("Mine", "Cards", "Plain");
  // Exact although the layout is in inches: 90 mm shows as 3.543, and reading that back would give
  // 89.99.
  EXPECT_EQ(data.dbf12->AsFloat("DOCW"), 90.0);
  EXPECT_EQ(data.dbf12->AsFloat("DOCH"), 50.0);
  EXPECT_EQ(data.dbf12->AsFloat("WIDTH4"), 300.0);
  EXPECT_EQ(data.dbf12->AsFloat("HEIGHT3"), 200.0);
  EXPECT_EQ(data.dbf12->AsString("UNITS"), "in");
  // Loaded again, the sheet is the same way round, here and in the main window's preview.
  show(f, false);
  EXPECT_TRUE(editor->Landscape1);
  EXPECT_EQ(editor->SheetWidth, 300);
  EXPECT_EQ(editor->SheetHeight, 200);
  // The main window's preview is built from the stored row alone, so a second swap of width and
  // height would show here as 200 x 300.
  const TLayoutPreview main = MakeLayoutPreview(ReadPaperFormat(*data.dbf12), 230, 170);
  EXPECT_EQ(main.SheetWidth, 300);
  EXPECT_EQ(main.SheetHeight, 200);
}

TEST_F(TEditorFixture, ARefusedLayoutShowsItsRuleAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(TFormatEditorModel&)> edit;
    const char* message;
  } cases[] = {
      {"card 0", [](TFormatEditorModel& m) { m.Width1.Tag = 0; },
       "The card width must be between 1 mm and 300 mm, not 0 mm"},
      {"card typed 400", [](TFormatEditorModel& m) { m.SetEditValue(E::Width1, 400); },
       "The card width must be between 1 mm and 300 mm, not 400 mm"},
      {"margin -21", [](TFormatEditorModel& m) { m.LMargin1.Tag = -21 * mmTag; },
       "The left margin must be between -20 mm and 50 mm, not -21 mm"},
      {"space 51", [](TFormatEditorModel& m) { m.VSpace1.Tag = 51 * mmTag; },
       "The vertical space must be between 0 mm and 50 mm, not 51 mm"},
      {"31 columns", [](TFormatEditorModel& m) { m.col1.MaxValue = m.col1.Value = 31; }, ""},
      {"custom sheet 521",
       [](TFormatEditorModel& m) {
         m.SetPaperType(CustomPaperIndex);
         m.heightpap1.Tag = 521 * mmTag;
       },
       "The sheet height must be between 1 mm and 520 mm, not 521 mm"},
  };
  show(a4(85, 55));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Saving as new and saving over the old layout must both refuse. The reload in between throws
    // away the bad value left by the round before.
    for (bool asNew : {true, false}) {
      show(a4(85, 55), false);
      editor->sBitBtn4Click();
      messages.clear();
      const int layouts = rows("data2");
      c.edit(*editor);
      if (std::string(c.what) == "31 columns") {
        // The count edits hold 30 at most, so only the rule itself can meet 31.
        try {
          // EditedFormat still carries the 31, so the check throws and names the database field.
          // ADD_FAILURE is reached only if it does not.
          CheckPaperFormat(editor->EditedFormat());
          ADD_FAILURE();
        } catch (const EPaperRuleError& e) {
          EXPECT_EQ(e.Field, "NUMACROSS");
        }
        editor->sBitBtn2Click();
        EXPECT_TRUE(messages.empty());  // written held to what fits
        // Two columns of 85 are what a 210 sheet takes, so the 31 never reaches the table.
        EXPECT_EQ(rows("data2", "NAME = 'Plain - copy' AND NUMACROSS = 2"), 1);
        data.FindLayout("Mine", "Cards", "Plain - copy");
        // Removes the copy so that the second round, which saves under the same name, again finds
        // exactly one.
        data.dbf12->Delete();
        continue;
      }
      asNew ? editor->sBitBtn2Click() : editor->sBitBtn3Click();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], c.message);
      EXPECT_EQ(rows("data2"), layouts);
      // The stored row still has its first values, so a refused save over it changed nothing. The
      // columns named are ones the cases try to spoil.
      EXPECT_EQ(rows("data2", "DOCW = 85 AND DOCH = 55 AND MLEFT = 0 AND GY = 0"), 1);
      // Edit mode stays on after a refusal, leaving the values open to correction.
      EXPECT_TRUE(editor->EditMode);
    }
  }
  show(a4(85, 55), false);
  newFormat = [](TNewFormatModel& d) {
    // A name of blanks alone counts as missing.
    d.sName1 = "  ";
    return true;
  };
  messages.clear();
  editor->sBitBtn2Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "A paper format needs a manufacturer, a format name and a layout name.");
}

TEST_F(TEditorFixture, ADamagedRowLoadsHeldToTheLimitsWithANote) {
  // Each bad field is pulled to its nearest limit: width 0 becomes 1 mm, gap -5 becomes 0 and a
  // million columns become 30. The 3 rows are within limits and stay.
  TPaperFormat f = a4(0, 50);
  f.GX = -5 * mmTag;
  f.NumAcross = 1e6;
  f.NumDown = 3;
  insert(f);
  show(f, false);
  EXPECT_EQ(editor->Width1.Tag, 1 * mmTag);
  EXPECT_EQ(editor->HSpace1.Tag, 0);
  EXPECT_EQ(editor->col1.Value, 30);
  EXPECT_EQ(editor->row1.Value, 3);
  EXPECT_NE(editor->LoadNote.find("The card width"), std::string::npos) << editor->LoadNote;
  EXPECT_NE(editor->LoadNote.find("The number of columns"), std::string::npos);
  ASSERT_TRUE(editor->scpanelvl.has_value());
  // The preview draws what the sheet takes: 30 columns of a 1 mm card fit in 210 mm.
  EXPECT_EQ(editor->scpanelvl->CellCount(), 30 * 3);

  // A card and gap of no size at all holds to one column.
  editor->Width1.Tag = 0;
  editor->FitColumnsRows();
  EXPECT_EQ(editor->col1.Value, 1);
  editor->ArrangeCards();
  editor->ShowLayoutPreview();
  EXPECT_EQ(editor->col1.MaxValue, 1);
}

TEST_F(TEditorFixture, ARowThatIsNoNumberOrAFailedWriteIsToldNotThrown) {
  show(a4(85, 55));
  // SQLite keeps text that is no number even in a numeric column, so the load meets a width it
  // cannot convert. It must leave a note rather than throw, and still allow the row to be deleted.
  data.dbase1.Execute("UPDATE data2 SET DOCW = 'wide' WHERE NAME = 'Plain'");
  show(a4(85, 55), false);
  EXPECT_NE(editor->LoadNote.find("cannot be read"), std::string::npos) << editor->LoadNote;
  EXPECT_TRUE(editor->DeleteEnabled);

  // Makes writes on this connection fail while reads go on working, so rows() can still count.
  data.dbase1.Execute("PRAGMA query_only = ON");
  const int layouts = rows("data2");
  editor->sBitBtn4Click();
  editor->sBitBtn2Click();
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 tests for a prefix only; the rest of the message is left open.
  EXPECT_EQ(messages[0].rfind("The layout was not saved: ", 0), 0u) << messages[0];
  EXPECT_EQ(rows("data2"), layouts);
  // The table still holds the one layout, with no half-made record left behind by the failed
  // insert.
  EXPECT_EQ(data.dbf12->RecordCount(), 1);
  editor->sBitBtn7Click();
  // The refused delete adds a second message, and the row is still there.
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(rows("data2"), layouts);
}

TEST(NewFormatDialog, OkIsDisabledExactlyWhenTheCopiedNamesComeBack) {
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  TNewFormatModel d;
  d.Fill({"Zeta", "Alpha"}, "Alpha", "Cards", "Standard");
  EXPECT_EQ(d.sName1, "Standard - copy");
  // The vendors were passed in as Zeta, Alpha; the list comes out sorted.
  EXPECT_EQ(d.CatalogItems, (std::vector<std::string>{"Alpha", "Zeta"}));
  EXPECT_TRUE(d.OKBtnEnabled);
  d.sName1 = "Standard";
  // Setting the name does nothing by itself: OK is judged in sName1Change, which has to be called
  // after it.
  d.sName1Change();
  EXPECT_FALSE(d.OKBtnEnabled);
  // Changing the vendor alone does not judge again.
  d.Catalog1 = "Zeta";
  // The vendor now differs from the copied one, yet OK stays disabled until the name is next
  // changed.
  EXPECT_FALSE(d.OKBtnEnabled);
  d.Catalog1 = "Alpha";
  d.sName1 = "Standardx";
  d.sName1Change();
  EXPECT_TRUE(d.OKBtnEnabled);
}

// The sqlite3 tool reads what the editor wrote, and python recomputes the fits and the
// arrangement from those rows.
TEST_F(TEditorFixture, TheSqliteToolAndPythonAgreeWithTheEditor) {
  show(a4(85, 55));
  struct Made {
    std::string name;
    int64_t w, h, ml, mt, gx, gy;
    int columns, rows;
    bool landscape;
  };
  std::vector<Made> made;
  // Called after a save, so the tags are those of the layout now loaded.
  auto remember = [&](const std::string& name) {
    made.push_back({name, editor->Width1.Tag, editor->Height1.Tag, editor->LMargin1.Tag, editor->TMargin1.Tag,
                    editor->HSpace1.Tag, editor->VSpace1.Tag, editor->col1.Value, editor->row1.Value,
                    editor->Landscape1});
  };
  // Counts the saves and also steers the loop: round 0 is upright in millimetres, round 1 in
  // inches, round 2 in landscape. It goes up inside the save, through newFormat, so the three
  // rounds differ.
  int n = 0;
  newFormat = [&](TNewFormatModel& d) {
    d.sName1 = "Made " + std::to_string(++n);
    return true;
  };
  const double gaps[][2] = {{0, 0}, {3.5, 2}, {5, 7.25}};
  for (const auto& g : gaps) {
    editor->sBitBtn4Click();
    editor->SetUnits(n % 2 ? 2 : 0);
    editor->SetLandscape(n == 2);
    // The gaps are given in millimetres; the factor turns them into the edit's current unit, so
    // 3.5 is entered as about 0.138 in the inch round.
    editor->SetEditValue(E::HSpace1, g[0] / editor->EditorUnitFactor);
    editor->SetEditValue(E::VSpace1, g[1] / editor->EditorUnitFactor);
    editor->sBitBtn8Click();
    editor->sBitBtn2Click();
    remember(editor->sName1);
  }
  // Save and Modify over the last, then delete the first.
  editor->sBitBtn4Click();
  editor->SetEditValue(E::Width1, 80 / editor->EditorUnitFactor);
  editor->sBitBtn8Click();
  editor->sBitBtn3Click();
  // The save overwrote Made 3, so its old entry is replaced rather than joined by another.
  made.pop_back();
  remember(editor->sName1);
  show(format("Mine", "Cards", "Made 1"), false);
  editor->sBitBtn7Click();
  // Made 1 is gone from the database, leaving Made 2 and Made 3 as the two layouts the script has
  // to confirm.
  made.erase(made.begin());
  ASSERT_TRUE(messages.empty());

  const std::string expected = dir.file("expected.txt");
  {
    // The inner block closes the stream, so the file is complete on disk before python reads it.
    // Tags are written as whole numbers, which leaves no rounding to allow for.
    std::ofstream out(expected);
    for (const Made& m : made)
      out << m.name << '|' << m.w << '|' << m.h << '|' << m.ml << '|' << m.mt << '|' << m.gx << '|' << m.gy << '|'
          << m.columns << '|' << m.rows << '|' << m.landscape << '\n';
  }
  const std::string file = dataFolder() + "/" + PaperDatabaseFileName;
  // Closed first, so the other process reads a database this test no longer holds open.
  data.Close();
  std::string out;
  ASSERT_TRUE(vistrel::test::RunCommand("python3 '" VISTREL_SOURCE_DIR "/tests/printing/paper/check_format_editor.py' '" +
                                            file + "' '" + expected + "' 2>&1",
                                        out))
      << out;
  EXPECT_NE(out.find("2 layouts agree"), std::string::npos) << out;
}

}  // namespace
}  // namespace vistrel::printing
