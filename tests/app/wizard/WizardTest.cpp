// test-label: welcome
#include "app/wizard/Wizard.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/wizard/QtWizard.h"
#include "platform/lang/LangManager.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

// Checks the page logic of TWizard with fake buttons and pages, then once more with the Qt
// adapters. The wizard installs its handlers in the buttons; a click passes through the Before
// handler and the stored permission, moves the active page, re-enables the buttons and calls the
// After handler. The fakes keep what the wizard sets in public fields, and state() condenses them
// into one string. Buttons and pages are held by pointer, so they have to outlive the wizard.
struct TFakeButton : IWizardButton {
  explicit TFakeButton(std::string name) : FName(name), FCaption(std::move(name)) {}
  std::string Name() const override { return FName; }
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool enabled) override { FEnabled = enabled; }
  void SetGlyph(const std::string& resourceName) override { FGlyph = resourceName; }
  void SetDefault(bool isDefault) override { FDefault = isDefault; }
  void SetOnClick(std::function<void()> handler) override { FClick = std::move(handler); }
  // Fires even when the button is disabled, unlike a real one. That lets a test push past the
  // first or last page and see the wizard's own limits hold.
  void Click() const {
    if (FClick) FClick();
  }
  std::string FName, FCaption, FGlyph;
  bool FEnabled = true, FDefault = false;
  std::function<void()> FClick;
};

struct TFakePages : IWizardPages {
  explicit TFakePages(int32_t count) : FCount(count) {}
  int32_t PageCount() const override { return FCount; }
  int32_t ActivePageIndex() const override { return FActive; }
  void SetActivePageIndex(int32_t index) override {
    // An index out of range is dropped and the active page stays as it was.
    if (index >= 0 && index < FCount) FActive = index;
  }
  void SetTabsVisible(bool visible) override { FTabs = visible; }
  int32_t FCount;
  // No page is active until the wizard picks one, so a first page of 0 in a test is the wizard's
  // doing.
  int32_t FActive = -1;
  bool FTabs = true;
};

class WizardTest : public ::testing::Test {
 protected:
  // Wired as the card creator's form does: buttons first, then the pages.
  void attach(int32_t pages, int32_t first = 0, int32_t last = -1) {
    Pages = std::make_unique<TFakePages>(pages);
    Wizard.SetFirstIndex(first);
    Wizard.LastIndex = last;
    Wizard.OnFinishClick = [this] { ++Finished; };
    Wizard.SetNext(&Next);
    Wizard.SetPrior(&Prior);
    Wizard.SetFinish(&Finish);
    Wizard.SetPageCtrl(Pages.get());
  }
  // Page number, then a letter for each enabled button: "1 BN-" is page 1 with Back and Next
  // enabled and Finish disabled.
  std::string state() const {
    return std::to_string(Pages->FActive) + (Prior.FEnabled ? " B" : " -") + (Next.FEnabled ? "N" : "-") +
           (Finish.FEnabled ? "F" : "-");
  }
  // Declared before Wizard and therefore destroyed after it, as are the pages.
  TFakeButton Next{"btnNext"}, Prior{"btnPrior"}, Finish{"btnFinish"};
  std::unique_ptr<TFakePages> Pages;
  TWizard Wizard;
  int Finished = 0;
};

TEST_F(WizardTest, DefaultsBeforeAnythingIsAttached) {
  TWizard wizard;
  EXPECT_EQ(wizard.GetFirstIndex(), 0);
  EXPECT_EQ(wizard.LastIndex, -1);
  EXPECT_FALSE(wizard.GetDesigner());
  EXPECT_FALSE(wizard.GetDefImages());
  EXPECT_FALSE(wizard.CanJumpNext);
  EXPECT_FALSE(wizard.CanJumpBack);
  EXPECT_EQ(wizard.CurrIndex(), 0);
  wizard.NextClick();  // no page control: nothing happens
  wizard.PriorClick();
  EXPECT_EQ(wizard.CurrIndex(), 0);
}

TEST_F(WizardTest, FourStepsWithLastIndexThree) {
  attach(4, 0, 3);
  EXPECT_EQ(Pages->FActive, 0);
  EXPECT_FALSE(Pages->FTabs);
  EXPECT_TRUE(Next.FDefault);
  EXPECT_FALSE(Prior.FEnabled);
  EXPECT_FALSE(Finish.FEnabled);
  struct TStep {
    bool next;
    const char* expected;
  };
  // Both directions go one click too far: the fourth Next stays on page 3 and the last Back stays
  // on page 0.
  const TStep steps[] = {{true, "1 BN-"},  {true, "2 BN-"},  {true, "3 B-F"}, {true, "3 B-F"},
                         {false, "2 BN-"}, {false, "1 BN-"}, {false, "0 -N-"}, {false, "0 -N-"}};
  for (const TStep& step : steps) {
    (step.next ? Next : Prior).Click();
    EXPECT_EQ(state(), step.expected) << (step.next ? "after Next" : "after Back");
  }
  EXPECT_EQ(Wizard.CurrIndex(), 0);
  Finish.Click();
  EXPECT_EQ(Finished, 1);
}

TEST_F(WizardTest, LastIndexBeyondThePagesStopsAtTheLastPage) {
  // LastIndex 5 promises more than the two pages hold, so four clicks end on page 1.
  attach(2, 0, 5);
  for (int i = 0; i < 4; ++i) Next.Click();
  EXPECT_EQ(Wizard.CurrIndex(), 1);
  EXPECT_EQ(Pages->FActive, 1);
}

// The permission is stored in the wizard and handed to BeforeNext by reference. A refusal
// therefore outlives the click that caused it, and a handler that leaves the flag alone doesn't
// lift it.
TEST_F(WizardTest, RefusalStandsUntilBackResetsIt) {
  attach(4);
  std::vector<int32_t> asked;
  bool refuse = true;
  int afterNext = 0;
  Wizard.BeforeNext = [&](TWizard&, int32_t page, bool& canJump) {
    asked.push_back(page);
    if (refuse) canJump = false;
    refuse = false;  // later calls leave the permission alone
  };
  Wizard.AfterNext = [&](TWizard&, int32_t) { ++afterNext; };
  Next.Click();
  Next.Click();
  EXPECT_EQ(state(), "0 -N-");
  EXPECT_FALSE(Wizard.CanJumpNext);
  EXPECT_EQ(afterNext, 0);
  Prior.Click();  // nothing to go back to, but the move resets the forward permission
  EXPECT_TRUE(Wizard.CanJumpNext);
  Next.Click();
  EXPECT_EQ(state(), "1 BN-");
  EXPECT_EQ(afterNext, 1);
  // Three questions, all on page 0: the handler is asked even while the earlier refusal stands,
  // and it sees the page being left.
  EXPECT_EQ(asked, (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(WizardTest, RefusedBackAndTheHandlersSeeTheActivePage) {
  attach(3);
  std::vector<int32_t> told;
  Wizard.AfterNext = [&](TWizard&, int32_t page) { told.push_back(page); };
  // Back moves are recorded as negative numbers, so one list shows both direction and order.
  Wizard.AfterPrior = [&](TWizard&, int32_t page) { told.push_back(-page); };
  Next.Click();
  Next.Click();
  Wizard.BeforePrior = [](TWizard&, int32_t, bool& canJump) { canJump = false; };
  Prior.Click();
  EXPECT_EQ(state(), "2 B-F");
  // Removing the handler doesn't restore the permission it took away.
  Wizard.BeforePrior = nullptr;
  Prior.Click();
  EXPECT_EQ(state(), "2 B-F");  // still refused: only Next gives the permission back
  // There is no page after 2, so this click moves nothing and AfterNext stays silent, but it does
  // allow going back again.
  Next.Click();
  Prior.Click();
  EXPECT_EQ(state(), "1 BN-");
  // The After handlers get the page arrived at; the two refused Back clicks leave no entry.
  EXPECT_EQ(told, (std::vector<int32_t>{1, 2, -1}));
}

// Page 0 lies before the first index and can't be reached: Back is disabled on page 1, and a click
// there stays put.
TEST_F(WizardTest, FirstIndexOne) {
  attach(4, 1);
  EXPECT_EQ(Pages->FActive, 1);
  EXPECT_EQ(Wizard.CurrIndex(), 1);
  Next.Click();
  EXPECT_EQ(state(), "2 BN-");
  Prior.Click();
  EXPECT_EQ(state(), "1 -N-");
  Prior.Click();
  EXPECT_EQ(Wizard.CurrIndex(), 1);
}

TEST_F(WizardTest, DesignerShowsTabsAndSwitchingItOffReturnsToTheFirstPage) {
  attach(4, 1);
  Wizard.SetDesigner(true);
  EXPECT_TRUE(Pages->FTabs);
  // Set directly, as if a tab had been picked, without the wizard taking part.
  Pages->FActive = 3;
  Wizard.SetDesigner(false);
  EXPECT_FALSE(Pages->FTabs);
  EXPECT_EQ(Pages->FActive, 1);
}

// A fake starts with its caption equal to its name, which counts as not yet captioned. Prior and
// Finish get the language's words, while Next was given a text of its own and keeps it.
TEST_F(WizardTest, DefaultImagesReplaceOnlyCaptionsEqualToTheName) {
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  Next.FCaption = "Onward";  // set in the form: kept
  attach(2);
  Wizard.SetDefImages(true);
  EXPECT_EQ(Next.FCaption, "Onward");
  EXPECT_EQ(Prior.FCaption, "Back");
  EXPECT_EQ(Finish.FCaption, "Finish");
  // Joined in a fixed order, so glyphs swapped between buttons would show up as well.
  EXPECT_EQ(Next.FGlyph + Prior.FGlyph + Finish.FGlyph, "NEXTPRIORFINISH");
  Wizard.SetDefImages(false);
  EXPECT_EQ(Next.FGlyph + Prior.FGlyph + Finish.FGlyph, "");
  // A button set while the images are on gets its glyph at once.
  Wizard.SetDefImages(true);
  TFakeButton other("other");
  Wizard.SetNext(&other);
  EXPECT_EQ(other.FGlyph, "NEXT");
}

TEST_F(WizardTest, OnDestroyFires) {
  int destroyed = 0;
  {
    TWizard wizard;
    // Adds 100 so that a call would be unmistakable in the final count of 1.
    wizard.OnCreate = [&](TWizard&) { destroyed += 100; };  // stored, never fired
    wizard.OnDestroy = [&](TWizard&) { ++destroyed; };
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(QtWizardTest, ButtonsDriveTheStack) {
  QWidget form;
  auto* stack = new QStackedWidget(&form);
  for (int i = 0; i < 3; ++i) stack->addWidget(new QWidget);
  auto* tabs = new QTabBar(&form);
  for (int i = 0; i < 3; ++i) tabs->addTab(QString::number(i));
  auto* next = new QPushButton("btnNext", &form);
  next->setObjectName("btnNext");
  auto* prior = new QPushButton("Go back", &form);
  prior->setObjectName("btnPrior");
  auto* finish = new QPushButton("btnFinish", &form);
  finish->setObjectName("btnFinish");
  // Adapters and pages are declared before the wizard, so they still exist when it is destroyed.
  TQtWizardButton nextButton(next), priorButton(prior), finishButton(finish);
  TQtWizardPages pages(stack, tabs);
  int finished = 0;
  TWizard wizard;
  // Turned on before any button is set, so the icons checked below were assigned as the buttons
  // were attached.
  wizard.SetDefImages(true);
  wizard.OnFinishClick = [&] { ++finished; };
  wizard.SetNext(&nextButton);
  wizard.SetPrior(&priorButton);
  wizard.SetFinish(&finishButton);
  wizard.SetPageCtrl(&pages);
  // The form is never shown, so isVisible() would be false in any case; isHidden() tells whether
  // the tab bar itself was hidden.
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_FALSE(next->icon().isNull());
  EXPECT_FALSE(finish->icon().isNull());
  // The text differs from the object name btnPrior, so the default caption leaves it alone.
  EXPECT_EQ(prior->text(), "Go back");
  EXPECT_FALSE(prior->isEnabled());
  next->click();
  next->click();
  EXPECT_EQ(stack->currentIndex(), 2);
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_TRUE(finish->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  finish->click();
  EXPECT_EQ(finished, 1);
  prior->click();
  EXPECT_EQ(stack->currentIndex(), 1);
  // Re-binding replaces the click instead of adding a second one.
  wizard.SetNext(&nextButton);
  next->click();
  EXPECT_EQ(stack->currentIndex(), 2);
  // An unknown glyph name gives a null result, not a substitute picture.
  EXPECT_TRUE(WizardGlyph("OTHER").isNull());
}

}  // namespace
}  // namespace vistrel::app
