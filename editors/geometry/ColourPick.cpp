/*
 * Converts between Windows colour values and Qt colours, and runs the swatch button that picks
 * one. A click leads to Pick, which asks the Dialog hook or, without one, Qt's colour dialog, and
 * passes a chosen colour through Choose to the swatch and OnChange. OnPickStarted and OnPickEnded
 * enclose all of this.
 */
#include "editors/geometry/ColourPick.h"

#include <QColorDialog>

namespace vistrel::editors {

QColor ToQColor(vcl::TColor color) {
  // Red sits in the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
  const auto c = static_cast<uint32_t>(color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

vcl::TColor FromQColor(const QColor& color) {
  return static_cast<vcl::TColor>(static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
                                  (static_cast<uint32_t>(color.blue()) << 16));
}

TColourPick::TColourPick(QWidget* parent) : QPushButton(parent) {
  setFixedSize(48, 22);
  SetColor(0);
  connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

void TColourPick::SetColor(vcl::TColor color) {
  FColor = color;
  setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid palette(dark); }")
                    .arg(ToQColor(color).name()));
}

void TColourPick::Choose(vcl::TColor color) {
  SetColor(color);
  if (OnChange) OnChange(color);
}

void TColourPick::Pick() {
  if (OnPickStarted) OnPickStarted();
  std::optional<vcl::TColor> chosen;
  if (Dialog) {
    chosen = Dialog(FColor);
  } else {
    const QColor c = QColorDialog::getColor(ToQColor(FColor), this);
    // Qt's dialog returns an invalid colour when it is cancelled; chosen then stays empty and
    // FColor is kept.
    if (c.isValid()) chosen = FromQColor(c);
  }
  if (chosen) Choose(*chosen);
  // Whichever way the dialog closed.
  if (OnPickEnded) OnPickEnded();
}

}  // namespace vistrel::editors
