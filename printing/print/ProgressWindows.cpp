/*
 * Builds a small fixed-size window with a label above a gauge, for work that runs on the window's
 * own thread. The caller sets the text and the maximum, shows the window and then moves the gauge;
 * showing and moving both force a repaint, because the event loop may not turn meanwhile. Hiding
 * is left to a timer.
 */
#include "printing/print/ProgressWindows.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtProgressWindows.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::printing {
namespace {

void centreOnScreen(QWidget& window) {
  if (QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
  }
}

void makeProgressWindow(QWidget& window, const QString& caption) {
  window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window.setWindowTitle(caption);
  window.setFixedSize(360, 90);
}

}  // namespace

TPostep::TPostep(QWidget* parent) : QWidget(parent) {
  setObjectName("Postep");
  makeProgressWindow(*this, qt::lc("Progress"));
  auto* layout = new QVBoxLayout(this);
  sLabel1 = new QLabel("...", this);
  sLabel1->setObjectName("sLabel1");
  sg12 = new QProgressBar(this);
  sg12->setObjectName("sg12");
  sg12->setTextVisible(true);
  layout->addWidget(sLabel1);
  layout->addWidget(sg12);
  qt::HideWhenAModalWindowShows(*this);
}

void TPostep::SetLabel(const std::string& text) { sLabel1->setText(QString::fromStdString(text)); }

void TPostep::SetMaximum(int32_t value) { sg12->setMaximum(std::max(0, value)); }

void TPostep::SetPosition(int32_t value) {
  // Held to the gauge's range, so the maximum has to be set first: with a maximum of 10, a value
  // of 12 shows as 10.
  sg12->setValue(std::clamp(value, sg12->minimum(), sg12->maximum()));
  // Repainted, not the whole event queue run: a handed-over design must not start loading in
  // the middle of this one.
  repaint();
}

void TPostep::ShowNow() {
  centreOnScreen(*this);
  show();
  repaint();
}

void TPostep::HideAfter(int32_t ms) {
  // The window is the timer's context, so Qt drops the call if the window is destroyed first.
  QTimer::singleShot(ms, this, [this] { hide(); });
}

}  // namespace vistrel::printing
