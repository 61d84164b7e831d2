// The printer a print sheet is laid out for and printed on, as narrow as the sheets need it: its
// name, its metrics, the paper of a format, and printing sheet pages. The print preview's printer
// set-up (printing/print) is the one the program has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/print/Printers.h"

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::printing {

struct TPaperFormat;

class ISheetPrinter {
 public:
  virtual ~ISheetPrinter() = default;
  virtual std::string Name() const = 0;
  // The metrics of the paper in use; print::EPrinterError when there is no printer.
  virtual print::TPrinterMetrics Metrics() const = 0;
  // The name of the paper form in use (empty when the printer has none).
  virtual std::string FormName() const = 0;
  // The paper of a format's sheet becomes the printer's.
  virtual void ApplyPaper(const TPaperFormat& format) = 0;
  // Prints count sheet pages of the document from the zero-based start as one job.
  virtual void PrintSheets(TdtpDocument& sheets, int32_t start, int32_t count) = 0;
  // Not empty when the paper of the format could not be applied, for the printer label.
  virtual std::string PaperLabelNote() const { return {}; }
};

// Prints count sheet pages of the document from the zero-based start as one job on printer, which
// is the platform's printer object for the job only, at the device's own scale. False when the job
// was aborted.
bool PrintSheetsOn(std::unique_ptr<print::TPrinter> printer, TdtpDocument& sheets, int32_t start, int32_t count);

}  // namespace vistrel::printing
