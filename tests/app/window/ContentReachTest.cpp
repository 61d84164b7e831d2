// test-label: linuxprogram
// The main window run as a user runs the built program: no content folder named, so every piece
// finds the content from the executable's place. The colour dialog a shape frame's colour panel
// opens lists the shipped palettes with their swatches filled and shows the screen picker's
// pipette, as does the panel; the texture inlay's folder lists collections of pictures; the
// retouch workshop's brush folder, the backgrounds and the clip-art hold pictures the program reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/resources/dtpResource.h"
#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/geometry/TextureSources.h"
#include "editors/retouch/RetouchBrushes.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// The pictures of a folder the program reads (every one of them must open).
size_t readablePictures(const fs::path& folder) {
  size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    SCOPED_TRACE(it->path().string());
    imaging::TIEBitmap picture;
    imaging::TIOParams params;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(it->path().string());
    EXPECT_NO_THROW(imaging::LoadImageFromBuffer(bytes.data(), bytes.size(), picture, params));
    if (picture.GetWidth() > 0) ++n;
  }
  return n;
}

// Runs as the program itself would: without VISTREL_DATA_DIR, put back afterwards.
class ContentReach : public ::testing::Test {
 protected:
  void SetUp() override {
    FDataDir = qgetenv("VISTREL_DATA_DIR");
    qunsetenv("VISTREL_DATA_DIR");
  }
  void TearDown() override { qputenv("VISTREL_DATA_DIR", FDataDir); }

 private:
  QByteArray FDataDir;
};

TEST_F(ContentReach, TheWindowsColourDialogTexturesBrushesBackgroundsAndClipartsFindTheirContent) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  const std::string content = VISTREL_BINARY_DIR "/resources/";
  EXPECT_EQ(state.AppFolder, content);

  // The rectangle's frame and its fill panel.
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), 1);
  doc.AddToSelection(doc.GetShapes(0));
  QApplication::processEvents();
  editors::TsColorPanel* found = nullptr;
  for (QWidget* child : window->ShapeTab().findChildren<QWidget*>())
    if (!found) found = dynamic_cast<editors::TsColorPanel*>(child);
  ASSERT_NE(found, nullptr);
  editors::TsColorPanel& panel = *found;
  // A picture, not only a name: a missing file still makes an icon object.
  EXPECT_FALSE(panel.sSpeedButton1()->icon().pixmap(QSize(16, 16)).isNull());

  editors::TsColorDialogEx dialog;
  panel.SetColorDialog(&dialog);
  int palettes = 0, coloured = 0;
  QString shown;
  bool picker = false;
  dialog.OnShow = [&](editors::TsColorDialogFormEx& form) {
    palettes = form.scpal->count();
    shown = form.scpal->currentData().toString();
    for (int32_t i = 0; i < form.MainPal->Grid().Count(); ++i)
      if (form.MainPal->Grid().ColorOf(i) != 0xFFFFFF) ++coloured;
    picker = !form.sSpeedButton1->icon().pixmap(QSize(16, 16)).isNull();
    form.sBitBtn2->click();
  };
  test::DoubleClick(*panel.sEditHex());
  EXPECT_GE(palettes, 5);
  EXPECT_EQ(shown, editors::kDefaultPaletteName);
  EXPECT_GT(coloured, 250);  // of 289 swatches; the palette is no list of whites
  EXPECT_TRUE(picker);
  panel.SetColorDialog(nullptr);

  // The texture inlay's collections, as the window hands them over.
  const fs::path textures = editors::TextureSources().Folder();
  ASSERT_FALSE(textures.empty());
  size_t collections = 0;
  std::error_code ec;
  for (fs::directory_iterator it(textures, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory() && readablePictures(it->path()) >= 3) ++collections;
  EXPECT_GE(collections, 2u);

  // The workshop's "From File" dialog starts here; each brush is one the workshop takes.
  const fs::path brushes = editors::BrushesFolder(GetResourceProgramFolder());
  EXPECT_EQ(brushes, fs::path(content + "brushes"));
  size_t takenBrushes = 0;
  for (fs::directory_iterator it(brushes, ec), end; !ec && it != end; it.increment(ec))
    if (editors::LoadBrushFile(it->path().string()).Picture) ++takenBrushes;
  EXPECT_GE(takenBrushes, 5u);

  // The background command's and the picture insert's open dialogs start in these.
  EXPECT_GE(readablePictures(state.BackgroundsFolder), 6u);
  EXPECT_GE(readablePictures(state.ClipartsFolder), 8u);

  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
