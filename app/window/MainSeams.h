// What the main window's commands and canvas events ask of the window's other parts: the frames
// and action states, the layers list, the contact highlight and the proofing settings (of
// ProofingSettings.h). Each part implements its own; the commands are tested against fakes. No
// toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "app/settings/ProofingSettings.h"

namespace vistrel::app {

class IMainFrames {
 public:
  virtual ~IMainFrames() = default;
  // One re-binding of the property frames after the event (more requests before it add nothing).
  virtual void RequestRebind() = 0;
  // The enabled and checked states of the commands.
  virtual void UpdateActions() = 0;
  // Caption, page tabs, action states and frames.
  virtual void RefreshWindow() = 0;
  // The edit panel shows the Shape tab.
  virtual void ShowShapeTab() = 0;
  virtual bool LayersTabActive() const = 0;
};

// One row of the layers list, as the shape at the same index stands.
struct TLayerRowState {
  bool Selected = false;
  bool Visible = true;
  bool Locked = false;    // not AllowSelect
  bool Outlined = false;  // not AllowMove
};

class ILayerRows {
 public:
  virtual ~ILayerRows() = default;
  virtual int32_t RowCount() const = 0;
  // Rebuilds the list from the current page.
  virtual void Rebuild() = 0;
  virtual void SetRow(int32_t index, const TLayerRowState& state) = 0;
};

// The highlight "rama1" over a contact field's edit.
class IContactFrame {
 public:
  virtual ~IContactFrame() = default;
  // Shows it 2 pixels outside the edit of that name; false (and hidden) when there is none.
  virtual bool ShowOver(const std::string& editName) = 0;
  virtual void Hide() = 0;
};

// Stand-ins until the parts that answer are there.
class TNoLayerRows final : public ILayerRows {
 public:
  int32_t RowCount() const override { return 0; }
  void Rebuild() override {}
  void SetRow(int32_t, const TLayerRowState&) override {}
};

class TNoContactFrame final : public IContactFrame {
 public:
  bool ShowOver(const std::string&) override { return false; }
  void Hide() override {}
};

}  // namespace vistrel::app
