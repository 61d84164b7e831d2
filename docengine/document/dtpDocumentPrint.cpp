/*
 * Prints document pages to the printer in use, as a single job. The Print overloads reduce to a
 * list of page indexes, which PrintSelection walks, choosing an orientation for each page and
 * reporting progress as it goes. The print quality setting reaches each page through
 * GetPrinterDpm.
 */
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// --- printing through the printer in use -----------------------------------------------------------

float TdtpDocument::GetPrinterDpm() const {
  switch (FPrintQuality) {
    case pqLow: return 5.905512f;
    case pqMedium: return 11.811024f;
    case pqHigh: return 23.622047f;
    case pqDevice: return 0.0f;
  }
  return 5.905512f;
}

void TdtpDocument::Print() { Print(0, GetPageCount()); }

void TdtpDocument::Print(int32_t start, int32_t count) {
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < count; ++i) pages.push_back(start + i);
  PrintSelection(pages, count);
}

void TdtpDocument::Print(int32_t page) { Print(page, 1); }

void TdtpDocument::PrintSelection(const std::vector<int32_t>& pages, int32_t count) {
  CheckNotWorking();
  // Keeps the index into pages in range; a negative count prints nothing.
  count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(pages.size()));
  print::TPrinter& printer = print::Printer();
  DoProgress(ptPrint, 0, count, 0.0f);
  // Declared before the job guard, so its destructor runs after the guard's, on exceptions too.
  struct TFinalProgress {
    TdtpDocument& Doc;
    int32_t Count;
    ~TFinalProgress() { Doc.DoProgress(ptPrint, Count, Count, 100.0f); }
  } finalProgress{*this, count};
  print::TPrintJobGuard job(printer);
  TdtpPrinterSurface surface(printer);
  if (!printer.GetAborted()) {
    const print::TPrinterMetrics m = printer.GetMetrics();
    // Shifted by the unprintable margin to span the whole sheet: offset 100 and width 5000 give
    // -100 to 4900.
    const TRect r{-m.PhysicalOffsetX, -m.PhysicalOffsetY, m.PhysicalWidth - m.PhysicalOffsetX,
                  m.PhysicalHeight - m.PhysicalOffsetY};
    for (int32_t i = 0; i < count; ++i) {
      DoProgress(ptPrint, i + 1, count, float(i) / float(count));
      TdtpPage* page = GetPages(pages[size_t(i)]);
      if (!page) continue;
      const double w = page->GetDocWidth(), h = page->GetDocHeight();
      // Compares the scale on the sheet as it is with the scale when its sides are swapped. A 297
      // x 210 page on 2100 x 2970 gives about 7.07 against 10, so 1 is passed; a tie passes 0.
      const double g = std::min(m.PhysicalWidth / w, m.PhysicalHeight / h);
      const double d = std::min(m.PhysicalHeight / w, m.PhysicalWidth / h);
      page->Print(surface, r, GetPrinterDpm(), d > g ? 1 : 0, false, false);
      // No new sheet is started after the last entry.
      if (i < count - 1) {
        if (printer.GetAborted()) break;
        printer.NewPage();
        DoProgress(ptPrint, i + 1, count, float(i + 1) / float(count));
      }
    }
  }
  job.End();
}

}  // namespace vistrel
