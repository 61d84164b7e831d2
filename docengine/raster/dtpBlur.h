// Pixel routines shared by the effects, masks, pages and shapes: noise, blurs, bevel lighting,
// alpha conversions, turns and flips, reflections, level maps and straight-alpha compositing.
//
// Every routine works on the bitmap's flat pixel array (width x height TColor32 words 0xAARRGGBB,
// straight alpha, top row first) and raises nothing of its own. Some treat the array as one flat
// sequence rather than rows; their comments say so. Large bitmaps are shared among the row workers
// where the result does not depend on the order of the work.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gr32/GR32.h"
#include "platform/rtl/VectorClones.h"


namespace vistrel {

// 0 below 0, 255 above 255.
inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A uniform integer from 0 to range - 1 (range >= 1). An empty function stands for the kit's own
// generator (one per thread, the same sequence in every run).
using TNoiseRandom = std::function<int32_t(int32_t range)>;

// Every pixel with alpha above 0 gets random(range) - range div 2 added to red, green and blue,
// one draw for each channel in that order (AddColorNoise) or one for all three (AddMonoNoise),
// clamped to 0 to 255; alpha kept. Pixels are visited in order, so a repeatable source gives a
// repeatable result. range <= 0 does nothing.
void AddColorNoise(gr32::TBitmap32& bitmap, int32_t range, const TNoiseRandom& random = {});
void AddMonoNoise(gr32::TBitmap32& bitmap, int32_t range, const TNoiseRandom& random = {});

// Blurs red, green and blue along the line at angle degrees (counter-clockwise from the
// horizontal, y pointing down), averaging each pixel with length samples on either side, the
// longer axis stepping one pixel a sample; alpha is the source's. Source and target may be the
// same bitmap: then every pixel reads its neighbours as they stand, those already blurred (above
// and to the left) included. Nothing happens unless both have the same size,
// -90 <= angle <= 90 and length >= 0; length 0 copies. Lengths above 65535 count as 65535.
void MotionBlurBitmap(const gr32::TBitmap32& source, gr32::TBitmap32& target, int32_t length, double angle);

// Blue, green and red of target pixel i become the alpha of source pixel i; target alpha kept.
// Over the pixels both bitmaps have; the target's change notification is sent.
void AlphaToGray(gr32::TBitmap32& target, const gr32::TBitmap32& source);
// Target alpha i = (61 red + 174 green + 21 blue) shr 8 of source pixel i; target colour kept.
// Over the pixels both bitmaps have; the target's change notification is sent.
void LuminanceToAlpha(gr32::TBitmap32& target, const gr32::TBitmap32& source);

// Bevel lighting from the alpha blurred by round(blur), lit from lightAngle degrees with a slope
// of depth; the lit pixels are then weighted by their alpha, and the result blurred by
// round(finalBlur). blur 0 does nothing.
void BevelBitmap(gr32::TBitmap32& bitmap, double lightAngle, double finalBlur, double depth, double blur);

// Every pixel becomes opaque black mixed with opaque white by its alpha (255 black, 0 white).
void AlphaToMask(gr32::TBitmap32& bitmap);

// Source pixel (i, j) over target pixel (x + i, y + j) where that lies inside the target, by
// BlendColorOver with opacity 0 to 255.
void BlendBitmapAt(const gr32::TBitmap32& source, gr32::TBitmap32& target, int32_t x, int32_t y,
                   int32_t opacity);
// Every pixel of first becomes BlendColorOver(first's, second's, opacity); only when both have the
// same pixel count.
void BlendBitmapOver(gr32::TBitmap32& first, const gr32::TBitmap32& second, int32_t opacity);

// A quarter turn counter-clockwise: (x, y) goes to (y, width - 1 - x); width and height swap.
void RotateBitmapLeft(gr32::TBitmap32& bitmap);
// A quarter turn clockwise: (x, y) goes to (height - 1 - y, x).
void RotateBitmapRight(gr32::TBitmap32& bitmap);
void RotateBitmap180(gr32::TBitmap32& bitmap);
// Each row left to right.
void FlipBitmapHorz(gr32::TBitmap32& bitmap);
// Row k with row height - 1 - k.
void FlipBitmapVert(gr32::TBitmap32& bitmap);

// Pixels with alpha 0 become opaque white, other pixels with alpha below 255 opaque in their
// colour. nullptr does nothing.
void MakeOpaqueWhite(gr32::TBitmap32* bitmap);

// Reflection: the opaque pixels of rows s = round(height / 100 x startPercent) to height - 1 are
// written upside down into rows height - 1 - s to 0, with an alpha that starts at 0 and rises by 1
// (up to 255) after every row whose number is divisible by max(step, 1); pixels not written keep
// their content. startPercent is held to 0 to 100. unused is kept for the callers and has no
// effect. nullptr does nothing.
void MirrorFade(gr32::TBitmap32* bitmap, int32_t step, double startPercent, int32_t unused = 0);

// Stack blur of all four channels: each pass gives (sum over k = -r to r of (r + 1 - |k|) x the
// channel at offset k) div (r + 1)^2, positions held inside the bitmap; first along the rows, then
// along the columns of that result. Each pass divides on its own, so the result is the column pass
// of the row pass's truncated values (not one division by (r + 1)^4 at the end). radius <= 0 does
// nothing; radii above 2^20 count as 2^20.
void StackBlur(gr32::TBitmap32& bitmap, int32_t radius);

// Level maps hold plain non-negative integers in their words instead of colours.
// Every word becomes round(alpha x 256 x factor), ties to even, held to 0 to 2^32 - 1. nullptr does
// nothing.
void AlphaToLevelMap(gr32::TBitmap32* bitmap, double factor);
// Every word v >= 256 becomes the colour's red, green and blue with alpha min(v shr 8, 255); words
// below 256 stay (they read as transparent). nullptr does nothing.
void LevelMapToColor(gr32::TBitmap32* bitmap, gr32::TColor32 color);
// One word as LevelMapToColor colours it; rgb is the colour without its alpha.
inline gr32::TColor32 LevelColor(uint32_t v, gr32::TColor32 rgb) {
  return v >= 256 ? (v >> 8 < 255 ? v >> 8 : 255) << 24 | rgb : v;
}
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

// Moves the flat pixel array by n = dx + dy x width positions (toward the end for n > 0) and
// clears the n positions left behind; a horizontal move carries pixels across row ends. Nothing
// happens for n = 0 or when |n| exceeds the pixel count.
void ShiftPixels(gr32::TBitmap32& bitmap, int32_t dx, int32_t dy);

// alpha = 255 - alpha everywhere. nullptr does nothing.
void InvertAlpha(gr32::TBitmap32* bitmap);

// A over B with the extra opacity (0 to 255, held there): the kit's straight-alpha "over".
gr32::TColor32 BlendColorOver(gr32::TColor32 A, gr32::TColor32 B, int32_t opacity);

// Squared distance from P to the segment AB, through the foot point rounded to whole pixels.
float PointSegmentDistance(const gr32::TPoint& P, const gr32::TPoint& A, const gr32::TPoint& B);
// (B.x - A.x)^2 + (B.y - A.y)^2 in 32 bits (wrapping for points more than 46340 apart).
int32_t DistanceSquared(const gr32::TPoint& A, const gr32::TPoint& B);

}  // namespace vistrel
