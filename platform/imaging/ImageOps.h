// Whole-picture operations of the image library: the fast linear resize and the EXIF turns.
#pragma once

#include <cstdint>

namespace vistrel::imaging {

class TIEBitmap;

// Resizes source into target (width x height pixels, both above 0), colour and alpha plane alike,
// with a linear (tent) filter whose reach grows with the reduction, so a large shrink averages
// every source pixel instead of skipping most of them; an enlargement is plain bilinear. Target
// takes the source's resolution fields. source and target must be different bitmaps; an empty
// source or a size outside the limits raises EImageError.
void FastLinearResample(const TIEBitmap& source, TIEBitmap& target, int32_t width, int32_t height);

// Turns and mirrors the bitmap in place so that a picture stored with EXIF orientation 1 to 8
// shows upright (2 mirror, 3 half turn, 4 flip, 5 transpose, 6 quarter turn clockwise,
// 7 transverse, 8 quarter turn anticlockwise). 1 and unknown values change nothing. Orientations
// 5 to 8 swap width and height, and the resolution fields with them.
void ApplyExifOrientation(TIEBitmap& bitmap, int32_t orientation);

// True when the orientation swaps width and height (5 to 8).
inline bool OrientationSwapsSides(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace vistrel::imaging
