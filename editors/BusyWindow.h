// The busy window ("stats"): a small frameless window with a gauge (sg12) that a long save shows
// while it works. Made on first use, one for the program; printing and the canvas may share it.
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace vistrel::editors {

class TBusyWindow : public QWidget {
 public:
  explicit TBusyWindow(QWidget* parent = nullptr);
  QProgressBar& Gauge() { return *sg12; }
  void SetCaption(const QString& caption);
  // How long a finished run stays on screen (the gauge full) before it hides.
  int32_t HideDelayMs = 500;

 private:
  QLabel* lbCaption = nullptr;
  QProgressBar* sg12 = nullptr;
};

TBusyWindow& BusyWindow();

// One run of the busy window: the gauge at 0 and the window shown when it is not showing; at the
// end, whatever happened, the gauge full and, when showing, a short wait and hidden.
class TBusyRun {
 public:
  explicit TBusyRun(const QString& caption);
  ~TBusyRun();
  TBusyRun(const TBusyRun&) = delete;
  TBusyRun& operator=(const TBusyRun&) = delete;
  // step of total on the gauge.
  void Step(int32_t step, int32_t total);
};

}  // namespace vistrel::editors
