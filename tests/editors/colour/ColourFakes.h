// A CMYK converter for the colour dialog's tests: fixed answers, counting its calls.
#pragma once

#include <functional>
#include <optional>

#include "editors/colour/ColorConverter.h"

namespace vistrel::editors::test {

class TFakeConverter : public IColorConverter {
 public:
  // By default the naive formula, so that every colour converts.
  std::function<std::optional<TCmykBytes>(TRgbBytes)> ToCmyk = [](TRgbBytes rgb) {
    const uint8_t k = static_cast<uint8_t>(255 - std::max({rgb.R, rgb.G, rgb.B}));
    return TCmykBytes{static_cast<uint8_t>(255 - rgb.R - k), static_cast<uint8_t>(255 - rgb.G - k),
                      static_cast<uint8_t>(255 - rgb.B - k), k};
  };
  std::function<std::optional<TRgbBytes>(TCmykBytes)> ToRgb = [](TCmykBytes c) {
    return TRgbBytes{static_cast<uint8_t>(255 - std::min(255, c.C + c.K)),
                     static_cast<uint8_t>(255 - std::min(255, c.M + c.K)),
                     static_cast<uint8_t>(255 - std::min(255, c.Y + c.K))};
  };
  std::optional<TCmykBytes> LastCmyk;

  std::optional<TCmykBytes> RgbToCmyk(TRgbBytes rgb) override { return ToCmyk(rgb); }
  std::optional<TRgbBytes> CmykToRgb(TCmykBytes cmyk) override {
    LastCmyk = cmyk;
    return ToRgb(cmyk);
  }
};

}  // namespace vistrel::editors::test
