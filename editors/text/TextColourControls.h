// The text frames' colour controls: the font colour panel (sColorPanel1) and the outline colour
// button (soutlinecolor). A swatch button over Qt's colour dialog stands in for both until the
// shared colour panel and button are in; the frames see only this narrow seam.
#pragma once

#include <QToolButton>

#include <functional>
#include <optional>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

QColor ColorToQColor(vcl::TColor color);
vcl::TColor QColorToColor(const QColor& color);

class TTextColourButton : public QToolButton {
 public:
  explicit TTextColourButton(QWidget* parent = nullptr);

  vcl::TColor Color() const { return FColor; }
  // From code: no event.
  void SetColor(vcl::TColor color);
  // The user picked a colour.
  std::function<void()> OnChange;
  // The dialog, for tests: answers the colour chosen or nothing when cancelled.
  std::function<std::optional<vcl::TColor>(vcl::TColor current)> OnPick;

 private:
  void pick();
  vcl::TColor FColor = 0;
};

}  // namespace vistrel::editors
