// TsColorDialogFormEx: the colour dialog's window, 400 x 390, over TColorDialogRules. Made by
// TsColorDialogEx::Execute for one run.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "editors/colour/ColorDialogRules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vistrel::editors {

class THSVBoxEx;
class TColorSwatches;
class TScreenPicker;
class TsColorDialogEx;

class TsColorDialogFormEx : public QDialog {
 public:
  TsColorDialogFormEx(TsColorDialogEx& owner, QWidget* parent);
  ~TsColorDialogFormEx() override;

  TColorDialogRules& Rules() { return FRules; }
  // Makes c current and brings every control in step.
  void SetCurrentColor(vcl::TColor c) { FRules.SetCurrentColor(c); }
  vcl::TColor SelectedColor() const { return FRules.Current(); }
  // Loads the palette named in the combo into the swatches.
  void LoadPalette();

  QComboBox* scpal = nullptr;
  TColorSwatches* MainPal = nullptr;
  TColorSwatches* AddPal = nullptr;  // never shown: carries the custom colours
  THSVBoxEx* ColorPanel = nullptr;
  QWidget* SelectedPanel = nullptr;
  QSpinBox *sHEdit = nullptr, *sSEdit = nullptr, *sVEdit = nullptr;
  QSpinBox *sREdit = nullptr, *sGEdit = nullptr, *sBEdit = nullptr;
  QSpinBox *sCEdit = nullptr, *sMEdit = nullptr, *sYEdit = nullptr, *sKEdit = nullptr;
  QLineEdit* sEditHex = nullptr;
  QSpinBox* sEditDecimal = nullptr;  // never shown
  QToolButton* sSpeedButton1 = nullptr;
  QPushButton* sBitBtn1 = nullptr;  // OK
  QPushButton* sBitBtn2 = nullptr;  // Cancel
  QPushButton* sBitBtn5 = nullptr;  // Help
  TScreenPicker& Picker() { return *FPicker; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void writeEdits(uint32_t groups);
  void pickFromScreen();
  void retranslate();

  TsColorDialogEx& FOwner;
  TColorDialogRules FRules;
  std::unique_ptr<TScreenPicker> FPicker;
  std::vector<QLabel*> FLabels;
  QLabel* FHexLabel = nullptr;
  bool FShown = false;
};

}  // namespace vistrel::editors
