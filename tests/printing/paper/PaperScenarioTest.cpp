// test-label: paper
// A design made for a format of its own, opened on a fresh profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppState.h"
#include "docengine/document/dtpDocument.h"
#include "printing/paper/MainPaper.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

// One start of the program on a profile: its folders, its database, its main window's design.
struct TProfile {
  // The paper window is built on state and data and holds a pointer to doc, so it is declared
  // after them: members are destroyed in reverse order, and the window goes first.
  app::TAppState state;
  Tdatamod data;
  TdtpDocument doc;
  std::unique_ptr<TfrmMainPaper> paper;
  std::string note;

  explicit TProfile(const std::string& home) {
    // The folder names are answered here instead of from the environment, so each profile lives
    // under its own home; a name not listed gets an empty string.
    state.StartMainWindow(app::ResolveAppFolders([&](const std::string& name) {
      if (name == "VISTREL_HOME") return home;
      if (name == "VISTREL_DATA_DIR") return std::string(VISTREL_BINARY_DIR "/resources");
      return std::string();
    }));
    state.MainTag = 0;
    // The folders are read from state, so this has to follow StartMainWindow.
    note = OpenUserPaperDatabase(data, state.DataFolder, PaperSeedFile(state.AppFolder));
    doc.SetBounds(0, 0, 800, 600);
    doc.New();
    doc.SetPageCount(2);
    paper = std::make_unique<TfrmMainPaper>(state, data);
    paper->SetDocument(&doc);
    paper->sdblselectClick();
  }
  int layouts() {
    // A look-up leaves its filter on the table, and RecordCount would then count just the rows
    // found.
    data.dbf12->ClearFilter();
    return data.dbf12->RecordCount();
  }
  void open(const std::string& file) {
    doc.LoadFromFile(file);
    paper->AfterDesignRead();
  }
};

TEST(PaperScenario, ADesignsOwnFormatIsAddedOnceOnAFreshProfileAndItsSheetShown) {
  vistrel::test::TempDir dir;
  const std::string design = dir.file("card.vsl");
  {
    // The maker has a home of its own, so the design file is the one way the format can reach the
    // fresh profile.
    TProfile maker(dir.file("maker"));
    EXPECT_EQ(maker.note, "");
    TPaperFormat f;
    f.Vendor = "Drukarnia Łódź";
    f.LocName = "Wizytówki 85x55";
    f.Name = "A5, 2 x 3";
    f.Paper = "A5";
    f.Units = "mm";
    // The card is given in millimetres, the margins and gaps in EMU. Across the A5 sheet that
    // makes 14 + 2 x 55 + 10 = 134 of 148 mm, and down it 10 + 2 x 85 + 2 = 182 of 210 mm.
    f.DocW = 55;
    f.DocH = 85;
    f.MLeft = 14 * EmuPerMillimetre;
    f.MTop = 10 * EmuPerMillimetre;
    f.GX = 10 * EmuPerMillimetre;
    f.GY = 2 * EmuPerMillimetre;
    f.NumAcross = 2;
    f.NumDown = 2;
    f.LayoutGroup = "Business Cards";
    maker.data.dbf12->Insert(f.Fields());
    maker.data.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
    maker.data.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
    maker.state.CurrentVendor = f.Vendor;
    maker.state.CurrentPaperModel = f.LocName;
    maker.paper->sdblselectClick();
    maker.paper->SetBleedText("2");
    maker.doc.GetPages(0)->ShapeAdd(vistrel::test::box(5, 5, 20, 10, "name"));
    // This has to come before SaveToFile, since the saved file must carry the format.
    maker.paper->BeforeDesignSave();
    maker.doc.SaveToFile(design);
  }

  TProfile fresh(dir.file("fresh"));
  EXPECT_EQ(fresh.note, "");
  EXPECT_TRUE(std::filesystem::exists(dir.file("fresh/data/data2.ADB")));
  // Counted before the design is opened, so the test doesn't depend on how many formats the seed
  // holds.
  const int shipped = fresh.layouts();
  fresh.open(design);
  EXPECT_EQ(fresh.layouts(), shipped + 1);
  EXPECT_EQ(fresh.paper->LastMessage, "");
  EXPECT_EQ(fresh.state.CurrentVendor, "Drukarnia Łódź");
  EXPECT_EQ(fresh.paper->spaper, "Wizytówki 85x55");
  EXPECT_FLOAT_EQ(fresh.state.BleedMm, 2);
  // The bleed lies on both sides of the card: 55 + 2 x 2 = 59 wide and 85 + 2 x 2 = 89 high.
  EXPECT_FLOAT_EQ(fresh.doc.GetPages(0)->GetPageWidth(), 59);
  EXPECT_FLOAT_EQ(fresh.doc.GetPages(1)->GetPageHeight(), 89);
  EXPECT_FLOAT_EQ(fresh.doc.GetPages(1)->GetMarginLeft(), 0);
  EXPECT_FALSE(fresh.doc.GetModified());
  ASSERT_TRUE(fresh.paper->scpanelvl.has_value());
  EXPECT_EQ(fresh.paper->sLayout1Caption, "Layout ( A5 )");
  EXPECT_EQ(fresh.paper->scpanelvl->Width, 70);   // 148 / 2.12
  EXPECT_EQ(fresh.paper->scpanelvl->Height, 99);  // 210 / 2.12
  EXPECT_EQ(fresh.paper->scpanelvl->CellCount(), 4);
  // The second column starts one card and one gap after the margin: 14 + 55 + 10 = 79 mm, which is
  // 37.26 preview pixels, rounded to 37.
  EXPECT_EQ(fresh.paper->scpanelvl->ShapeByName("vlx2")->Left, 37);  // (14 + 65) / 2.12
  // Opening with the bleed the design was made with moves nothing.
  EXPECT_FLOAT_EQ(fresh.doc.GetPages(0)->GetShapes(0)->GetDocLeft(), 5);

  // The second opening finds the format already in the tables, so the count must not grow again.
  fresh.open(design);
  EXPECT_EQ(fresh.layouts(), shipped + 1);
}

}  // namespace
}  // namespace vistrel::printing
