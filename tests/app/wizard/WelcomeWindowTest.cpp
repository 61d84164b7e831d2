// test-label: welcome
// The welcome dialog over a real main window on a profile of its own: shown after the fade-in with
// the recent designs, handing the window back however it closes, and switching the language and
// the skin of both windows.
#include "app/wizard/Welcome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/settings/SettingsTab.h"
#include "app/window/MainWindow.h"
#include "platform/lang/LangManager.h"
#include "tests/app/browser/BrowserFixtures.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Runs the dialog through its widgets, by clicks, emitted signals and synthetic mouse events, and
// checks the effect on the main window and on the shared AppState(). The fixture points the
// environment at a temporary profile, so a test that needs recent designs writes them before
// open() creates the window. From then on the dialog and the settings tab are reached through the
// window. Expected texts come from the language manager at the moment of the call, so the same
// constant gives another text after a language switch.
QString constant(const char* name) { return QString::fromStdString(lang::LangConstant(name)); }

class WelcomeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile location has to be set before open(), which creates the window that uses it.
    qputenv("VISTREL_HOME", QByteArray::fromStdString(Dir.file("home")));
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(Dir.file("Documents")));
    // recent() writes into this directory, and an ofstream doesn't create missing directories.
    fs::create_directories(Dir.file("home"));
  }
  void TearDown() override {
    if (Window) {
      // Cleared first so that close() finds no unsaved changes to ask about.
      Window->Document().SetModified(false);
      Window->close();
      Window.reset();
    }
    qunsetenv("VISTREL_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
  }
  // The recent list of the profile, newest first, as the program writes it.
  void recent(const std::vector<std::string>& files) {
    std::ofstream ini(Dir.file("home/history.ini"));
    // The section name is a single space and the keys count from 1: recent({a, b}) writes 1=a and
    // 2=b.
    ini << "[ ]\n";
    for (size_t i = 0; i < files.size(); ++i) ini << i + 1 << "=" << files[i] << "\n";
  }
  void open() {
    Window = test::OpenMainWindow({}, Data, AppState(), true);
    ASSERT_TRUE(Window->FadedIn());
  }
  Twelcome& welcome() { return Window->Welcome(); }
  TSettingsTab& settings() { return *Window->findChild<TSettingsTab*>("tsSettings"); }
  // Suspension has three signs that must agree: the dialog is up, the main window takes no input
  // and the tag is set. expectHandedBack() checks the reverse of all three.
  void expectSuspended() {
    EXPECT_TRUE(welcome().isVisible());
    EXPECT_FALSE(Window->isEnabled());
    EXPECT_EQ(AppState().MainTag, MainSuspendedTag);
  }
  void expectHandedBack() {
    EXPECT_FALSE(welcome().isVisible());
    EXPECT_TRUE(Window->isEnabled());
    EXPECT_EQ(AppState().MainTag, 0);
  }

  // Declaration order matters: members are destroyed from the bottom up, so the window goes before
  // the data module it was opened with, and the directory goes last.
  test::TempDir Dir;
  TDataModule Data;
  std::unique_ptr<TfrmMain> Window;
};

// Four entries are listed but gone.vsl is never created, so the thumbnails and the history both
// end up with three rows. Beta alone gets a picture beside it, which makes it the side-car case
// for both views.
TEST_F(WelcomeWindowTest, AfterTheFadeInTheRecentDesignsShowAndAThumbnailOpensItsEntry) {
  const std::string a = Dir.file("alpha.vsl"), gone = Dir.file("gone.vsl"), b = Dir.file("beta.vsl"),
                    c = Dir.file("gamma.vsl");
  test::MakeDesign(a, 0x0000FF);
  test::MakeDesign(b, 0x00FF00);
  test::MakeDesign(c, 0xFF0000);
  test::WriteFileBytes(Dir.file("beta.jpg"), test::JpegOf(40, 30, 0x123456));
  recent({a, gone, b, c});
  open();
  expectSuspended();
  EXPECT_EQ(welcome().height(), kWelcomeHeight);
  EXPECT_TRUE(welcome().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(welcome().isModal());
  EXPECT_EQ(welcome().windowTitle(), constant("acFileNew.Hint"));
  EXPECT_EQ(welcome().OpenButton()->text(), constant("acFileOpen.Hint"));
  // The main window hands the creator button its card creator.
  EXPECT_TRUE(welcome().CreatorButton()->isVisible());

  QListWidget& view = *welcome().Thumbnails();
  ASSERT_EQ(view.count(), 3);
  const std::vector<QString> captions = {"alpha", "beta", "gamma"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view.item(i)->text(), captions[static_cast<size_t>(i)]);
    // An icon never reports more than its real size, so asking for 400 by 400 reveals the size of
    // the picture itself.
    EXPECT_EQ(view.item(i)->icon().actualSize(QSize(400, 400)), QSize(kWelcomeThumbWidth, kWelcomeThumbHeight));
  }
  EXPECT_EQ(welcome().State().Thumbs()[1].Picture.Source, TTilePictureSource::tpSideCar);
  ASSERT_EQ(welcome().History()->count(), 3);

  // Hovering a history line with a side-car picture shows it; one without clears it.
  const auto hover = [&](int row) {
    // Item views receive mouse events on their viewport, and visualItemRect() uses viewport
    // coordinates, so the event is sent there and not to the list.
    QListWidget& list = *welcome().History();
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
  };
  hover(1);
  EXPECT_FALSE(welcome().HoverPicture()->pixmap().isNull());
  hover(0);
  EXPECT_TRUE(welcome().HoverPicture()->pixmap().isNull());

  // The main window runs again before the design opens, so its handlers see the opening.
  emit view.itemClicked(view.item(2));
  expectHandedBack();
  EXPECT_EQ(Window->Files().FileName(), c);
}

TEST_F(WelcomeWindowTest, FileNewShowsItAndEveryWayOfClosingHandsTheWindowBack) {
  open();
  // Dismisses the dialog shown at start, so that in the loop it is acFileNewExecute() that brings
  // it up.
  welcome().CloseDialog();
  int opened = 0, created = 0;
  // Stays true only if the window was already enabled and the tag cleared in every callback run;
  // one early call turns it false for good.
  bool enabledWhenRun = true;
  // Replaces the window's own handler, so clicking Open merely counts. The same goes for OnCreator
  // below.
  welcome().OnOpen = [&] {
    ++opened;
    enabledWhenRun = enabledWhenRun && Window->isEnabled() && AppState().MainTag == 0;
  };
  welcome().OnCreator = [&] {
    ++created;
    enabledWhenRun = enabledWhenRun && Window->isEnabled() && AppState().MainTag == 0;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> closers = {
      {"back to the editor", [&] { welcome().BackButton()->click(); }},
      {"open", [&] { welcome().OpenButton()->click(); }},
      {"creator", [&] { welcome().CreatorButton()->click(); }},
      {"window closed", [&] { welcome().close(); }},
      {"history without a line", [&] { emit welcome().History()->itemClicked(nullptr); }},
  };
  for (const auto& [name, closeIt] : closers) {
    SCOPED_TRACE(name);
    Window->acFileNewExecute();
    expectSuspended();
    EXPECT_TRUE(welcome().CreatorButton()->isVisible());
    closeIt();
    expectHandedBack();
  }
  // Five ways of closing ran, but each callback fired once: going back, closing the window and the
  // empty history click start nothing.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(enabledWhenRun);
}

TEST_F(WelcomeWindowTest, TheLanguageListReCaptionsBothWindowsAndTheSameLanguageDoesNothing) {
  open();
  QComboBox& languages = *welcome().Languages();
  // Equal counts matter because an index chosen here is used as an index into the settings list.
  ASSERT_EQ(languages.count(), settings().cbLanguage->count());
  const int english = languages.findText("English"), polish = languages.findText("Polski");
  ASSERT_GE(english, 0);
  ASSERT_GE(polish, 0);
  ASSERT_EQ(languages.currentIndex(), english);
  int switches = 0;
  QObject::connect(&settings(), &TSettingsTab::languageChanged, [&] { ++switches; });
  // setCurrentIndex() doesn't emit activated(), which Qt keeps for a choice by the user, so the
  // signal is emitted by hand.
  const auto choose = [&](int index) {
    languages.setCurrentIndex(index);
    emit languages.activated(index);
  };
  choose(english);
  EXPECT_EQ(switches, 0);

  choose(polish);
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(settings().cbLanguage->currentIndex(), polish);
  EXPECT_EQ(welcome().RecentLabel()->text(), "Ostatnie projekty");
  EXPECT_EQ(welcome().BackButton()->text(), "Powrót do edytora");
  EXPECT_EQ(welcome().windowTitle(), "Utwórz nowy dokument");
  EXPECT_EQ(welcome().LanguageLabel()->text(), "Język:");
  EXPECT_EQ(welcome().LanguageLabel()->text(), settings().sLabel18->text());
  EXPECT_EQ(Window->FileMenu().title(), constant("File1.Caption"));
  EXPECT_EQ(Window->FileMenu().title(), "&Plik");
  choose(polish);
  EXPECT_EQ(switches, 1);
  // Still open: a language is no choice of what to do.
  expectSuspended();
  // Besides checking the way back, this returns the shared language manager to English for tests
  // that follow.
  choose(english);
  EXPECT_EQ(welcome().RecentLabel()->text(), "Recent designs");
}

TEST_F(WelcomeWindowTest, TheSkinListSwitchesTheMainWindowAndTheThumbnailsTakeItsColour) {
  open();
  QComboBox& skins = *welcome().Skins();
  ASSERT_EQ(skins.count(), settings().swgl->count());
  // MatchFixedString ignores case, unlike the default search used for Standard below.
  const int graphite = skins.findText("Graphite", Qt::MatchFixedString);
  ASSERT_GE(graphite, 0);
  const vcl::TColor before = AppState().SkinBackColor;
  skins.setCurrentIndex(graphite);
  emit skins.activated(graphite);
  EXPECT_EQ(settings().swgl->currentIndex(), graphite);
  EXPECT_EQ(AppState().SkinThemeName, settings().swgl->itemText(graphite).toStdString());
  // The skin change ran the paint handler: the new colour is behind the thumbnails.
  EXPECT_NE(AppState().SkinBackColor, before);
  const QColor back = welcome().Look().Background;
  // TColor keeps red in the lowest byte and blue in the highest, the reverse of the usual RGB
  // order: red 0x11, green 0x22, blue 0x33 becomes 0x332211.
  EXPECT_EQ(AppState().SkinBackColor, vcl::TColor(back.red() | (back.green() << 8) | (back.blue() << 16)));
  // Switching back must restore the exact colour from the start, and it leaves AppState() as later
  // tests expect it.
  const int standard = skins.findText("Standard");
  skins.setCurrentIndex(standard);
  emit skins.activated(standard);
  EXPECT_EQ(AppState().SkinBackColor, before);
}

TEST_F(WelcomeWindowTest, ALogoOpensTheHomePage) {
  open();
  std::vector<std::string> opened;
  // Collects the address instead of opening it, so no browser starts during the test.
  welcome().OpenAddress = [&](const std::string& address) { opened.push_back(address); };
  for (QLabel* logo : {welcome().Logo(), welcome().NameLogo()}) {
    // A QLabel has no click signal, so the logos react to the mouse event itself; a release
    // without a press before it is enough.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(logo, &release);
  }
  // One entry for each of the two logos, both with the same address. Opening it doesn't count as
  // closing the dialog.
  EXPECT_EQ(opened, std::vector<std::string>(2, lang::LangConstant("homepage")));
  expectSuspended();
}

}  // namespace
}  // namespace vistrel::app
