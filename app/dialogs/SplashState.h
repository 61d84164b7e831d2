// The rules of the one form that is both the start-up splash and the About box: which of the two
// it is (only its height says), the splash's progress and closing, and what the About box shows.
// Toolkit-free; app/dialogs/Splash's `Tspls` is the Qt form over it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel::app {

inline constexpr int32_t kSplashHeight = 174;
inline constexpr int32_t kAboutHeight = 397;
inline constexpr int32_t kSplashWidth = 419;
inline constexpr int32_t kSplashPictureHeight = 178;
inline constexpr int32_t kAboutPictureHeight = 115;
inline constexpr int32_t kSplashTimerMs = 100;
// The form's own English caption of the translator credit; a language file that credits its
// translator replaces it.
inline constexpr const char* kTranslatedByCaption = "Translated by:";

// The splash timer, injected so that tests drive it by hand.
class ISplashClock {
 public:
  virtual ~ISplashClock() = default;
  // Calls tick every intervalMs until StopTimer.
  virtual void StartTimer(int32_t intervalMs, std::function<void()> tick) = 0;
  virtual void StopTimer() = 0;
  // Calls done once, ms from now.
  virtual void CallAfter(int32_t ms, std::function<void()> done) = 0;
};

// One link of the About box: its label, the text it shows and the address it opens. Target is
// empty when the language file's address is not http or https: such a link opens nothing.
struct TSplashLink {
  std::string Caption;
  std::string Text;
  std::string Target;
};

// What showing the form sets (`FormShow`).
struct TSplashView {
  bool TranslatedVisible = false;
  bool ProgressVisible = true;
  int32_t PictureHeight = kSplashPictureHeight;
  bool SingleBorder = false;
  // Only filled for the About box.
  TSplashLink Templates;
  TSplashLink Update;
};

class TSplashState {
 public:
  // close shuts the form; the clock is borrowed and must outlive the state.
  TSplashState(int32_t height, ISplashClock& clock, std::function<void()> close)
      : FHeight(height), FClock(clock), FClose(std::move(close)) {}

  int32_t Height() const { return FHeight; }
  bool IsAbout() const { return FHeight == kAboutHeight; }
  // 0..100.
  int32_t Progress() const { return FProgress; }
  bool TimerEnabled() const { return FTimer; }

  // Before the form is shown: the splash starts its timer, the About box has none.
  void Start();
  // translatedCaption is the credit label's caption after the language file was applied; the
  // menu captions and addresses come from the language layer.
  TSplashView FormShow(const std::string& translatedCaption) const;
  // Every 100 ms: progress + 4, and at 100 the form closes 100 ms later.
  void Timer1Timer();
  // Closing is always allowed; the timer stops.
  bool FormCloseQuery();

  // Told the new progress after every tick.
  std::function<void(int32_t)> OnProgress;

 private:
  int32_t FHeight;
  ISplashClock& FClock;
  std::function<void()> FClose;
  int32_t FProgress = 0;
  bool FTimer = false;
  bool FClosing = false;
};

// The About box's link for the localised address constant ("template" or "update").
TSplashLink SplashLink(const std::string& menuCaption, const std::string& addressConstant);

}  // namespace vistrel::app
