/*
 * Puts Qt push buttons, a stacked widget and an optional tab bar behind the wizard pager's button
 * and page interfaces, and draws the pager's icons in code. Calls from the pager go straight to
 * the borrowed widgets, while clicks and tab changes come back through Qt connections. Each
 * adapter keeps its connection and cuts it when destroyed, because the widgets live longer than
 * the adapter.
 */
#include "app/wizard/QtWizard.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

#include "platform/qt/QtStrings.h"

namespace vistrel::app {

namespace {

using qt::qs;

}  // namespace

QIcon WizardGlyph(const std::string& resourceName) {
  if (resourceName != "NEXT" && resourceName != "PRIOR" && resourceName != "FINISH") return {};
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  if (resourceName == "FINISH") {
    // A tick.
    path.moveTo(2.5, 8.5);
    path.lineTo(6.5, 12.5);
    path.lineTo(13.5, 3.5);
    painter.setPen(QPen(QColor(0x2e, 0x8b, 0x3a), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
  } else {
    const bool right = resourceName == "NEXT";
    // One arrow outline serves both directions. Each pair of x values adds up to 16, the pixmap's
    // width (14 and 2, 6 and 10), so PRIOR is NEXT mirrored about x = 8.
    const qreal tip = right ? 14 : 2, base = right ? 6 : 10, tail = right ? 2 : 14;
    path.moveTo(tip, 8);
    path.lineTo(base, 2);
    path.lineTo(base, 5.5);
    path.lineTo(tail, 5.5);
    path.lineTo(tail, 10.5);
    path.lineTo(base, 10.5);
    path.lineTo(base, 14);
    path.closeSubpath();
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1));
    painter.setBrush(QColor(0x4a, 0x86, 0xd0));
    painter.drawPath(path);
  }
  painter.end();
  return QIcon(pixmap);
}

TQtWizardButton::TQtWizardButton(QPushButton* button) : FButton(button) {}

TQtWizardButton::~TQtWizardButton() { QObject::disconnect(FClick); }

std::string TQtWizardButton::Name() const { return FButton->objectName().toStdString(); }
std::string TQtWizardButton::Caption() const { return FButton->text().toStdString(); }
void TQtWizardButton::SetCaption(const std::string& caption) { FButton->setText(qs(caption)); }
bool TQtWizardButton::Enabled() const { return FButton->isEnabled(); }
void TQtWizardButton::SetEnabled(bool enabled) { FButton->setEnabled(enabled); }
void TQtWizardButton::SetGlyph(const std::string& resourceName) { FButton->setIcon(WizardGlyph(resourceName)); }
void TQtWizardButton::SetDefault(bool isDefault) { FButton->setDefault(isDefault); }

void TQtWizardButton::SetOnClick(std::function<void()> handler) {
  // The former connection goes first, so one click runs one handler. An empty handler leaves the
  // button without any.
  QObject::disconnect(FClick);
  FClick = {};
  if (handler) FClick = QObject::connect(FButton, &QPushButton::clicked, FButton, [handler] { handler(); });
}

TQtWizardPages::TQtWizardPages(QStackedWidget* stack, QTabBar* tabs) : FStack(stack), FTabs(tabs) {
  if (FTabs)
    FTabChange = QObject::connect(FTabs, &QTabBar::currentChanged, FStack, [this](int index) {
      // Qt reports index -1 when the last tab goes, and the bar may hold more tabs than the stack
      // has pages.
      if (index >= 0 && index < FStack->count()) FStack->setCurrentIndex(index);
    });
}

TQtWizardPages::~TQtWizardPages() { QObject::disconnect(FTabChange); }

int32_t TQtWizardPages::PageCount() const { return FStack->count(); }
int32_t TQtWizardPages::ActivePageIndex() const { return FStack->currentIndex(); }

void TQtWizardPages::SetActivePageIndex(int32_t index) {
  if (index < 0 || index >= FStack->count()) return;
  FStack->setCurrentIndex(index);
  // Moving the tab fires the connection made in the constructor, which sets the stack to the page
  // it already shows, so the exchange ends there.
  if (FTabs && index < FTabs->count()) FTabs->setCurrentIndex(index);
}

void TQtWizardPages::SetTabsVisible(bool visible) {
  if (FTabs) FTabs->setVisible(visible);
}

}  // namespace vistrel::app
