/*
 * Draws a button with a cached image of its colour and runs a colour dialog when it is clicked.
 * The setters drop the cached image and have updateGlyph build a new one, which paintEvent draws
 * over the normal button. A click goes to chooseColor, which stores a taken colour through
 * SetColorValue, then raises OnChange and last OnPickEnd.
 */
#include "editors/colour/ColorSelect.h"

#include <QColorDialog>
#include <QPainter>

#include "editors/colour/ColorDialog.h"

namespace vistrel::editors {

TsColorSelectEx::TsColorSelectEx(QWidget* parent) : QPushButton(parent) {
  setObjectName("colorselect");
  setFocusPolicy(Qt::TabFocus);
  updateGlyph();
  connect(this, &QPushButton::clicked, this, [this] { chooseColor(); });
}

void TsColorSelectEx::SetColorValue(vcl::TColor value) {
  if (value == FColorValue) return;
  FColorValue = value;
  // updateGlyph compares only a pixel's colour, not the size, so the setters clear the image to
  // force a rebuild.
  FGlyph = QImage();
  updateGlyph();
}

void TsColorSelectEx::SetImgWidth(int32_t value) {
  if (value == FImgWidth || value < 0) return;
  FImgWidth = value;
  FGlyph = QImage();
  updateGlyph();
}

void TsColorSelectEx::SetImgHeight(int32_t value) {
  if (value == FImgHeight || value < 0) return;
  FImgHeight = value;
  FGlyph = QImage();
  updateGlyph();
}

QRect TsColorSelectEx::SwatchRect() const {
  // An image of 101 x 10 in a button of 109 x 16 lies at (4, 3).
  return QRect((width() - FImgWidth) / 2, (height() - FImgHeight) / 2, FImgWidth, FImgHeight);
}

void TsColorSelectEx::updateGlyph() {
  if (FImgWidth == 0 || FImgHeight == 0) {
    FGlyph = QImage();
    update();
    return;
  }
  const vcl::TColor rgb = vcl::ColorToRGB(FColorValue);
  // The low byte of a TColor is red, the reverse of QRgb: 0x0000FF is pure red and becomes
  // qRgb(255, 0, 0).
  const QRgb pixel = qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  if (!FGlyph.isNull() && FGlyph.pixel(FImgWidth / 2, FImgHeight / 2) == pixel) return;
  FGlyph = QImage(FImgWidth, FImgHeight, QImage::Format_ARGB32);
  FGlyph.fill(pixel);
  // Clipped corners.
  for (const QPoint corner : {QPoint(0, 0), QPoint(FImgWidth - 1, 0), QPoint(0, FImgHeight - 1),
                              QPoint(FImgWidth - 1, FImgHeight - 1)})
    FGlyph.setPixel(corner, qRgba(0, 0, 0, 0));
  update();
}

void TsColorSelectEx::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  if (FGlyph.isNull()) return;
  QPainter painter(this);
  painter.drawImage(SwatchRect().topLeft(), FGlyph);
}

void TsColorSelectEx::chooseColor() {
  bool taken = false;
  vcl::TColor chosen = FColorValue;
  // A dialog set by the owner takes precedence over Qt's own, even with FStandardDlg on.
  if (FStandardDlg && !FColorDialog) {
    const vcl::TColor rgb = vcl::ColorToRGB(FColorValue);
    const QColor picked =
        QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), this);
    // QColorDialog::getColor returns an invalid colour when the user cancels.
    taken = picked.isValid();
    if (taken) chosen = static_cast<vcl::TColor>(picked.red() | picked.green() << 8 | picked.blue() << 16);
  } else {
    TsColorDialogEx temporary;
    TsColorDialogEx& dialog = FColorDialog ? *FColorDialog : temporary;
    if (!FColorDialog) dialog.StandardDlg = FStandardDlg;
    dialog.SetColor(FColorValue);
    taken = dialog.Execute(this);
    if (taken) chosen = dialog.GetColor();
  }
  if (taken) {
    // Stored before OnChange, so the handler reads the new value. OnChange is raised even if the
    // user confirmed the colour already held.
    SetColorValue(chosen);
    if (OnChange) OnChange();
  }
  if (OnPickEnd) OnPickEnd(taken);
}

}  // namespace vistrel::editors
