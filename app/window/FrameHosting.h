// The main window's two property frames: the shape tab's and the effect tab's, chosen by the
// focused shape's class, kept while the class stays, re-bound after every change through one
// re-binding posted to the event loop, the shape frame faded in when it is new.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "app/window/MainLayout.h"
#include "editors/FrameBase.h"
#include "editors/FrameClasses.h"
#include "editors/FrameHost.h"

class QWidget;

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::app {

// The fade-in of a new shape frame.
inline constexpr int32_t kFrameFadeInMs = 150;

class TFrameHosting : public editors::IFrameHost {
 public:
  // The frames go on tsShape and tsEffect (borrowed; the frames are their children).
  TFrameHosting(const editors::TFrameState& state, QWidget& tsShape, QWidget& tsEffect);
  ~TFrameHosting() override;
  TFrameHosting(const TFrameHosting&) = delete;
  TFrameHosting& operator=(const TFrameHosting&) = delete;

  void SetDocument(TdtpDocument* document) { FDocument = document; }

  // UpdateFrames: the focused shape while it is selected, each frame kept, replaced or freed by
  // its class and bound, then the Settings tab reloaded; FUpdating is set for the whole run.
  void UpdateFrames();
  // One re-binding posted to the event loop; more requests before it runs add nothing. What it
  // runs is OnRebind (UpdateFrames unless set).
  void RequestRebind();
  bool RebindPending() const { return FRebindPending; }
  // A shape leaves the document: no frame keeps it.
  void ShapeDestroyed(const TdtpShape* shape);

  bool Updating() const { return FUpdating; }
  TdtpShape* FocusedShape() const { return FShape; }
  editors::TfrBase* ShapeFrame() const { return FShapeFrame; }
  editors::TfrBase* EffectFrame() const { return FEffectFrame; }
  std::optional<editors::TFrameClass> ShapeFrameClass() const { return FShapeFrame ? FShapeClass : std::nullopt; }
  std::optional<editors::TFrameClass> EffectFrameClass() const { return FEffectFrame ? FEffectClass : std::nullopt; }
  // The contacts-panel layout the window-height rule last made.
  const TContactsPanelLayout& ContactsLayout() const { return FContactsLayout; }

  std::function<void()> OnRebind;
  // Step 4 of UpdateFrames: the Settings tab's controls from the document.
  std::function<void()> OnReloadSettings;
  // The shape tab's caption, without padding.
  std::function<std::string()> OnShapeTabCaption;
  // The main window's height, for the contacts rule.
  std::function<int32_t()> OnWindowHeight;
  // The contacts panel the frames ask (none: "not connected").
  void SetContactsPanel(editors::IContactsPanel* panel) { FContactsPanel = panel; }
  // The window-height rule changed the contacts panel's layout.
  std::function<void(const TContactsPanelLayout& layout)> OnContactsLayout;
  // Where failures go; a message box after the event unless set.
  std::function<void(const std::string& message)> OnError;

  // --- editors::IFrameHost ---
  const editors::TFrameState& State() const override { return FState; }
  std::string ShapeTabCaption() const override;
  editors::IContactsPanel& Contacts() override { return FContactsPanel ? *FContactsPanel : FContacts; }
  editors::TFrameScrollBar FramePanelResized() override;
  void ReportFrameError(const std::string& message) override;
  void TellUser(const std::string& message) override;
  std::string PictureFolder() const override { return FPictureFolder ? *FPictureFolder : std::string(); }
  void SetPictureFolder(const std::string& folder) override {
    if (FPictureFolder) *FPictureFolder = folder;
  }
  // The application's clip-art folder, which the picture frame reads and sets (borrowed).
  void SetPictureFolderRef(std::string* folder) { FPictureFolder = folder; }

 private:
  void place(QPointer<editors::TfrBase>& frame, std::optional<editors::TFrameClass>& current,
             std::optional<editors::TFrameClass> wanted, QWidget& tab, bool fadeIn);

  const editors::TFrameState& FState;
  QWidget& tsShape;
  QWidget& tsEffect;
  TdtpDocument* FDocument = nullptr;
  TdtpShape* FShape = nullptr;
  QPointer<editors::TfrBase> FShapeFrame;
  QPointer<editors::TfrBase> FEffectFrame;
  // Replaced frames waiting for their deferred deletion.
  std::vector<QPointer<editors::TfrBase>> FRetired;
  std::optional<editors::TFrameClass> FShapeClass;
  std::optional<editors::TFrameClass> FEffectClass;
  bool FUpdating = false;
  bool FRebindPending = false;
  editors::TNoContactsPanel FContacts;
  editors::IContactsPanel* FContactsPanel = nullptr;
  std::string* FPictureFolder = nullptr;
  // The left and contacts panels the rule sizes, until the contacts panel takes them over.
  int32_t FLeftPanelWidth = kLeftPanelWide;
  int32_t FContactsPanelWidth = 522;
  TContactsPanelLayout FContactsLayout;
  // Lets posted calls find out the hosting is gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vistrel::app
