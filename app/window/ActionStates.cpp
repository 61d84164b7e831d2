/*
 * Derives the command states afresh from the document and the inputs, keeping nothing between
 * calls. One pass over the shapes counts the selection and finds its topmost member, from which
 * the grouping and ordering commands follow.
 */
#include "app/window/ActionStates.h"

#include "docengine/document/dtpDocument.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

TActionStates ComputeActionStates(const TdtpDocument& doc, const TActionInputs& inputs) {
  TActionStates a;
  const int32_t page = doc.GetCurrentPageIndex();
  a.PageNext = page < doc.GetPageCount() - 1;
  a.PagePrev = page >= 1;
  a.Undo = doc.GetUndoCount() > 0;
  a.Redo = doc.GetRedoCount() > 0;
  a.HelpersGridChecked = doc.GetHelperMethod() == TdtpHelperMethodType::hmGrid;
  a.SnapToGridChecked = inputs.SnapGridOption;
  a.PrintPreview = inputs.PrinterInstalled;

  const int32_t n = doc.GetShapeCount();
  int32_t s = 0, topmost = -1;
  bool hasBackground = false;
  for (int32_t i = 0; i < n; ++i) {
    const TdtpShape* shape = doc.GetShapes(i);
    if (!shape) continue;
    if (shape->GetName() == "tlo") hasBackground = true;
    if (shape->GetSelected()) {
      ++s;
      // Indexes rise from back to front, so the last hit is the topmost.
      topmost = i;
    }
  }
  a.Group = s > 1;
  // The count is tested first, so topmost is a real index here and not -1.
  a.Ungroup = s == 1 && doc.GetShapes(topmost)->InheritsFrom("TdtpGroupShape");
  if (s >= 1 && s < n && doc.GetShapes(topmost)->GetName() != "tlo") {
    // A "tlo" shape keeps the bottom place: with one present, a shape at index 1 cannot go further
    // back.
    a.MoveBack = topmost > (hasBackground ? 1 : 0);
    a.MoveFwd = topmost < n - 1;
  }
  a.AlignSides = s > 1;
  a.AlignCentre = s >= 1;
  a.Selection = s >= 1;
  a.Paste = inputs.Clipboard == TClipboardOffer::coKitData || inputs.Clipboard == TClipboardOffer::coPicture ||
            inputs.Clipboard == TClipboardOffer::coText;
  a.FileSave = doc.GetModified();
  return a;
}

TMainCaption MainCaptionFor(const std::string& fileName) {
  TMainCaption c;
  if (!fileName.empty()) c.FilePanel = " " + rtl::ExtractFileName(fileName) + " ";
  c.Caption = rtl::Format("%s [%s]", "Vistrel", c.FilePanel.c_str());
  return c;
}

}  // namespace vistrel::app
