// The rules of every property frame (TfrBase): binding to the document's selection, the hold
// while the frame loads its controls, and one undo step per user change. No toolkit: the Qt
// frames hold one of these and tests drive it without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/PairedCall.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::editors {

// Holds a flag set for a scope, whatever leaves it (the frames' FIsUpdating and FUpdating).
class TFlagHold {
 public:
  explicit TFlagHold(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagHold() { FFlag = false; }
  TFlagHold(const TFlagHold&) = delete;
  TFlagHold& operator=(const TFlagHold&) = delete;

 private:
  bool& FFlag;
};

class TFrameBinding {
 public:
  using TRefresh = std::function<void()>;
  using TWrite = std::function<void(TdtpShape& shape)>;

  // refresh loads the frame's controls from the bound shapes (UpdateFromShapes).
  explicit TFrameBinding(TRefresh refresh);
  TFrameBinding(const TFrameBinding&) = delete;
  TFrameBinding& operator=(const TFrameBinding&) = delete;

  // Binds the selected top-level shapes of the current page, the focused one exchanged to the
  // front, then refreshes once under the hold. The list is a snapshot until the next binding. A
  // binding asked for during the refresh runs once after it; so do writes the refresh asked for
  // (ChangeAfterRefresh), each as its own change. A refresh that throws leaves the hold off and
  // the queued writes dropped, and the exception reaches the caller.
  void SetDocument(TdtpDocument* document);
  TdtpDocument* Document() const { return FDocument; }
  int32_t ShapeCount() const { return static_cast<int32_t>(FShapes.size()); }
  // Nil outside 0 .. ShapeCount() - 1.
  TdtpShape* GetShapes(int32_t index) const;
  const std::vector<TdtpShape*>& Shapes() const { return FShapes; }
  // A shape that leaves the document leaves the list at once (the re-binding comes later).
  void ForgetShape(const TdtpShape* shape);

  // True while the refresh runs (FIsUpdating): every change handler returns at once.
  bool IsUpdating() const { return FIsUpdating; }

  // The undo step of one user change: unless the refresh runs, nothing is bound or there is no
  // document, the document's BeginUndo then BeginUpdate; EndChange closes what its BeginChange
  // opened. TChangeGuard closes both whatever the handler throws.
  void BeginChange();
  void EndChange();
  using TChangeGuard = rtl::TPairedCall<TFrameBinding, &TFrameBinding::BeginChange, &TFrameBinding::EndChange>;

  // One user change: nothing while the refresh runs; else write goes to every bound shape in
  // order, focused first, inside one change. False when nothing was written.
  bool Change(const TWrite& write);
  // A write the refresh itself needs (a legacy value, a control's echo): queued while the
  // refresh runs and made once after it as its own change; made at once otherwise.
  void ChangeAfterRefresh(TWrite write);

  // Continuous controls (track bars, knobs): a drag from BeginDrag to EndDrag is one undo step
  // whatever the number of ticks and of bound shapes; a tick outside a drag is a step of its own.
  // Every tick is written and repainted.
  void BeginDrag();
  void EndDrag();
  bool DragOpen() const { return FDragOpen; }
  bool ContinuousChange(const TWrite& write);

 private:
  void runQueued();

  TRefresh FRefresh;
  TdtpDocument* FDocument = nullptr;
  std::vector<TdtpShape*> FShapes;
  bool FIsUpdating = false;
  // Re-binding asked for while the refresh runs.
  bool FRebindPending = false;
  TdtpDocument* FPendingDocument = nullptr;
  std::vector<TWrite> FQueued;
  // What each open BeginChange opened (the document it opened on, or nil).
  std::vector<TdtpDocument*> FOpenChanges;
  bool FDragOpen = false;
  bool FDragHasStep = false;
  // The shapes whose values from before the drag are recorded (session references).
  std::vector<int32_t> FDragRecorded;
};

// The effect frame's title (TfrEffectBase): "Shape Effects" for one shape, "Shape Effects (%d
// items)" for more, in the current language.
std::string EffectFrameTitle(int32_t shapeCount);

}  // namespace vistrel::editors
