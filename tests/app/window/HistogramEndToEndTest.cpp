// test-label: histogram
// The main window offscreen: a picture selected, Tools > Histogram, Auto-Levels switched on in the
// window, OK, File > Save; the kit reads back the brightness/contrast effect the window added.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/pictures/Histogram.h"
#include "shapes/effects/dtpColorEffects.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// A generated picture card is opened in the main window and its levels are corrected through the
// modal histogram window, which a timer operates while the menu command is still running. The
// brightness and contrast read inside that window are kept in locals of the test and compared with
// the effect found in the saved file, read into a fresh document. The last step undoes the change
// in the document still open.
void settle() {
  for (int32_t i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A 90 x 50 mm card with a dull 40 x 30 mm picture (levels 60 to 180) in the design's archive.
void makeCard(const std::string& fileName) {
  gr32::TBitmap32 picture;
  picture.SetSize(160, 120);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      // Red runs from 60 at the top left to 60 + (477 + 119) / 4 = 209 at the bottom right, green
      // from 48 to 167 and blue from 36 to 125. No channel reaches 0 or 255, which the check of
      // the outermost bars relies on.
      const int32_t v = 60 + (x * 3 + y) / 4;
      picture.SetPixel(x, y, gr32::Color32(uint8_t(v), uint8_t(v * 4 / 5), uint8_t(v * 3 / 5)));
    }
  test::TPictureCard(picture, 10, 10, 40, 30).Write(fileName);
}

// Matches the object name, which does not depend on the menu's language; null when no entry has
// it.
QAction* toolsEntry(TfrmMain& window, const char* name) {
  for (QAction* a : MainMenu(window, TMainMenu::mmTools)->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

TEST(HistogramEndToEnd, AutoLevelsFromTheToolsMenuIsSavedWithThePicture) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  makeCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  auto* picture = dynamic_cast<TdtpEffectShape*>(doc.GetShapes(0));
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetEffectCount(), 0);

  QAction* histogram = toolsEntry(*window, "acToolHistogram");
  ASSERT_NE(histogram, nullptr);
  EXPECT_TRUE(histogram->isVisible());
  EXPECT_FALSE(histogram->isEnabled()) << "nothing selected";
  doc.AddToSelection(picture);
  settle();
  EXPECT_TRUE(histogram->isEnabled());
  // Drops any earlier steps, so the count of 1 below belongs to the histogram window alone.
  doc.UndoClear();

  bool shown = false;
  float brightness = 0, contrast = 0;
  // Queued before the trigger, because the modal window keeps that call from returning until it is
  // closed. A failed ASSERT leaves only this lambda, so the test checks the flag afterwards.
  QTimer::singleShot(0, [&] {
    auto* w = dynamic_cast<editors::TfmHistogram*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    shown = true;
    const editors::THistograms& h = w->Rules().Histograms();
    // The bars add up to 1200 samples, a sixteenth of the 160 x 120 = 19200 pixels.
    EXPECT_EQ(std::accumulate(h.RedH.begin(), h.RedH.end(), uint64_t{0}), 40u * 30);
    EXPECT_EQ(h.RedH[0] + h.RedH[255], 0u) << "the picture's levels lie in between";
    w->chbAutoLevels().click();
    // Read before OK closes the window. Without an effect both stay 0, and the contrast check
    // below fails.
    if (auto* e = w->Rules().Effect()) brightness = e->GetBrightness(), contrast = e->GetContrast();
    w->btnOK().click();
  });
  histogram->trigger();
  settle();
  ASSERT_TRUE(shown);
  EXPECT_GT(contrast, 1.5f) << "a dull picture is stretched";
  ASSERT_EQ(picture->GetEffectCount(), 1);
  EXPECT_EQ(doc.GetUndoCount(), 1);

  window->SaveAction().trigger();
  {
    TdtpDocument saved;
    ReadDesignFile(saved, design);
    auto* p = dynamic_cast<TdtpEffectShape*>(saved.GetShapes(0));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetEffectCount(), 1);
    auto* levels = dynamic_cast<TdtpBrightContrEffect*>(p->GetEffects(0));
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->GetEnabled());
    // Floats are filed with six digits.
    EXPECT_NEAR(levels->GetBrightness(), brightness, 1e-5 * std::max(1.0f, std::abs(brightness)));
    EXPECT_NEAR(levels->GetContrast(), contrast, 1e-5 * contrast);
  }

  // Undo takes the effect away again.
  doc.Undo();
  settle();
  EXPECT_EQ(picture->GetEffectCount(), 0);
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
