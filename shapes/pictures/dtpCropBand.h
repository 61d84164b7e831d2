// The crop dialog's rubber band as window-free geometry: how a drag of the band keeps the crop
// proportions and stays near the picture, the crop rectangle it gives, and how the view's buffer
// shows the band (the outside faded to half white, the inside through the shape's mask).
// Picture pixels throughout, except BandPaint, which works in the view's buffer pixels.
#pragma once

#include <cstdint>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Types.h"

namespace vistrel {

class TdtpMaskEffect;

// Halves to even, as the stored crop rectangles were always rounded. A stored box may hold
// anything: what is no number gives 0 and the rest is held to the integer range.
int32_t RoundCropCoordinate(double v);

// The band's resizing handler. oldLocation is the band when the drag began, newLocation what the
// pointer asks for (changed in place); scale is the margin, width x height the picture. A change
// of size keeps the old proportions (the larger ratio when growing, the smaller when shrinking),
// never beyond the picture plus the margin on both sides; every drag keeps the band's left and
// top edges no further than the margin outside the picture. An old band without width or height
// has no proportions to keep: its new size is only held to the picture plus the margin.
void BandResizing(const gr32::TFloatRect& oldLocation, gr32::TFloatRect& newLocation, int32_t scale, int32_t width,
                  int32_t height);

// The crop rectangle of a band: its edges rounded (halves to even) and held within the margin
// around the width x height picture.
gr32::TRect CropBox(const gr32::TFloatRect& band, int32_t scale, int32_t width, int32_t height);

// Fades buffer outside band (buffer pixels; the band may lie partly or wholly outside): each
// pixel keeps only the top bit of its alpha and is blended over opaque white. With a mask
// effect, the band's area shows what the mask lets through: the masks are painted for the band's
// rectangle, and each pixel is blended over white by 127 + mask x 127 / 255. mask is borrowed and
// may be nil.
void BandPaint(gr32::TBitmap32& buffer, const gr32::TFloatRect& band, TdtpMaskEffect* mask);

}  // namespace vistrel
