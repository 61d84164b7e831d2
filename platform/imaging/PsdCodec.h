// Photoshop documents (.psd): the composite picture the file keeps beside its layers, in bitmap,
// grey, duotone, indexed, RGB and CMYK modes at 1, 8 and 16 bits, raw or run-length packed, with
// its transparency, resolution and ICC profile. Read only.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PsdCodec();

}  // namespace vistrel::imaging
