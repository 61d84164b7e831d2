// The rules of the common shape frame (TfrShape): position, size and angle in the display unit,
// master alpha, the typing hold and the spin steps. No toolkit: the Qt frame shows what Refresh
// gives and hands its events here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "editors/FrameBinding.h"
#include "editors/FrameState.h"

namespace vistrel::editors {

enum class TShapeEdit { seLeft, seTop, seWidth, seHeight, seAngle };
inline constexpr int32_t kShapeEditCount = 5;

// Key codes of the typing hold.
inline constexpr int32_t kKeyEnter = 13, kKeyUp = 38, kKeyDown = 40;

// The frames' typing hold: Enter, Up and Down end it and answer true (the edit is written at
// once); any other key sets it.
inline bool ReleasesTypingHold(int32_t key, bool& dontChange) {
  dontChange = !(key == kKeyEnter || key == kKeyUp || key == kKeyDown);
  return !dontChange;
}

// What the frame shows after a refresh.
struct TShapeFrameView {
  bool Bound = false;            // false: no shape, the controls stay as they were
  bool PositionVisible = true;   // the position group; hidden for the page background "tlo"
  std::string Title;
  int32_t LengthDecimals = 2;
  double LengthStep = 1.0;
  // Each edit's value; empty where the bound shapes differ.
  std::array<std::optional<double>, kShapeEditCount> Values{};
  int32_t Alpha = 255;           // the track bar: the first shape's
  std::string AlphaText;         // its number, or "Various"
};

class TShapeFrameRules {
 public:
  // tabCaption is the shape tab's caption the title starts with.
  TShapeFrameRules(TFrameBinding& binding, const TFrameState& state);

  TShapeFrameView Refresh(const std::string& tabCaption) const;

  // The edit's change or exit event with its current value (empty when its text is no number):
  // nothing while the refresh runs or typing holds the frame; else the value goes to every bound
  // shape when it is in range. Answers the value the edit shows afterwards (360 and -360 become
  // 0), or empty when it keeps its text.
  std::optional<double> EditChanged(TShapeEdit edit, std::optional<double> value);
  // A key in an edit: Enter, Up and Down end the hold and write that edit's value at once; any
  // other key holds every edit of the frame. Answers as EditChanged.
  std::optional<double> EditKeyDown(TShapeEdit edit, int32_t key, std::optional<double> value);
  // A spin button: the edit's value plus (or minus) the step, written as a change of that edit.
  // Answers the new value the edit shows.
  std::optional<double> Spin(TShapeEdit edit, std::optional<double> value, bool up);
  // The spin step of an edit in its own unit: the grid size when the document snaps to it, else
  // 1; divided by the unit factor for lengths.
  double SpinStep(TShapeEdit edit) const;

  // The track bar moved (a drag's tick or a key step; the binding knows which).
  void AlphaChanged(int32_t position);

  bool DontChange() const { return FDontChange; }

 private:
  TFrameBinding& FBinding;
  const TFrameState& FState;
  bool FDontChange = false;
};

// The number a decimal edit's text stands for: blanks around, "." or "," as the separator;
// empty for anything else (no number, infinities, NaN).
std::optional<double> ParseDecimalText(const std::string& text);
// A value as a decimal edit shows it with decimals places.
std::string DecimalText(double value, int32_t decimals);
// A single as it is, unrounded: its shortest text ("45.6"); never "-0".
std::string ShortestSingleText(double value);

}  // namespace vistrel::editors
