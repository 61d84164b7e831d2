/*
 * Keeps a snapshot of the selected shapes and turns control changes into writes on them, grouped
 * into undo steps. SetDocument takes the snapshot and runs the refresh with FIsUpdating set, which
 * makes Change and ContinuousChange return without writing. What the refresh asks for meanwhile is
 * held back: writes go to FQueued, a new binding to FPendingDocument, and both are dealt with once
 * the flag is off. BeginChange and EndChange must be paired, as each end pops the entry of its
 * begin.
 */
#include "editors/FrameBinding.h"

#include <algorithm>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {

TFrameBinding::TFrameBinding(TRefresh refresh) : FRefresh(std::move(refresh)) {}

TdtpShape* TFrameBinding::GetShapes(int32_t index) const {
  if (index < 0 || index >= ShapeCount()) return nullptr;
  return FShapes[static_cast<size_t>(index)];
}

void TFrameBinding::ForgetShape(const TdtpShape* shape) {
  std::erase_if(FShapes, [shape](const TdtpShape* bound) { return IsSameOrInside(bound, shape); });
}

void TFrameBinding::SetDocument(TdtpDocument* document) {
  if (FIsUpdating) {
    // An inner binding would end the hold while the outer refresh still writes its controls.
    FRebindPending = true;
    FPendingDocument = document;
    return;
  }
  FDocument = document;
  FShapes.clear();
  if (FDocument) {
    for (int32_t i = 0; i < FDocument->GetShapeCount(); ++i)
      if (TdtpShape* shape = FDocument->GetShapes(i); shape && shape->GetSelected()) FShapes.push_back(shape);
    // The front shape is the one frames read their values from. A focused shape that is not
    // selected is not in the list and changes nothing.
    if (TdtpShape* focused = FDocument->GetFocusedShape())
      for (size_t i = 1; i < FShapes.size(); ++i)
        if (FShapes[i] == focused) {
          std::swap(FShapes[0], FShapes[i]);
          break;
        }
  }
  try {
    TFlagHold hold(FIsUpdating);
    if (FRefresh) FRefresh();
  } catch (...) {
    FQueued.clear();
    FRebindPending = false;
    throw;
  }
  if (FRebindPending) {
    FRebindPending = false;
    // Writes queued by the outdated refresh are dropped; the refresh of the new binding can queue
    // its own.
    FQueued.clear();
    SetDocument(FPendingDocument);
    return;
  }
  runQueued();
}

void TFrameBinding::runQueued() {
  std::vector<TWrite> queued;
  // Emptied before the writes run, since a write may lead to another binding, which would
  // otherwise run the same queue again.
  queued.swap(FQueued);
  for (const TWrite& write : queued) Change(write);
}

void TFrameBinding::BeginChange() {
  TdtpDocument* opened = nullptr;
  if (!FIsUpdating && !FShapes.empty() && FDocument) {
    FDocument->BeginUndo();
    try {
      FDocument->BeginUpdate();
    } catch (...) {
      FDocument->EndUndo();
      throw;
    }
    opened = FDocument;
  }
  // An entry is pushed even when nothing was opened, so that the matching EndChange pops its own
  // nil and not the document of an outer change.
  FOpenChanges.push_back(opened);
}

void TFrameBinding::EndChange() {
  if (FOpenChanges.empty()) return;
  TdtpDocument* opened = FOpenChanges.back();
  FOpenChanges.pop_back();
  if (!opened) return;
  // Both close even when the first complains.
  try {
    opened->EndUndo();
  } catch (...) {
    opened->EndUpdate();
    throw;
  }
  opened->EndUpdate();
}

bool TFrameBinding::Change(const TWrite& write) {
  if (FIsUpdating || FShapes.empty()) return false;
  // A write may make the document drop a shape; the snapshot is walked as it was.
  const std::vector<TdtpShape*> shapes = FShapes;
  TChangeGuard change(*this);
  for (TdtpShape* shape : shapes)
    if (std::find(FShapes.begin(), FShapes.end(), shape) != FShapes.end()) write(*shape);
  return true;
}

void TFrameBinding::ChangeAfterRefresh(TWrite write) {
  if (FIsUpdating) {
    FQueued.push_back(std::move(write));
    return;
  }
  Change(write);
}

void TFrameBinding::BeginDrag() {
  FDragOpen = true;
  FDragHasStep = false;
  FDragRecorded.clear();
}

void TFrameBinding::EndDrag() {
  FDragOpen = false;
  FDragHasStep = false;
  FDragRecorded.clear();
}

bool TFrameBinding::ContinuousChange(const TWrite& write) {
  if (FIsUpdating || FShapes.empty() || !FDocument) return false;
  if (!FDragOpen) return Change(write);
  TdtpDocument& doc = *FDocument;
  const std::vector<TdtpShape*> shapes = FShapes;
  // A shape's value from before the drag is recorded once, by the first tick that changes it;
  // a record made after the drag's first one joins the drag's step.
  const bool stepBefore = FDragHasStep;
  bool tickRecorded = false;
  TChangeGuard change(*this);
  for (TdtpShape* shape : shapes) {
    if (std::find(FShapes.begin(), FShapes.end(), shape) == FShapes.end()) continue;
    const int32_t ref = shape->GetSessionRef();
    if (std::find(FDragRecorded.begin(), FDragRecorded.end(), ref) != FDragRecorded.end()) {
      // This shape's starting value is already recorded, so later ticks write it without adding
      // undo commands.
      TdtpDocument::TDisableUndoGuard quiet(doc);
      write(*shape);
      continue;
    }
    const int32_t before = doc.GetUndoCount();
    const TdtpCommand* lastBefore = doc.GetUndos(before - 1);
    write(*shape);
    const int32_t after = doc.GetUndoCount();
    // Same count and same last command mean the write recorded nothing, so the shape stays
    // unrecorded and a later tick can still save its starting value.
    if (after == before && doc.GetUndos(after - 1) == lastBefore) continue;
    FDragRecorded.push_back(ref);
    if (stepBefore && !tickRecorded && after > before)
      if (TdtpCommand* first = doc.GetUndos(before)) first->SetIncludePrev(true);
    tickRecorded = true;
    FDragHasStep = true;
  }
  return true;
}

std::string EffectFrameTitle(int32_t shapeCount) {
  // A count of 0 takes the singular title too.
  if (shapeCount <= 1) return lang::LangConstant("ShapeEffects");
  return lang::LangFormat("ShapeEffectsItems", {static_cast<int64_t>(shapeCount)});
}

}  // namespace vistrel::editors
