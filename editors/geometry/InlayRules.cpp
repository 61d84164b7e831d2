/*
 * Converts between the whole-number positions of track bars and knobs and the values effects keep,
 * in both directions where a control must also show a stored value. The functions keep no state
 * and depend only on their arguments, so they can be called in any order.
 */
#include "editors/geometry/InlayRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vistrel::editors {

double BrightnessOfPosition(int32_t p) { return p / 1000.0 * 200; }
int32_t PositionOfBrightness(double brightness) { return static_cast<int32_t>(std::lround(brightness / 200 * 1000)); }
double ContrastOfPosition(int32_t p) { return (p / 1000.0 + 1) * (p / 1000.0 + 1); }
// Takes the root that ContrastOfPosition squared: contrast 4 gives 1000 and 0 gives -1000. The max
// keeps a negative contrast from making the root NaN.
int32_t PositionOfContrast(double contrast) {
  return static_cast<int32_t>(std::lround((std::sqrt(std::max(contrast, 0.0)) - 1) * 1000));
}

TShadowDirection ShadowDirection(int32_t k) {
  double a = 90.0 - k;
  // Only knob positions below -90 get here: -135 gives 225, which becomes -135.
  if (a > 180) a -= 360;
  const double x0 = a >= 0 ? 1 - a / 90 : a / 90 + 1;
  double y0;
  if (a > -90 && a < 90)
    y0 = -a / 90;
  else if (a <= -90 || a > 180)
    y0 = a / 90 + 2;
  else
    y0 = a / 90 - 2;
  // x0 and y0 lie on the diamond |x| + |y| = 1; doubling and limiting them moves the point to the
  // square's border. Position 30 gives (1/3, -2/3), then (2/3, -1).
  const auto twice = [](double v) { return v > 0 ? std::min(2 * v, 1.0) : std::max(2 * v, -1.0); };
  return {a, twice(x0), twice(y0)};
}

bool IsLegacyShadow(double deltaS, int32_t deltaA) { return deltaS == 1.0 && deltaA == 13; }

TLegacyShadow ConvertLegacyShadow(double dx, double dy) {
  TLegacyShadow r;
  if (dx == 0 && dy == 0) {
    r.DeltaA = 0;
    return r;
  }
  // The size with one decimal, as the depth spin shows it.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", dx != 0 ? std::fabs(dx) : std::fabs(dy));
  const double s = std::strtod(text, nullptr);
  r.Depth = static_cast<int32_t>(std::lround(s * 10));
  // An offset below 0.05 mm rounds to no size, by which nothing can be divided.
  if (s <= 0) return r;
  r.DeltaS = s;
  r.DeltaX = dx / s;
  r.DeltaY = dy / s;
  // Rounding lets near-diagonals match: offsets 2 and 1 give ratios 1 and 0.5, both rounded to 1,
  // so 135. Offsets 1 and 3 give 1 and 3, and DeltaA stays empty.
  const long rx = std::lround(dx / s), ry = std::lround(dy / s);
  if (dx != 0 && dy == 0) {
    if (rx == -1) r.DeltaA = -90;
    if (rx == 1) r.DeltaA = 90;
  } else if (dx != 0 && dy != 0) {
    if (rx == 1 && ry == 1) r.DeltaA = 135;
    if (rx == -1 && ry == 1) r.DeltaA = -135;
    if (rx == -1 && ry == -1) r.DeltaA = -45;
    if (rx == 1 && ry == -1) r.DeltaA = 45;
  } else {
    if (ry == 1) r.DeltaA = -180;
    if (ry == -1) r.DeltaA = 0;
  }
  return r;
}

int32_t MotionBlurAngle(int32_t k) { return k >= 0 ? 90 - k : -k - 90; }

TTrackRange ReflectionShiftRange(double height) {
  // The limit of 1e6 keeps the cast within int32_t. Height 24.9 gives -24..24 with step 5; height
  // 0 gives 0..0, still with step 1.
  const auto h = static_cast<int32_t>(std::floor(std::clamp(std::fabs(height), 0.0, 1e6)));
  return {-h, h, std::max<int32_t>(1, static_cast<int32_t>(std::lround(2.0 * h / 10)))};
}

}  // namespace vistrel::editors
