// test-label: pictures
#include "app/dialogs/PictureOpenDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QWindow>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QTimer>

#include <functional>
#include <string>

#include "docengine/raster/dtpRasterFormats.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// A delimiter that belongs to a root stays: "C:\", "C:/" and "/" come back whole, while
// "D:\Pictures\" loses its last character. An empty folder stays empty.
TEST(PictureOpenDialog, InitialFolderDropsATrailingDelimiter) {
  const struct {
    const char* In;
    const char* Out;
  } rows[] = {
      {"/home/me/backgrounds/", "/home/me/backgrounds"}, {"/home/me/backgrounds", "/home/me/backgrounds"},
      {"C:\\", "C:\\"},  {"C:/", "C:/"}, {"D:\\Pictures\\", "D:\\Pictures"}, {"/", "/"}, {"", ""},
  };
  // Each row goes through the free function and through the setter, so the two cannot drift apart
  // unnoticed.
  for (const auto& row : rows) {
    EXPECT_EQ(DropTrailingPathDelimiter(row.In), row.Out) << row.In;
    TOpenImageEnDialog d;
    d.SetInitialDir(row.In);
    EXPECT_EQ(d.GetInitialDir(), row.Out);
  }
  // A fresh dialog, untouched by the rows, shows the defaults. The filter index counts from 1, not
  // 0.
  TOpenImageEnDialog d;
  EXPECT_TRUE(d.GetAutoSetFilter());
  EXPECT_TRUE(d.GetShowAVI());
  EXPECT_EQ(d.GetFilterIndex(), 1);
}

// Runs the dialog; act gets the shown file dialog once its modal loop runs and must end it.
bool runDialog(TOpenImageEnDialog& d, const std::function<void(QFileDialog&)>& act) {
  // Execute blocks in its modal loop, so the work is queued first and runs from inside that loop,
  // when the file dialog is already the active modal widget.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    act(*dialog);
    // An ASSERT that fails inside act only returns from act. Rejecting a dialog that is still open
    // lets Execute return, so the test fails instead of hanging.
    if (dialog->isVisible()) dialog->reject();
  });
  return d.Execute();
}

// Every test gets its own folder with one readable 40 x 30 picture, card.png.
struct PictureDialog : ::testing::Test {
  test::TempDir Dir;
  std::string Picture;
  void SetUp() override {
    Picture = Dir.file("card.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(Picture)));
  }
};

TEST_F(PictureDialog, StartsInTheFolderWithTheRegistryFiltersAndAPreview) {
  TOpenImageEnDialog d;
  // The slash is added on purpose: the dialog must still report the folder without it.
  d.SetInitialDir(Dir.path().string() + "/");
  // The automatic filter is on by default, so Execute replaces this one with the raster filter, as
  // the last check of the test shows.
  d.SetFilter("Stale|*.xyz");
  d.SetFileName(Picture);
  const bool chosen = runDialog(d, [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), Dir.path().string());
    const QStringList filters = dialog.nameFilters();
    // An ASSERT, because front() and back() below need a list that is not empty.
    ASSERT_GE(filters.size(), 3);
    EXPECT_TRUE(filters.front().startsWith("Graphic formats (")) << filters.front().toStdString();
    EXPECT_TRUE(filters.front().contains("*.png"));
    EXPECT_TRUE(filters.front().contains("*.jpg"));
    EXPECT_EQ(filters.back().toStdString(), "All Formats (*.*) (*.*)");
    EXPECT_EQ(dialog.selectedNameFilter(), filters.front());
    // The pane is looked up by object name as a plain QWidget and then cast, so a foreign widget
    // under the same name gives null and stops the test here.
    auto* pane = dynamic_cast<TPicturePreviewPane*>(dialog.findChild<QWidget*>("PicturePreviewPane"));
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isVisibleTo(&dialog));
    EXPECT_TRUE(pane->IsShowingPicture());
    // Run on a real X server (QT_QPA_PLATFORM=xcb under xvfb-run), the screen is kept in the build tree.
    if (QGuiApplication::platformName() == "xcb") {
      // The screen is grabbed only once the window is exposed, or the picture could miss the
      // dialog. The count of rounds is limited, so a window that never appears cannot hang the
      // test.
      for (int i = 0; i < 1000 && !(dialog.windowHandle() && dialog.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      QApplication::processEvents();
      QDir().mkpath(VISTREL_BINARY_DIR "/artefacts");
      QGuiApplication::primaryScreen()->grabWindow(0).save(VISTREL_BINARY_DIR "/artefacts/PictureOpenDialogScreen.png");
    }
    // QFileDialog makes accept() protected, while QDialog has it public. The call through the base
    // is virtual and still runs the file dialog's own accept.
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(d.GetFileName(), Picture);
  EXPECT_EQ(d.GetFilter(), GetRasterOpenFilter());
}

TEST_F(PictureDialog, CancelKeepsTheNameAndAnOwnFilterStays) {
  TOpenImageEnDialog d;
  // With the automatic filter off, the caller's pairs of name and mask are used: "Designs|*.vez"
  // becomes "Designs (*.vez)". Index 2 selects the second pair.
  d.SetAutoSetFilter(false);
  d.SetFilter("Designs|*.vez|Pictures|*.png");
  d.SetFilterIndex(2);
  d.SetFileName("before.png");
  const bool chosen = runDialog(d, [](QFileDialog& dialog) {
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Designs (*.vez)", "Pictures (*.png)"}));
    EXPECT_EQ(dialog.selectedNameFilter().toStdString(), "Pictures (*.png)");
    dialog.reject();
  });
  EXPECT_FALSE(chosen);
  EXPECT_EQ(d.GetFileName(), "before.png");
  EXPECT_EQ(d.GetFilter(), "Designs|*.vez|Pictures|*.png");
}

TEST_F(PictureDialog, AnotherModuleCanPutItsOwnPane) {
  TOpenImageEnDialog d;
  d.SetInitialDir(Dir.path().string());
  QLabel* made = nullptr;
  // The label gets the dialog as its parent, so Qt deletes it together with the dialog. After the
  // run only the pointer itself is tested, never the label.
  d.SetPreviewPane([&](QFileDialog& dialog) {
    made = new QLabel("design preview", &dialog);
    made->setObjectName("DesignPane");
    return made;
  });
  runDialog(d, [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLabel*>("DesignPane"), made);
    // An own pane replaces the standard one; the two do not stand side by side.
    EXPECT_FALSE(dialog.findChild<QWidget*>("PicturePreviewPane"));
  });
  EXPECT_TRUE(made);
}

TEST_F(PictureDialog, ThePreviewFollowsATypedName) {
  test::TempDir other;
  const std::string elsewhere = other.file("far.png");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Picture), QString::fromStdString(elsewhere)));
  TOpenImageEnDialog d;
  d.SetInitialDir(Dir.path().string());
  runDialog(d, [&](QFileDialog& dialog) {
    auto* pane = dynamic_cast<TPicturePreviewPane*>(dialog.findChild<QWidget*>("PicturePreviewPane"));
    auto* typed = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(pane && typed);
    // No file name was set, so the pane starts empty although the folder holds a picture.
    EXPECT_FALSE(pane->IsShowingPicture());
    const struct {
      std::string Typed;
      bool Shown;
    } rows[] = {{"card", false}, {"card.png", true}, {"card.pn", false}, {elsewhere, true}, {"", false}};
    // The rows share one dialog and their order matters: "card.pn" after "card.png", and "" after
    // the far picture, prove that an old preview goes away. A bare name is looked up in the
    // dialog's folder, a full path anywhere.
    for (const auto& row : rows) {
      typed->setText(QString::fromStdString(row.Typed));
      EXPECT_EQ(pane->IsShowingPicture(), row.Shown) << row.Typed;
    }
  });
}

TEST_F(PictureDialog, PreviewShowsPicturesAndSkipsWhatItCannotRead) {
  QFileDialog dialog;
  // Declared after the dialog it refers to, so it is destroyed first.
  TPicturePreviewPane pane(dialog);
  EXPECT_TRUE(pane.ShowFile(QString::fromStdString(Picture)));
  EXPECT_TRUE(pane.IsShowingPicture());
  const std::string damaged = Dir.file("damaged.png");
  auto bytes = test::ReadFileBytes(Picture);
  // Half of the file still begins as a proper PNG, so the damage shows only when the pixels are
  // read.
  bytes.resize(bytes.size() / 2);
  test::WriteFileBytes(damaged, bytes);
  EXPECT_FALSE(pane.ShowFile(QString::fromStdString(damaged)));
  test::WriteFileBytes(Dir.file("noise.jpg"), test::RandomBytes(3000, 7));
  EXPECT_FALSE(pane.ShowFile(QString::fromStdString(Dir.file("noise.jpg"))));
  EXPECT_FALSE(pane.ShowFile(QString::fromStdString(Dir.path().string())));
  EXPECT_FALSE(pane.ShowFile(""));
  // The first call did show a picture, so this proves that failed calls also clear what was shown
  // before.
  EXPECT_FALSE(pane.IsShowingPicture());
}

}  // namespace
}  // namespace vistrel::app
