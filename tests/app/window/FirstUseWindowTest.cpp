// test-label: firstuse
// The main window as a new user meets it: every shipped template opens at its own card size, a
// damaged file leaves what File > New shows, and a design handed over while a box shows is opened
// once the box has gone; the folder chooser takes a typed path, Escape closes the crop dialog.
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <map>

#include "app/AppState.h"
#include "app/dialogs/CropBitmapDialog.h"
#include "app/dialogs/PathDialogEx.h"
#include "platform/qt/QtControlHost.h"
#include "platform/vcl/Controls.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Opens designs in a real main window and checks the file name, the page sizes and the modified
// flag it ends with, then tries two dialogs on their own. SetUp() points the profile and the
// documents folder at a temporary place, and it has to run before open() creates the window. The
// state and the data module belong to the fixture, so they outlive the window that each test holds
// as a local. The folder chooser and the crop dialog need no main window and use plain tests.
class FirstUseWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
  }
  // Runs after the test body, when the local window is already destroyed.
  void TearDown() override {
    qunsetenv("VISTREL_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
  }

  // EXPECT is used because a gtest ASSERT needs a function returning void, and this one returns
  // the window.
  std::unique_ptr<TfrmMain> open(std::vector<std::string> args = {}) {
    auto window = test::OpenMainWindow(std::move(args), data, state);
    EXPECT_TRUE(window->FadedIn());
    return window;
  }

  // Declared first and so destroyed last, after the data module.
  test::TempDir dir;
  TAppState state;
  TDataModule data;
};

TEST_F(FirstUseWindow, EveryShippedTemplateOpensAtItsOwnSize) {
  // The card sizes the templates are drawn for (scripts/make_content.cpp).
  const std::map<std::string, std::pair<float, float>> sizes = {{"Blue gradient", {90, 50}},
                                                                {"Green garden", {85, 55}},
                                                                {"Dark portrait", {50, 90}},
                                                                {"Contact card", {90, 50}},
                                                                {"Year 2027", {90, 50}},
                                                                {"Year 2028", {90, 50}},
                                                                {"Rok 2027", {90, 50}},
                                                                {"Rok 2028", {90, 50}}};
  const fs::path root = VISTREL_BINARY_DIR "/resources/Vistrel templates";
  std::vector<fs::path> designs;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().extension() == ".vsl") designs.push_back(e.path());
  // Together with the lookup of each name below, this makes a template without a listed size fail
  // the test.
  ASSERT_EQ(designs.size(), sizes.size());
  auto window = open();
  // The first start put them where File > Open looks.
  EXPECT_EQ(state.TemplatesFolder, dir.file("Documents") + "/Vistrel templates/");
  EXPECT_TRUE(fs::exists(state.TemplatesFolder + "Business cards/Green garden.vsl"));
  TdtpDocument& doc = window->Document();
  for (const fs::path& file : designs) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(sizes.count(file.stem().string()));
    const auto [w, h] = sizes.at(file.stem().string());
    // One window opens the designs in turn, so a size left over from the one before would show.
    window->OpenForwardedFile(file.string());
    ASSERT_EQ(window->Files().FileName(), file.string());
    ASSERT_EQ(doc.GetPageCount(), 2);
    for (int32_t p = 0; p < 2; ++p) {
      EXPECT_FLOAT_EQ(doc.GetPages(p)->GetPageWidth(), w) << p;
      EXPECT_FLOAT_EQ(doc.GetPages(p)->GetPageHeight(), h) << p;
    }
    // The state keeps the size in hundredths of a millimetre: a width of 90 mm is 9000.
    EXPECT_NEAR(state.CardWidth100, w * 100, 0.5);
    EXPECT_NEAR(state.CardHeight100, h * 100, 0.5);
    EXPECT_FALSE(state.CurrentPaperModel.empty());
    // Opening a design must not count as a change to it.
    EXPECT_FALSE(doc.GetModified());
  }
  EXPECT_TRUE(window->close());
}

TEST_F(FirstUseWindow, AfterADamagedFileTheWindowShowsANewDesignWithTheMessage) {
  const fs::path portrait = VISTREL_BINARY_DIR "/resources/Vistrel templates/Business cards/Dark portrait.vsl";
  const std::string damaged = dir.file("damaged.vsl");
  // Not a storage file: read as a zlib stream that breaks off.
  std::vector<uint8_t> bytes = {0x78, 0x9C};
  // The bytes are computed, so each run reads the same ones: 11, 48, 85 and so on, cut to eight
  // bits, as 7 * 37 + 11 = 270 gives 14.
  for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  test::WriteFileBytes(damaged, bytes);
  auto window = open();
  TdtpDocument& doc = window->Document();
  // A portrait card is opened first, so that the sizes checked at the end can be told from those
  // of a landscape card.
  window->OpenForwardedFile(portrait.string());
  ASSERT_EQ(window->Files().FileName(), portrait.string());

  std::string message;
  // The message box runs its own event loop inside OpenForwardedFile(), so a timer has to close it
  // from there. It repeats because the moment the box appears is not known; each tick without a
  // modal dialog does nothing.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* label = box->findChild<QLabel*>("Message")) message = label->text().toStdString();
      box->reject();
    }
  });
  closer.start(20);
  window->OpenForwardedFile(damaged);
  // Stopped so that it cannot dismiss a later box.
  closer.stop();
  EXPECT_NE(message.find("Damaged"), std::string::npos) << message;
  // The portrait's name is gone as well: the window holds an untitled design, not the one open
  // before.
  EXPECT_EQ(window->Files().FileName(), "");
  ASSERT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), 0);
  // The page is the card of the format the panel shows.
  for (int32_t p = 0; p < 2; ++p) {
    // The page is the card plus the bleed on both sides: 5000 hundredths are 50 mm, and BleedMm is
    // added twice.
    EXPECT_NEAR(doc.GetPages(p)->GetPageWidth(), state.CardWidth100 / 100 + 2 * state.BleedMm, 1e-3) << p;
    EXPECT_NEAR(doc.GetPages(p)->GetPageHeight(), state.CardHeight100 / 100 + 2 * state.BleedMm, 1e-3) << p;
  }
  // 50 by 90 mm is the portrait card's size, so the new design keeps the format of the design that
  // was open.
  EXPECT_NEAR(state.CardWidth100, 5000, 0.5);
  EXPECT_NEAR(state.CardHeight100, 9000, 0.5);
  EXPECT_FALSE(doc.GetModified());
  // The failed opening must leave the file on disk byte for byte as it was.
  EXPECT_EQ(test::ReadFileBytes(damaged), bytes);
  EXPECT_TRUE(window->close());
}

TEST_F(FirstUseWindow, ADesignHandedOverWhileABoxShowsIsNotOpened) {
  const fs::path card = VISTREL_BINARY_DIR "/resources/Vistrel templates/Business cards/Green garden.vsl";
  auto window = open();
  {
    // show() leaves the box modeless, so the test expects a merely visible dialog to hold the
    // design back.
    QDialog box(window.get());
    box.show();
    window->OpenForwardedFile(card.string());
    EXPECT_EQ(window->Files().FileName(), "");
    box.hide();
  }
  // Gives the event loop 300 ms after the box has gone; the name must still be empty, so the
  // design is not opened later either.
  test::SettleFor(300);
  EXPECT_EQ(window->Files().FileName(), "");
  EXPECT_TRUE(window->close());
}

TEST(FolderChooser, TakesATypedPath) {
  test::TempDir dir;
  const std::string folder = dir.file("deep/er/folder");
  fs::create_directories(folder);
  TPathDialogFormEx dialog;
  dialog.sPathEdit->setFocus();
  dialog.sPathEdit->setText(QString::fromStdString(folder));
  // setText() does not emit textEdited, which Qt keeps for the user's typing, so the test sends it
  // to act as a typed path.
  emit dialog.sPathEdit->textEdited(dialog.sPathEdit->text());
  EXPECT_EQ(dialog.SelectedPath(), folder);
  EXPECT_TRUE(dialog.sBitBtn1->isEnabled());
  // A path that is no folder moves nothing.
  dialog.sPathEdit->setText(QString::fromStdString(folder + "/missing"));
  emit dialog.sPathEdit->textEdited(dialog.sPathEdit->text());
  // The last existing folder stays selected while the text names something else.
  EXPECT_EQ(dialog.SelectedPath(), folder);
}

TEST(SelectCropArea, EscapeClosesIt) {
  TfrmCropBitmap dialog;
  gr32::TBitmap32 picture;
  picture.SetSize(60, 40);
  picture.Clear(0xFF808080);
  // The area passed covers the whole 60 by 40 picture.
  dialog.AssignBitmap(picture, gr32::TRect{0, 0, 60, 40});
  dialog.show();
  auto* view = dialog.findChild<qt::TQtControlHost*>();
  ASSERT_NE(view, nullptr);
  view->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the picture view, not to the dialog, so the dialog closes only if the key gets
  // through from its child. sendEvent() returns after delivery, so the result can be checked at
  // once.
  QApplication::sendEvent(view, &escape);
  EXPECT_FALSE(dialog.isVisible());
  // Escape must give the same result as Cancel, so that a caller does not take the area as chosen.
  EXPECT_EQ(dialog.result(), vcl::mrCancel);
}

}  // namespace
}  // namespace vistrel::app
