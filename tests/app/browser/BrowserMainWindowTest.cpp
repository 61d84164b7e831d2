// test-label: browser
// File Open of the main window shows the design browser over the shipped templates; a click on a
// tile opens that design in the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/browser/DesignBrowser.h"
#include "app/files/DesignFiles.h"
#include "app/window/MainWindow.h"
#include "app/wizard/Welcome.h"
#include "docengine/document/dtpDocument.h"
#include "tests/app/browser/BrowserWindowFixtures.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

TEST(BrowserMainWindow, FileOpenShowsTheTemplatesAndAClickOpensOne) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  // The shipped templates stand for the user's own: documents are the build's content folder.
  qputenv("XDG_DOCUMENTS_DIR", VISTREL_BINARY_DIR "/resources");
  TAppState state;
  TDataModule data;
  auto window = std::make_unique<TfrmMain>(data, std::vector<std::string>{}, state);
  TForm11 browser(nullptr, &state);
  window->resize(1280, 900);
  window->show();
  test::RunEventsUntil([&] { return window->FadedIn(); }, test::kProgramWaitMs);
  ASSERT_TRUE(window->FadedIn());
  // Past the welcome dialog, as "Back to the editor" would.
  window->Welcome().CloseDialog();
  ASSERT_EQ(state.TemplatesFolder, VISTREL_BINARY_DIR "/resources/Vistrel templates/");

  std::string clicked;
  int32_t tiles = 0;
  test::WhenListed(browser, [&] {
    browser.Timer1Timer();
    tiles = static_cast<int32_t>(browser.Entries().size());
    fs::create_directories(VISTREL_BINARY_DIR "/artefacts");
    EXPECT_TRUE(browser.grab().toImage().save(VISTREL_BINARY_DIR "/artefacts/DesignBrowserMainWindow.png"));
    if (tiles == 0) {
      browser.reject();
      return;
    }
    tbi_thumb* tile = browser.Tile(tiles - 1);
    clicked = browser.Entries().back().File;
    test::ClickMiddle(*tile);
    if (browser.isVisible()) browser.reject();
  });
  window->acFileOpenExecute();

  EXPECT_GE(tiles, 3);
  ASSERT_FALSE(clicked.empty());
  EXPECT_EQ(window->Files().FileName(), clicked);
  EXPECT_FALSE(window->Document().GetModified());
  EXPECT_GT(window->Document().GetShapeCount(), 2);
  window->grab().toImage().save(VISTREL_BINARY_DIR "/artefacts/MainWindowAfterBrowserOpen.png");
  window->Document().SetModified(false);
  window.reset();
  qunsetenv("XDG_DOCUMENTS_DIR");
  qunsetenv("VISTREL_HOME");
}

}  // namespace
}  // namespace vistrel::app
