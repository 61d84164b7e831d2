// test-label: pictureformats
// The main window offscreen: Add Image's open dialog offers every format, and each file another
// program wrote is placed with the pixels that program decodes; a PDF logo is put into a crop
// picture through its frame's Change; files that do not read, dropped or added, are told of.
#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <utility>

#include "app/contacts/DataModule.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "editors/pictures/PictureFrame.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "shapes/dtpAppServices.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/platform/imaging/PictureFormatFiles.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

class PictureFormatsWindow : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    if (window) test::CloseWindowUnsaved(window);
    qunsetenv("VISTREL_HOME");
  }

  // Chooses file in Add Image's dialog; the dialog's filters are kept.
  TdtpCropBitmap* addImage(const std::string& file) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      filters = dialog->nameFilters();
      dialog->selectFile(QString::fromStdString(file));
      static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_NO_THROW(window->Wiring().Actions().Action("acShapeAddBitmap")->trigger());
    return dynamic_cast<TdtpCropBitmap*>(window->Document().GetInsertShape());
  }

  vistrel::test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
  QStringList filters;
};

// The mean difference of the picture's channels from the judge's. The card keeps an opaque picture
// as JPEG, so the noisy little pictures come back close, not the same: a wrong picture is 60 off.
double meanDifference(const gr32::TBitmap32& picture, const imaging::test::TJudged& judged) {
  double sum = 0;
  for (int32_t y = 0; y < judged.Height; ++y)
    for (int32_t x = 0; x < judged.Width; ++x) {
      const uint8_t* e = judged.Rgba.data() + (static_cast<size_t>(y) * judged.Width + x) * 4;
      const uint32_t p = picture.GetPixel(x, y);
      sum += std::abs(static_cast<int>(p >> 16 & 255) - e[0]) + std::abs(static_cast<int>(p >> 8 & 255) - e[1]) +
             std::abs(static_cast<int>(p & 255) - e[2]);
    }
  return sum / (3.0 * judged.Width * judged.Height);
}

TEST_F(PictureFormatsWindow, AddImageOffersEveryFormatAndPlacesEachFileAsItsWriterDecodesIt) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  const std::string folder = dir.path().string();
  for (const char* name : {"rgb.psd", "pages.dcx", "rle8.bmp", "photo.wdp", "camera.nef"}) {
    SCOPED_TRACE(name);
    const imaging::test::TFormatFile f = imaging::test::FormatFile(name);
    ASSERT_TRUE(imaging::test::MakeFormatFile(folder, f));
    const imaging::test::TJudged judged = imaging::test::Judge(folder, f);
    ASSERT_GT(judged.Width, 0);
    TdtpCropBitmap* crop = addImage(dir.file(name));
    ASSERT_NE(crop, nullptr);
    const std::unique_ptr<gr32::TBitmap32> picture = test::PictureOf(*crop);
    ASSERT_EQ(picture->GetWidth(), judged.Width);
    ASSERT_EQ(picture->GetHeight(), judged.Height);
    EXPECT_LT(meanDifference(*picture, judged), 16.0);
  }
  // What the dialog offers first: every format it reads.
  ASSERT_FALSE(filters.isEmpty());
  for (const char* mask : {"*.pdf", "*.eps", "*.ps", "*.psd", "*.dcx", "*.wbmp", "*.dcm", "*.wdp", "*.cr2", "*.nef", "*.rle"})
    EXPECT_TRUE(filters.front().contains(mask)) << mask;

  // The EPS and PDF logos come on a clear sheet, twice as wide as high as their page.
  for (const char* name : {"logo.eps", "logo.pdf"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(imaging::test::MakeFormatFile(folder, imaging::test::FormatFile(name)));
    TdtpCropBitmap* crop = addImage(dir.file(name));
    ASSERT_NE(crop, nullptr);
    const std::unique_ptr<gr32::TBitmap32> logo = test::PictureOf(*crop);
    ASSERT_GT(logo->GetHeight(), 50);
    EXPECT_EQ(logo->GetWidth(), 2 * logo->GetHeight());
    EXPECT_EQ(logo->GetPixel(0, 0) >> 24, 0u);
    // The red disc's middle, a quarter across and halfway down.
    EXPECT_EQ(logo->GetPixel(logo->GetWidth() / 4, logo->GetHeight() / 2), 0xFFFF0000u);
  }
}

TEST_F(PictureFormatsWindow, APdfLogoIsChosenThroughThePictureFramesChange) {
  const std::string design = dir.file("picture.vsl");
  test::MakePictureCard(design, 40, 20, 12, 30, 40, 20);
  ASSERT_TRUE(imaging::test::MakeFormatFile(dir.path().string(), imaging::test::FormatFile("logo.pdf")));
  window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  TdtpAppServices services;
  services.Document = [&doc] { return static_cast<IdtpPageDocument*>(&doc); };
  services.OpenPicture = [&](const std::string&) -> std::optional<std::string> { return dir.file("logo.pdf"); };
  TdtpAppServicesScope scope(services);
  test::SelectOnly(doc, 0);
  editors::TfrBitmapShape* frame = test::PictureFrameOf(*window);
  ASSERT_NE(frame, nullptr);
  EXPECT_NO_THROW(frame->ChangeButton().click());
  auto& crop = static_cast<TdtpCropBitmap&>(*doc.GetShapes(0));
  const std::unique_ptr<gr32::TBitmap32> logo = test::PictureOf(crop);
  ASSERT_GT(logo->GetHeight(), 50);
  EXPECT_EQ(logo->GetWidth(), 2 * logo->GetHeight());
  EXPECT_EQ(logo->GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(logo->GetPixel(logo->GetWidth() / 4, logo->GetHeight() / 2), 0xFFFF0000u);
}

// Add Image's preview of a camera's raw file is what is cheap: the preview the camera stored in
// it where that covers the pane, else a half-size development (either file, developed whole, is
// the size of its sensor).
TEST_F(PictureFormatsWindow, TheOpenDialogPreviewsARawFileByItsOwnPreviewOrAtHalfSize) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  for (const auto& [name, sizes] : {std::pair{"shown.nef", "600 400 300 200"}, std::pair{"small.nef", "900 600"}})
    ASSERT_TRUE(imaging::test::MakeFormatFile(dir.path().string(), imaging::test::CameraRawFile(name, sizes)));
  window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* pane = dynamic_cast<TPicturePreviewPane*>(dialog->findChild<QWidget*>("PicturePreviewPane"));
    ASSERT_NE(pane, nullptr);
    seen = true;
    emit dialog->currentChanged(QString::fromStdString(dir.file("shown.nef")));
    EXPECT_TRUE(pane->IsShowingPicture());
    EXPECT_TRUE(pane->Details().text().startsWith("300 x 200")) << pane->Details().text().toStdString();
    const QImage shown = pane->findChild<QLabel*>("PreviewPicture")->pixmap().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 30, 30));
    emit dialog->currentChanged(QString::fromStdString(dir.file("small.nef")));
    EXPECT_TRUE(pane->IsShowingPicture());
    EXPECT_TRUE(pane->Details().text().startsWith("450 x 300")) << pane->Details().text().toStdString();
    dialog->reject();
  });
  window->Wiring().Actions().Action("acShapeAddBitmap")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(window->Document().GetShapeCount(), 1);
}

// Every message box is read and closed while it lives.
class TMessages {
 public:
  TMessages() {
    FBoxes.setInterval(5);
    QObject::connect(&FBoxes, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TMessageForm*>(w); form && form->isVisible()) {
          auto* text = form->findChild<QLabel*>("Message");
          FSeen.push_back(text ? text->text().toStdString() : std::string());
          form->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          FSeen.push_back(box->text().toStdString());
          box->reject();
        }
    });
    FBoxes.start();
  }
  // The first message that comes after what.
  std::string After(const std::function<void()>& what) {
    FSeen.clear();
    what();
    test::WaitForEvents([&] { return !FSeen.empty(); });
    return FSeen.empty() ? std::string() : FSeen.front();
  }

 private:
  QTimer FBoxes;
  std::vector<std::string> FSeen;
};

TEST_F(PictureFormatsWindow, AFileThatDoesNotReadIsToldOfInTheUsersLanguageAndNothingIsPlaced) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  ASSERT_TRUE(imaging::test::MakeFormatFile(dir.path().string(), imaging::test::FormatFile("rgb.psd")));
  std::vector<uint8_t> cut = imaging::test::ReadBytes(dir.file("rgb.psd"));
  cut.resize(cut.size() / 2);
  vistrel::test::WriteFileBytes(dir.file("cut.psd"), cut);
  vistrel::test::WriteFileBytes(dir.file("mask.msk"), std::vector<uint8_t>(300, 0x11));
  window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TMessages messages;
  const auto tried = [&](const std::string& name) {
    return messages.After([&] { EXPECT_EQ(addImage(dir.file(name)), nullptr); });
  };
  EXPECT_NE(tried("cut.psd").find("Damaged Photoshop picture"), std::string::npos);
  EXPECT_NE(tried("mask.msk").find("Pictures of the kind .msk cannot be read."), std::string::npos);
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  EXPECT_NE(tried("mask.msk").find("Obrazów rodzaju .msk nie można odczytać."), std::string::npos);
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  EXPECT_EQ(window->Document().GetShapeCount(), 1);
}

// A file named as a camera's raw file that is none (a header-less raw has nothing that says it
// is not one: LibRaw alone can tell), dropped on the page or chosen in Add Image.
TEST_F(PictureFormatsWindow, ARawNamedFileThatIsNoCameraFileIsToldOfWhenDroppedOrAdded) {
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  vistrel::test::WriteFileBytes(dir.file("notes.raw"), std::vector<uint8_t>(5000, 'x'));
  vistrel::test::WriteFileBytes(dir.file("blank.nef"), std::vector<uint8_t>(70000, 0));
  window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TMessages messages;
  qt::TQtControlHost& view = window->PageView();
  for (const char* name : {"notes.raw", "blank.nef"}) {
    SCOPED_TRACE(name);
    const std::string dropped = messages.After([&] {
      QMimeData files;
      files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file(name)))});
      const QPointF at = view.mapTo(window.get(), view.rect().center());
      // Qt hands a drop to the widget that took the drag's entry.
      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(window.get(), &enter);
      QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(window.get(), &drop);
      EXPECT_TRUE(drop.isAccepted());
    });
    const std::string told = "Cannot read the picture \"" + dir.file(name) + "\": Damaged camera raw picture";
    EXPECT_EQ(dropped, told);
    EXPECT_EQ(messages.After([&] { EXPECT_EQ(addImage(dir.file(name)), nullptr); }), told);
  }
  EXPECT_EQ(window->Document().GetShapeCount(), 1);
}

}  // namespace
}  // namespace vistrel::app
