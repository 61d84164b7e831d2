/*
 * Stands in for a printer by logging each device call and painting the pages into bitmaps that a
 * test can read back. DoBeginDoc resets the job state and opens the first page, DoNewPage appends
 * another, and DoStretchDraw paints on the last one. The call log is not cleared between jobs, so
 * GetDrawCount covers all of them, while the pages belong to the latest job that started.
 * FailBeginDoc and FailDrawNumber make a chosen call throw after it has been logged.
 */
#include "tests/support/FakePrinter.h"

#include <algorithm>
#include <stdexcept>

#include "platform/gr32/GR32.h"

namespace vistrel::print {

TFakePrinter::TFakePrinter(const TPrinterMetrics& portrait, std::string name)
    : FName(std::move(name)), FPortrait(portrait) {}

TFakePrinter::~TFakePrinter() = default;

TPrinterMetrics TFakePrinter::GetMetrics() const {
  return GetOrientation() == poLandscape ? TurnMetrics(FPortrait) : FPortrait;
}

int32_t TFakePrinter::GetDrawCount() const {
  return static_cast<int32_t>(std::count_if(FCalls.begin(), FCalls.end(),
                                            [](const TFakePrinterCall& c) { return c.Kind == fcDraw; }));
}

const gr32::TBitmap32& TFakePrinter::GetPage(int32_t index) const {
  if (index < 0 || index >= GetPageCount()) throw std::out_of_range("no such page");
  return *FPages[static_cast<size_t>(index)];
}

void TFakePrinter::record(TFakePrinterCallKind kind) noexcept {
  TFakePrinterCall c;
  c.Kind = kind;
  // The start of a job is logged as page 1 without asking GetPageNumber.
  c.Page = kind == fcBeginDoc ? 1 : GetPageNumber();
  FCalls.push_back(c);
}

void TFakePrinter::addPage() {
  // Without kept pages FPages stays empty, and DoStretchDraw stops after logging.
  if (!KeepPages) return;
  const TPrinterMetrics m = GetMetrics();
  auto page = std::make_unique<gr32::TBitmap32>(m.PageWidth, m.PageHeight);
  page->Clear(gr32::clWhite32);
  FPages.push_back(std::move(page));
}

void TFakePrinter::DoBeginDoc() {
  record(fcBeginDoc);
  // Thrown before the reset, so a failed start leaves the previous job's pages and title in place.
  if (!FailBeginDoc.empty()) throw EVistrelError(FailBeginDoc);
  FPages.clear();
  FDelivered = false;
  FDraws = 0;
  FJobTitle = GetTitle();
  addPage();
}

void TFakePrinter::DoNewPage() {
  record(fcNewPage);
  addPage();
}

void TFakePrinter::DoEndDoc() {
  record(fcEndDoc);
  FDelivered = true;
}

void TFakePrinter::DoAbort() noexcept { record(fcAbort); }

void TFakePrinter::DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  TFakePrinterCall c;
  c.Kind = fcDraw;
  c.Page = GetPageNumber();
  c.Dest = dest;
  c.BitmapWidth = bitmap.GetWidth();
  c.BitmapHeight = bitmap.GetHeight();
  FCalls.push_back(c);
  // Draws are counted from 1 within a job, and only while FailDrawNumber is positive.
  if (FailDrawNumber > 0 && ++FDraws == FailDrawNumber) throw EPrinterError("Device failure");
  if (FPages.empty()) return;
  gr32::TBitmap32& page = *FPages.back();
  // Nearest neighbour: destination pixel centre mapped back into the bitmap.
  const int64_t dw = int64_t{dest.Right} - dest.Left, dh = int64_t{dest.Bottom} - dest.Top;
  // Clips the target to the page. An empty or inverted target gives an empty range, so the
  // divisions by dw and dh below never see zero.
  const int32_t x0 = std::max(dest.Left, 0), x1 = std::min(dest.Right, page.GetWidth());
  const int32_t y0 = std::max(dest.Top, 0), y1 = std::min(dest.Bottom, page.GetHeight());
  for (int32_t y = y0; y < y1; ++y) {
    // Doubling keeps the half-pixel centre in integers. With a bitmap 2 rows high drawn to rows 10
    // to 13, dh is 4: row 11 gives 3 * 2 / 8 = 0 and row 12 gives 5 * 2 / 8 = 1.
    const int64_t sy = ((int64_t{y} - dest.Top) * 2 + 1) * bitmap.GetHeight() / (dh * 2);
    const gr32::TColor32* src = bitmap.GetScanLine(static_cast<int32_t>(sy));
    gr32::TColor32* dst = page.GetScanLine(y);
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t sx = ((int64_t{x} - dest.Left) * 2 + 1) * bitmap.GetWidth() / (dw * 2);
      // The source colour replaces the page pixel without blending, and alpha is forced to opaque.
      dst[x] = src[sx] | 0xFF000000u;
    }
  }
}

}  // namespace vistrel::print
