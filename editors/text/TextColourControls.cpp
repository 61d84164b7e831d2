/*
 * Converts between VCL and Qt colours and runs a swatch button that reports the user's picks.
 */
#include "editors/text/TextColourControls.h"

#include <QColorDialog>
#include <QPixmap>

namespace vistrel::editors {

// Red sits in the low byte: 0xFF8000 becomes red 0, green 128, blue 255.
QColor ColorToQColor(vcl::TColor color) {
  const vcl::TColor rgb = vcl::ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

vcl::TColor QColorToColor(const QColor& color) {
  return static_cast<vcl::TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TTextColourButton::TTextColourButton(QWidget* parent) : QToolButton(parent) {
  setFixedSize(40, 22);
  setIconSize(QSize(30, 14));
  // Comes after setIconSize, which sets the swatch's size.
  SetColor(0);
  connect(this, &QToolButton::clicked, this, [this] { pick(); });
}

void TTextColourButton::SetColor(vcl::TColor color) {
  FColor = color;
  QPixmap swatch(iconSize());
  swatch.fill(ColorToQColor(color));
  setIcon(QIcon(swatch));
}

// A cancelled pick changes nothing and raises no event. OnChange runs after SetColor, so Color()
// already answers the new value.
void TTextColourButton::pick() {
  std::optional<vcl::TColor> chosen;
  if (OnPick) {
    chosen = OnPick(FColor);
  } else {
    const QColor colour = QColorDialog::getColor(ColorToQColor(FColor), this);
    if (colour.isValid()) chosen = QColorToColor(colour);
  }
  if (!chosen) return;
  SetColor(*chosen);
  if (OnChange) OnChange();
}

}  // namespace vistrel::editors
