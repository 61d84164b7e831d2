// The wizard pager: turns a set of pages and three buttons into a step-by-step wizard. It moves
// between the pages on Next and Back, asks its owner before each move and tells it after, and
// enables Back, Next and Finish to fit the current step. Toolkit-free: the pages and buttons reach
// it through the two small interfaces below (app/wizard/QtWizard binds Qt's).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel::app {

class TWizard;

// CanJump comes in as the wizard's permission for this move; a handler that sets it false refuses
// the move, and the refusal stands until a handler grants it again or the opposite move is made.
using TWizardBeforeEvent = std::function<void(TWizard& sender, int32_t pageIndex, bool& canJump)>;
using TWizardAfterEvent = std::function<void(TWizard& sender, int32_t pageIndex)>;
using TWizardNotifyEvent = std::function<void(TWizard& sender)>;

class IWizardButton {
 public:
  virtual ~IWizardButton() = default;
  // The button's component name; a caption still equal to it counts as not set in the form.
  virtual std::string Name() const = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // One of the built-in glyphs "NEXT", "PRIOR", "FINISH", shown left of the caption; "" clears it.
  virtual void SetGlyph(const std::string& resourceName) = 0;
  virtual void SetDefault(bool isDefault) = 0;
  // Replaces the click handler; an empty function leaves the button without one.
  virtual void SetOnClick(std::function<void()> handler) = 0;
};

class IWizardPages {
 public:
  virtual ~IWizardPages() = default;
  virtual int32_t PageCount() const = 0;
  // -1 when no page is shown.
  virtual int32_t ActivePageIndex() const = 0;
  // An index outside 0..PageCount()-1 leaves the shown page as it is.
  virtual void SetActivePageIndex(int32_t index) = 0;
  virtual void SetTabsVisible(bool visible) = 0;
};

class TWizard {
 public:
  TWizard() = default;
  // Fires OnDestroy when it is set.
  ~TWizard();
  TWizard(const TWizard&) = delete;
  TWizard& operator=(const TWizard&) = delete;

  // The controls are borrowed and must outlive the wizard or be set to nil first; nil forgets a
  // control and leaves it as it is.
  IWizardButton* GetNext() const { return fNext; }
  void SetNext(IWizardButton* value);
  IWizardButton* GetPrior() const { return fPrior; }
  void SetPrior(IWizardButton* value);
  IWizardButton* GetFinish() const { return fFinish; }
  void SetFinish(IWizardButton* value);
  IWizardPages* GetPageCtrl() const { return fPage; }
  void SetPageCtrl(IWizardPages* value);

  bool GetDefImages() const { return fDefImg; }
  void SetDefImages(bool value);
  int32_t GetFirstIndex() const { return fFirst; }
  void SetFirstIndex(int32_t value);
  bool GetDesigner() const { return fDesigner; }
  void SetDesigner(bool value);
  int32_t CurrIndex() const { return fCounter; }

  // Index of the last step; -1 is the last page of the page control.
  int32_t LastIndex = -1;
  bool CanJumpNext = false;
  bool CanJumpBack = false;

  // Given to the Finish button when it is set.
  std::function<void()> OnFinishClick;
  TWizardBeforeEvent BeforeNext;
  TWizardAfterEvent AfterNext;
  TWizardBeforeEvent BeforePrior;
  TWizardAfterEvent AfterPrior;
  // Kept for the owner; only OnDestroy is ever fired.
  TWizardNotifyEvent OnCreate;
  TWizardNotifyEvent OnDestroy;

  // The moves the Next and Back buttons are bound to; without a page control they do nothing.
  void NextClick();
  void PriorClick();

 private:
  int32_t lastStep() const;
  void updateButtons();

  IWizardButton* fNext = nullptr;
  IWizardButton* fPrior = nullptr;
  IWizardPages* fPage = nullptr;
  IWizardButton* fFinish = nullptr;
  int32_t fCounter = 0;
  bool fDesigner = false;
  bool fDefImg = false;
  int32_t fFirst = 0;
};

}  // namespace vistrel::app
