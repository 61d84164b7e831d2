// Colour arithmetic on straight-alpha TColor32 pixels: blend, merge, combine, and the line forms.
//
// F (foreground) is drawn over B (background); M is an extra opacity 0 to 255 (values above count
// as 255). Every function is exact integer arithmetic, so results are the same on every machine.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gr32/GR32.h"

namespace vistrel::gr32 {

// F over B with the extra opacity M: the kit's straight-alpha "over".
//  - F opaque: M = 255 gives F, M = 0 gives B; F fully transparent gives B.
//  - d = M * alpha(F) div 255 is F's weight. d = 255, or B fully transparent: F's colour with alpha d.
//  - Otherwise the alpha is f = d + e - d * e div 255 (e = alpha(B), so f >= e >= 1: no division by
//    zero), and each channel mixes F over B's channel weighted by e, then is divided by f.
inline TColor32 BlendRegEx(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min<uint32_t>(M, 255);
  const uint32_t fa = F >> 24;
  if (fa == 0) return B;
  if (fa == 255) {
    if (M == 255) return F;
    if (M == 0) return B;
  }
  const uint32_t d = (M * fa) / 255;
  const uint32_t e = B >> 24;
  if (d == 255 || e == 0) return (F & 0x00FFFFFF) | (d << 24);
  const uint32_t f = (d + e - (d * e) / 255) & 0xFF;
  const uint32_t g = f == 255 ? 257 : 65536 / f;  // an opaque B keeps f = 255
  uint32_t result = f << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t h = int32_t((((B >> shift) & 0xFF) * e) >> 8);
    const int32_t a = int32_t((F >> shift) & 0xFF);
    const int32_t m = h + ((a - h) * int32_t(d) >> 8);  // arithmetic shift: floor of the division
    // Stays below 256 for every input (checked exhaustively), so no clamp is needed.
    const uint32_t v = ((uint32_t(m) * g) >> 8) & 0xFF;
    result |= v << shift;
  }
  return result;
}

inline TColor32 BlendReg(TColor32 F, TColor32 B) { return BlendRegEx(F, B, 255); }

// The exact Porter-Duff "over" of two straight-alpha pixels, rounded to nearest:
// alpha = Fa + Ba (255 - Fa) / 255; colour = (Fc Fa + Bc Ba (255 - Fa) / 255) / alpha.
// Fa = 0 gives B; Fa = 255 or Ba = 0 gives F.
inline TColor32 MergeReg(TColor32 F, TColor32 B) {
  const uint32_t fa = F >> 24;
  if (fa == 0) return B;
  const uint32_t ba = B >> 24;
  if (fa == 255 || ba == 0) return F;
  const uint32_t wf = fa * 255;         // F's weight, in 1/65025
  const uint32_t wb = ba * (255 - fa);  // B's weight, in 1/65025
  const uint32_t total = wf + wb;       // > 0 as fa > 0
  uint32_t result = ((total + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t v = (((F >> shift) & 0xFF) * wf + ((B >> shift) & 0xFF) * wb + total / 2) / total;
    result |= v << shift;
  }
  return result;
}

// MergeReg with F's alpha weighted by M first (rounded).
inline TColor32 MergeRegEx(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min<uint32_t>(M, 255);
  if (M == 255) return MergeReg(F, B);
  const uint32_t fa = ((F >> 24) * M + 127) / 255;
  return MergeReg((F & 0x00FFFFFF) | (fa << 24), B);
}

// X and Y mixed channel by channel, alpha included, by W: W = 255 gives X, W = 0 gives Y.
inline TColor32 CombineReg(TColor32 X, TColor32 Y, uint32_t W) {
  W = std::min<uint32_t>(W, 255);
  uint32_t result = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    const uint32_t v = (((X >> shift) & 0xFF) * W + ((Y >> shift) & 0xFF) * (255 - W) + 127) / 255;
    result |= v << shift;
  }
  return result;
}

// The combine mode's blend, with master alpha M.
inline TColor32 CombineModeRegEx(TCombineMode mode, TColor32 F, TColor32 B, uint32_t M) {
  return mode == cmMerge ? MergeRegEx(F, B, M) : BlendRegEx(F, B, M);
}

// target[i] = op(source[i], target[i]) for count pixels (count <= 0 does nothing).
void BlendLine(const TColor32* source, TColor32* target, int32_t count);
void BlendLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t M);
void MergeLine(const TColor32* source, TColor32* target, int32_t count);
void MergeLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t M);
void CombineLine(const TColor32* source, TColor32* target, int32_t count, uint32_t W);
void CombineModeLineEx(TCombineMode mode, const TColor32* source, TColor32* target, int32_t count,
                       uint32_t M);
// One colour over count target pixels.
void BlendColorLineEx(TCombineMode mode, TColor32 color, TColor32* target, int32_t count, uint32_t M);

// Hue, saturation and lightness, each 0 to 1 (hue 0 = red, 1/3 = green, 2/3 = blue).
void RGBtoHSL(TColor32 c, float& H, float& S, float& L);
// The colour of H, S, L (each 0 to 1; H wraps) with the given alpha; channels rounded to nearest.
TColor32 HSLtoRGB(float H, float S, float L, uint8_t alpha = 255);
// Hue, saturation and value, each 0 to 1 (hue as for HSL); a grey gives hue 0. The picture
// adjustments' model: the colour editors keep whole-number models of their own, rounded otherwise.
void RGBtoHSV(TColor32 c, double& H, double& S, double& V);
// The opaque colour of H (wraps), S and V (0 to 1); channels rounded to nearest and held to 0 to 255.
TColor32 HSVtoRGB(double H, double S, double V);

}  // namespace vistrel::gr32
