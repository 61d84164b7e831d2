// The printer the kit prints through: one print job at a time, pages measured in device pixels at
// the printer's resolution, and 32-bit bitmaps (a whole page or a band of it) placed on the page.
// Backends derive from TPrinter: TPdfPrinter writes a PDF file, TFakePrinter records for tests.
//
// Coordinates: device pixels with the origin at the top-left corner of the printable area, as the
// printer's own drawing surface has it; the unprintable border lies at negative coordinates and
// beyond PageWidth x PageHeight.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::gr32 {
class TBitmap32;
}

namespace vistrel::print {

// A printer that cannot start, a job call out of order, a device or file that fails during a job.
class EPrinterError : public EVistrelError {
 public:
  explicit EPrinterError(const std::string& message) : EVistrelError(message) {}
};

enum class TPrinterOrientation { poPortrait, poLandscape };
using enum TPrinterOrientation;

// The device capabilities of the paper in use, in the current orientation. All lengths are
// device pixels.
struct TPrinterMetrics {
  int32_t DpiX = 0;  // pixels per inch across
  int32_t DpiY = 0;  // pixels per inch down
  // The whole sheet.
  int32_t PhysicalWidth = 0;
  int32_t PhysicalHeight = 0;
  // The unprintable border at the left and the top of the sheet.
  int32_t PhysicalOffsetX = 0;
  int32_t PhysicalOffsetY = 0;
  // The printable area.
  int32_t PageWidth = 0;
  int32_t PageHeight = 0;
  friend bool operator==(const TPrinterMetrics&, const TPrinterMetrics&) = default;
};

// The metrics of a widthMm x heightMm sheet at dpiX x dpiY with unprintable borders (mm) on each
// side; every length is rounded to the nearest pixel, halves to even. Sizes and resolutions must be
// above 0 and borders not below 0, else EPrinterError "Invalid paper size".
TPrinterMetrics PaperMetrics(double widthMm, double heightMm, int32_t dpiX, int32_t dpiY, double leftMm = 0,
                             double topMm = 0, double rightMm = 0, double bottomMm = 0);
// The same sheet turned a quarter for landscape: widths and heights, the two resolutions and the
// two offsets change places.
TPrinterMetrics TurnMetrics(const TPrinterMetrics& m);

class TPrinter {
 public:
  TPrinter() = default;
  virtual ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // --- the job ---

  // Starts a job on page 1 and clears Aborted. EPrinterError "Printing in progress" while a job
  // runs; a device that cannot be started raises EPrinterError "Cannot start printing on
  // \"<printer name>\". <reason>" and leaves the printer idle.
  void BeginDoc();
  // Ends the current page and starts the next one.
  void NewPage();
  // Ends the last page and hands the job over (to the device, or into the file).
  void EndDoc();
  // Drops the running job: nothing of it is delivered, Printing turns false and Aborted true
  // (until the next BeginDoc). Without a job it does nothing.
  void Abort() noexcept;
  // NewPage, EndDoc and drawing raise EPrinterError "Printer is not currently printing" outside a
  // job. When the device fails inside them the job is dropped as by Abort and the error passes on.

  bool GetPrinting() const { return FPrinting; }
  bool GetAborted() const { return FAborted; }
  // The page being drawn, from 1; 0 outside a job.
  int32_t GetPageNumber() const { return FPrinting ? FPageNumber : 0; }
  // The name of the next job.
  const std::string& GetTitle() const { return FTitle; }
  void SetTitle(const std::string& v) { FTitle = v; }

  // --- the device ---

  virtual std::string GetPrinterName() const = 0;
  // The setters raise EPrinterError "Printing in progress" during a job.
  TPrinterOrientation GetOrientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation v);
  // How many copies the device makes of the job; values below 1 count as 1.
  int32_t GetCopies() const { return FCopies; }
  void SetCopies(int32_t v);
  // The metrics in the current orientation. A printer that is not there raises EPrinterError.
  virtual TPrinterMetrics GetMetrics() const = 0;
  int32_t GetPageWidth() const { return GetMetrics().PageWidth; }
  int32_t GetPageHeight() const { return GetMetrics().PageHeight; }

  // --- drawing on the current page ---

  // Stretches the whole bitmap onto dest (device pixels, right and bottom exclusive), as a device
  // copy does: red, green and blue are put on the paper and alpha is ignored. The bitmap is read
  // during the call only (borrowed). An empty bitmap or an empty dest draws nothing.
  void StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap);
  // The bitmap at its own size with its top-left corner at (x, y).
  void Draw(int32_t x, int32_t y, const gr32::TBitmap32& bitmap);

 protected:
  // Backend steps. DoBeginDoc starts the job and its first page; DoNewPage ends the current page
  // and starts the next; DoEndDoc ends the last page and delivers. DoAbort drops whatever the job
  // made and must not throw. DoStretchDraw gets a non-empty dest and a non-empty bitmap. Any of
  // them may throw; the base class then drops the job through DoAbort.
  virtual void DoBeginDoc() = 0;
  virtual void DoNewPage() = 0;
  virtual void DoEndDoc() = 0;
  virtual void DoAbort() noexcept = 0;
  virtual void DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) = 0;

 private:
  void checkPrinting() const;
  void checkIdle() const;
  void failJob() noexcept;

  bool FPrinting = false;
  bool FAborted = false;
  int32_t FPageNumber = 0;
  std::string FTitle;
  TPrinterOrientation FOrientation = poPortrait;
  int32_t FCopies = 1;
};

// Holds a print job from BeginDoc to its end, so that a job is ended however the printing code is
// left: End() finishes it (EndDoc unless it was aborted meanwhile); a guard left without End(),
// for instance by an exception of a render, aborts the job.
class TPrintJobGuard {
 public:
  // Starts the job (BeginDoc; its errors pass on and no job is held).
  explicit TPrintJobGuard(TPrinter& printer);
  ~TPrintJobGuard();
  TPrintJobGuard(const TPrintJobGuard&) = delete;
  TPrintJobGuard& operator=(const TPrintJobGuard&) = delete;

  // EndDoc when the job still runs; nothing when it was aborted. Errors of EndDoc pass on (the job
  // is then dropped).
  void End();

 private:
  TPrinter& FPrinter;
  bool FEnded = false;
};

// The printer in use (the platform's printer object). Until one is set it is a printer that is not
// there: its metrics and BeginDoc raise EPrinterError "There is no default printer currently
// selected", and it is never printing.
TPrinter& Printer();
// Makes printer the one in use (nullptr: none) and returns the previous one (nullptr when there was
// none). The previous printer must not be printing.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer);
// True when a printer has been set.
bool PrinterInstalled();

}  // namespace vistrel::print
