/*
 * Runs the splash's progress on an injected clock, from the timer's start through the ticks to the
 * close callback, and works out what the form displays in either role.
 */
#include "app/dialogs/SplashState.h"

#include "platform/lang/LangManager.h"
#include "platform/rtl/WebAddress.h"

namespace vistrel::app {

void TSplashState::Start() {
  if (IsAbout()) return;
  FTimer = true;
  FClock.StartTimer(kSplashTimerMs, [this] { Timer1Timer(); });
}

TSplashLink SplashLink(const std::string& menuCaption, const std::string& addressConstant) {
  TSplashLink link;
  link.Caption = menuCaption;
  const std::string address = lang::LangConstant(addressConstant);
  // The address stays visible even when it is refused as a target.
  link.Text = address;
  // The address comes from a language file: anything but a web address would open a local file
  // or a program.
  if (rtl::IsWebAddress(address)) link.Target = address;
  return link;
}

TSplashView TSplashState::FormShow(const std::string& translatedCaption) const {
  TSplashView view;
  // A caption still equal to the built-in one means no translator is credited, so the label is
  // hidden.
  view.TranslatedVisible = translatedCaption != kTranslatedByCaption;
  if (!IsAbout()) return view;
  view.SingleBorder = true;
  view.PictureHeight = kAboutPictureHeight;
  view.ProgressVisible = false;
  view.Templates = SplashLink(lang::LangConstant("moretemplates1.Caption"), "template");
  view.Update = SplashLink(lang::LangConstant("Checkupdate1.Caption"), "update");
  return view;
}

void TSplashState::Timer1Timer() {
  // The timer keeps ticking after 100 until the close query, so FClosing stops a second close from
  // being scheduled.
  if (!FTimer || FClosing) return;
  // From 0, the 25th tick takes 96 to 100.
  FProgress = FProgress + 4 >= 100 ? 100 : FProgress + 4;
  if (OnProgress) OnProgress(FProgress);
  if (FProgress < 100) return;
  FClosing = true;
  FClock.CallAfter(kSplashTimerMs, [this] {
    if (FClose) FClose();
  });
}

bool TSplashState::FormCloseQuery() {
  // The About box never started a timer, so StopTimer is skipped there.
  if (FTimer) FClock.StopTimer();
  FTimer = false;
  return true;
}

}  // namespace vistrel::app
