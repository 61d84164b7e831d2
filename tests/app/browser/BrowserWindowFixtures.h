// What the tests of the design browser's window share: waiting for its listing from inside its
// modal loop, and a click on a tile.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app/browser/DesignBrowser.h"

namespace vistrel::test {

// Runs step once the browser is shown and its listing is complete, from inside its modal loop.
inline void WhenListed(app::TForm11& browser, std::function<void()> step, int triesLeft = 100000) {
  QTimer::singleShot(0, &browser, [&browser, step, triesLeft] {
    if ((!browser.isVisible() || browser.IsListing()) && triesLeft > 0) {
      WhenListed(browser, step, triesLeft - 1);
      return;
    }
    step();
  });
}

// A left click in the middle of widget.
inline void ClickMiddle(QWidget& widget) {
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

}  // namespace vistrel::test
