// The scratch page the previews of styles and gradients are drawn on: a document of its own with
// one 130 x 130 mm page and undo recording off. No toolkit.
#pragma once

#include <memory>
#include <optional>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"

namespace vistrel::editors {

class TScratchPage {
 public:
  TScratchPage();
  TScratchPage(const TScratchPage&) = delete;
  TScratchPage& operator=(const TScratchPage&) = delete;
  TdtpDocument& Document() { return FDocument; }
  TdtpPage& Page() { return *FDocument.GetCurrentPage(); }
  // The page at 100 x 100 pixels, curb 1, for the printer.
  std::unique_ptr<gr32::TBitmap32> Export() { return Page().ExportToBitmap(100, 100, 1, dtPrinter); }

 private:
  TdtpDocument FDocument;
  std::optional<TdtpDocument::TDisableUndoGuard> FQuiet;
};

}  // namespace vistrel::editors
