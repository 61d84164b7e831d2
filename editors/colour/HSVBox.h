// THSVBoxEx: the colour field with its hue bar, a widget over THSVBoxRules whose 24-bit buffer it
// shows as it stands (the background is never erased apart).
#pragma once

#include <QWidget>

#include <functional>

#include "editors/colour/HSVBoxRules.h"

namespace vistrel::editors {

class THSVBoxEx : public QWidget {
 public:
  explicit THSVBoxEx(QWidget* parent = nullptr);

  THSVBoxRules& Rules() { return FRules; }
  const THSVBoxRules& Rules() const { return FRules; }

  vcl::TColor GetColor() const { return FRules.GetColor(); }
  // No OnChange: only the user's picks raise it.
  void SetColor(vcl::TColor color) { FRules.SetColor(color); }
  int32_t GetHue() const { return FRules.GetHue(); }
  int32_t GetSat() const { return FRules.GetSat(); }
  int32_t GetVal() const { return FRules.GetVal(); }

  // The user picked a colour in the field or the bar.
  std::function<void()> OnChange;
  // A drag in the field or the bar began (left button down there) and ended (released).
  std::function<void()> OnDragBegin;
  std::function<void()> OnDragEnd;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void syncSize();

  THSVBoxRules FRules;
};

}  // namespace vistrel::editors
