// test-label: browser
#include "app/browser/DesignBrowser.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/AppState.h"
#include "app/dialogs/LangDialogs.h"
#include "app/dialogs/PathDialogEx.h"
#include "app/files/RecentFolders.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "tests/app/browser/BrowserFixtures.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Drives the design browser's form over a folder tree built afresh for each test, calling its
// handlers directly instead of running a modal loop. The fixture points a TAppState at that tree
// and hands its address to the form, so the state carries the mode in and a changed templates
// folder out. open() sets the mode, shows the form and runs the timer handler, after which
// captions, tile geometry and answers can be read at once. Callbacks stand in for the delete
// question and the two choosers.
std::vector<uint8_t> jpeg(int32_t width, int32_t height) { return test::JpegOf(width, height, 0x3070C0); }

// One thumb entry is enough for a tile, and its proportions decide the tile's shape: 270 by 150
// gives a wide tile, 150 by 270 a tall one.
void design(const std::string& file, int32_t thumbWidth, int32_t thumbHeight) {
  test::WriteContainer(file, {{"thumb", jpeg(thumbWidth, thumbHeight)}});
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    State.AppFolder = Dir.file("app/");
    State.LocalFolder = Dir.file("local/");
    State.TemplatesFolder = Dir.file("templates/");
    fs::create_directories(Dir.file("local"));
    test::WriteFileBytes(Dir.file("local/noimage.jpg"), jpeg(60, 60));
    // The template folders are listed by name, so Business, Sport calendars and Zoo are the rows
    // 0, 1 and 2 that the tests select.
    for (const char* d : {"templates/Business", "templates/Sport calendars", "templates/Zoo", "app/styles/Bold",
                          "app/textures/Paper", "app/newblank/Cards", "elsewhere/Other"})
      fs::create_directories(Dir.file(d));
    for (int i = 0; i < 5; ++i) design(Dir.file("templates/Business/card" + std::to_string(i) + ".vsl"), 270, 150);
    design(Dir.file("templates/Business/upright.vsl"), 150, 270);
    design(Dir.file("templates/Business/square.vsl"), 150, 150);
    design(Dir.file("templates/Sport calendars/year.vsl"), 270, 150);
    test::WriteFileBytes(Dir.file("app/styles/Bold/b.jpg"), jpeg(100, 40));
    Form = std::make_unique<TForm11>(nullptr, &State);
    Form->OnConfirmDelete = [this](const std::string& text) {
      Asked.push_back(text);
      return Answer;
    };
  }
  void TearDown() override { Form.reset(); }

  // Shows the browser for a mode as a caller does, without a modal loop.
  void open(const char* mode) {
    // The mode has to be in State before the form is shown. An earlier answer is cleared so that
    // it cannot pass for a new one, and the timer handler is run by hand because no event loop
    // fires it.
    State.BrowserMode = mode;
    Form->SelectedDesignFile.clear();
    Form->show();
    Form->Timer1Timer();
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> all;
    for (int n = 0; Form->Caption(n); ++n) all.push_back(Form->Caption(n)->text().toStdString());
    return all;
  }
  QRect tile(int n) const { return Form->Tile(n)->geometry(); }

  test::TempDir Dir;
  TAppState State;
  std::unique_ptr<TForm11> Form;
  std::vector<std::string> Asked;
  int32_t Answer = mrYes;
};

TEST_F(Browser, ListsTheFirstFolderWithTilesShapedByTheirThumbnails) {
  open("loadnew");
  // A tile area 633 pixels wide, listed again at that width.
  Form->resize(Form->width() + 633 - Form->ScrollBox1->viewport()->width(), 500);
  Form->DirectoryListBox1Change();
  Form->Timer1Timer();
  EXPECT_EQ(Form->lsf->currentRow(), 0);
  EXPECT_EQ(Form->BrowserFolder, State.TemplatesFolder + "Business/");
  EXPECT_EQ(captions(), (std::vector<std::string>{"card0", "card1", "card2", "card3", "card4", "square", "upright"}));
  EXPECT_TRUE(Form->ScrollBox1->isVisible());
  EXPECT_FALSE(Form->Image4->isVisible());
  EXPECT_TRUE(Form->sChangeFolder1->isVisible());
  EXPECT_TRUE(Form->lsb1->isVisible());
  ASSERT_EQ(Form->ScrollBox1->viewport()->width(), 633);
  // Columns start 148 pixels apart and rows 98 apart. A fifth column would start at 5 + 4 * 148 =
  // 597 and end at 733, beyond 633, so four fit.
  EXPECT_EQ(tile(0), QRect(5, 5, 136, 82));
  EXPECT_EQ(tile(3), QRect(449, 5, 136, 82));
  EXPECT_EQ(tile(4), QRect(5, 103, 136, 82));           // the fifth wraps
  // The added terms move narrower tiles in from their column's left edge. The portrait's 47 is
  // (136 - 42) / 2, but the square's 30 is not (136 - 82) / 2 = 27, so one centring formula does
  // not give both.
  EXPECT_EQ(tile(5), QRect(153 + 30, 103, 82, 82));     // square
  EXPECT_EQ(tile(6), QRect(301 + 47, 103, 42, 82));     // portrait
  // After a listing this caption starts 78 below its tile's top of 103. After the zoom round trip
  // below it is at 183, so its place depends on which path laid it out.
  EXPECT_EQ(Form->Caption(4)->geometry().topLeft(), QPoint(5, 181));

  // Zoom 2: half sizes, no captions; back at zoom 1 captions sit at 85 + 98k.
  Form->str1->setValue(2);
  // The column step and the tile are halved but the margin of 5 is not: 5 + 148 / 2 = 79, 136 / 2
  // = 68 and 82 / 2 = 41.
  EXPECT_EQ(tile(1), QRect(79, 5, 68, 41));
  EXPECT_EQ(tile(6).size(), QSize(21, 41));
  EXPECT_FALSE(Form->Caption(0)->isVisible());
  Form->Image2Click();
  EXPECT_TRUE(Form->Caption(0)->isVisible());
  EXPECT_EQ(Form->Caption(4)->geometry().topLeft(), QPoint(5, 183));
}

TEST_F(Browser, AClickAnswersTheDesignAndCancelLeavesTheResult) {
  open("loadnew");
  Form->clicker(1);
  EXPECT_EQ(Form->SelectedDesignFile, State.TemplatesFolder + "Business/card1.vsl");
  EXPECT_FALSE(Form->isVisible());
  State.BrowserMode = "loadnew";
  // The marker is set after the mode and before the form is shown, so it would reveal both a
  // clearing on show and an overwriting on cancel.
  Form->SelectedDesignFile = "kept";
  Form->show();
  Form->sButton1->click();
  EXPECT_EQ(Form->SelectedDesignFile, "kept");
}

TEST_F(Browser, LoadcalOpensTheCalendarsFolderAndOtherModesTheirRemembered) {
  open("loadcal");
  EXPECT_EQ(Form->lsf->currentItem()->text(), "Sport calendars");
  EXPECT_EQ(captions(), std::vector<std::string>{"year"});
  Form->close();
  // "loadnew" shares the group: it comes back to where "loadcal" listed.
  open("loadnew");
  EXPECT_EQ(Form->lsf->currentRow(), 1);
  // Row 2 is left behind under "loadnew". "style" then lists a folder of its own, and "creator"
  // must still return to row 2, since it shares the remembered row with "loadnew".
  Form->lsf->setCurrentRow(2);
  Form->DirectoryListBox1Change();
  Form->close();
  open("style");
  EXPECT_EQ(Form->BrowserFolder, State.AppFolder + "styles/Bold/");
  EXPECT_FALSE(Form->lsb1->isVisible());
  EXPECT_FALSE(Form->sChangeFolder1->isVisible());
  Form->clicker(0);
  EXPECT_EQ(Form->SelectedStyleFile, State.AppFolder + "styles/Bold/b.vsy");
  open("creator");
  EXPECT_EQ(Form->lsf->currentRow(), 2);
}

TEST_F(Browser, ARememberedFolderBeyondTheListSelectsNothing) {
  open("loadnew");
  Form->lsf->setCurrentRow(2);
  Form->DirectoryListBox1Change();
  Form->close();
  // Two folders remain, rows 0 and 1, so the remembered row 2 is out of range. It is not moved to
  // the nearest row: nothing is selected or listed.
  fs::remove_all(Dir.file("templates/Zoo"));
  open("creator");
  EXPECT_EQ(Form->lsf->currentRow(), -1);
  EXPECT_TRUE(captions().empty());
  EXPECT_TRUE(Form->ScrollBox1->isVisible());
}

TEST_F(Browser, DeleteAsksOnceAndRemovesTheDesignWithItsSideCars) {
  const std::string folder = State.TemplatesFolder + "Business/";
  test::WriteFileBytes(folder + "card2.jpg", jpeg(90, 50));
  std::ofstream(folder + "card2.vsy") << "style";
  open("loadnew");
  // A refusal is recorded too, which is why two questions are expected in the end although only
  // one deletion takes place.
  Answer = mrNo;
  Form->Deletefile1Click(2);
  EXPECT_TRUE(fs::exists(folder + "card2.vsl"));
  Answer = mrYes;
  Form->Deletefile1Click(2);
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_NE(Asked[1].find("card2"), std::string::npos);
  EXPECT_EQ(Asked[1].find("%"), std::string::npos);
  for (const char* ext : {".vsl", ".jpg", ".vsy"}) EXPECT_FALSE(fs::exists(folder + "card2" + ext)) << ext;
  EXPECT_EQ(captions().size(), 6u);  // listed again
}

TEST_F(Browser, LoadFromFileAnswersAnExistingFileOnly) {
  open("creatornew");
  std::string askedFolder;
  Form->OnPickDesignFile = [&](const std::string&, const std::string& folder) {
    askedFolder = folder;
    return State.TemplatesFolder + "missing.vsl";
  };
  Form->lsb1Click();
  EXPECT_EQ(askedFolder, State.TemplatesFolder);
  EXPECT_TRUE(Form->SelectedDesignFile.empty());
  // The detour through Zoo resolves to a file that exists, so the choice is accepted, and the
  // answer must be the very text chosen, not a normalised path. A missing file leaves the answer
  // empty.
  const std::string chosen = State.TemplatesFolder + "Zoo/../Business/card0.vsl";
  Form->OnPickDesignFile = [&](const std::string&, const std::string&) { return chosen; };
  Form->lsb1Click();
  EXPECT_EQ(Form->SelectedDesignFile, chosen);
}

TEST_F(Browser, ChangeFolderKeepsRecentFoldersAndCancelTouchesNothing) {
  open("loadnew");
  const std::string ini = RecentFoldersFile(State.LocalFolder);
  const std::string other = Dir.file("elsewhere");
  std::vector<std::string> offered;
  auto choose = [&](const std::string& path, int result) {
    // The callback stays in the form after choose() has returned, so path and result are captured
    // by value, while offered lives in the test body. The list is read before SetPath, as the user
    // would first see it.
    Form->OnExecPathDialog = [&, path, result](TPathDialogFormEx& dialog) {
      offered.clear();
      for (int i = 0; i < dialog.sLastUsed1->count(); ++i) offered.push_back(dialog.sLastUsed1->item(i)->text().toStdString());
      dialog.SetPath(path);
      EXPECT_TRUE(dialog.sBitBtn1->isEnabled());
      fs::create_directories(VISTREL_BINARY_DIR "/artefacts");
      dialog.resize(dialog.sizeHint().expandedTo(dialog.size()));
      EXPECT_TRUE(dialog.grab().toImage().save(VISTREL_BINARY_DIR "/artefacts/FolderChooser.png"));
      return result;
    };
    Form->sChangeFolder1Click();
  };
  // The recent folders hold paths without a trailing slash, whereas State.TemplatesFolder ends in
  // one, hence the added "/" in the checks.
  const std::string root = Dir.file("templates");
  choose(other, QDialog::Rejected);
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_EQ(State.TemplatesFolder, root + "/");
  EXPECT_EQ(offered, std::vector<std::string>{root});

  choose(other, QDialog::Accepted);
  EXPECT_EQ(LoadRecentFolders(ini, "-"), (std::vector<std::string>{root, other}));
  EXPECT_EQ(State.TemplatesFolder, other + "/");
  EXPECT_EQ(Form->BrowserFolder, other + "/Other/");

  // Comparing bytes also catches a cancel that rewrites the file with a different text but the
  // same folders.
  const auto before = test::ReadFileBytes(ini);
  choose(root, QDialog::Rejected);
  EXPECT_EQ(test::ReadFileBytes(ini), before);
  EXPECT_EQ(offered, (std::vector<std::string>{root, other}));
  EXPECT_EQ(State.TemplatesFolder, other + "/");
}

TEST_F(Browser, ScreenshotOfTheTiles) {
  open("loadnew");
  const QImage image = Form->grab().toImage();
  ASSERT_FALSE(image.isNull());
  fs::create_directories(VISTREL_BINARY_DIR "/artefacts");
  ASSERT_TRUE(image.save(VISTREL_BINARY_DIR "/artefacts/DesignBrowserTiles.png"));
  // The first tile shows its thumbnail's blue, not the placeholder.
  const QImage tilePicture = Form->Tile(0)->grab().toImage();
  // The thumbnail's colour has red 0x30 = 48 and blue 0xC0 = 192, so the limits of 100 and 150
  // leave room for JPEG loss and scaling.
  const QColor centre = tilePicture.pixelColor(68, 38);
  EXPECT_GT(centre.blue(), 150);
  EXPECT_LT(centre.red(), 100);
}

}  // namespace
}  // namespace vistrel::app
