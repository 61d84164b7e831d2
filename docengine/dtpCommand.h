// Undo records of the document.
#pragma once

namespace vistrel {

// What an undo or redo record performs.
enum class TdtpCommandType {
  cmdSetProp,
  cmdShapeDelete,
  cmdShapeInsert,
  cmdEffectDelete,
  cmdEffectInsert,
  cmdEffectSetProp
};
using enum TdtpCommandType;

}  // namespace vistrel
