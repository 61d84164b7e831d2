#include "printing/sheets/SheetPrinter.h"

#include <memory>

#include "docengine/document/dtpDocument.h"

namespace vistrel::printing {

bool PrintSheetsOn(std::unique_ptr<print::TPrinter> printer, TdtpDocument& sheets, int32_t start, int32_t count) {
  // The kit prints through the platform's printer object: this one for the job only.
  struct TPrinterSwap {
    std::unique_ptr<print::TPrinter> Previous;
    ~TPrinterSwap() { print::SetPrinter(std::move(Previous)); }
  } swap{print::SetPrinter(std::move(printer))};
  // The device's own scale, so the cells land on the device pixels the layout computed.
  const TPrintQualityType quality = sheets.GetPrintQuality();
  sheets.SetPrintQuality(pqDevice);
  try {
    sheets.Print(start, count);
  } catch (...) {
    sheets.SetPrintQuality(quality);
    throw;
  }
  sheets.SetPrintQuality(quality);
  return !print::Printer().GetAborted();
}

}  // namespace vistrel::printing
