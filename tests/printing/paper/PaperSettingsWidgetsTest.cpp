// test-label: paper
#include "printing/paper/PaperSettingsWidgets.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QApplication>

#include "docengine/document/dtpDocument.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::printing {
namespace {

struct TWidgetFixture : test::TPaperFixture {
  TPaperState state;
  TdtpDocument doc;
  std::unique_ptr<TfrmMainPaper> paper;
  std::unique_ptr<TPaperSettingsPage> page;
  void SetUp() override {
    // The base fixture provides data, so its SetUp runs before the window and the page are built
    // on it.
    TPaperFixture::SetUp();
    doc.SetBounds(0, 0, 800, 600);
    doc.New();
    doc.SetPageCount(2);
    paper = std::make_unique<TfrmMainPaper>(state, data);
    paper->SetDocument(&doc);
    state.CurrentVendor = "Standard";
    state.CurrentPaperModel = "Standard 90x50";
    paper->sdblselectClick();
    page = std::make_unique<TPaperSettingsPage>(*paper, data, state);
    page->resize(640, 420);
    // Showing the page makes Qt lay out its children; the tests map preview positions to page
    // pixels and need the final geometry.
    page->show();
  }
  // Saved for a look when VISTREL_SCREENSHOTS names a folder.
  QImage shot(const char* name) {
    const QImage image = page->grab().toImage();
    if (!qEnvironmentVariableIsEmpty("VISTREL_SCREENSHOTS"))
      image.save(qEnvironmentVariable("VISTREL_SCREENSHOTS") + "/" + name + ".png");
    return image;
  }
};

TEST_F(TWidgetFixture, PickingAFormatInTheListAppliesItAndDrawsItsSheet) {
  // Choosing the manufacturer fills the format list, so the search for "32015" has to come after
  // it.
  page->cbbDefaultPageSize->setCurrentText("Zweckform");
  auto items = page->sdblselect->findItems("32015", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  // The signal is emitted directly, which runs the page's handler without a simulated mouse click.
  page->sdblselect->itemClicked(items.first());
  EXPECT_EQ(state.CurrentVendor, "Zweckform");
  EXPECT_EQ(paper->spaper, "32015");
  EXPECT_FLOAT_EQ(doc.GetPages(0)->GetPageWidth(), 85);
  const QImage image = shot("paper-settings-zweckform");
  const TLayoutPreview& p = *paper->scpanelvl;
  ASSERT_EQ(p.CellCount(), 8);
  // Preview shapes are placed relative to the preview sheet, which is itself offset inside
  // sLayout1; mapTo turns that corner into pixels of the grabbed page.
  const QPoint origin = page->sLayout1->mapTo(page.get(), QPoint(p.Left, p.Top));
  const TPreviewShape* cell = p.ShapeByName("vlx8");
  // The centre of the eighth and last cell is sampled, well away from its outline.
  EXPECT_EQ(image.pixelColor(origin + QPoint(cell->Left + cell->Width / 2, cell->Top + cell->Height / 2)),
            QColor(0, 0, 255));
  // The gap between the columns shows the white sheet.
  const TPreviewShape* first = p.ShapeByName("vlx1");
  EXPECT_EQ(image.pixelColor(origin + QPoint(first->Left + first->Width + 1, first->Top + 5)), QColor(Qt::white));
}

TEST_F(TWidgetFixture, TheSpinEditShowsTheBleedInTheDisplayUnit) {
  page->spinbleed->lineEdit()->setText("7");
  // Commits the typed text as leaving the field would. The 7 is above the limit and comes back as
  // 5, in the state as well as in the field.
  page->spinbleed->interpretText();
  EXPECT_FLOAT_EQ(state.BleedMm, 5);
  EXPECT_EQ(page->spinbleed->text().toStdString(), "5.0000");
  // Cleared first, so that the flag checked below can come from the Return key alone.
  doc.SetModified(false);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(page->spinbleed, &enter);
  EXPECT_TRUE(doc.GetModified());
  paper->SetBleedText("3");
  // Switches the display to inches: 3 / 25.4 = 0.11811, shown with four decimals as 0.1181.
  paper->sRadioButton1Click();
  EXPECT_EQ(page->spinbleed->text().toStdString(), "0.1181");
  page->spinbleed->stepBy(1);
  // The step of 0.0125 in starts from the exact length, not from the rounded text. Starting from
  // 0.1181 would be off by about 0.0003 mm, far more than the tolerance.
  EXPECT_NEAR(state.BleedMm, (3 / 25.4 + 0.0125) * 25.4, 1e-5);
  shot("paper-settings-inch");
}

TEST_F(TWidgetFixture, TentCardsAndLandscapeSheets) {
  state.CurrentPaperModel = "Standard tent card";
  paper->sdblselectClick();
  const QImage image = shot("paper-settings-tent");
  const TLayoutPreview& p = *paper->scpanelvl;
  const QPoint origin = page->sLayout1->mapTo(page.get(), QPoint(p.Left, p.Top));
  const TPreviewShape* fold = p.ShapeByName("tent1");
  ASSERT_NE(fold, nullptr);
  // A dotted red line: some of its pixels are red.
  int red = 0;
  // Walks along the top row of the fold line. More than a quarter of its pixels must be red, which
  // leaves room for the gaps between the dots but not for a few stray pixels.
  for (int x = fold->Left; x < fold->Left + fold->Width; ++x)
    red += image.pixelColor(origin + QPoint(x, fold->Top)) == QColor(Qt::red);
  EXPECT_GT(red, fold->Width / 4);
}

}  // namespace
}  // namespace vistrel::printing
