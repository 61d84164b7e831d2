// How an inlay writes its effect: one user change (a click, a typed value, a knob move) is one
// undo step and one repaint, and a drag of a track bar or knob is one step however many ticks
// it writes. Writes a refresh needs (a legacy value converted) wait until the refresh is over
// and record nothing.
// No toolkit.
#pragma once

#include <functional>
#include <vector>

#include "editors/InlayBinding.h"

namespace vistrel::editors {

class TInlayWriter {
 public:
  using TWrite = std::function<void(TdtpEffect& effect)>;

  explicit TInlayWriter(TInlayBinding& binding) : FBinding(binding) {}
  TInlayWriter(const TInlayWriter&) = delete;
  TInlayWriter& operator=(const TInlayWriter&) = delete;

  // Nothing while the inlay refreshes or without an effect. False when nothing was written.
  bool Write(const TWrite& write);
  // The write as E, skipped for an effect of another class.
  template <class E, class F>
  bool WriteAs(F&& write) {
    return Write([&write](TdtpEffect& effect) {
      if (auto* e = dynamic_cast<E*>(&effect)) write(*e);
    });
  }
  // A write that leaves no undo record: a state shown only for a while, or a value kept in
  // another form.
  bool WriteUnrecorded(const TWrite& write);
  // Queued while the refresh runs and made by RunQueued (after the binding), unrecorded.
  void WriteAfterRefresh(TWrite write);
  void RunQueued();

  void BeginDrag();
  void EndDrag();
  bool DragOpen() const { return FDragOpen; }

 private:
  TInlayBinding& FBinding;
  std::vector<TWrite> FQueued;
  bool FDragOpen = false;
  bool FDragRecorded = false;
};

}  // namespace vistrel::editors
