// What the property frames need of the application's state: the display unit lengths are shown
// in. The application's state is one of these, so editors/ never sees the rest of it. No toolkit.
#pragma once

#include <cstdint>

#include "docengine/view/DisplayUnits.h"

namespace vistrel::editors {

// The user's display unit: mm per unit, decimals shown and the spin increment in units;
// millimetres until one is chosen.
struct TDisplayUnits {
  double Factor = DisplayUnitInfo(TDisplayUnit::duMillimetre).Factor;
  int32_t Decimals = DisplayUnitInfo(TDisplayUnit::duMillimetre).Decimals;
  double Step = DisplayUnitInfo(TDisplayUnit::duMillimetre).Step;
};

class TFrameState {
 public:
  TFrameState() = default;
  TFrameState(const TFrameState&) = delete;
  TFrameState& operator=(const TFrameState&) = delete;
  virtual ~TFrameState() = default;

  virtual TDisplayUnits FrameUnits() const = 0;
};

// A fixed unit, for frames shown without the application (tests, benchmarks).
class TFixedFrameState : public TFrameState {
 public:
  explicit TFixedFrameState(TDisplayUnits units = {}) : FUnits(units) {}
  TDisplayUnits FrameUnits() const override { return FUnits; }
  void SetUnits(TDisplayUnits units) { FUnits = units; }

 private:
  TDisplayUnits FUnits;
};

}  // namespace vistrel::editors
