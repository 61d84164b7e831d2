/*
 * Hides registered windows when a modal window is shown, by watching the application's events.
 */
#include "platform/qt/QtProgressWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vistrel::qt {
namespace {

class TModalWatch final : public QObject {
 public:
  // Guarded pointers turn null when a window is destroyed, so registering passes no ownership and
  // needs no sign-off.
  std::vector<QPointer<QWidget>> Windows;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* shown = static_cast<QWidget*>(watched);
      if (shown->isWindow() && shown->isModal())
        for (const QPointer<QWidget>& window : Windows)
          if (window && window != shown && window->isVisible()) window->hide();
    }
    // The base filter returns false, so the show event still reaches its window.
    return QObject::eventFilter(watched, event);
  }
};

TModalWatch& watch() {
  static TModalWatch* filter = [] {
    // Made once, on the first registration, which therefore needs a running application; qApp owns
    // the filter and deletes it.
    auto* f = new TModalWatch;
    f->setParent(qApp);
    qApp->installEventFilter(f);
    return f;
  }();
  return *filter;
}

}  // namespace

void HideWhenAModalWindowShows(QWidget& progressWindow) {
  TModalWatch& w = watch();
  std::erase_if(w.Windows, [](const QPointer<QWidget>& p) { return p.isNull(); });
  w.Windows.emplace_back(&progressWindow);
}

}  // namespace vistrel::qt
