// Truevision TGA pictures: colour-mapped, true-colour and grey, plain or run-length encoded;
// written as plain 24-bit, or 32-bit with alpha.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& TgaCodec();

}  // namespace vistrel::imaging
