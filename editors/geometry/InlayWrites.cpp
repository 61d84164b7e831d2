#include "editors/geometry/InlayWrites.h"

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"

namespace vistrel::editors {

bool TInlayWriter::Write(const TWrite& write) {
  TdtpEffect* effect = FBinding.Effect();
  if (FBinding.IsUpdating() || !effect) return false;
  TdtpDocument* doc = FBinding.Document();
  if (!doc) {
    write(*effect);
    return true;
  }
  TdtpDocument::TUndoGuard step(*doc);
  TdtpDocument::TUpdateGuard repaint(*doc);
  if (FDragOpen && FDragRecorded) {
    // The values from before the drag are recorded already; undo goes back to them.
    TdtpDocument::TDisableUndoGuard quiet(*doc);
    write(*effect);
    return true;
  }
  const int32_t before = doc->GetUndoCount();
  const TdtpCommand* lastBefore = doc->GetUndos(before - 1);
  write(*effect);
  if (FDragOpen && (doc->GetUndoCount() != before || doc->GetUndos(before - 1) != lastBefore)) FDragRecorded = true;
  return true;
}

void TInlayWriter::WriteAfterRefresh(TWrite write) {
  FQueued.push_back(std::move(write));
  RunQueued();
}

void TInlayWriter::RunQueued() {
  if (FBinding.IsUpdating() || FQueued.empty()) return;
  std::vector<TWrite> queued;
  queued.swap(FQueued);
  // These writes change how a value is kept, not what the user sees; as a step of their own,
  // Undo would bring back the old form, which the next refresh converts again.
  for (const TWrite& write : queued) WriteUnrecorded(write);
}

bool TInlayWriter::WriteUnrecorded(const TWrite& write) {
  return Write([this, &write](TdtpEffect& effect) {
    if (TdtpDocument* doc = FBinding.Document()) {
      TdtpDocument::TDisableUndoGuard quiet(*doc);
      write(effect);
    } else {
      write(effect);
    }
  });
}

void TInlayWriter::BeginDrag() {
  FDragOpen = true;
  FDragRecorded = false;
}

void TInlayWriter::EndDrag() {
  FDragOpen = false;
  FDragRecorded = false;
}

}  // namespace vistrel::editors
