// TsColorSelectEx: a button showing a swatch of its colour (the four corner pixels transparent)
// that opens the colour dialog; OnChange when the user took a colour there.
#pragma once

#include <QImage>
#include <QPushButton>

#include <functional>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

class TsColorDialogEx;

class TsColorSelectEx : public QPushButton {
 public:
  explicit TsColorSelectEx(QWidget* parent = nullptr);

  vcl::TColor ColorValue() const { return FColorValue; }
  // Stores a different colour and redraws the swatch; no OnChange. Set the colour only here.
  void SetColorValue(vcl::TColor value);

  // The swatch's size in pixels, 15 x 15 at first; 0 shows none.
  int32_t ImgWidth() const { return FImgWidth; }
  int32_t ImgHeight() const { return FImgHeight; }
  void SetImgWidth(int32_t value);
  void SetImgHeight(int32_t value);
  // Where the swatch lies in the button (centred), in the button's pixels.
  QRect SwatchRect() const;
  const QImage& Glyph() const { return FGlyph; }

  // Qt's own colour dialog instead of ours.
  bool StandardDlg() const { return FStandardDlg; }
  void SetStandardDlg(bool value) { FStandardDlg = value; }
  // A dialog to use instead of a temporary one; not owned.
  TsColorDialogEx* ColorDialog() const { return FColorDialog; }
  void SetColorDialog(TsColorDialogEx* dialog) { FColorDialog = dialog; }

  // The user took a colour in the dialog.
  std::function<void()> OnChange;
  // The dialog closed: taken is true on OK (after OnChange), false on Cancel.
  std::function<void(bool taken)> OnPickEnd;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateGlyph();
  void chooseColor();

  vcl::TColor FColorValue = vcl::clBlack;
  int32_t FImgWidth = 15;
  int32_t FImgHeight = 15;
  bool FStandardDlg = false;
  TsColorDialogEx* FColorDialog = nullptr;
  QImage FGlyph;
};

}  // namespace vistrel::editors
