// A printer that writes its job into a PDF file, every drawn bitmap as one image of the page.
//
// The pages have no unprintable border: the printable area is the whole sheet. Each image is
// compressed and written into the file while it is handed over, so the job holds no page in
// memory; the same pixels drawn again (a card stamped into many cells) are stored once. The file
// is made under a temporary name beside the target and takes the target's name only when EndDoc
// succeeds; an aborted or failed job leaves no file behind and an existing target untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/print/Printers.h"

namespace vistrel::print {

// How the images of the pages are stored: lossless (zlib) or as JPEG pictures.
enum class TPdfImageCompression { icDeflate, icJpeg };
using enum TPdfImageCompression;

struct TPdfPrinterSettings {
  std::string PrinterName = "PDF";
  // The sheet upright (portrait) in millimetres; landscape turns it. A4 by default.
  double PaperWidthMm = 210;
  double PaperHeightMm = 297;
  // The device resolution the pages are drawn at, in pixels per inch.
  int32_t DpiX = 300;
  int32_t DpiY = 300;
  TPdfImageCompression ImageCompression = icDeflate;
  int32_t JpegQuality = 90;  // 1 to 100
};

class TPdfPrinter : public TPrinter {
 public:
  // EPrinterError "Invalid paper size" for a size or resolution PaperMetrics refuses, or a sheet
  // larger than a PDF page may be (200 inches a side).
  explicit TPdfPrinter(std::string fileName, const TPdfPrinterSettings& settings = {});
  // Drops a running job.
  ~TPdfPrinter() override;

  const std::string& GetFileName() const { return FFileName; }
  // The file of the next job; EPrinterError "Printing in progress" during a job.
  void SetFileName(const std::string& v);
  const TPdfPrinterSettings& GetSettings() const { return FSettings; }

  std::string GetPrinterName() const override { return FSettings.PrinterName; }
  TPrinterMetrics GetMetrics() const override;

 protected:
  void DoBeginDoc() override;
  void DoNewPage() override;
  void DoEndDoc() override;
  void DoAbort() noexcept override;
  void DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override;

 private:
  class TJob;
  std::string FFileName;
  TPdfPrinterSettings FSettings;
  TPrinterMetrics FPortrait;
  std::unique_ptr<TJob> FJob;
};

}  // namespace vistrel::print
