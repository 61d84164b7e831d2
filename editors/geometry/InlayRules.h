// The inlays' mappings between controls and effect properties, the shadow's direction from its
// knob and from the older editor's offsets, the motion blur's line angle and the reflection's
// shift range. No toolkit.
#pragma once

#include <cstdint>
#include <optional>

namespace vistrel::editors {

// Brightness/contrast: brightness = p / 1000 x 200; contrast = (p / 1000 + 1)^2, so 0..4.
double BrightnessOfPosition(int32_t p);
int32_t PositionOfBrightness(double brightness);
double ContrastOfPosition(int32_t p);
int32_t PositionOfContrast(double contrast);

// The shadow knob at position k: the angle shown and the offset on the border of the square
// -1..1 (0 up, 90 right, 180 down, -90 left).
struct TShadowDirection {
  double Angle = 0;
  double X = 0, Y = 0;
};
TShadowDirection ShadowDirection(int32_t k);

// A shadow from the older editor (DeltaS 1 and DeltaA 13: only the offsets set) as this editor
// keeps it: the depth spin (tenths of a mm), the knob and the values that keep the offset where
// it was. Empty DeltaA where the ratio fits no knob direction (it stays as it is).
struct TLegacyShadow {
  int32_t Depth = 0;
  std::optional<int32_t> DeltaA;
  double DeltaS = 0, DeltaX = 0, DeltaY = 0;
};
TLegacyShadow ConvertLegacyShadow(double dx, double dy);
bool IsLegacyShadow(double deltaS, int32_t deltaA);

// The motion blur's line for knob position k: -90..90, k and k - 180 alike.
int32_t MotionBlurAngle(int32_t k);

// The reflection's Shift-Y track bar for a shape h mm high: -floor(h)..floor(h) in steps of a
// tenth of the span.
struct TTrackRange {
  int32_t Min = 0, Max = 0, Step = 1;
};
TTrackRange ReflectionShiftRange(double height);

}  // namespace vistrel::editors
