// test-label: pictures
#include "app/dialogs/CropBitmapDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/vcl/Graphics.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "tests/app/dialogs/CropDialogFixtures.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

using gr32::TBitmap32;
using gr32::TFloatRect;
using gr32::TRect;

// A picture with a colour ramp, so faded and unfaded parts differ everywhere.
void fillPicture(TBitmap32& b, int32_t w, int32_t h) {
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel(x, y, gr32::Color32(uint8_t(x * 200 / w), uint8_t(60 + y * 120 / h), uint8_t(180 - x * 150 / w)));
}

struct CropBitmapForm : ::testing::Test {
  void SetUp() override { lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang"); }
};

TEST_F(CropBitmapForm, LayoutAndCaptions) {
  TfrmCropBitmap form;
  EXPECT_EQ(form.size(), QSize(664, 477));
  EXPECT_EQ(form.windowTitle().toStdString(), "Select Crop Area");
  EXPECT_EQ(form.OkButton()->text().toStdString(), "OK");
  EXPECT_EQ(form.CancelButton()->text().toStdString(), "Cancel");
  EXPECT_EQ(form.OkButton()->geometry(), QRect(272, 16, 121, 41));
  EXPECT_EQ(form.OkButton()->mapTo(&form, QPoint(0, 0)), QPoint(272, 405 + 16));
  EXPECT_EQ(form.ViewHost().geometry(), QRect(0, 0, 664, 405));
  EXPECT_EQ(form.GetCropBox(), (TRect{}));
}

TEST_F(CropBitmapForm, ThePictureFillsSeventyPercentAndTheBandSitsOnTheCrop) {
  TfrmCropBitmap form;
  TBitmap32 picture;
  fillPicture(picture, 600, 400);
  form.SetScale(200);
  form.AssignBitmap(picture, {0, 0, 300, 200});
  // min(664 / 600, 405 / 400) = 1.0125, 70 % of it: 425 x 284 pixels, centred.
  const gr32::TLayerMapping m = form.View().GetMapping();
  EXPECT_NEAR(m.ScaleX * 600, 425, 0.01);
  EXPECT_NEAR(m.ScaleY * 400, 284, 0.01);
  EXPECT_EQ(m.ShiftX, 119);
  EXPECT_EQ(m.ShiftY, 60);
  ASSERT_TRUE(form.Band());
  const TFloatRect a = form.Band()->GetAdjustedLocation();
  EXPECT_NEAR(a.Left, 119, 0.01);
  EXPECT_NEAR(a.Bottom, 60 + 142, 0.01);
  EXPECT_EQ(form.GetCropBox(), (TRect{0, 0, 300, 200}));
  // A second picture replaces the band.
  form.AssignBitmap(picture, {10, 20, 40, 40});
  EXPECT_EQ(form.View().GetLayerCount(), 1);
  EXPECT_EQ(form.GetCropBox(), (TRect{10, 20, 40, 40}));
}

TEST_F(CropBitmapForm, DraggingAHandleKeepsTheAspectAndTheMargin) {
  TfrmCropBitmap form;
  TBitmap32 picture;
  fillPicture(picture, 600, 400);
  form.SetScale(200);
  form.AssignBitmap(picture, {0, 0, 300, 200});
  form.show();
  const auto corner = [&] {
    const TFloatRect a = form.Band()->GetAdjustedLocation();
    return QPointF(a.Right, a.Bottom);
  };
  // The bottom-right corner pulled right and a little down: the larger ratio wins.
  test::DragInCropView(form, corner(), corner() + QPointF(40, 10));
  TRect box = form.GetCropBox();
  EXPECT_GT(box.Width(), 340);
  EXPECT_NEAR(double(box.Width()) / box.Height(), 1.5, 0.01);
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  // The right side's handle pulled far out stops at the picture plus the margin.
  const TFloatRect a = form.Band()->GetAdjustedLocation();
  test::DragInCropView(form, QPointF(a.Right, (a.Top + a.Bottom) / 2), QPointF(a.Right + 2000, (a.Top + a.Bottom) / 2));
  box = form.GetCropBox();
  EXPECT_EQ(box.Right - box.Left, 1000);
  EXPECT_GE(box.Left, -200);
  EXPECT_LE(box.Bottom, 600);
  EXPECT_NEAR(double(box.Width()) / box.Height(), 1.5, 0.01);
  // Moved by its inside, far up and left: it stops at the margin.
  const TFloatRect b = form.Band()->GetAdjustedLocation();
  const QPointF inside((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
  test::DragInCropView(form, inside, inside - QPointF(3000, 3000));
  box = form.GetCropBox();
  EXPECT_EQ(box.Left, -200);
  EXPECT_EQ(box.Top, -200);
}

TEST_F(CropBitmapForm, OkAndCancelAnswerTheModalResult) {
  for (const bool ok : {true, false}) {
    TfrmCropBitmap form;
    TBitmap32 picture;
    fillPicture(picture, 60, 40);
    form.AssignBitmap(picture, {0, 0, 60, 40});
    QTimer::singleShot(0, &form, [&] { (ok ? form.OkButton() : form.CancelButton())->click(); });
    EXPECT_EQ(form.ShowModal(), ok ? vcl::mrOk : vcl::mrCancel);
  }
}

// The dialog as the user sees it, kept in the build tree: the picture with the outside faded
// to half white and an ellipse mask previewed inside the band.
TEST_F(CropBitmapForm, ScreenshotShowsTheFadedOutside) {
  TfrmCropBitmap form;
  TBitmap32 picture;
  fillPicture(picture, 900, 600);
  TdtpMaskEffect mask;
  mask.MaskAddClass(TdtpPolygonMask::StaticClass(), true);
  form.SetMask(&mask);
  form.SetScale(236);
  form.AssignBitmap(picture, {150, 100, 750, 500});
  form.show();
  QApplication::processEvents();
  const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(VISTREL_BINARY_DIR "/artefacts");
  ASSERT_TRUE(shot.save(VISTREL_BINARY_DIR "/artefacts/CropDialog.png"));
  // Run on a real X server (QT_QPA_PLATFORM=xcb under xvfb-run), the whole screen is kept too.
  if (QGuiApplication::platformName() == "xcb") {
    for (int i = 0; i < 1000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QApplication::processEvents();
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(VISTREL_BINARY_DIR "/artefacts/CropDialogScreen.png"));
  }

  const gr32::TLayerMapping m = form.View().GetMapping();
  const auto at = [&](int32_t px, int32_t py) {
    return shot.pixel(int(m.ShiftX + px * m.ScaleX), int(m.ShiftY + py * m.ScaleY));
  };
  const auto expected = [&](int32_t px, int32_t py, uint32_t alpha) {
    return BlendColor32((picture.GetPixel(px, py) & 0xFFFFFF) | (alpha << 24), gr32::clWhite32) & 0xFFFFFF;
  };
  // Outside the band: half white, within the picture's resampling.
  for (const auto& [px, py] : {std::pair{50, 50}, {850, 300}, {450, 560}}) {
    const QRgb p = at(px, py);
    const uint32_t e = expected(px, py, 128);
    EXPECT_NEAR(qRed(p), int(e >> 16 & 0xFF), 3) << px << "," << py;
    EXPECT_NEAR(qGreen(p), int(e >> 8 & 0xFF), 3);
    EXPECT_NEAR(qBlue(p), int(e & 0xFF), 3);
  }
  // Around the picture the view's button-face colour, faded as well.
  const uint32_t face = gr32::Color32(vcl::ColorToRGB(vcl::clBtnFace));
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, BlendColor32((face & 0xFFFFFF) | 0x80000000, gr32::clWhite32) & 0xFFFFFF);
  // The band's centre is shown through the mask almost unchanged; its corner is masked away.
  const QRgb centre = at(450, 300);
  EXPECT_NEAR(qRed(centre), int(expected(450, 300, 254) >> 16 & 0xFF), 3);
  const QRgb corner = at(160, 110);
  EXPECT_NEAR(qGreen(corner), int(expected(160, 110, 127) >> 8 & 0xFF), 3);
}

}  // namespace
}  // namespace vistrel::app
