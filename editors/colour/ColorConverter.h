// What the colour dialog needs of the CMYK conversion: one colour at a time, with the proofing
// settings the application has chosen. The application supplies the converter; without one (or
// without a usable profile) the C, M, Y, K edits stay empty. No toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vistrel::editors {

struct TCmykBytes {
  uint8_t C = 0, M = 0, Y = 0, K = 0;
  bool operator==(const TCmykBytes&) const = default;
};

struct TRgbBytes {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgbBytes&) const = default;
};

class IColorConverter {
 public:
  virtual ~IColorConverter() = default;
  // Nothing when the conversion cannot be made (no profile chosen, a profile that does not open).
  virtual std::optional<TCmykBytes> RgbToCmyk(TRgbBytes rgb) = 0;
  virtual std::optional<TRgbBytes> CmykToRgb(TCmykBytes cmyk) = 0;
};

// The converter colour dialogs use unless given their own; none until the application sets one.
std::shared_ptr<IColorConverter> DefaultColorConverter();
void SetDefaultColorConverter(std::shared_ptr<IColorConverter> converter);

}  // namespace vistrel::editors
