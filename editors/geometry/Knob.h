// TmKnob: the rotary knob of the shadow, bevel and motion-blur inlays, our own widget over
// TKnobRules (a QDial maps its range differently): a face drawn here with a red line from the
// centre towards the current position.
#pragma once

#include <QWidget>

#include <functional>

#include "editors/geometry/KnobRules.h"

namespace vistrel::editors {

enum class TMarkStyle { msLine, msCircle };

class TmKnob : public QWidget {
 public:
  using TKnobChangeEvent = std::function<void(TmKnob& sender, int32_t value)>;
  using TMouseEvent = std::function<void(TmKnob& sender, Qt::MouseButtons buttons, int32_t x, int32_t y)>;

  explicit TmKnob(QWidget* parent = nullptr);

  int32_t GetMin() const { return FRules.GetMin(); }
  void SetMin(int32_t value) { FRules.SetMin(value); }
  int32_t GetMax() const { return FRules.GetMax(); }
  void SetMax(int32_t value);
  int32_t GetPosition() const { return FRules.GetPosition(); }
  void SetPosition(int32_t value);
  bool GetAllowUserDrag() const { return FRules.GetAllowUserDrag(); }
  void SetAllowUserDrag(bool value);
  TMarkStyle GetMarkStyle() const { return fMarkStyle; }
  void SetMarkStyle(TMarkStyle value);
  QColor GetTickColor() const { return fTickColor; }
  void SetTickColor(const QColor& value);
  QColor GetFaceColor() const { return fColor; }
  void SetFaceColor(const QColor& value);
  // Redraws the mark for the current position.
  void UpdatePositionAngle() { update(); }
  const TKnobRules& Rules() const { return FRules; }

  TKnobChangeEvent OnChange;
  // The inlays' own handlers; they run before the knob follows the mouse.
  TMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TKnobRules FRules;
  TMarkStyle fMarkStyle = TMarkStyle::msLine;
  QColor fTickColor = Qt::black;
  QColor fColor = QColor(0xBD, 0xCC, 0xB5);
};

}  // namespace vistrel::editors
