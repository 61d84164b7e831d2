/*
 * Runs the job protocol shared by the printers derived from TPrinter and turns paper sizes into
 * device pixels. The public methods check the state and then call the Do methods a printer
 * overrides. BeginDoc has to succeed before drawing, NewPage or EndDoc is accepted, and an
 * exception from one of their Do methods ends the job through failJob and is passed on.
 * TPrintJobGuard ties a job to a scope, and Printer and SetPrinter manage one current printer for
 * the whole process.
 */
#include "platform/print/Printers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/gr32/GR32.h"

namespace vistrel::print {
namespace {

constexpr const char* kNotPrinting = "Printer is not currently printing";
constexpr const char* kInProgress = "Printing in progress";
constexpr const char* kNoPrinter = "There is no default printer currently selected";

int32_t MmToPixels(double mm, int32_t dpi) {
  const double px = std::nearbyint(mm / 25.4 * dpi);
  // Tested before the cast, since converting a double outside the range of int32_t is undefined.
  if (!(px >= 0 && px <= std::numeric_limits<int32_t>::max())) throw EPrinterError("Invalid paper size");
  return static_cast<int32_t>(px);
}

// The printer object before one is set: nothing can be printed or measured.
class TNoPrinter final : public TPrinter {
 public:
  std::string GetPrinterName() const override { return {}; }
  TPrinterMetrics GetMetrics() const override { throw EPrinterError(kNoPrinter); }

 protected:
  // As this throws, FPrinting never becomes true and checkPrinting keeps callers from the empty
  // methods below, except DoAbort, which BeginDoc calls.
  void DoBeginDoc() override { throw EPrinterError(kNoPrinter); }
  void DoNewPage() override {}
  void DoEndDoc() override {}
  void DoAbort() noexcept override {}
  void DoStretchDraw(const gr32::TRect&, const gr32::TBitmap32&) override {}
};

std::unique_ptr<TPrinter>& CurrentPrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

}  // namespace

TPrinterMetrics PaperMetrics(double widthMm, double heightMm, int32_t dpiX, int32_t dpiY, double leftMm,
                             double topMm, double rightMm, double bottomMm) {
  // The negated tests also refuse NaN.
  if (!(widthMm > 0) || !(heightMm > 0) || dpiX <= 0 || dpiY <= 0 || !(leftMm >= 0) || !(topMm >= 0) ||
      !(rightMm >= 0) || !(bottomMm >= 0) || !(leftMm + rightMm < widthMm) || !(topMm + bottomMm < heightMm))
    throw EPrinterError("Invalid paper size");
  TPrinterMetrics m;
  m.DpiX = dpiX;
  m.DpiY = dpiY;
  m.PhysicalWidth = MmToPixels(widthMm, dpiX);
  m.PhysicalHeight = MmToPixels(heightMm, dpiY);
  m.PhysicalOffsetX = MmToPixels(leftMm, dpiX);
  m.PhysicalOffsetY = MmToPixels(topMm, dpiY);
  // Each border is rounded by itself and subtracted, so offset, page and far border add up exactly
  // to the sheet.
  m.PageWidth = m.PhysicalWidth - m.PhysicalOffsetX - MmToPixels(rightMm, dpiX);
  m.PageHeight = m.PhysicalHeight - m.PhysicalOffsetY - MmToPixels(bottomMm, dpiY);
  // Rounding can use up a tiny sheet that passed the test in mm: 0.01 mm at 300 dpi is 0.12 pixel
  // and becomes 0.
  if (m.PhysicalWidth <= 0 || m.PhysicalHeight <= 0 || m.PageWidth <= 0 || m.PageHeight <= 0)
    throw EPrinterError("Invalid paper size");
  return m;
}

TPrinterMetrics TurnMetrics(const TPrinterMetrics& m) {
  TPrinterMetrics t;
  t.DpiX = m.DpiY;
  t.DpiY = m.DpiX;
  t.PhysicalWidth = m.PhysicalHeight;
  t.PhysicalHeight = m.PhysicalWidth;
  t.PhysicalOffsetX = m.PhysicalOffsetY;
  t.PhysicalOffsetY = m.PhysicalOffsetX;
  t.PageWidth = m.PageHeight;
  t.PageHeight = m.PageWidth;
  return t;
}

TPrinter::~TPrinter() = default;

void TPrinter::checkPrinting() const {
  if (!FPrinting) throw EPrinterError(kNotPrinting);
}

void TPrinter::checkIdle() const {
  if (FPrinting) throw EPrinterError(kInProgress);
}

// FAborted stays set until the next BeginDoc, so TPrintJobGuard::End can tell a failed job from a
// running one.
void TPrinter::failJob() noexcept {
  FPrinting = false;
  FAborted = true;
  DoAbort();
}

void TPrinter::BeginDoc() {
  checkIdle();
  FAborted = false;
  FPageNumber = 1;
  try {
    DoBeginDoc();
  } catch (const EPrinterError&) {
    // FPrinting is not yet set, so Abort would do nothing; DoAbort is called directly to clear
    // what a partial start left.
    DoAbort();
    throw;
  } catch (const EVistrelError& e) {
    DoAbort();
    throw EPrinterError("Cannot start printing on \"" + GetPrinterName() + "\". " + e.what());
  } catch (...) {
    DoAbort();
    throw;
  }
  FPrinting = true;
}

void TPrinter::NewPage() {
  checkPrinting();
  try {
    DoNewPage();
  } catch (...) {
    failJob();
    throw;
  }
  // Counted only once the new page exists.
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  checkPrinting();
  try {
    DoEndDoc();
  } catch (...) {
    failJob();
    throw;
  }
  FPrinting = false;
}

void TPrinter::Abort() noexcept {
  if (FPrinting) failJob();
}

void TPrinter::SetOrientation(TPrinterOrientation v) {
  checkIdle();
  FOrientation = v;
}

void TPrinter::SetCopies(int32_t v) {
  checkIdle();
  FCopies = v < 1 ? 1 : v;
}

void TPrinter::StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  checkPrinting();
  // Checked after checkPrinting, so a call outside a job fails even with nothing to draw.
  // DoStretchDraw can rely on a positive width and height.
  if (dest.Right <= dest.Left || dest.Bottom <= dest.Top || bitmap.Empty()) return;
  try {
    DoStretchDraw(dest, bitmap);
  } catch (...) {
    failJob();
    throw;
  }
}

void TPrinter::Draw(int32_t x, int32_t y, const gr32::TBitmap32& bitmap) {
  // Added in 64 bits and then capped, so an x near the limit cannot wrap to a negative right edge.
  const int64_t right = int64_t{x} + bitmap.GetWidth(), bottom = int64_t{y} + bitmap.GetHeight();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  StretchDraw(gr32::TRect{x, y, static_cast<int32_t>(std::min(right, kMax)),
                          static_cast<int32_t>(std::min(bottom, kMax))},
              bitmap);
}

// If BeginDoc throws, the guard was never built and its destructor does not run.
TPrintJobGuard::TPrintJobGuard(TPrinter& printer) : FPrinter(printer) { FPrinter.BeginDoc(); }

TPrintJobGuard::~TPrintJobGuard() {
  if (!FEnded) FPrinter.Abort();
}

void TPrintJobGuard::End() {
  if (FEnded) return;
  // Set before EndDoc: if that throws, failJob has already ended the job and the destructor has
  // nothing left to abort.
  FEnded = true;
  if (FPrinter.GetPrinting() && !FPrinter.GetAborted()) FPrinter.EndDoc();
}

TPrinter& Printer() {
  static TNoPrinter none;
  TPrinter* p = CurrentPrinter().get();
  return p ? *p : none;
}

// Hands the previous printer to the caller, null if there was none; dropping the result destroys
// it, and references from Printer to it end there. Passing null brings back the TNoPrinter.
std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
  return std::exchange(CurrentPrinter(), std::move(printer));
}

bool PrinterInstalled() { return CurrentPrinter() != nullptr; }

}  // namespace vistrel::print
