// test-label: histogram
// The histogram window offscreen: its check boxes show and hide the series they name, the bars
// take the series' colours, and Auto-Levels reaches the shape only for an effect shape.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include "docengine/document/dtpDocument.h"
#include "editors/pictures/Histogram.h"
#include "platform/lang/LangManager.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/FakeHost.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// Pixels of one colour in the chart as painted.
int32_t pixelsOf(THistogramChart& chart, QRgb colour) {
  // RGB32 has no real alpha and both sides are masked to 24 bits, so a pixel counts only when its
  // red, green and blue all match exactly. A blended shade at the edge of a bar or a letter is
  // left out.
  const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int32_t n = 0;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// One plain rectangle of a single colour, held by a document, with no effects and an empty undo
// list. Host is declared before Doc, so it is destroyed after the document that was given its
// address.
struct HistogramWindow : ::testing::Test {
  test::FakeHost Host;
  TdtpDocument Doc;
  TdtpRectangleShape* Shape = nullptr;
  void SetUp() override {
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/");
    Doc.SetHost(&Host);
    // Red 0xC0, green 0x60, blue 0x30: each series has its bar apart.
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetDocBounds(0, 0, 20, 30);
    // The fill colour keeps red in its lowest byte, the reverse of QRgb: 0x3060C0 is blue 0x30,
    // green 0x60, red 0xC0.
    r->SetFillColor(0x3060C0);
    r->SetUseFill(true);
    r->SetUseOutline(false);
    // The raw pointer is taken before the move; afterwards r is empty and the document owns the
    // shape.
    Shape = r.get();
    Doc.ShapeAdd(std::move(r));
    // Without this, the count of undo records checked later could include what the set-up did.
    Doc.UndoClear();
  }
};

TEST_F(HistogramWindow, UncheckingRedHidesOnlyRed) {
  TfmHistogram window;
  window.SetDataFromShape(Shape);
  // The window is never shown in this test, so it is given its size by hand before the chart is
  // painted through grab().
  window.resize(window.sizeHint());
  THistogramChart& chart = window.Chart1();
  EXPECT_EQ(window.windowTitle(), "Histogram");
  EXPECT_EQ(window.chbGrayScale().text(), "Grayscale");
  EXPECT_EQ(window.chbAutoLevels().text(), "Auto-Levels");
  for (QCheckBox* box : {&window.chbGrayScale(), &window.chbRed(), &window.chbGreen(), &window.chbBlue()})
    EXPECT_TRUE(box->isChecked());
  EXPECT_FALSE(window.chbAutoLevels().isChecked());
  // The shape is 20 x 30 mm and is measured at one pixel a millimetre, so all 600 pixels fall into
  // one bin of each channel.
  EXPECT_EQ(chart.SeriesBins(THistogramSeries::srRed)[0xC0], 600u);
  EXPECT_EQ(chart.SeriesBins(THistogramSeries::srBlue)[0x30], 600u);
  const QRgb red = qRgb(255, 0, 0), lime = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
  EXPECT_GT(pixelsOf(chart, red), 0);
  EXPECT_GT(pixelsOf(chart, lime), 0);
  EXPECT_GT(pixelsOf(chart, blue), 0);

  // click() goes through the same signals as a user's press, so the check box's own handling is
  // tested and not just its state.
  window.chbRed().click();
  EXPECT_FALSE(chart.SeriesVisible(THistogramSeries::srRed));
  for (THistogramSeries s : {THistogramSeries::srGray, THistogramSeries::srGreen, THistogramSeries::srBlue})
    EXPECT_TRUE(chart.SeriesVisible(s));
  EXPECT_EQ(pixelsOf(chart, red), 0);
  EXPECT_GT(pixelsOf(chart, lime), 0);
  EXPECT_GT(pixelsOf(chart, blue), 0);

  // Grey alone: black bars and nothing coloured.
  window.chbGreen().click();
  window.chbBlue().click();
  EXPECT_GT(pixelsOf(chart, black), 0);
  EXPECT_EQ(pixelsOf(chart, lime) + pixelsOf(chart, blue), 0);
  // A second click brings the red bars back while green and blue are still hidden, so each box
  // acts on its own series.
  window.chbRed().click();
  EXPECT_TRUE(chart.SeriesVisible(THistogramSeries::srRed));
  EXPECT_GT(pixelsOf(chart, red), 0);
}

TEST_F(HistogramWindow, AutoLevelsBoxChangesTheShapeAndOkEndsTheWindow) {
  TfmHistogram window;
  window.SetDataFromShape(Shape);
  ASSERT_TRUE(window.chbAutoLevels().isEnabled());
  window.chbAutoLevels().click();
  ASSERT_EQ(Shape->GetEffectCount(), 1);
  EXPECT_NE(dynamic_cast<TdtpBrightContrEffect*>(Shape->GetEffects(0)), nullptr);
  // The chart follows the corrected shape.
  EXPECT_EQ(window.Chart1().SeriesBins(THistogramSeries::srRed)[0xC0], 0u);
  // The second click takes the effect away again and leaves a record of its own, which makes two
  // undo records for the two clicks.
  window.chbAutoLevels().click();
  EXPECT_EQ(Shape->GetEffectCount(), 0);
  EXPECT_EQ(Doc.GetUndoCount(), 2);

  // exec() blocks in its own event loop, so the press on OK is queued first and runs once that
  // loop has started.
  QTimer::singleShot(0, &window, [&window] { window.btnOK().click(); });
  EXPECT_EQ(window.exec(), 1);
}

TEST(HistogramWindowOffer, AutoLevelsIsDisabledForAShapeWithoutEffects) {
  TdtpShape plain;
  plain.SetDocBounds(0, 0, 10, 10);
  TfmHistogram window;
  window.SetDataFromShape(&plain);
  EXPECT_FALSE(window.chbAutoLevels().isEnabled());
}

}  // namespace
}  // namespace vistrel::editors
