#include "printing/sheets/SheetPrinter.h"

#include <algorithm>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {

TFormatSheet FormatSheetOf(const TPaperFormat& f) {
  TFormatSheet s;
  const bool own = f.Paper == "Single" || f.Paper == "unknown" || f.Paper == "Custom";
  TSheetSize size = own ? TSheetSize{} : SheetSizeOf(f.Paper, f.DocW, f.DocH, f.Width4, f.Height3);
  bool turnable = own;
  if (!(size.Width > 0 && size.Height > 0)) {
    size = {f.Width4, f.Height3};
    turnable = true;
  }
  if (!(size.Width > 0 && size.Height > 0)) {
    s.FormName = "A4";
    return s;
  }
  s.FormName = f.Paper;
  s.Width = size.Width;
  s.Height = size.Height;
  // A sheet of its own is set upright with the shorter side across, and turned when it is wider.
  if (turnable && size.Width >= size.Height) {
    s.Width = size.Height;
    s.Height = size.Width;
    s.Landscape = size.Width > size.Height;
  }
  return s;
}

TPdfSheetPrinter::TPdfSheetPrinter(std::string fileName) : FFileName(std::move(fileName)) { FSheet.FormName = "A4"; }

print::TPdfPrinterSettings TPdfSheetPrinter::Settings() const {
  print::TPdfPrinterSettings settings;
  settings.PrinterName = Name();
  settings.PaperWidthMm = FSheet.Width;
  settings.PaperHeightMm = FSheet.Height;
  settings.DpiX = settings.DpiY = Dpi;
  return settings;
}

print::TPrinterMetrics TPdfSheetPrinter::Metrics() const {
  const print::TPrinterMetrics m = print::PaperMetrics(FSheet.Width, FSheet.Height, Dpi, Dpi);
  return FSheet.Landscape ? print::TurnMetrics(m) : m;
}

void TPdfSheetPrinter::ApplyPaper(const TPaperFormat& format) { FSheet = FormatSheetOf(format); }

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

void TPdfSheetPrinter::PrintSheets(TdtpDocument& sheets, int32_t start, int32_t count) {
  auto pdf = std::make_unique<print::TPdfPrinter>(FFileName, Settings());
  if (FSheet.Landscape) pdf->SetOrientation(print::poLandscape);
  PrintSheetsOn(std::move(pdf), sheets, start, count);
}

}  // namespace vistrel::printing
