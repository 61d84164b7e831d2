/*
 * Allocates the paint buffer on construction, so GetBuffer can dereference it without a check.
 */
#include "docengine/view/sdBufferScrollbox.h"

namespace vistrel {

TsdBufferScrollbox::TsdBufferScrollbox() : FBuffer(std::make_unique<gr32::TBitmap32>()) {
  FBuffer->SetCombineMode(gr32::cmMerge);
  FBuffer->SetDrawMode(gr32::dmBlend);
}

TsdBufferScrollbox::~TsdBufferScrollbox() = default;

}  // namespace vistrel
