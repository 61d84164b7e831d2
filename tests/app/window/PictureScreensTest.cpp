// test-label: pictureframe
// The picture frame on a crop picture with a recipe and a transparent colour, and each page of the
// colour-adjustment dialog, in English and Polish, each caption whole. The pictures stay in the
// build tree (test-artefacts/pictureframe/) to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "editors/pictures/AdjustDialog.h"
#include "editors/pictures/PictureFrame.h"
#include "platform/lang/LangManager.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

// The test writes a card with makeCard, opens it in a real main window and goes round twice, in
// English and then in Polish. Each round selects the card's picture, checks and grabs the whole
// window, then opens the adjustment dialog from the frame and does the same for each of its pages.
// Every dialog step runs from a timer set before the click that opens it, because the modal dialog
// holds up the test until it closes. settle lets the window catch up before a caption is measured
// or a picture is grabbed.
void settle() { test::SettleFor(800); }

std::string artefact(const std::string& name) { return test::ArtefactFile("pictureframe", name); }

// A crop picture of a blue-to-red pattern with a white band, a contrast and gamma recipe and the
// white made transparent.
void makeCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  auto crop = std::make_unique<TdtpCropBitmap>();
  gr32::TBitmap32 picture;
  picture.SetSize(160, 100);
  // Red rises and blue falls across the width: x = 0 gives red 0 and blue 255, x = 80 gives 128
  // and 127, x = 159 gives 255 and 0. Rows 41 to 59 are white instead, the colour that trans takes
  // out below.
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 160; ++x)
      picture.SetPixel(x, y, y > 40 && y < 60 ? gr32::clWhite32 : gr32::Color32(uint8_t(x * 255 / 159), 60, uint8_t(255 - x * 255 / 159)));
  crop->GetImage()->LoadFromBitmap(&picture, ".png");
  crop->SetCropRect({0, 0, 160, 100});
  // 48 by 30 has the same proportions as the 160 by 100 crop, so the picture is not stretched.
  crop->SetDocBounds(10, 8, 48, 30);
  auto* recipe = static_cast<TdtpImageEnEffect*>(crop->EffectAddClass(TdtpImageEnEffect::StaticClass(), true));
  // The gamma line stands twice because that is how the dialog itself writes a recipe of contrast
  // and gamma.
  recipe->SetImageEnEffect("Contrast;20;0;0\r\nGammaCorrection;1.3;True;True;True\r\nGammaCorrection;1.3;True;True;True\r\n");
  auto* trans = static_cast<TdtpTransparentEffect*>(crop->EffectAddClass(TdtpTransparentEffect::StaticClass(), true));
  trans->SetTransColor(0xFFFFFF);
  trans->SetTolerance(40);
  // The document owns the picture from here on, so both effects are set up before the move.
  doc.ShapeAdd(std::move(crop));
  WriteDesignFile(doc, fileName);
}

TEST(PictureScreens, TheFrameAndTheAdjustmentPagesInEnglishAndPolish) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  // The design goes beside the grabbed pictures and not into dir, so it is still there to be
  // opened after the run.
  const std::string design = artefact("card.vsl");
  makeCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  window->resize(1400, 900);
  TdtpDocument& doc = window->Document();
  QTabWidget& panel = window->EditPanel();
  // Indexed by the page number below, so the names must keep the order of TAdjustPage and there
  // must be one for each of kAdjustPageCount pages.
  const char* pages[] = {"contrast", "hsv", "hsl", "rgb", "equalize", "gamma"};
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
      settle();
    }
    const std::string suffix = std::string("-") + language + ".png";
    panel.setCurrentWidget(&window->ShapeTab());
    // Selecting the picture afresh in each round brings its frame up in the language now in use,
    // and the frame is looked up only after that.
    doc.ClearSelection();
    doc.AddToSelection(doc.GetShapes(0));
    settle();
    auto* frame = dynamic_cast<editors::TfrBitmapShape*>(window->Frames().ShapeFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Transparent().isChecked());
    EXPECT_TRUE(frame->ColorAdjust().isChecked());
    test::ExpectWholeCaptions(panel, "picture frame");
    window->grab().save(QString::fromStdString(artefact("frame-picture" + suffix)));

    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<editors::TAdjustDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The recipe's own steps are on their pages; one more on each page for the pictures.
      EXPECT_EQ(dialog->Values().Contrast, 20);
      editors::TAdjustValues v = dialog->Values();
      // Contrast and gamma come from the recipe; these four give the hsv, hsl, rgb and equalize
      // pages something to show too.
      v.HsvHue = 60;
      v.HslSaturation = 30;
      v.Blue = 40;
      v.AutoEqualize = true;
      dialog->SetValues(v);
      for (int32_t p = 0; p < editors::kAdjustPageCount; ++p) {
        dialog->SetPage(static_cast<editors::TAdjustPage>(p));
        settle();
        test::ExpectWholeCaptions(*dialog, pages[p]);
        dialog->grab().save(QString::fromStdString(artefact(std::string("adjust-") + pages[p] + suffix)));
      }
      // Rejecting drops the four added values, so the Polish round opens on the card's own recipe
      // again.
      dialog->reject();
    });
    frame->AdjustButton().click();
    settle();
  }
  // Undoes the switch to Polish, which was made on the language manager and not on this window.
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
