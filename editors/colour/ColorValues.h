// Small helpers the colour editors share. No toolkit.
#pragma once

#include <cstdint>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// 0x00BBGGRR of three bytes.
constexpr vcl::TColor RgbColor(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<vcl::TColor>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Sets a flag for a scope and gives back the value it had, however the scope ends (so that holds
// may nest).
class TRestoringHold {
 public:
  explicit TRestoringHold(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TRestoringHold() { FFlag = FOld; }
  TRestoringHold(const TRestoringHold&) = delete;
  TRestoringHold& operator=(const TRestoringHold&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace vistrel::editors
