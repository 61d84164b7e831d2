// The rules of the rotary knob (TmKnob): the position kept within its range, the 7-radian arc
// centred on "up", the mark's end and the pointer mapped back to a position. No toolkit.
#pragma once

#include <cstdint>
#include <functional>

namespace vistrel::editors {

struct TKnobPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TKnobPoint&) const = default;
};

class TKnobRules {
 public:
  using TChange = std::function<void(int32_t position)>;

  int32_t GetMin() const { return fMinValue; }
  // Written straight into the field: the position is not limited again.
  void SetMin(int32_t value) { fMinValue = value; }
  int32_t GetMax() const { return fMaxValue; }
  // True when the value differs (the control repaints).
  bool SetMax(int32_t value);
  int32_t GetPosition() const { return fCurValue; }
  // Compared before limiting: 250 on a -200..200 knob reports 200 every time it is set. True
  // when the position was written (OnChange called, the control repaints).
  bool SetPosition(int32_t value);
  bool GetAllowUserDrag() const { return fDrag; }
  bool SetAllowUserDrag(bool value);
  bool FollowMouse() const { return FFollowMouse; }

  // Radians clockwise from straight up; 0 for a knob without a range.
  double Angle() const;
  // Whether a mark is drawn, and where the line from the centre of a w x h face ends.
  bool HasMark() const { return fCurValue >= fMinValue; }
  TKnobPoint Centre(int32_t w, int32_t h) const { return {(w - 4) / 2, (h - 4) / 2}; }
  TKnobPoint MarkEnd(int32_t w, int32_t h) const;

  // The position the pointer at (x, y) of a w x h control points to.
  int32_t PositionAt(int32_t w, int32_t h, int32_t x, int32_t y) const;
  // A press starts following when the user may drag (true: the control repaints); a move
  // follows while pressed; a release stops.
  bool Press(int32_t w, int32_t h, int32_t x, int32_t y);
  bool Move(int32_t w, int32_t h, int32_t x, int32_t y);
  void Release() { FFollowMouse = false; }

  TChange OnChange;

 private:
  int32_t fMinValue = 0;
  int32_t fMaxValue = 100;
  int32_t fCurValue = 0;
  bool fDrag = true;
  bool FFollowMouse = false;
};

}  // namespace vistrel::editors
