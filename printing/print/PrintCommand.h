// The print preview's Print button without its windows: the print dialog's request, the job title,
// the page range, the progress window fed by the sheet document's printing progress, and the
// printer's settings saved whatever happened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::printing {

class TPrinterSetup;

// What the print dialog is opened with and answers.
struct TPrintRequest {
  std::string PrinterName;  // shown, not chosen
  bool ToFile = false;      // the file printer: a file name is asked for
  int32_t MinPage = 1, MaxPage = 1;
  int32_t FromPage = 1, ToPage = 1;
  bool PageRange = false;  // false: all pages
  int32_t Copies = 1;
  std::string FileName;
};

struct TPrintCommandHost {
  // A plain message (the localised "print" when there is no printer).
  std::function<void(const std::string& text)> ShowMessage;
  // The print dialog: false when cancelled.
  std::function<bool(TPrintRequest& request)> ExecuteDialog;
  // The progress window shown (true) and closed (false).
  std::function<void(bool shown)> ShowProgress;
  // The preview window enabled or disabled.
  std::function<void(bool enabled)> EnablePreview;
  // The main window's caption, the job's title.
  std::function<std::string()> MainCaption;
  // A job that failed, with the printer's own message.
  std::function<void(const std::string& text)> ShowError;
};

enum class TPrintOutcome { poNoPrinter, poCancelled, poPrinted, poAborted, poFailed };
using enum TPrintOutcome;

// The job's title: the caption, "Vistrel" when it is empty.
std::string JobTitleOf(const std::string& caption);

// btnPrintClick over the sheet document's sheet pages.
TPrintOutcome RunPrintCommand(TPrinterSetup& printer, TdtpDocument& sheets, const TPrintCommandHost& host);

// The gauge of the progress window from the sheet document's progress (ptPrint the gauge,
// ptPrintFile the marquee): percent up to 1 is a fraction of total, above it a position, above 100
// ignored (false).
struct TPrintGauge {
  int32_t Maximum = 100, Position = 0;
  bool Full() const { return Position >= Maximum; }
};
bool FeedPrintGauge(TPrintGauge& gauge, int32_t total, float percent);

}  // namespace vistrel::printing
