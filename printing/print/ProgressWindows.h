// Postep (TPostep), the small progress window the main window's progress handler drives while
// designs load and pages are made (the print progress, Tstats, is printing/print/PrintProgress).
// Borderless, on top, centred on the screen; a tool window, not a dialog, so that a second start's
// hand-over is not held back while it shows.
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

}  // namespace vistrel::printing
