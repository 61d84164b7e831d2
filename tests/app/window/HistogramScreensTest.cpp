// test-label: histogram
// The histogram window in English and Polish, each caption whole; the pictures stay in the build
// tree (test-artefacts/histogram/) to be looked at, with a card carrying the picture they show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <filesystem>

#include "editors/pictures/Histogram.h"
#include "platform/lang/LangManager.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/PictureCard.h"
#include "tests/support/QtTestApp.h"
#include "tests/app/window/WindowWaits.h"

namespace vistrel::app {
namespace {

std::string artefact(const std::string& name) { return test::ArtefactFile("histogram", name); }

TEST(HistogramScreens, TheWindowInEnglishAndPolish) {
  // Reddish, darker towards the bottom, with a bluish band: the bars should say as much.
  gr32::TBitmap32 picture;
  picture.SetSize(200, 120);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const bool band = y >= 40 && y < 60;
      picture.SetPixel(
          x, y,
          gr32::Color32(uint8_t(band ? 40 : 230 - y), uint8_t(60 + x / 4), uint8_t(band ? 200 : 30 + y / 3)));
    }
  test::TPictureCard card(picture, 10, 5, 70, 42);
  card.Write(artefact("card.vsl"));
  TdtpBitmapShape& shape = *card.Picture;
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    if (std::string(language) == "polish") {
      ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
    }
    editors::TfmHistogram window;
    window.SetDataFromShape(&shape);
    window.show();
    QCoreApplication::processEvents();
    if (std::string(language) == "polish") {
      EXPECT_EQ(window.windowTitle(), "Histogram jasności");
      EXPECT_EQ(window.chbAutoLevels().text(), "Automatyczne poziomy");
    }
    test::ExpectWholeCaptions(window, language);
    window.grab().save(QString::fromStdString(artefact(std::string("histogram-") + language + ".png")));
    window.chbGrayScale().click();
    window.chbAutoLevels().click();
    window.grab().save(
        QString::fromStdString(artefact(std::string("histogram-autolevels-") + language + ".png")));
    window.chbAutoLevels().click();
  }
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
}

}  // namespace
}  // namespace vistrel::app
