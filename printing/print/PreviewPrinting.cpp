/*
 * Connects the print controls of the preview window to the printer setup, the print dialog and the
 * progress window. Button and list signals run through guarded(), which turns exceptions into an
 * error message. A change of printer or of its settings ends in refreshSheets, while btnPrintClick
 * wraps the windows into a TPrintCommandHost and leaves the course of the job to RunPrintCommand.
 * FPrinting is true while a job holds the preview disabled; it blocks a second job and the
 * settings dialog, and the preview asks for it before closing.
 */
#include "printing/print/PreviewPrinting.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "printing/sheets/PreviewSheets.h"
#include "printing/print/PrintDialogEx.h"
#include "printing/print/PrintPreview.h"
#include "printing/print/PrintProgress.h"
#include "printing/print/PrinterSetup.h"
#include "printing/print/PrinterSettingsDialog.h"

namespace vistrel::printing {

TPreviewPrinting::TPreviewPrinting(TfrmPrintPreview& preview, TPrinterSetup& setup, TPreviewPrintingHost host)
    : QObject(&preview), FPreview(preview), FSetup(setup), FHost(std::move(host)) {
  FDialog = std::make_unique<TPrintDialogEx>(&preview);
  FDialog->Confirm = FHost.Confirm;
  FDialog->Inform = FHost.ShowMessage;
  // A window of its own inside the preview, so the modal preview does not block it and disabling
  // the preview's controls leaves Abort working.
  FStats = std::make_unique<Tstats>(&preview);
  preview.AttachPrinting(this);
  connect(preview.sPrinterList1, &QComboBox::activated, this,
          [this](int index) { guarded([this, index] { sPrinterList1Change(index); }); });
  connect(preview.sBtnPrinterSettings, &QPushButton::clicked, this, [this] { guarded([this] { sBtnPrinterSettingsClick(); }); });
  connect(preview.sBtnPrint, &QPushButton::clicked, this, [this] { guarded([this] { btnPrintClick(); }); });
}

TPreviewPrinting::~TPreviewPrinting() = default;

void TPreviewPrinting::showError(const std::string& message) {
  if (FHost.ShowError)
    FHost.ShowError(message);
  else
    qt::ProgramWarning(&FPreview, message);
}

void TPreviewPrinting::guarded(const std::function<void()>& action) {
  // Nothing may escape into Qt's event loop: a settings file that cannot be written, a dialog
  // that fails.
  try {
    action();
  } catch (const std::exception& e) {
    showError(e.what());
  }
}

void TPreviewPrinting::FillPrinterList() {
  QComboBox* list = FPreview.sPrinterList1;
  const QSignalBlocker block(list);
  list->clear();
  for (int32_t i = 0; i < FSetup.PrinterCount(); ++i)
    list->addItem(QString::fromStdString(FSetup.IsFilePrinter(i) ? lang::LangConstant("ppPdfFilePrinter")
                                                                 : FSetup.PrinterName(i)));
  // The rows are added in printer order, so a row number is also the printer index that
  // sPrinterList1Change passes to ChoosePrinter.
  list->setCurrentIndex(FSetup.PrinterIndex());
}

void TPreviewPrinting::refreshSheets() {
  TPreviewSheets& sheets = FPreview.Sheets();
  if (!sheets.IsOpen()) return;
  std::vector<std::string> lost;
  try {
    // When this throws, lost stays empty and the method ends after the error message, without a
    // report of lost cells.
    lost = sheets.RefreshKeepingCells();
  } catch (const std::exception& e) {
    showError(e.what());
  }
  if (lost.empty()) return;
  // The user's own names of the cards: their numbers as the layout map counts them.
  std::string names;
  // Drops the three characters of the "vlx" prefix: the cells vlx3 and vlx7 become "3, 7".
  for (const std::string& cell : lost) names += (names.empty() ? "" : ", ") + cell.substr(3);
  const std::string text = lang::LangConstant("ppCellsLost") + " " + names;
  if (FHost.ShowMessage) FHost.ShowMessage(text);
  else qt::ProgramInformation(&FPreview, text);
}

void TPreviewPrinting::sPrinterList1Change(int index) {
  if (!FSetup.ChoosePrinter(index)) return;
  // The sheet's paper goes with the sheet, whichever printer prints it.
  if (FPreview.Sheets().IsOpen()) FSetup.SetPrinterOptions(FPreview.Sheets().CurrentFormat());
  refreshSheets();
}

void TPreviewPrinting::sBtnPrinterSettingsClick() {
  // Changing the settings rebuilds the sheets, which must not happen while a job is printing them.
  if (FPrinting) return;
  if (ExecutePrinterSettings(&FPreview, FSetup, BeforePrinterSettings)) refreshSheets();
}

void TPreviewPrinting::enablePreview(bool enabled) {
  // Disabling a direct child disables its descendants too, so a deeper search is not needed.
  // Children that are windows are skipped, which keeps the progress window usable.
  for (QWidget* w : FPreview.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isWindow()) w->setEnabled(enabled);
}

TPrintOutcome TPreviewPrinting::btnPrintClick() {
  if (FPrinting) return poCancelled;
  TdtpDocument& sheets = FPreview.Sheets().Sheets();
  // The preview has its own handler here for the creation gauge. It is replaced for the length of
  // the job and put back on both the normal and the exception path; otherwise the gauge would stop
  // working after the first print.
  auto previous = sheets.OnProgress;
  sheets.OnProgress = [this](TdtpDocument*, TdtpProgressType type, int32_t, int32_t total, float percent) {
    if (type == ptPrint || type == ptPrintFile) FStats->Progress(type == ptPrintFile, total, percent);
  };
  TPrintCommandHost host;
  host.ShowMessage = [this](const std::string& text) {
    if (FHost.ShowMessage) FHost.ShowMessage(text);
    else qt::ProgramInformation(&FPreview, text);
  };
  // A job the printer refused is an error, in the error box.
  host.ShowError = [this](const std::string& text) { showError(lang::LangConstant("pjFailed") + "\n" + text); };
  // The request is filled by RunPrintCommand and changed in place by the dialog; false ends the
  // command as cancelled.
  host.ExecuteDialog = [this](TPrintRequest& request) {
    return RunPrintDialog ? RunPrintDialog(*FDialog, request) : FDialog->Execute(request);
  };
  host.ShowProgress = [this](bool shown) {
    if (shown) FStats->Start();
    else FStats->hide();
  };
  host.EnablePreview = [this](bool enabled) {
    // The flag follows the enabling calls of RunPrintCommand: it is set just before the job starts
    // and cleared when the preview is enabled again.
    FPrinting = !enabled;
    enablePreview(enabled);
  };
  host.MainCaption = FHost.MainCaption;
  TPrintOutcome outcome = poFailed;
  try {
    outcome = RunPrintCommand(FSetup, sheets, host);
  } catch (...) {
    // The handler captures this and must not outlive the call. The exception then travels on to
    // guarded(), which shows it when the button started the print.
    sheets.OnProgress = previous;
    FPrinting = false;
    throw;
  }
  sheets.OnProgress = previous;
  FPrinting = false;
  return outcome;
}

}  // namespace vistrel::printing
