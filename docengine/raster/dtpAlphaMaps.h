// Alpha taken out into colour or put in from it: grey and luminance, masks, opaque white, inverted
// alpha, and the level maps the box blurs work on.
//
// Every routine works on the bitmap's flat pixel array (width x height TColor32 words 0xAARRGGBB,
// straight alpha, top row first) and raises nothing of its own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gr32/GR32.h"

namespace vistrel {

// Blue, green and red of target pixel i become the alpha of source pixel i; target alpha kept.
// Over the pixels both bitmaps have; the target's change notification is sent.
void AlphaToGray(gr32::TBitmap32& target, const gr32::TBitmap32& source);
// Target alpha i = (61 red + 174 green + 21 blue) shr 8 of source pixel i; target colour kept.
// Over the pixels both bitmaps have; the target's change notification is sent.
void LuminanceToAlpha(gr32::TBitmap32& target, const gr32::TBitmap32& source);

// Every pixel becomes opaque black mixed with opaque white by its alpha (255 black, 0 white).
void AlphaToMask(gr32::TBitmap32& bitmap);

// Pixels with alpha 0 become opaque white, other pixels with alpha below 255 opaque in their
// colour. nullptr does nothing.
void MakeOpaqueWhite(gr32::TBitmap32* bitmap);

// alpha = 255 - alpha everywhere. nullptr does nothing.
void InvertAlpha(gr32::TBitmap32* bitmap);

// Level maps hold plain non-negative integers in their words instead of colours.
// Every word becomes round(alpha x 256 x factor), ties to even, held to 0 to 2^32 - 1. nullptr does
// nothing.
void AlphaToLevelMap(gr32::TBitmap32* bitmap, double factor);
// The word AlphaToLevelMap makes of each alpha with this factor.
std::array<gr32::TColor32, 256> AlphaLevels(double factor);
// Every word v >= 256 becomes the colour's red, green and blue with alpha min(v shr 8, 255); words
// below 256 stay (they read as transparent). nullptr does nothing.
void LevelMapToColor(gr32::TBitmap32* bitmap, gr32::TColor32 color);
// One word as LevelMapToColor colours it; rgb is the colour without its alpha.
inline gr32::TColor32 LevelColor(uint32_t v, gr32::TColor32 rgb) {
  return v >= 256 ? (v >> 8 < 255 ? v >> 8 : 255) << 24 | rgb : v;
}
// colours[i] = LevelColor(levels[i], rgb) for n words; colours may be levels.
void LevelsToColors(const uint32_t* levels, gr32::TColor32* colours, int64_t n, gr32::TColor32 rgb);

}  // namespace vistrel
