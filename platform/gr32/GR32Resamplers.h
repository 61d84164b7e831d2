// Stretching one bitmap into another through a resampler.
#pragma once

#include "platform/gr32/GR32.h"

namespace vistrel::gr32 {

// Draws sourceRect of source into targetRect of target, scaled to fill it, and clipped to
// targetClip and the target's ClipRect. Pixels are resampled by `resampler` (rkNearest and rkDraft
// pick pixels, rkDraft averaging boxes when shrinking; rkLinear and rkKernel filter), then written
// by drawMode: dmOpaque copies, dmBlend blends by the source's combine mode and master alpha,
// dmCustom calls `combine` (nothing happens without one). sourceRect is kept inside the source.
void StretchTransfer(TBitmap32& target, const TRect& targetRect, const TRect& targetClip,
                     const TBitmap32& source, const TRect& sourceRect, const TResampler& resampler,
                     TDrawMode drawMode, const TPixelCombineEvent& combine);

// Bilinear sample at (x256 / 256, y256 / 256) in source pixels, pixel (i, j) sitting at (256 i, 256 j):
// the four neighbours are weighted by the low 8 bits of the position, each neighbour outside the
// clip rectangle reading as the outer colour. Colours are weighted by their alpha as well, so
// transparent neighbours lend no colour (no dark fringes at a bitmap's edge).
TColor32 SampleBilinear256(const TBitmap32& source, int32_t x256, int32_t y256);

// Value of a kernel at x (in source pixels from the sample point); zero outside its support.
double KernelValue(TKernelKind kernel, double x);
// Half width of the kernel's support in source pixels (Lanczos: 3).
double KernelWidth(TKernelKind kernel);

}  // namespace vistrel::gr32
