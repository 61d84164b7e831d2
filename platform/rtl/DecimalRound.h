// Rounding to a number of decimals the way a person reads the number: a value that is a half at
// the last decimal, within the binary form's own error, is a half.
#pragma once

#include <cstdint>

namespace vistrel::rtl {

enum class TDecimalRoundMode {
  drHalfEven,  // a half goes to the even neighbour
  drHalfUp,    // a half goes away from zero
};

// value rounded to decimals (0..18; outside, held to that range) decimal places. A value lies on
// a half when it is within half a unit of a double's last place of it (a relative tolerance of
// about 1e-16), so the double written as 2.675 rounds as 2.675 does, not as 2.67499999... does,
// and its neighbours do not. Values too large to carry a fraction, infinities and NaN come back
// unchanged.
long double DecimalRound(long double value, int32_t decimals,
                         TDecimalRoundMode mode = TDecimalRoundMode::drHalfEven);

// The value of the shortest decimal text that reads back as value: a single written as 25.4
// gives 25.4, not 25.3999996185.
long double SingleAsDecimal(float value);

}  // namespace vistrel::rtl
