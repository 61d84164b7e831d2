// Tstats: the print progress window. Borderless, on top, centred; the gauge follows the sheet
// document's printing, the marquee its printing to file, and Abort ends the running job. Every
// change of the gauge lets pending events run, so Abort answers while the sheets render on the
// main thread.
#pragma once

#include <QDialog>

#include "printing/print/PrintCommand.h"

class QProgressBar;
class QPushButton;

namespace vistrel::printing {

class Tstats : public QDialog {
 public:
  explicit Tstats(QWidget* parent = nullptr);

  QProgressBar* sg12 = nullptr;  // the gauge
  QProgressBar* sg2 = nullptr;   // the marquee
  QPushButton* sBitBtn1 = nullptr;

  // Shows the window centred on the screen with the gauge at 0.
  void Start();
  // The sheet document's progress of kind ptPrint (marquee false) or ptPrintFile (true).
  void Progress(bool marquee, int32_t total, float percent);
  // Abort: the window closes and a running job is aborted.
  void sBitBtn1Click();
  bool Aborted() const { return FAborted; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void sg12Change();
  bool FAborted = false;
};

}  // namespace vistrel::printing
