// test-label: shell
// The main window in the test's own process: the defaults of a first start, a design from the
// command line, forwarded designs and the settings written at closing.
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTabBar>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/settings/UserSettings.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/ini/IniFiles.h"
#include "platform/qt/QtControlHost.h"
#include "printing/paper/MainPaper.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// The window on a profile of its own; the fade-in is driven by its 1 ms timer.
class MainWindowOnAFreshProfile : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test and calls this before the test body, so the
  // variable is in place before open() creates a window. Each test gets its own temporary folder,
  // so settings written by one test cannot become the starting values of another.
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  }
  void TearDown() override { qunsetenv("VISTREL_HOME"); }

  // The fade-in check is an EXPECT because the ASSERT macros return without a value and so compile
  // only in functions returning void. A failed check is recorded and the test still receives its
  // window.
  std::unique_ptr<TfrmMain> open(std::vector<std::string> args = {}) {
    auto window = test::OpenMainWindow(std::move(args), data, state);
    EXPECT_TRUE(window->FadedIn());
    return window;
  }

  // The window is a local of the test body, so it is destroyed before these members. Keep it that
  // way, since the window is opened on this data and state.
  test::TempDir dir;
  TAppState state;
  TDataModule data;
};

TEST_F(MainWindowOnAFreshProfile, StartsWithTheDefaultsOfANewDesign) {
  auto window = open();
  TdtpDocument& doc = window->Document();
  EXPECT_EQ(state.MainTag, 0);
  EXPECT_EQ(state.UnitLabel, "mm");
  EXPECT_FLOAT_EQ(state.UnitFactor, 1.0f);
  EXPECT_TRUE(window->Paper().sRadioButton2);
  EXPECT_FALSE(window->Paper().sRadioButton1);
  EXPECT_EQ(doc.GetHelperMethod(), TdtpHelperMethodType::hmNone);
  EXPECT_FALSE(doc.GetSnapToGrid());
  EXPECT_FLOAT_EQ(state.GridSizeOption, 1.0f);
  EXPECT_FLOAT_EQ(doc.GetDefaultGridSize(), 1.0f);
  EXPECT_EQ(state.CurrentVendor, "Standard");
  EXPECT_EQ(state.CurrentPaperModel, "Standard 90x50");
  EXPECT_EQ(state.CutMarkType, 1);
  EXPECT_NEAR(doc.GetRenderDPI(), 300.0, 1e-3);
  EXPECT_EQ(window->Settings().FPrintQuality, 2);
  EXPECT_EQ(window->Settings().FResampleMethod, 2);
  EXPECT_EQ(window->Settings().FMultiSelectMethod, 1);
  EXPECT_TRUE(doc.GetFontEmbedding());
  EXPECT_TRUE(doc.GetOptimizedPrinting());
  EXPECT_FALSE(doc.GetShowMargins());
  EXPECT_FALSE(doc.GetModified());
  EXPECT_FLOAT_EQ(state.BleedMm, 0.0f);
  EXPECT_FALSE(window->Paper().sCheckBox4);
  // The page and tab counts are ASSERTs because the lines after them index entries 0 and 1, which
  // must exist.
  ASSERT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPages(0)->GetName(), "Front");
  EXPECT_EQ(doc.GetPages(1)->GetName(), "Back");
  ASSERT_EQ(window->PageTabs().count(), 2);
  EXPECT_EQ(window->PageTabs().tabText(0), "Front");
  EXPECT_EQ(window->PageTabs().tabText(1), "Back");
  // The standard card with no bleed.
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(doc.GetPages(i)->GetPageWidth(), 90.0f) << i;
    EXPECT_FLOAT_EQ(doc.GetPages(i)->GetPageHeight(), 50.0f) << i;
  }
  EXPECT_TRUE(window->PageView().isVisible());
  EXPECT_EQ(window->Files().FileName(), "");

  // Closing without changes asks nothing and writes the settings.
  EXPECT_TRUE(window->close());
  const std::string ini = state.LocalFolder + "Vistrel.ini";
  ASSERT_TRUE(std::filesystem::exists(ini));
  // The file is read back with empty defaults, so a missing key fails the comparison instead of
  // passing as the expected value. The texts also pin the number format: a grid size of 1.0 is
  // stored as "1" and the resolution as "300", without decimals.
  ini::TMemIniFile file(ini);
  EXPECT_EQ(file.ReadString("Render", "RenderDPI", ""), "300");
  EXPECT_EQ(file.ReadString("Paper", "Vendor", ""), "Standard");
  EXPECT_EQ(file.ReadString("View", "GridSize", ""), "1");
}

TEST_F(MainWindowOnAFreshProfile, OpensTheFirstDesignOfTheCommandLineOnly) {
  const std::string a = dir.file("a.vsl"), b = dir.file("b.vsl");
  // The two designs differ in colour, red and green in $BBGGRR order, but the file name is what
  // tells below which one was opened.
  test::MakeDesign(a, 0x0000FF);
  test::MakeDesign(b, 0x00FF00);
  auto window = open({a, b});
  TdtpDocument& doc = window->Document();
  EXPECT_EQ(window->Files().FileName(), a);
  ASSERT_GE(doc.GetPageCount(), 1);
  ASSERT_EQ(doc.GetPages(0)->GetShapeCount(), 1);
  EXPECT_EQ(doc.GetPages(0)->GetShapes(0)->ClassName(), "TdtpRectangleShape");
  // Loading a design must not count as an edit.
  EXPECT_FALSE(doc.GetModified());
  EXPECT_EQ(state.MainTag, 0);
  EXPECT_EQ(window->PageTabs().count(), doc.GetPageCount());
}

TEST_F(MainWindowOnAFreshProfile, AForwardedDesignIsNotOpenedWhileADialogShows) {
  const std::string a = dir.file("a.vsl");
  test::MakeDesign(a, 0x0000FF);
  auto window = open();
  {
    // The dialog is shown with show(), not exec(), so the test keeps control while it is visible.
    // Its destructor detaches it from the parent window, so the window does not delete it again.
    QDialog dialog(window.get());
    dialog.show();
    window->OpenForwardedFile(a);
    EXPECT_EQ(window->Files().FileName(), "");
    dialog.hide();
  }
  // Waiting after the dialog has gone gives a postponed opening time to happen. The name must
  // still be empty: the refused request is dropped, not queued, and only a new call opens the
  // design.
  test::SettleFor(300);
  EXPECT_EQ(window->Files().FileName(), "");
  window->OpenForwardedFile(a);
  EXPECT_EQ(window->Files().FileName(), a);
  EXPECT_FALSE(window->Document().GetModified());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->close());
}

}  // namespace
}  // namespace vistrel::app
