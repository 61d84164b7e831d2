// Straight-alpha compositing of colours and bitmaps, the moves of the pixel array before it and
// the faded reflection.
//
// Every routine works on the bitmap's flat pixel array (width x height TColor32 words 0xAARRGGBB,
// straight alpha, top row first) and raises nothing of its own.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Blend.h"

namespace vistrel {

// A over B with the extra opacity (0 to 255, held there): the kit's straight-alpha "over".
inline gr32::TColor32 BlendColorOver(gr32::TColor32 A, gr32::TColor32 B, int32_t opacity) {
  return gr32::BlendRegEx(A, B, uint32_t(std::clamp(opacity, 0, 255)));
}

// Source pixel (i, j) over target pixel (x + i, y + j) where that lies inside the target, by
// BlendColorOver with opacity 0 to 255.
void BlendBitmapAt(const gr32::TBitmap32& source, gr32::TBitmap32& target, int32_t x, int32_t y,
                   int32_t opacity);
// Every pixel of first becomes BlendColorOver(first's, second's, opacity); only when both have the
// same pixel count.
void BlendBitmapOver(gr32::TBitmap32& first, const gr32::TBitmap32& second, int32_t opacity);

// Moves the flat pixel array by n = dx + dy x width positions (toward the end for n > 0) and
// clears the n positions left behind; a horizontal move carries pixels across row ends. Nothing
// happens for n = 0 or when |n| exceeds the pixel count.
void ShiftPixels(gr32::TBitmap32& bitmap, int32_t dx, int32_t dy);
// The n ShiftPixels moves the array by: 0 where it moves nothing.
int64_t ShiftPixelsDistance(const gr32::TBitmap32& bitmap, int32_t dx, int32_t dy);

// Reflection: the opaque pixels of rows s = round(height / 100 x startPercent) to height - 1 are
// written upside down into rows height - 1 - s to 0, with an alpha that starts at 0 and rises by 1
// (up to 255) after every row whose number is divisible by max(step, 1); pixels not written keep
// their content. startPercent is held to 0 to 100. unused is kept for the callers and has no
// effect. nullptr does nothing.
void MirrorFade(gr32::TBitmap32* bitmap, int32_t step, double startPercent, int32_t unused = 0);

}  // namespace vistrel
