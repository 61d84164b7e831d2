#include "platform/rtl/DecimalRound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vistrel::rtl {

long double DecimalRound(long double value, int32_t decimals, TDecimalRoundMode mode) {
  if (!std::isfinite(value)) return value;
  decimals = std::clamp(decimals, 0, 18);
  const long double scale = std::pow(10.0L, static_cast<long double>(decimals));
  const long double scaled = std::fabs(value) * scale;
  // Beyond 2^62 a long double holds no fraction worth rounding.
  if (scaled >= 4.6e18L) return value;
  const long double whole = std::floor(scaled);
  const long double fraction = scaled - whole;
  // Half a unit in the last place of the value as a double, scaled, and the scaling's own error.
  const double magnitude = std::fabs(static_cast<double>(value));
  const long double halfUlp = (std::nextafter(magnitude, HUGE_VAL) - magnitude) / 2.0L;
  const long double tolerance = halfUlp * scale + scaled * 0x1p-62L;
  long double rounded;
  if (std::fabs(fraction - 0.5L) <= tolerance) {
    const bool even = std::fmod(whole, 2.0L) == 0.0L;
    rounded = mode == TDecimalRoundMode::drHalfUp || !even ? whole + 1 : whole;
  } else {
    rounded = fraction > 0.5L ? whole + 1 : whole;
  }
  const long double result = rounded / scale;
  return std::signbit(value) ? -result : result;
}

long double SingleAsDecimal(float value) {
  if (!std::isfinite(value)) return value;
  char text[48];
  const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = 0;
  return std::strtold(text, nullptr);
}

}  // namespace vistrel::rtl
