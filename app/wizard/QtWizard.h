// Qt's controls under the wizard pager: push buttons and a stacked widget, with an optional tab
// bar standing for the page tabs that only the designer view shows.
#pragma once

#include <QIcon>
#include <QMetaObject>

#include <functional>
#include <string>

#include "app/wizard/Wizard.h"

class QPushButton;
class QStackedWidget;
class QTabBar;

namespace vistrel::app {

// The built-in glyph "NEXT", "PRIOR" or "FINISH", drawn by us; another name gives no icon.
QIcon WizardGlyph(const std::string& resourceName);

// Borrows the button, which must outlive the adapter.
class TQtWizardButton : public IWizardButton {
 public:
  explicit TQtWizardButton(QPushButton* button);
  ~TQtWizardButton() override;
  std::string Name() const override;
  std::string Caption() const override;
  void SetCaption(const std::string& caption) override;
  bool Enabled() const override;
  void SetEnabled(bool enabled) override;
  void SetGlyph(const std::string& resourceName) override;
  void SetDefault(bool isDefault) override;
  void SetOnClick(std::function<void()> handler) override;

 private:
  QPushButton* FButton;
  QMetaObject::Connection FClick;
};

// Borrows the stack and the tab bar (may be nil), which must outlive the adapter. The tab bar,
// when given, holds one tab a page and is only shown while the tabs are visible.
class TQtWizardPages : public IWizardPages {
 public:
  explicit TQtWizardPages(QStackedWidget* stack, QTabBar* tabs = nullptr);
  ~TQtWizardPages() override;
  int32_t PageCount() const override;
  int32_t ActivePageIndex() const override;
  void SetActivePageIndex(int32_t index) override;
  void SetTabsVisible(bool visible) override;

 private:
  QStackedWidget* FStack;
  QTabBar* FTabs;
  QMetaObject::Connection FTabChange;
};

}  // namespace vistrel::app
