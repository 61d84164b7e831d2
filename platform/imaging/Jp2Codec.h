// JPEG 2000 pictures through openjpeg: the JP2 file format and the bare J2K code stream.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& Jp2Codec();
const TImageCodec& J2kCodec();

}  // namespace vistrel::imaging
