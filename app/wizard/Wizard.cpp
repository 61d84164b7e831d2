/*
 * Pages forward and back through a borrowed page control, with fCounter as the current step. The
 * setters attach the controls and bind Next and Back to NextClick and PriorClick. A click asks its
 * Before handler, moves fCounter and the page by one if allowed and in range, calls the After
 * handler only when it moved, then grants the opposite direction and refreshes the buttons.
 */
#include "app/wizard/Wizard.h"

#include <algorithm>


namespace vistrel::app {

namespace {

// The pager's own captions, for buttons the form left unnamed; a form names its buttons itself.
void defaultCaption(IWizardButton* button, const char* caption) {
  if (button && button->Caption() == button->Name()) button->SetCaption(caption);
}

}  // namespace

TWizard::~TWizard() {
  if (OnDestroy) OnDestroy(*this);
}

void TWizard::SetNext(IWizardButton* value) {
  fNext = value;
  if (!fNext) return;
  fNext->SetDefault(true);
  if (fDefImg) fNext->SetGlyph("NEXT");
  fNext->SetOnClick([this] { NextClick(); });
}

void TWizard::SetPrior(IWizardButton* value) {
  fPrior = value;
  if (!fPrior) return;
  if (fDefImg) fPrior->SetGlyph("PRIOR");
  // Paging starts at the first step, so there is nothing to go back to until updateButtons sees a
  // page past fFirst.
  fPrior->SetEnabled(false);
  fPrior->SetOnClick([this] { PriorClick(); });
}

void TWizard::SetFinish(IWizardButton* value) {
  fFinish = value;
  if (!fFinish) return;
  if (fDefImg) fFinish->SetGlyph("FINISH");
  // Hands over a copy, so OnFinishClick must be assigned before this call; a later change does not
  // reach the button.
  fFinish->SetOnClick(OnFinishClick);
  fFinish->SetEnabled(false);
}

void TWizard::SetPageCtrl(IWizardPages* value) {
  fPage = value;
  if (!fPage) return;
  fPage->SetActivePageIndex(fFirst);
  if (!fDesigner) {
    fPage->SetTabsVisible(false);
    fPage->SetActivePageIndex(fFirst);
  }
  // CanJumpNext starts out false, so without this grant the first Next click would stay put unless
  // a BeforeNext handler allowed it.
  CanJumpNext = true;
  CanJumpBack = true;
  fCounter = fFirst;
}

void TWizard::SetDefImages(bool value) {
  fDefImg = value;
  if (value) {
    if (fNext) fNext->SetGlyph("NEXT");
    if (fFinish) fFinish->SetGlyph("FINISH");
    if (fPrior) fPrior->SetGlyph("PRIOR");
    defaultCaption(fNext, "Next");
    defaultCaption(fFinish, "Finish");
    defaultCaption(fPrior, "Back");
  } else {
    for (IWizardButton* button : {fNext, fFinish, fPrior})
      if (button) button->SetGlyph("");
  }
}

void TWizard::SetFirstIndex(int32_t value) {
  fFirst = value;
  if (fPage) fPage->SetActivePageIndex(fFirst);
}

void TWizard::SetDesigner(bool value) {
  fDesigner = value;
  if (!fPage) return;
  fPage->SetTabsVisible(value);
  if (!value) fPage->SetActivePageIndex(fFirst);
}

int32_t TWizard::lastStep() const {
  // Needs fPage, which NextClick and PriorClick check before anything here is reached. With five
  // pages and LastIndex -1 the last step is 4.
  return LastIndex == -1 ? fPage->PageCount() - 1 : LastIndex;
}

void TWizard::NextClick() {
  if (!fPage) return;
  if (BeforeNext) BeforeNext(*this, fPage->ActivePageIndex(), CanJumpNext);
  if (CanJumpNext) {
    // A LastIndex beyond the pages stops at the last page rather than at a page that is not there.
    const int32_t limit = std::min(lastStep(), fPage->PageCount() - 1);
    if (fCounter < limit) {
      ++fCounter;
      fPage->SetActivePageIndex(fCounter);
      if (AfterNext) AfterNext(*this, fPage->ActivePageIndex());
    }
  }
  // Also runs after a refused Next, so it lifts a refusal that BeforePrior left standing.
  CanJumpBack = true;
  updateButtons();
}

void TWizard::PriorClick() {
  if (!fPage) return;
  if (BeforePrior) BeforePrior(*this, fPage->ActivePageIndex(), CanJumpBack);
  if (CanJumpBack && fFirst < fCounter) {
    --fCounter;
    fPage->SetActivePageIndex(fCounter);
    if (AfterPrior) AfterPrior(*this, fPage->ActivePageIndex());
  }
  CanJumpNext = true;
  updateButtons();
}

void TWizard::updateButtons() {
  const int32_t active = fPage->ActivePageIndex();
  const bool atLast = active == lastStep();
  if (fFinish) fFinish->SetEnabled(atLast);
  if (fNext) fNext->SetEnabled(!atLast);
  if (fPrior) fPrior->SetEnabled(fFirst < active);
}

}  // namespace vistrel::app
