// What the frames ask of the main window's contacts panel: whether it is connected, the text
// and place of a contact field's edit, and the highlight frame ("rama1") over a field. The
// contacts panel implements it; until then TNoContactsPanel answers "not connected". No toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gr32/GR32Types.h"

namespace vistrel::editors {

class IContactsPanel {
 public:
  virtual ~IContactsPanel() = default;
  virtual bool Connected() const = 0;
  // The text of the field edit sDBEdit<number> (1..15); empty when there is none.
  virtual std::string FieldText(int32_t number) const = 0;
  // Its rectangle in the main window's client pixels; empty when there is none.
  virtual gr32::TRect FieldRect(int32_t number) const = 0;
  // Shows the highlight over a rectangle; an empty one hides it.
  virtual void Highlight(const gr32::TRect& rect) = 0;
};

class TNoContactsPanel : public IContactsPanel {
 public:
  bool Connected() const override { return false; }
  std::string FieldText(int32_t) const override { return {}; }
  gr32::TRect FieldRect(int32_t) const override { return {}; }
  void Highlight(const gr32::TRect&) override {}
};

}  // namespace vistrel::editors
