// The two small progress windows: Postep (TPostep), which the main window's progress handler
// drives while designs load and pages are made, and stats (Tstats), the print progress with its
// Abort button. Borderless, on top, centred on the screen; tool windows, not dialogs, so that a
// second start's hand-over is not held back while one shows.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vistrel::printing {

class TPostep : public QWidget {
 public:
  explicit TPostep(QWidget* parent = nullptr);

  QLabel* sLabel1 = nullptr;
  QProgressBar* sg12 = nullptr;

  void SetLabel(const std::string& text);
  void SetMaximum(int32_t value);
  // The gauge and the label repaint at once (the work runs on the main thread).
  void SetPosition(int32_t value);
  // Shown centred and repainted at once.
  void ShowNow();
  // Hides ms later; nothing waits for it.
  void HideAfter(int32_t ms);
};

class Tstats : public QWidget {
 public:
  explicit Tstats(QWidget* parent = nullptr);

  QProgressBar* sg12 = nullptr;  // percent
  QProgressBar* sg2 = nullptr;   // marquee
  QPushButton* sBitBtn1 = nullptr;

  // Percent done; pending window messages run so Abort reacts while printing runs.
  void SetPercent(int32_t percent);
  // What Abort does besides closing the window (the printing aborts its job).
  std::function<void()> OnAbort;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sBitBtn1Click();
};

}  // namespace vistrel::printing
