// test-label: pictures
// The crop picture with the application's Qt dialogs installed: the crop dialog on a picture, a
// drag of a band handle, OK as one undo step, Cancel, and the picture asked for first.
#include "app/dialogs/CropPictureServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/dialogs/CropBitmapDialog.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "tests/app/dialogs/CropDialogFixtures.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using gr32::TFloatRect;
using gr32::TRect;

// Acts on the modal window of type W once its loop runs: other modal windows opened before it (a
// file dialog that is closing) are waited out by posting again, a bounded number of times.
template <typename W>
void whenModal(std::function<void(W&)> act, int tries = 50) {
  QTimer::singleShot(0, [act, tries] {
    W* w = dynamic_cast<W*>(QApplication::activeModalWidget());
    if (!w) {
      ASSERT_GT(tries, 0) << "the dialog never opened";
      whenModal<W>(act, tries - 1);
      return;
    }
    act(*w);
  });
}

// A 600 x 400 picture in a 60 x 40 mm crop picture with a mask effect, on a document, and the
// shell's services installed with the Qt dialogs.
struct CropPictureServices : ::testing::Test {
  test::TempDir Dir;
  TdtpDocument Doc;
  TdtpCropBitmap* Crop = nullptr;
  std::unique_ptr<TdtpAppServicesScope> Restore;
  void SetUp() override {
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    Restore = std::make_unique<TdtpAppServicesScope>(TdtpAppServices{});
    TdtpAppServices shell;
    shell.Document = [this] { return &Doc; };
    shell.BackgroundsFolder = [this] { return Dir.path().string() + "/"; };
    shell.ImageDpiDivisor = [] { return 2; };
    InstallCropPictureServices(nullptr, shell);
    auto owned = std::make_unique<TdtpCropBitmap>();
    Crop = owned.get();
    Doc.ShapeAdd(std::move(owned));
    Crop->SetDocBounds(10, 10, 60, 40);
    Crop->EffectAddClass(TdtpMaskEffect::StaticClass(), true);
  }
  void loadPicture() {
    gr32::TBitmap32 picture;
    test::FillPattern(picture, 600, 400);
    Crop->GetImage()->LoadFromBitmap(&picture, ".png");
    Crop->SetCropRect({0, 0, 600, 400});
    Doc.UndoClear();
  }
};

TEST_F(CropPictureServices, TheShellsHooksAreInstalled) {
  EXPECT_EQ(AppDocument(), &Doc);
  EXPECT_EQ(AppImageDpiDivisor(), 2);
  EXPECT_EQ(AppBackgroundsFolder(), Dir.path().string() + "/");
  // Without a picture the crop dialog hook shows nothing.
  EXPECT_FALSE(AppCropPicture(TdtpCropDialogRequest{}));
}

TEST_F(CropPictureServices, DragOfAHandleKeepsTheAspectAndOkIsOneUndoStep) {
  loadPicture();
  TRect shown;
  whenModal<TfrmCropBitmap>([&](TfrmCropBitmap& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Select Crop Area");
    EXPECT_EQ(form.GetScale(), 200);
    EXPECT_EQ(form.GetMask(), Crop->GetEffects(0));
    shown = form.GetCropBox();
    // The top-left corner pulled in: the band shrinks by the smaller ratio, keeping 3:2.
    const TFloatRect a = form.Band()->GetAdjustedLocation();
    test::DragInCropView(form, QPointF(a.Left, a.Top), QPointF(a.Left + 40, a.Top + 10));
    const TRect box = form.GetCropBox();
    EXPECT_NEAR(double(box.Width()) / box.Height(), 1.5, 0.01);
    EXPECT_LT(box.Width(), 600);
    EXPECT_EQ(box.Right, 600);
    form.OkButton()->click();
  });
  Crop->Edit();
  EXPECT_EQ(shown, (TRect{0, 0, 600, 400}));
  const TRect chosen = Crop->GetCropRect();
  EXPECT_NE(chosen, (TRect{0, 0, 600, 400}));
  EXPECT_NEAR(double(chosen.Width()) / chosen.Height(), 1.5, 0.01);
  EXPECT_FALSE(Crop->GetPreview());
  ASSERT_GT(Doc.GetUndoCount(), 0);
  Doc.Undo();
  EXPECT_EQ(Doc.GetUndoCount(), 0) << "the crop is one undo step";
  EXPECT_EQ(Crop->GetCropRect(), (TRect{0, 0, 600, 400}));
}

TEST_F(CropPictureServices, CancelLeavesTheCropAndRecordsNothing) {
  loadPicture();
  whenModal<TfrmCropBitmap>([&](TfrmCropBitmap& form) {
    const TFloatRect a = form.Band()->GetAdjustedLocation();
    test::DragInCropView(form, QPointF(a.Right, a.Bottom), QPointF(a.Right - 50, a.Bottom - 50));
    form.CancelButton()->click();
  });
  Crop->Edit();
  EXPECT_EQ(Crop->GetCropRect(), (TRect{0, 0, 600, 400}));
  EXPECT_EQ(Doc.GetUndoCount(), 0);
}

TEST_F(CropPictureServices, AnEmptyPictureAsksForAFileInTheBackgroundsFolderFirst) {
  const std::string file = test::WritePatternPng(Dir.file("photo.png"), 600, 400);
  ASSERT_FALSE(file.empty());
  bool cropShown = false;
  whenModal<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), Dir.path().string());
    EXPECT_TRUE(dialog.nameFilters().front().startsWith("Graphic formats"));
    whenModal<TfrmCropBitmap>([&](TfrmCropBitmap& form) {
      cropShown = true;
      // Cropped to the box's 3:2 on loading: the whole picture.
      EXPECT_EQ(form.GetCropBox(), (TRect{0, 0, 600, 400}));
      form.OkButton()->click();
    });
    dialog.selectFile(QString::fromStdString(file));
    static_cast<QDialog&>(dialog).accept();
  });
  Crop->Edit();
  EXPECT_TRUE(cropShown);
  EXPECT_FALSE(Crop->IsEmpty());
  EXPECT_FALSE(Crop->GetPlaceholderVisible());
}

}  // namespace
}  // namespace vistrel::app
