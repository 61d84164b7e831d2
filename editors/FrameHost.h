// What a frame asks of the window that hosts it: the application's state, the shape tab's
// caption, the contacts panel, the outcome of the window-height rule when the frame's scroll box
// resizes, and where a failure of a handler or a refresh goes. No toolkit.
#pragma once

#include <string>

#include "editors/FrameState.h"
#include "editors/IContactsPanel.h"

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
  // A note that tells the user what to do first (the information box with its one Yes button);
  // a failure's box where the host has no other.
  virtual void TellUser(const std::string& message) { ReportFrameError(message); }
  // The folder the picture frame's open dialog starts in when the shape links no file (the
  // clip-art folder); the frame sets it to the folder of a picture chosen there.
  virtual std::string PictureFolder() const { return {}; }
  virtual void SetPictureFolder(const std::string& folder) { (void)folder; }
};

// A host without a window: units from a fixed state, "Shape" as the tab, no contacts, failures
// kept for the caller to read.
class TStandaloneFrameHost : public IFrameHost {
 public:
  TFixedFrameState FixedState;
  TNoContactsPanel NoContacts;
  std::string LastError;
  int32_t ErrorCount = 0;
  std::string TabCaption = "Shape";
  std::string Folder;

  const TFrameState& State() const override { return FixedState; }
  std::string ShapeTabCaption() const override { return TabCaption; }
  IContactsPanel& Contacts() override { return NoContacts; }
  TFrameScrollBar FramePanelResized() override { return TFrameScrollBar::fsbUnchanged; }
  void ReportFrameError(const std::string& message) override {
    LastError = message;
    ++ErrorCount;
  }
  std::string PictureFolder() const override { return Folder; }
  void SetPictureFolder(const std::string& folder) override { Folder = folder; }
};

}  // namespace vistrel::editors
