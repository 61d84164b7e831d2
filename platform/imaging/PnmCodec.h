// Netpbm pictures: PBM, PGM and PPM, plain (text) and raw, up to 16 bits a sample; written as
// raw PPM.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PnmCodec();

}  // namespace vistrel::imaging
