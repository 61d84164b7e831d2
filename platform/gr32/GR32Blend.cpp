/*
 * Applies the per-pixel blend, merge and combine operations to runs of pixels, and converts
 * colours between packed RGB and toolkit colours, HSL and HSV. The line forms rewrite the target
 * in place, one pixel at a time, so no pixel's result depends on its neighbours. The colour
 * conversions go through fractions of 0 to 1 and round only when the channels are packed again. No
 * state is kept between calls.
 */
#include "platform/gr32/GR32Blend.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vistrel::gr32 {

void BlendLine(const TColor32* source, TColor32* target, int32_t count) {
  for (int32_t i = 0; i < count; ++i) target[i] = BlendRegEx(source[i], target[i], 255);
}

// The early return at M = 0 is more than a shortcut. BlendRegEx with a half-transparent source
// would still run its truncating arithmetic: over an opaque channel of 200 it gives (200 * 255) >>
// 8 = 199, so the target would darken.
void BlendLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t M) {
  if (M == 0) return;
  for (int32_t i = 0; i < count; ++i) target[i] = BlendRegEx(source[i], target[i], M);
}

void MergeLine(const TColor32* source, TColor32* target, int32_t count) {
  for (int32_t i = 0; i < count; ++i) target[i] = MergeReg(source[i], target[i]);
}

void MergeLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t M) {
  if (M == 0) return;
  for (int32_t i = 0; i < count; ++i) target[i] = MergeRegEx(source[i], target[i], M);
}

void CombineLine(const TColor32* source, TColor32* target, int32_t count, uint32_t W) {
  for (int32_t i = 0; i < count; ++i) target[i] = CombineReg(source[i], target[i], W);
}

void CombineModeLineEx(TCombineMode mode, const TColor32* source, TColor32* target, int32_t count,
                       uint32_t M) {
  if (mode == cmMerge)
    MergeLineEx(source, target, count, M);
  else
    BlendLineEx(source, target, count, M);
}

void BlendColorLineEx(TCombineMode mode, TColor32 color, TColor32* target, int32_t count, uint32_t M) {
  if (M == 0 || (color >> 24) == 0) return;
  // In both modes an opaque colour at full M replaces the target whatever it holds, so the run can
  // be filled without reading it.
  if ((color >> 24) == 255 && M >= 255) {
    std::fill_n(target, count, color);
    return;
  }
  // Runs of equal target pixels (a cleared background) are common: reuse the last result.
  TColor32 lastIn = 0, lastOut = CombineModeRegEx(mode, color, 0, M);
  // With mode, colour and M fixed, the result depends on the target pixel alone. The remembered
  // pair starts as the true result for pixel 0, so a run that begins with transparent black is
  // right from its first pixel.
  for (int32_t i = 0; i < count; ++i) {
    const TColor32 b = target[i];
    if (b != lastIn) {
      lastIn = b;
      lastOut = CombineModeRegEx(mode, color, b, M);
    }
    target[i] = lastOut;
  }
}

void RGBtoHSL(TColor32 c, float& H, float& S, float& L) {
  const float r = RedComponent(c) / 255.0f;
  const float g = GreenComponent(c) / 255.0f;
  const float b = BlueComponent(c) / 255.0f;
  const float cmax = std::max({r, g, b});
  const float cmin = std::min({r, g, b});
  L = (cmax + cmin) * 0.5f;
  if (cmax == cmin) {
    H = 0;
    S = 0;
    return;
  }
  // Past the grey exit d > 0, which also keeps both saturation divisors above zero.
  const float d = cmax - cmin;
  S = L < 0.5f ? d / (cmax + cmin) : d / (2 - cmax - cmin);
  float h;
  if (r == cmax)
    h = (g - b) / d;
  else if (g == cmax)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  // Reds leaning to blue come out negative and wrap: 0xFFFF0080 gives about -0.084, stored as
  // 0.916.
  if (h < 0) h += 1;
  H = h;
}

namespace {

// One channel of an HSL colour: it climbs from m1 to m2 over the first sixth of the hue circle,
// stays at m2 up to a half, falls back by two thirds, then rests at m1. Dropping the whole turns
// first lets callers pass hues shifted by a third either way.
uint8_t hueToChannel(double m1, double m2, double hue) {
  hue -= std::floor(hue);
  double v;
  if (6 * hue < 1)
    v = m1 + (m2 - m1) * hue * 6;
  else if (2 * hue < 1)
    v = m2;
  else if (3 * hue < 2)
    v = m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6;
  else
    v = m1;
  return uint8_t(std::clamp(std::nearbyint(255 * v), 0.0, 255.0));
}

}  // namespace

TColor ColorToRGB(TColor c) {
  // Windows' classic defaults, as 0x00RRGGBB, by system colour index.
  static constexpr uint32_t kSystemColors[] = {
      0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
      0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
      0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
      0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
  const uint32_t u = uint32_t(c);
  // Only a top byte of exactly 0xFF selects the table; any other top byte is dropped.
  if ((u & 0xFF000000) != 0xFF000000) return TColor(u & 0x00FFFFFF);
  const uint32_t index = u & 0xFF;
  if (index >= std::size(kSystemColors)) return 0;
  // The table is red first, so WinColor swaps the ends: index 2, 0x99B4D1, returns 0xD1B499.
  return WinColor(kSystemColors[index]);
}

TColor32 Color32(TColor c) {
  const uint32_t rgb = uint32_t(ColorToRGB(c));
  return 0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

TColor32 HSLtoRGB(float H, float S, float L, uint8_t alpha) {
  if (S == 0) {
    const uint8_t v = uint8_t(std::clamp(std::nearbyint(255.0 * L), 0.0, 255.0));
    return Gray32(v, alpha);
  }
  const double m2 = L <= 0.5f ? double(L) * (1 + S) : double(L) + S - double(L) * S;
  // Pure red (H 0, S 1, L 0.5) has m2 = 1 and m1 = 0; the hues 1/3, 0 and -1/3 then give 255, 0
  // and 0.
  const double m1 = 2.0 * L - m2;
  return Color32(hueToChannel(m1, m2, H + 1.0 / 3.0), hueToChannel(m1, m2, H),
                 hueToChannel(m1, m2, H - 1.0 / 3.0), alpha);
}

namespace {

// Rounded to nearest, held to 0 to 255.
uint8_t clampByte(double v) { return uint8_t(v >= 255 ? 255 : (v > 0 ? std::nearbyint(v) : 0)); }

}  // namespace

void RGBtoHSV(TColor32 c, double& h, double& s, double& v) {
  const double r = gr32::RedComponent(c) / 255.0, g = gr32::GreenComponent(c) / 255.0,
               b = gr32::BlueComponent(c) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  v = mx;
  s = mx > 0 ? d / mx : 0;
  if (d <= 0) {
    h = 0;
    return;
  }
  if (mx == r)
    h = (g - b) / d;
  else if (mx == g)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  if (h < 0) h += 1;
}

TColor32 HSVtoRGB(double h, double s, double v) {
  h = (h - std::floor(h)) * 6;
  // A tiny negative h can round to a full 6 after wrapping; held to sector 5 with f = 1, q equals
  // p and the result is still red.
  const int i = std::min(int(h), 5);
  const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r, g, b;
  // For h = 0.25 and s = v = 1, i = 1 and f = 0.5, so q = 0.5 and the colour is 0xFF80FF00.
  switch (i) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  return gr32::Color32(clampByte(r * 255), clampByte(g * 255), clampByte(b * 255));
}

}  // namespace vistrel::gr32
