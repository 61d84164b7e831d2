/*
 * Keeps the handle painter's handles and drag lines in two owning lists. Setting a count creates
 * or destroys objects at the end of a list, and the getters lend out pointers that stay valid only
 * until a smaller count removes the object.
 */
#include "docengine/dtpHandles.h"

#include <algorithm>

namespace vistrel {

void TdtpHandlePainter::SetHandleCount(int32_t value) {
  // A negative count becomes 0; cast to size_t below, -1 would otherwise ask for an enormous list.
  value = std::max(value, 0);
  while (GetHandleCount() < value) FHandles.push_back(std::make_unique<TdtpHandle>());
  // Only ever shrinks, because the loop has already filled the list up to value. Growing by resize
  // alone would add null entries.
  FHandles.resize(static_cast<size_t>(value));
}

void TdtpHandlePainter::SetDragLineCount(int32_t value) {
  value = std::max(value, 0);
  while (GetDragLineCount() < value) FDragLines.push_back(std::make_unique<TdtpDragLine>());
  FDragLines.resize(static_cast<size_t>(value));
}

TdtpHandle* TdtpHandlePainter::GetHandles(int32_t index) {
  return index >= 0 && index < GetHandleCount() ? FHandles[static_cast<size_t>(index)].get() : nullptr;
}

TdtpDragLine* TdtpHandlePainter::GetDragLines(int32_t index) {
  return index >= 0 && index < GetDragLineCount() ? FDragLines[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace vistrel
