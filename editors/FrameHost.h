// What a frame asks of the window that hosts it: the application's state, the shape tab's
// caption, the contacts panel, the outcome of the window-height rule when the frame's scroll box
// resizes, and where a failure of a handler or a refresh goes. No toolkit.
#pragma once

#include <string>

#include "editors/ContactsPanel.h"
#include "editors/FrameState.h"

namespace vistrel::editors {

// What the window-height rule makes of the frame's vertical scroll bar.
enum class TFrameScrollBar { fsbUnchanged, fsbShown, fsbHidden };

class IFrameHost {
 public:
  virtual ~IFrameHost() = default;
  virtual const TFrameState& State() const = 0;
  // The caption of the main window's shape tab, without its padding blanks.
  virtual std::string ShapeTabCaption() const = 0;
  virtual IContactsPanel& Contacts() = 0;
  // The frame's scroll box was resized: the host lays out its contacts panel by its height rule.
  virtual TFrameScrollBar FramePanelResized() = 0;
  // A failure the frame caught; the host tells the user once the event has returned.
  virtual void ReportFrameError(const std::string& message) = 0;
};

// A host without a window: units from a fixed state, "Shape" as the tab, no contacts, failures
// kept for the caller to read.
class TStandaloneFrameHost : public IFrameHost {
 public:
  TFixedFrameState FixedState;
  TNoContactsPanel NoContacts;
  std::string LastError;
  std::string TabCaption = "Shape";

  const TFrameState& State() const override { return FixedState; }
  std::string ShapeTabCaption() const override { return TabCaption; }
  IContactsPanel& Contacts() override { return NoContacts; }
  TFrameScrollBar FramePanelResized() override { return TFrameScrollBar::fsbUnchanged; }
  void ReportFrameError(const std::string& message) override { LastError = message; }
};

}  // namespace vistrel::editors
