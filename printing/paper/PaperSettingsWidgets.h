// The widgets of the main window's "Project settings" tab for the paper format: the vendor list
// and format-name list (cbbDefaultPageSize, sdblselect), the "Layout" group with its sheet
// preview, the bleed spin edit, "Show Bleed" and the unit radio buttons, all showing a
// TfrmMainPaper and handing the user's actions to it.
#pragma once

#include <QDoubleSpinBox>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "printing/paper/MainPaper.h"

class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vistrel::printing {

// The "Layout" group: its caption and the preview panel with the sheet, cells and fold lines.
class TLayoutPreviewWidget : public QWidget {
 public:
  explicit TLayoutPreviewWidget(QWidget* parent = nullptr);
  void SetPreview(const std::optional<TLayoutPreview>& preview, const std::string& caption);
  const std::optional<TLayoutPreview>& GetPreview() const { return FPreview; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<TLayoutPreview> FPreview;
  QString FCaption;
};

// A spin edit showing a length in the display unit. It shows the value rounded to its decimals and
// never writes that rounding back: the exact value lives in the TBleedSpin it shows.
class TUnitSpinBox : public QDoubleSpinBox {
 public:
  explicit TUnitSpinBox(QWidget* parent = nullptr);
  void Show(const TBleedSpin& spin);
  using QDoubleSpinBox::lineEdit;

  std::function<void(const std::string& text)> OnTyped;
  std::function<void()> OnUp, OnDown, OnExit, OnEnter;

  void stepBy(int steps) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool FShowing = false;
};

// The paper settings tab: vendor and format lists, labels, preview, bleed and units.
class TPaperSettingsPage : public QWidget {
 public:
  TPaperSettingsPage(TfrmMainPaper& paper, Tdatamod& data, TPaperState& state, QWidget* parent = nullptr);
  // Shows the controller's state (its OnChanged calls this).
  void Refresh();
  // Fills the vendor list from "datavend" and selects the current vendor.
  void FillVendors();
  // The captions in the current language (also on every language change).
  void Retranslate();

  QComboBox* cbbDefaultPageSize = nullptr;
  QListWidget* sdblselect = nullptr;
  TLayoutPreviewWidget* sLayout1 = nullptr;
  TUnitSpinBox* spinbleed = nullptr;
  // "Change Layout": opens the paper-format editor through OnChangeLayout.
  QPushButton* sBitBtn4 = nullptr;
  std::function<void()> OnChangeLayout;

 private:
  void fillNames();
  // The row of the current model, found by its stored name.
  void selectCurrentName();
  void changeEvent(QEvent* event) override;

  TfrmMainPaper& FPaper;
  Tdatamod& FData;
  TPaperState& FState;
  QLabel *FVendor = nullptr, *FPaperName = nullptr, *FManufacturer = nullptr, *FFormatName = nullptr,
         *FWidth = nullptr, *FHeight = nullptr;
  QLabel *FWidthLabel = nullptr, *FHeightLabel = nullptr, *FBleedLabel = nullptr;
  QGroupBox *FFormat = nullptr, *FSize = nullptr;
  QCheckBox* FShowBleed = nullptr;
  QCheckBox* FRoundedBleed = nullptr;  // snaroza1
  QRadioButton *FInch = nullptr, *FMm = nullptr, *FCm = nullptr;
};

}  // namespace vistrel::printing
