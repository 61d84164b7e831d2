/*
 * Shows one shared progress window around a long task. A TBusyRun zeroes the gauge and shows the
 * window, Step moves the gauge, and the destructor fills it, waits and hides it. The event loop is
 * pumped by hand at each stage so the window can paint while the task holds the thread; user input
 * is excluded, so no click or key is handled in mid-task.
 */
#include "editors/BusyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include "platform/qt/QtProgressWindows.h"

namespace vistrel::editors {

TBusyWindow::TBusyWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("stats");
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* column = new QVBoxLayout(this);
  lbCaption = new QLabel(this);
  lbCaption->setAlignment(Qt::AlignCenter);
  sg12 = new QProgressBar(this);
  sg12->setObjectName("sg12");
  sg12->setRange(0, 100);
  sg12->setTextVisible(false);
  column->addWidget(lbCaption);
  column->addWidget(sg12);
  setFixedSize(260, 64);
  qt::HideWhenAModalWindowShows(*this);
}

void TBusyWindow::SetCaption(const QString& caption) { lbCaption->setText(caption); }

TBusyWindow& BusyWindow() {
  static TBusyWindow* window = new TBusyWindow;
  return *window;
}

TBusyRun::TBusyRun(const QString& caption) {
  TBusyWindow& w = BusyWindow();
  w.SetCaption(caption);
  w.Gauge().setValue(0);
  if (!w.isVisible()) {
    if (QWidget* main = QApplication::activeWindow()) w.move(main->geometry().center() - w.rect().center());
    w.show();
  }
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TBusyRun::~TBusyRun() {
  TBusyWindow& w = BusyWindow();
  w.Gauge().setValue(w.Gauge().maximum());
  // A run nested in another has already hidden the window when it ended, so the outer one skips
  // the wait.
  if (!w.isVisible()) return;
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < w.HideDelayMs) {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QThread::msleep(10);
  }
  w.hide();
}

void TBusyRun::Step(int32_t step, int32_t total) {
  TBusyWindow& w = BusyWindow();
  // Multiplies before dividing, because step / total alone would be 0 until the end: 3 of 8 gives
  // 100 * 3 / 8 = 37.
  if (total > 0) w.Gauge().setValue(w.Gauge().maximum() * step / total);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vistrel::editors
