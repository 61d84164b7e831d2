// The print preview's printer and Print: the printer list, "Printer Settings", the print dialog,
// the progress window with Abort, and the preview held disabled (and open) while a job runs. It
// is attached to a preview window by the window's owner and works on the preview's sheets.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "printing/print/PrintCommand.h"

class QDialog;

namespace vistrel::printing {

class TfrmPrintPreview;
class TPrinterSetup;
class TPrintDialogEx;
class Tstats;

struct TPreviewPrintingHost {
  // The main window's caption (the job's title).
  std::function<std::string()> MainCaption;
  // A plain message box, and a yes/no question; message boxes of Qt's own when empty.
  std::function<void(const std::string& text)> ShowMessage;
  std::function<bool(const std::string& question)> Confirm;
  // A failure's message in the program's own box; Qt's box when empty.
  std::function<void(const std::string& message)> ShowError;
};

class TPreviewPrinting : public QObject {
 public:
  TPreviewPrinting(TfrmPrintPreview& preview, TPrinterSetup& setup, TPreviewPrintingHost host = {});
  ~TPreviewPrinting() override;

  TPrinterSetup& Setup() { return FSetup; }
  TPrintDialogEx& PrintDialog() { return *FDialog; }
  Tstats& Stats() { return *FStats; }
  bool Printing() const { return FPrinting; }

  // sPrinterList1 := the printers' names, the current one chosen.
  void FillPrinterList();
  void sPrinterList1Change(int index);
  void sBtnPrinterSettingsClick();
  TPrintOutcome btnPrintClick();

  // Tests answer the dialogs here; by default they run modally.
  std::function<bool(TPrintDialogEx& dialog, TPrintRequest& request)> RunPrintDialog;
  std::function<void(QDialog& dialog)> BeforePrinterSettings;

 private:
  void showError(const std::string& message);
  void refreshSheets();
  void guarded(const std::function<void()>& action);
  void enablePreview(bool enabled);

  TfrmPrintPreview& FPreview;
  TPrinterSetup& FSetup;
  TPreviewPrintingHost FHost;
  std::unique_ptr<TPrintDialogEx> FDialog;
  std::unique_ptr<Tstats> FStats;
  bool FPrinting = false;
};

}  // namespace vistrel::printing
