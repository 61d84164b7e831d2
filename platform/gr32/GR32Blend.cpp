#include "platform/gr32/GR32Blend.h"

#include <cmath>

namespace vistrel::gr32 {

void BlendLine(const TColor32* source, TColor32* target, int32_t count) {
  for (int32_t i = 0; i < count; ++i) target[i] = BlendRegEx(source[i], target[i], 255);
}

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
  if ((color >> 24) == 255 && M >= 255) {
    std::fill_n(target, count, color);
    return;
  }
  // Runs of equal target pixels (a cleared background) are common: reuse the last result.
  TColor32 lastIn = 0, lastOut = CombineModeRegEx(mode, color, 0, M);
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
  if (h < 0) h += 1;
  H = h;
}

namespace {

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

TColor32 HSLtoRGB(float H, float S, float L, uint8_t alpha) {
  if (S == 0) {
    const uint8_t v = uint8_t(std::clamp(std::nearbyint(255.0 * L), 0.0, 255.0));
    return Gray32(v, alpha);
  }
  const double m2 = L <= 0.5f ? double(L) * (1 + S) : double(L) + S - double(L) * S;
  const double m1 = 2.0 * L - m2;
  return Color32(hueToChannel(m1, m2, H + 1.0 / 3.0), hueToChannel(m1, m2, H),
                 hueToChannel(m1, m2, H - 1.0 / 3.0), alpha);
}

}  // namespace vistrel::gr32
