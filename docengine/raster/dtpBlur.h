// The blurs of the effects, masks and shadows: motion blur, stack blur and the box blurs of
// level maps (dtpAlphaMaps.h makes them), whole, streamed a band of rows at a time, or of a byte map.
//
// Every routine works on the bitmap's flat pixel array (width x height TColor32 words 0xAARRGGBB,
// straight alpha, top row first) and raises nothing of its own. Some treat the array as one flat
// sequence rather than rows; their comments say so. Large bitmaps are shared among the row workers
// where the result does not depend on the order of the work.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gr32/GR32.h"

namespace vistrel {

// 0 below 0, 255 above 255.
inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Blurs red, green and blue along the line at angle degrees (counter-clockwise from the
// horizontal, y pointing down), averaging each pixel with length samples on either side, the
// longer axis stepping one pixel a sample; alpha is the source's. Source and target may be the
// same bitmap: then every pixel reads its neighbours as they stand, those already blurred (above
// and to the left) included. Nothing happens unless both have the same size,
// -90 <= angle <= 90 and length >= 0; length 0 copies. Lengths above 65535 count as 65535.
void MotionBlurBitmap(const gr32::TBitmap32& source, gr32::TBitmap32& target, int32_t length, double angle);

// Stack blur of all four channels: each pass gives (sum over k = -r to r of (r + 1 - |k|) x the
// channel at offset k) div (r + 1)^2, positions held inside the bitmap; first along the rows, then
// along the columns of that result. Each pass divides on its own, so the result is the column pass
// of the row pass's truncated values (not one division by (r + 1)^4 at the end). radius <= 0 does
// nothing; radii above 2^20 count as 2^20.
void StackBlur(gr32::TBitmap32& bitmap, int32_t radius);

// Box blurs of a level map with window round(radius): BoxBlur one running average each way,
// BoxBlurSmooth four. The averages run along the flat array, so a window near the end of a row
// also takes values from the start of the next; outside the array counts as 0. A radius that
// rounds to less than 2 does nothing.
void BoxBlur(gr32::TBitmap32& levelMap, double radius);
void BoxBlurSmooth(gr32::TBitmap32& levelMap, double radius);
// Writes the level map's words first to end - 1 (positions along the flat array) to words.
using TLevelSource = std::function<void(int64_t first, int64_t end, uint32_t* words)>;
// Takes words x0 to x0 + count - 1 of row y of the blurred map.
using TBlurredRows = std::function<void(int32_t y, int32_t x0, int32_t count, const uint32_t* words)>;
// BoxBlurSmooth of a width x height level map that is never held whole: levels is asked for its
// words a band of rows at a time (some rows more than once), and blurred given each piece of the
// result once, each run of columns row after row, top to bottom when downwards, else bottom to
// top. Once a piece of row y is handed out, levels is asked only for positions from (y + 1) x
// width on (downwards) or below y x width (upwards), so blurred may overwrite what the earlier
// rows were read from. No word of the map may exceed most. The memory is some five windows' and
// a band's rows (a window longer than 64 rows and than a fifth of the map takes the whole map).
void BoxBlurSmoothStreamed(int32_t width, int32_t height, double radius, uint32_t most, bool downwards,
                           const TLevelSource& levels, const TBlurredRows& blurred);
// BoxBlur of the level map AlphaToLevelMap (factor 1) makes of a bitmap whose alpha is source,
// read back as alpha (word w giving w shr 8) and looked up in lut: the same bytes as those steps
// one by one, without the 32-bit bitmap or the transposes. target takes source's size and may be
// source.
void BoxBlurByteMap(const gr32::TByteMap& source, gr32::TByteMap& target, double radius, const uint8_t (&lut)[256]);

}  // namespace vistrel
