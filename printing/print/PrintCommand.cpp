#include "printing/print/PrintCommand.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/print/Printers.h"
#include "printing/print/PrinterSetup.h"

namespace vistrel::printing {

std::string JobTitleOf(const std::string& caption) { return caption.empty() ? "Vistrel" : caption; }

TPrintOutcome RunPrintCommand(TPrinterSetup& printer, TdtpDocument& sheets, const TPrintCommandHost& host) {
  if (!printer.PrinterInstalled()) {
    if (host.ShowMessage) host.ShowMessage(lang::LangConstant("print"));
    return poNoPrinter;
  }
  // Whatever the job does, the settings are found again next time and the windows come back.
  struct TAfter {
    TPrinterSetup& Printer;
    const TPrintCommandHost& Host;
    bool Shown = false;
    ~TAfter() {
      try {
        Printer.SavePrinterSettings();
      } catch (const std::exception&) {
        // A settings file that cannot be written must not hide the job's own outcome.
      }
      if (Shown && Host.ShowProgress) Host.ShowProgress(false);
      if (Host.EnablePreview) Host.EnablePreview(true);
    }
  } after{printer, host};

  const int32_t pages = sheets.GetPageCount();
  TPrintRequest request;
  request.PrinterName = printer.Name();
  request.ToFile = printer.IsFilePrinter(printer.PrinterIndex());
  request.MinPage = 1;
  request.FromPage = 1;
  request.MaxPage = request.ToPage = pages;
  request.Copies = printer.Copies;
  request.FileName = printer.FileName;
  if (!host.ExecuteDialog || !host.ExecuteDialog(request)) return poCancelled;

  int32_t start = 0, count = pages;
  if (request.PageRange) {
    const int32_t from = std::max(request.FromPage, 1), to = std::min(request.ToPage, pages);
    start = from - 1;
    count = std::max(to - from + 1, 0);
  }
  printer.Copies = std::max(request.Copies, 1);
  if (request.ToFile) printer.FileName = request.FileName;
  printer.JobTitle = JobTitleOf(host.MainCaption ? host.MainCaption() : std::string());

  // Disabled before the progress window lets events run.
  if (host.EnablePreview) host.EnablePreview(false);
  if (host.ShowProgress) host.ShowProgress(true);
  after.Shown = true;
  try {
    printer.PrintSheets(sheets, start, count);
  } catch (const std::exception& e) {
    if (host.ShowError) host.ShowError(e.what());
    return poFailed;
  }
  return printer.LastJobAborted() ? poAborted : poPrinted;
}

bool FeedPrintGauge(TPrintGauge& gauge, int32_t total, float percent) {
  if (!(percent <= 100.0f)) return false;
  gauge.Maximum = std::max(total, 1);
  // The document reports a fraction of its pages, a page its own steps out of 100.
  const double position = percent <= 1.0f ? double(percent) * gauge.Maximum : double(percent);
  gauge.Position = std::clamp(int32_t(std::lround(position)), 0, gauge.Maximum);
  return true;
}

}  // namespace vistrel::printing
