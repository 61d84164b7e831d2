/*
 * Keeps a knob's position and range and maps between positions, angles and pixels. Press starts
 * following the pointer, Move goes on until Release, and both send the pointer's position through
 * SetPosition, where the limits and OnChange apply.
 */
#include "editors/geometry/KnobRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vistrel::editors {
namespace {

// More than a full turn (about 6.28), so the two ends of the range lie at -3.5 and 3.5 radians and
// overlap a little around straight down.
constexpr double kArc = 7.0;

}  // namespace

bool TKnobRules::SetMax(int32_t value) {
  if (value == fMaxValue) return false;
  fMaxValue = value;
  return true;
}

bool TKnobRules::SetAllowUserDrag(bool value) {
  if (value == fDrag) return false;
  fDrag = value;
  return true;
}

bool TKnobRules::SetPosition(int32_t value) {
  if (value == fCurValue) return false;
  // Not std::clamp: a knob whose Min lies above its Max is still answered.
  fCurValue = value > fMaxValue ? fMaxValue : value < fMinValue ? fMinValue : value;
  // The field is written first, so a handler that reads the position gets the new, limited value.
  if (OnChange) OnChange(fCurValue);
  return true;
}

double TKnobRules::Angle() const {
  // Without a range the division gives NaN, whose conversion to pixels is undefined.
  if (fMaxValue == fMinValue) return 0;
  const double middle = (static_cast<double>(fMinValue) + fMaxValue) / 2;
  // On a 0..100 knob, position 75 gives 25 / 100 x 7 = 1.75 radians. Working in double keeps a
  // wide range from overflowing int32_t.
  return (fCurValue - middle) / (static_cast<double>(fMaxValue) - fMinValue) * kArc;
}

TKnobPoint TKnobRules::MarkEnd(int32_t w, int32_t h) const {
  const TKnobPoint c = Centre(w, h);
  const double a = Angle();
  // On a 60 x 60 face the centre is 28 and the length 28 - 56 / 9 = 22, so angle 0 ends at (28,
  // 6).
  return {static_cast<int32_t>(std::lround(c.X + std::sin(a) * (c.X - (w - 4) / 9))),
          static_cast<int32_t>(std::lround(c.Y - std::cos(a) * (c.Y - (h - 4) / 9)))};
}

int32_t TKnobRules::PositionAt(int32_t w, int32_t h, int32_t x, int32_t y) const {
  const int32_t c = w / 2, d = h / 2;
  double r = std::hypot(static_cast<double>(c - x), static_cast<double>(d - y));
  // Avoids 0 / 0 when the pointer is exactly on the centre.
  if (r == 0) r = 1e-13;
  double theta;
  if (y < d) {
    theta = std::asin(std::clamp((x - c) / r, -1.0, 1.0));
  } else {
    const double t = std::asin(std::clamp((c - x) / r, -1.0, 1.0));
    // asin covers only half a turn, so the lower half is mirrored and shifted by pi. At (60, 30)
    // of a 60 x 60 control, t is -pi/2 and theta pi/2, which on 0..100 gives 72.
    theta = x > c ? t + std::numbers::pi : t - std::numbers::pi;
  }
  const double span = static_cast<double>(fMaxValue) - fMinValue;
  return static_cast<int32_t>(std::lround(span * theta / kArc + (static_cast<double>(fMaxValue) + fMinValue) / 2));
}

bool TKnobRules::Press(int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!fDrag) return false;
  FFollowMouse = true;
  SetPosition(PositionAt(w, h, x, y));
  return true;
}

bool TKnobRules::Move(int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!FFollowMouse) return false;
  SetPosition(PositionAt(w, h, x, y));
  return true;
}

}  // namespace vistrel::editors
