/*
 * Keeps one editing frame in the shape tab and one in the effect tab, matched to the focused,
 * selected shape. UpdateFrames finds the shape and lets place keep, replace or remove each frame.
 * RequestRebind postpones that work to the event loop, so that a frame isn't rebound from inside
 * its own handler. Replaced frames stay listed until they are freed, since they refer to this host
 * and must not outlive it.
 */
#include "app/window/FrameHosting.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include "app/dialogs/LangDialogs.h"
#include "docengine/document/dtpDocument.h"
#include "editors/FrameFactory.h"

namespace vistrel::app {
namespace {

QVBoxLayout& tabLayout(QWidget& tab) {
  if (auto* layout = qobject_cast<QVBoxLayout*>(tab.layout())) return *layout;
  auto* layout = new QVBoxLayout(&tab);
  layout->setContentsMargins(0, 0, 0, 0);
  return *layout;
}

// The frame owns both effect and animation, so deleting it halfway through the fade takes them
// along.
void fadeIn(QWidget& frame) {
  auto* effect = new QGraphicsOpacityEffect(&frame);
  effect->setOpacity(0.0);
  frame.setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", &frame);
  animation->setDuration(kFrameFadeInMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<QWidget> target(&frame);
  QObject::connect(animation, &QPropertyAnimation::finished, &frame, [target] {
    // Opaque at the end, and painted without the effect from then on.
    if (target) target->setGraphicsEffect(nullptr);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

TFrameHosting::TFrameHosting(const editors::TFrameState& state, QWidget& shapeTab, QWidget& effectTab)
    : FState(state), tsShape(shapeTab), tsEffect(effectTab) {
  tabLayout(tsShape);
  tabLayout(tsEffect);
}

TFrameHosting::~TFrameHosting() {
  *FAlive = false;
  // The frames ask this host for what they show: none outlives it.
  for (QPointer<editors::TfrBase>& retired : FRetired) delete retired.data();
  delete FShapeFrame.data();
  delete FEffectFrame.data();
}

std::string TFrameHosting::ShapeTabCaption() const { return OnShapeTabCaption ? OnShapeTabCaption() : "Shape"; }

// Several requests within one event lead to a single update: three shape changes in a row post one
// timer.
void TFrameHosting::RequestRebind() {
  if (FRebindPending) return;
  FRebindPending = true;
  std::weak_ptr<bool> alive = FAlive;
  QTimer::singleShot(0, &tsShape, [this, alive] {
    // The timer belongs to the tab, which may outlive this host; the weak pointer expires with the
    // host, before any member is touched.
    if (alive.expired()) return;
    // Cleared before the work, so a request made during the update posts another one instead of
    // being dropped.
    FRebindPending = false;
    try {
      if (OnRebind)
        OnRebind();
      else
        UpdateFrames();
    } catch (const std::exception& e) {
      ReportFrameError(e.what());
    }
  });
}

void TFrameHosting::ShapeDestroyed(const TdtpShape* shape) {
  // Destroying a group also ends the shapes inside it, so a focused shape within it is forgotten
  // too. This can't wait for the posted update, as the frames could read the dead shape before
  // then.
  if (FShape && IsSameOrInside(FShape, shape)) FShape = nullptr;
  for (editors::TfrBase* frame : {FShapeFrame.data(), FEffectFrame.data()})
    if (frame) frame->Binding().ForgetShape(shape);
  RequestRebind();
}

void TFrameHosting::UpdateFrames() {
  editors::TFlagHold hold(FUpdating);
  FShape = FDocument ? FDocument->GetFocusedShape() : nullptr;
  // Focus without selection counts as no shape.
  if (FShape && !FShape->GetSelected()) FShape = nullptr;
  place(FShapeFrame, FShapeClass, editors::GetFrameClassForShape(FShape), tsShape, true);
  place(FEffectFrame, FEffectClass, editors::GetEffectFrameClass(FShape), tsEffect, false);
  if (OnReloadSettings) OnReloadSettings();
}

// With the same class wanted, the frame stays and is merely bound again. Going from class A to B
// retires A and creates B; going from A to none retires A and leaves the tab empty.
void TFrameHosting::place(QPointer<editors::TfrBase>& frame, std::optional<editors::TFrameClass>& current,
                          std::optional<editors::TFrameClass> wanted, QWidget& tab, bool animate) {
  if (frame && (!wanted || current != wanted)) {
    // Freed after the event: a posted re-binding never runs inside the frame's own handler, but
    // a refresh of the window might. Until then it stays hidden in its tab, bound to nothing.
    frame->hide();
    tabLayout(tab).removeWidget(frame);
    frame->SetDocument(nullptr);
    frame->deleteLater();
    // Drops entries whose frames are already freed, so the list doesn't grow with each change of
    // shape.
    std::erase_if(FRetired, [](const QPointer<editors::TfrBase>& gone) { return gone.isNull(); });
    FRetired.emplace_back(frame.data());
    frame = nullptr;
  }
  current = wanted;
  if (!wanted) return;
  bool created = false;
  if (!frame) {
    // The tab becomes the owner as the frame's parent, hence the release.
    frame = editors::CreateFrame(*wanted, *this, &tab).release();
    tabLayout(tab).addWidget(frame);
    created = true;
  }
  try {
    // Runs for a kept frame as well, because another shape of the same class may have the focus
    // now. A failure is reported and the frame still shown.
    frame->SetDocument(FDocument);
  } catch (const std::exception& e) {
    ReportFrameError(e.what());
  }
  frame->show();
  if (created && animate) fadeIn(*frame);
}

editors::TFrameScrollBar TFrameHosting::FramePanelResized() {
  const int32_t height = OnWindowHeight ? OnWindowHeight() : 0;
  const TContactsPanelLayout layout = ContactsPanelLayoutFor(height, FLeftPanelWidth, FContactsPanelWidth);
  if (!layout.Changed) return editors::TFrameScrollBar::fsbUnchanged;
  // Stored before the callback, so that a resize it sets off is compared with the new widths
  // rather than the old ones.
  FContactsLayout = layout;
  FLeftPanelWidth = layout.LeftPanelWidth;
  FContactsPanelWidth = layout.PanelWidth;
  if (OnContactsLayout) OnContactsLayout(layout);
  return layout.Narrow ? editors::TFrameScrollBar::fsbShown : editors::TFrameScrollBar::fsbHidden;
}

void TFrameHosting::ReportFrameError(const std::string& message) {
  if (OnError) {
    OnError(message);
    return;
  }
  // After the event: the handler that failed has returned by then. The program's own box, in
  // the user's language.
  QTimer::singleShot(0, qApp, [message] { LangMessageDlg(message, mtWarning, mbOKOnly, 0, MessageLanguage()); });
}

void TFrameHosting::TellUser(const std::string& message) {
  if (OnError) {
    OnError(message);
    return;
  }
  QTimer::singleShot(0, qApp, [message] { LangMessageDlg(message, mtInformation, mbYesOnly, 0, MessageLanguage()); });
}

}  // namespace vistrel::app
