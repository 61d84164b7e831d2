// "From File" brushes of the retouch workshop: a picture from the "brushes" folder, checked and
// decoded, then resampled to the stroke's 2r x 2r by the Lanczos-3 kernel. No toolkit.
//
// How a brush picture paints: a pixel's weight is its alpha times its darkness,
// alpha x (255 - grey) / 255 with grey = (R + G + B) / 3, so black paints fully and white or
// transparent pixels not at all. The brush replaces the round feathered dab; feather is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gr32/GR32.h"

namespace vistrel::editors {

// A brush file above these is refused before (bytes) or after (sides) decoding.
inline constexpr std::size_t MaxBrushFileBytes = std::size_t{8} << 20;
inline constexpr int32_t MaxBrushSide = 1024;

enum class TBrushLoadError { None, CannotOpen, TooLarge, Damaged };

struct TBrushLoadResult {
  std::shared_ptr<const gr32::TBitmap32> Picture;  // null when refused
  TBrushLoadError Error = TBrushLoadError::None;
  // The localised message for a refused file (names the file); empty when loaded.
  std::string Message;
};

// The folder of brush pictures beside the program.
std::string BrushesFolder(const std::string& applicationFolder);

// Reads a brush picture. A file that cannot be opened, passes MaxBrushFileBytes, is not a picture
// we read, is damaged, or has a side above MaxBrushSide is refused with a message; never throws.
TBrushLoadResult LoadBrushFile(const std::string& fileName);

// target becomes (2 x radius) x (2 x radius), the source resampled into it by the Lanczos-3
// kernel (radius below 1 counts as 1).
void ResampleBrush(const gr32::TBitmap32& source, int32_t radius, gr32::TBitmap32& target);

// The weight 0 to 255 of one brush pixel (the rule above).
inline uint8_t BrushWeight(gr32::TColor32 c) {
  const uint32_t grey =
      (uint32_t(gr32::RedComponent(c)) + gr32::GreenComponent(c) + gr32::BlueComponent(c)) / 3;
  return uint8_t(uint32_t(gr32::AlphaComponent(c)) * (255 - grey) / 255);
}

}  // namespace vistrel::editors
