// test-label: paper
#include "printing/paper/PageSize.h"

#include <gtest/gtest.h>

#include "docengine/document/dtpDocument.h"
#include "printing/paper/MainPaper.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/printing/paper/PaperFixture.h"

namespace vistrel::printing {
namespace {

using vistrel::test::box;

// A two-page card design on the standard 90 x 50 format, bleed 0.
struct TBleedFixture : test::TPaperFixture {
  TPaperState state;
  TdtpDocument doc;
  // Declared after the state and the document it works on, so that it is destroyed before them.
  std::unique_ptr<TfrmMainPaper> paper;
  // These three only observe: the pages own the shapes, and the pointers hold as long as the
  // shapes stay in the document.
  TdtpShape* text = nullptr;
  TdtpShape* back = nullptr;
  TdtpShape* background = nullptr;

  void SetUp() override {
    TPaperFixture::SetUp();
    doc.SetBounds(0, 0, 800, 600);
    doc.New();
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(0);
    auto tlo = box(5, 5, 10, 10, "tlo");
    // The name together with the ban on moving marks this shape as the background, which is
    // stretched over the page instead of being shifted.
    tlo->SetAllowMove(false);
    // Taken before the move, which leaves the unique_ptr empty.
    background = tlo.get();
    doc.GetPages(0)->ShapeAdd(std::move(tlo));
    auto t = box(10, 20, 30, 5, "text");
    text = t.get();
    doc.GetPages(0)->ShapeAdd(std::move(t));
    auto b = box(1, 2, 3, 4, "back");
    back = b.get();
    doc.GetPages(1)->ShapeAdd(std::move(b));
    paper = std::make_unique<TfrmMainPaper>(state, data);
    // The document is attached before the selection, so that applying the format also sizes its
    // pages.
    paper->SetDocument(&doc);
    state.CurrentVendor = "Standard";
    state.CurrentPaperModel = "Standard 90x50";
    paper->sdblselectClick();
  }
};

// The bleed is added on every side: 90 + 2 x 3 = 96 and 50 + 2 x 3 = 56. Ordinary shapes move by 3
// right and down to keep their place on the card, also on the page that is not current.
TEST_F(TBleedFixture, ABleedGrowsThePagesAndMovesAllButTheBackground) {
  EXPECT_FLOAT_EQ(doc.GetPages(0)->GetPageWidth(), 90);
  const int32_t undos = doc.GetUndoCount();
  paper->SetBleedText("3");
  EXPECT_FLOAT_EQ(state.BleedMm, 3);
  for (int p = 0; p < 2; ++p) {
    EXPECT_FLOAT_EQ(doc.GetPages(p)->GetPageWidth(), 96) << p;
    EXPECT_FLOAT_EQ(doc.GetPages(p)->GetPageHeight(), 56) << p;
  }
  EXPECT_FLOAT_EQ(text->GetDocLeft(), 13);
  EXPECT_FLOAT_EQ(text->GetDocTop(), 23);
  EXPECT_FLOAT_EQ(back->GetDocLeft(), 4);
  EXPECT_FLOAT_EQ(back->GetDocTop(), 5);
  EXPECT_FLOAT_EQ(background->GetDocLeft(), 0);
  EXPECT_FLOAT_EQ(background->GetDocTop(), 0);
  EXPECT_FLOAT_EQ(background->GetDocWidth(), 96);
  EXPECT_FLOAT_EQ(background->GetDocHeight(), 56);
  EXPECT_EQ(paper->sbuswidth1, "96.00 mm");
  EXPECT_FLOAT_EQ(doc.GetDefaultMarginLeft(), 16);
  EXPECT_FLOAT_EQ(doc.GetDefaultMarginBottom(), 5);
  // The resize marks the document as modified but adds no undo step.
  EXPECT_EQ(doc.GetUndoCount(), undos);
  EXPECT_TRUE(doc.GetModified());
  // Back to no bleed: everything where it began.
  paper->SetBleedText("0");
  // Shapes move by the difference between old and new bleed, here 0 - 3, so 13 returns to 10.
  EXPECT_FLOAT_EQ(text->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(doc.GetPages(1)->GetPageWidth(), 90);
}

// Typed values are held between 0 and 5 mm, and text that is no number leaves the 0 in place. One
// click is worth 0.5 mm: two up give 1, and the third click down stops at 0.
TEST_F(TBleedFixture, TheSpinEditKeepsItsBounds) {
  paper->SetBleedText("7");
  EXPECT_DOUBLE_EQ(paper->spinbleed.Value, 5);
  EXPECT_FLOAT_EQ(state.BleedMm, 5);
  paper->SetBleedText("-1");
  EXPECT_DOUBLE_EQ(paper->spinbleed.Value, 0);
  paper->SetBleedText("not a number");
  EXPECT_DOUBLE_EQ(paper->spinbleed.Value, 0);
  paper->BleedSpinUpClick();
  paper->BleedSpinUpClick();
  EXPECT_FLOAT_EQ(state.BleedMm, 1);
  paper->BleedSpinDownClick();
  paper->BleedSpinDownClick();
  paper->BleedSpinDownClick();
  EXPECT_FLOAT_EQ(state.BleedMm, 0);
}

TEST_F(TBleedFixture, UnitSwitchesShowTheBleedAndNeverDrift) {
  paper->SetBleedText("3");
  paper->sRadioButton1Click();
  // 3 / 25.4 = 0.11811, shown with four decimals.
  EXPECT_EQ(paper->spinbleed.Text(), "0.1181");
  EXPECT_DOUBLE_EQ(paper->spinbleed.MaxValue, 0.2);
  EXPECT_DOUBLE_EQ(paper->spinbleed.Increment, 0.0125);
  EXPECT_EQ(doc.GetRulerUnits(), TRulerUnit::ruInch);
  EXPECT_FLOAT_EQ(text->GetDocLeft(), 13);  // nothing moved
  // The shown 0.1181 in would come back as 2.9997 mm. Repeated switching therefore reveals any
  // conversion that starts from the rounded text instead of the stored millimetres.
  for (int i = 0; i < 20; ++i) {
    paper->sRadioButton3Click();
    paper->sRadioButton1Click();
  }
  paper->sRadioButton2Click();
  // Compared exactly on purpose, as a tolerance could hide a small drift.
  EXPECT_EQ(state.BleedMm, 3.0f);
  EXPECT_EQ(paper->spinbleed.Value, 3.0);
  EXPECT_EQ(paper->spinbleed.Text(), "3.0000");
  EXPECT_FLOAT_EQ(text->GetDocLeft(), 13);
  paper->sRadioButton3Click();
  EXPECT_EQ(state.UnitLabel, "cm");
  // Only the factor of the shown unit changes, to 10 x 36000; the one per millimetre stays.
  EXPECT_FLOAT_EQ(state.EmuPerUnit, 360000);
  EXPECT_FLOAT_EQ(state.EmuPerMm, 36000);
  EXPECT_EQ(paper->sbuswidth1, "9.60 cm");
}

// Page 0 is current and loses its outline, keeping the background and the text. Page 1 keeps all
// three shapes. Its tlo can be moved, so the name alone does not get it stretched to the page.
TEST_F(TBleedFixture, OutlinesGoFromTheCurrentPageAndAMovableBackgroundStays) {
  doc.GetPages(0)->ShapeAdd(box(0, 0, 90, 50, "obwd"));
  doc.GetPages(1)->ShapeAdd(box(0, 0, 90, 50, "obwdnow"));
  auto movable = box(7, 7, 7, 7, "tlo");
  TdtpShape* free = movable.get();
  doc.GetPages(1)->ShapeAdd(std::move(movable));
  paper->ApplyPageSize();
  EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), 2);
  EXPECT_EQ(doc.ShapeByName("obwd"), nullptr);
  EXPECT_EQ(doc.GetPages(1)->GetShapeCount(), 3);
  EXPECT_FLOAT_EQ(free->GetDocWidth(), 7);
}

TEST_F(TBleedFixture, EnterAndLeavingTheEditApplyThePageSizeAgain) {
  // Cleared first so that the flag tells whether the page size was applied: that sets it even when
  // the bleed is unchanged, while key 65 leaves it alone.
  doc.SetModified(false);
  paper->spinbleedKeyDown(vcl::VK_RETURN);
  EXPECT_TRUE(doc.GetModified());
  doc.SetModified(false);
  paper->spinbleedKeyDown(65);
  EXPECT_FALSE(doc.GetModified());
  paper->spinbleedExit();
  EXPECT_TRUE(doc.GetModified());
}

// The margin counts as a bleed only from 0 to 5. Values outside give 0 and are not limited as in
// the edit, so 6 becomes 0, not 5. Taking the bleed leaves both margins at 0, which is why each
// case sets its own.
TEST_F(TBleedFixture, TheBleedTravelsInTheSecondPagesLeftMargin) {
  struct Case {
    float margin;
    float bleed;
  } cases[] = {{3, 3}, {6, 0}, {5, 5}, {-2, 0}, {0, 0}};
  for (const Case& c : cases) {
    doc.GetPages(1)->SetMarginLeft(c.margin);
    EXPECT_FLOAT_EQ(TakeBleedFromDesign(doc), c.bleed) << c.margin;
    EXPECT_FLOAT_EQ(doc.GetPages(0)->GetMarginLeft(), 0);
    EXPECT_FLOAT_EQ(doc.GetPages(1)->GetMarginLeft(), 0);
  }
  StoreBleedInDesign(doc, 2.5f);
  EXPECT_FLOAT_EQ(doc.GetPages(1)->GetMarginLeft(), 2.5f);
  doc.SetPageCount(1);
  // With a single page there is no second margin to read, and the one on the first page is not
  // taken in its place.
  doc.GetPages(0)->SetMarginLeft(3);
  EXPECT_FLOAT_EQ(TakeBleedFromDesign(doc), 0);
}

}  // namespace
}  // namespace vistrel::printing
