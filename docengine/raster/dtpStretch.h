// Axis-aligned transfers between bitmaps: the averaging downscale and the resampled stretch.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel {

// Divides total pixels into count consecutive cells whose lengths differ by at most one, the
// longer ones spread evenly: SpreadEvenly(10, 4) gives lengths 2, 3, 2, 3 at offsets 0, 2, 5, 7.
// The lengths always add up to total. count <= 0 gives no cells.
void SpreadEvenly(int32_t total, int32_t count, std::vector<int32_t>& offsets, std::vector<int32_t>& lengths);

// Shrinks sourceRect of source into targetRect of target: each target pixel becomes the average of
// its block of source pixels, every channel summed separately and the sum divided by the block's
// pixel count, truncated. Nothing happens unless both rectangles lie inside their bitmaps and the
// target rectangle is at least one pixel and at most the source rectangle's size each way.
void BoxDownsample(gr32::TBitmap32& target, const gr32::TRect& targetRect, const gr32::TBitmap32& source,
                   const gr32::TRect& sourceRect);

// The raster layer's stretch transfer of sourceRect into targetRect, clipped to targetClip, written
// by drawMode (combine called for dmCustom). The target's own resampler is used; the resampler
// argument is there for the callers and is ignored, so callers choose the quality by setting the
// target's resampler first.
void StretchBitmap32(gr32::TBitmap32& target, const gr32::TRect& targetRect, const gr32::TRect& targetClip,
                     const gr32::TBitmap32& source, const gr32::TRect& sourceRect,
                     const gr32::TResampler& resampler, gr32::TDrawMode drawMode,
                     const gr32::TPixelCombineEvent& combine);

}  // namespace vistrel
