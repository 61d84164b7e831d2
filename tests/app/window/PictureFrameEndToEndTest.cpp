// test-label: pictureframe
// The main window offscreen on a card with a crop picture: another picture chosen through the
// frame, one turn, Transparent at tolerance 125, a contrast and gamma recipe from the adjustment
// dialog; the design saved and read back by the kit with everything in its place, and the picture
// painting as it did before the save, with the histogram window's Auto-Levels switched on last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "editors/colour/ColorPanel.h"
#include "editors/pictures/AdjustDialog.h"
#include "editors/pictures/Histogram.h"
#include "editors/pictures/PictureFrame.h"
#include "shapes/dtpAppServices.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

TEST(PictureFrameEndToEnd, APictureChangedThroughItsFrameIsSavedAndReadBack) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("picture.vsl");
  test::MakePictureCard(design, 40, 20, 12, 30, 40, 20);
  // A transparent corner keeps the turned picture a PNG in the design: opaque pictures are stored
  // as JPEG, and their pixels would not come back exactly.
  gr32::TBitmap32 another;
  test::FillPattern(another, 60, 45);
  another.SetPixel(0, 0, 0);
  const std::string chosen = dir.file("another.png");
  ASSERT_TRUE(test::WritePngWithLibpng(chosen, another));
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  // The picture dialog answers as a person choosing the file would.
  TdtpAppServices services;
  services.Document = [&doc] { return static_cast<IdtpPageDocument*>(&doc); };
  services.OpenPicture = [&](const std::string&) -> std::optional<std::string> { return chosen; };
  TdtpAppServicesScope scope(services);

  test::SelectOnly(doc, 0);
  editors::TfrBitmapShape* frame = test::PictureFrameOf(*window);
  ASSERT_NE(frame, nullptr);
  frame->ChangeButton().click();
  frame = test::PictureFrameOf(*window);
  auto& crop = static_cast<TdtpCropBitmap&>(*doc.GetShapes(0));
  EXPECT_FLOAT_EQ(crop.GetDocLeft(), 12);
  EXPECT_FLOAT_EQ(crop.GetDocTop(), 30);
  ASSERT_EQ(test::PictureOf(crop)->GetWidth(), 60);
  EXPECT_EQ(state.ClipartsFolder, dir.path().string() + "/");

  frame->RotateButton().click();
  frame = test::PictureFrameOf(*window);
  EXPECT_EQ(crop.GetImageRotate(), 90);
  frame->Transparent().click();
  frame = test::PictureFrameOf(*window);
  ASSERT_FALSE(frame->TransColour().sEditHex()->text().isEmpty());
  frame->ToleranceBar().setValue(125);
  frame = test::PictureFrameOf(*window);
  EXPECT_EQ(frame->ToleranceLabel().text(), "50%");

  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<editors::TAdjustDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->SetPage(editors::TAdjustPage::apContrast);
    dialog->findChild<QSpinBox*>("spContrast0")->setValue(25);
    dialog->SetPage(editors::TAdjustPage::apGamma);
    dialog->findChild<QDoubleSpinBox*>("spGamma")->setValue(1.4);
    dialog->findChild<QPushButton*>("btnOK")->click();
  });
  frame->AdjustButton().click();
  frame = test::PictureFrameOf(*window);
  EXPECT_TRUE(frame->ColorAdjust().isChecked());
  const std::string recipe =
      "Contrast;25;0;0\r\nGammaCorrection;1.4;True;True;True\r\nGammaCorrection;1.4;True;True;True\r\n";
  ASSERT_EQ(crop.GetEffectCount(), 2);
  EXPECT_EQ(static_cast<TdtpImageEnEffect*>(crop.GetEffects(0))->GetImageEnEffect(), recipe);
  QAction* histogram = nullptr;
  for (QAction* a : MainMenu(*window, TMainMenu::mmTools)->actions())
    if (a->objectName() == "acToolHistogram") histogram = a;
  ASSERT_NE(histogram, nullptr);
  float brightness = 0, contrast = 0;
  QTimer::singleShot(0, [&] {
    auto* w = dynamic_cast<editors::TfmHistogram*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->chbAutoLevels().click();
    if (auto* e = w->Rules().Effect()) brightness = e->GetBrightness(), contrast = e->GetContrast();
    w->btnOK().click();
  });
  histogram->trigger();
  test::Settle();
  ASSERT_EQ(crop.GetEffectCount(), 3);
  ASSERT_NE(dynamic_cast<TdtpBrightContrEffect*>(crop.GetEffects(2)), nullptr);

  // Painted afresh, not from the cache the page view made at its own scale.
  crop.CacheDrop();
  const std::unique_ptr<gr32::TBitmap32> before = crop.ExportToBitmap(240, 180, 0, dtScreen);
  ASSERT_TRUE(before);

  window->SaveAction().trigger();
  EXPECT_FALSE(doc.GetModified());
  {
    TdtpDocument saved;
    saved.SetBounds(0, 0, 400, 300);
    ReadDesignFile(saved, design);
    ASSERT_EQ(saved.GetShapeCount(), 1);
    auto* back = dynamic_cast<TdtpCropBitmap*>(saved.GetShapes(0));
    ASSERT_NE(back, nullptr);
    // The stored pixels are turned already, so a stored picture's turn is not read back; only a
    // linked file, read unturned from disk, takes it.
    ASSERT_EQ(back->GetImage()->GetStorage(), rsEmbedded);
    EXPECT_EQ(back->GetImageRotate(), 0);
    EXPECT_EQ(test::PictureOf(*back)->GetWidth(), 45);
    ASSERT_EQ(back->GetEffectCount(), 3);
    auto* levels = dynamic_cast<TdtpBrightContrEffect*>(back->GetEffects(2));
    ASSERT_NE(levels, nullptr);
    // Floats are filed with six digits.
    EXPECT_NEAR(levels->GetBrightness(), brightness, 1e-5 * std::max(1.0f, std::abs(brightness)));
    EXPECT_NEAR(levels->GetContrast(), contrast, 1e-5 * std::max(1.0f, contrast));
    auto* recipeEffect = dynamic_cast<TdtpImageEnEffect*>(back->GetEffects(0));
    ASSERT_NE(recipeEffect, nullptr);
    // The recipe's line breaks come back as they were written.
    EXPECT_EQ(recipeEffect->GetImageEnEffect(), recipe);
    EXPECT_TRUE(recipeEffect->GetEnabled());
    auto* trans = dynamic_cast<TdtpTransparentEffect*>(back->GetEffects(1));
    ASSERT_NE(trans, nullptr);
    EXPECT_EQ(trans->GetTolerance(), 125);
    EXPECT_TRUE(trans->GetEnabled());
    const std::unique_ptr<gr32::TBitmap32> after = back->ExportToBitmap(240, 180, 0, dtScreen);
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::SamePixels(*before, *after));
  }
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
