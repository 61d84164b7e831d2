// PCX pictures (ZSoft): 1, 2, 4 and 8 bits with palettes, 24-bit and 32-bit planes; written as
// 24-bit run-length encoded planes.
#pragma once

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PcxCodec();
// DCX: pages of PCX behind a table of offsets; the first page is read. Read only.
const TImageCodec& DcxCodec();

}  // namespace vistrel::imaging
