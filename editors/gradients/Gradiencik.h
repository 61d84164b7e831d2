// Gradient parts and their painters: a gradient as linear pieces, each with its two colours and
// its length in 1/400 of the width, painted across a rectangle of a bitmap. No toolkit.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// A whole number 0 to 400.
using TPercent = int32_t;

struct TsGradPie {
  vcl::TColor Color1 = vcl::clBlack;
  vcl::TColor Color2 = vcl::clBlack;
  TPercent Percent = 0;
  int32_t Mode1 = 1;  // 0 vertical, 1 horizontal, 2 opacity
  int32_t Mode2 = 0;
  bool operator==(const TsGradPie&) const = default;
};
using TsGradArray = std::vector<TsGradPie>;

// Modes 0 and 1 by the first part's Mode1: the colours into the rectangle (clipped to the bitmap),
// each part's last column or row painted again by the next; alpha bytes are made opaque.
void PaintGradParts(gr32::TBitmap32& bitmap, gr32::TRect rect, const TsGradArray& parts);
// Mode 2: only the alpha bytes, 255 less the level going from Color1's third byte to Color2's.
void PaintGradPartsIE(gr32::TBitmap32& bitmap, gr32::TRect rect, const TsGradArray& parts);

}  // namespace vistrel::editors
