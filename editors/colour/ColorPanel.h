// TsColorPanel: the compact colour chooser of the property frames: an HSV field with hue bar, a
// block of 8 x 5 swatches, a hex edit (a double click opens the full colour dialog), a colour
// button holding the current colour, and a screen picker. Owners place and show its parts, set the
// colour with SetCurrentColor and read it from CurrentColor() (the button's ColorValue).
#pragma once

#include <QFrame>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace vistrel::editors {

class THSVBoxEx;
class TColorSwatches;
class TsColorSelectEx;
class TsColorDialogEx;
class TScreenPicker;

class TsColorPanel : public QFrame {
 public:
  explicit TsColorPanel(QWidget* parent = nullptr);
  ~TsColorPanel() override;

  // The parts, owned by the panel; owners may move, resize, show or hide them.
  THSVBoxEx* ColorPanel() const { return FColorPanel; }
  TColorSwatches* MainPal() const { return FMainPal; }
  QLineEdit* sEditHex() const { return FEditHex; }
  QLabel* HexLabel() const { return FHexLabel; }
  QToolButton* sSpeedButton1() const { return FPickerButton; }
  QFrame* SelectedPanel() const { return FSelectedPanel; }
  TsColorSelectEx* sColorSelect() const { return FColorSelect; }

  // The current colour (the colour button's).
  vcl::TColor CurrentColor() const;
  // Makes c current and brings the parts in step, then raises OnChange, also when called from
  // code. Called from inside an OnChange handler it leaves the parts alone and raises OnChange
  // again.
  void SetCurrentColor(vcl::TColor c);
  // The same without setting the HSV field (when the field is the source).
  void SetCurrentColor2(vcl::TColor c);
  // A colour from an edit: made current and the swatch selection cleared; nothing while the panel
  // updates its own parts.
  void SetColorFromEdit(vcl::TColor c);
  // The swatches' colours, one palette line a swatch (see TSwatchGrid::SetColors).
  void SetSwatchColors(const std::vector<std::string>& lines);

  // The dialog a hex double click opens instead of a temporary one; not owned.
  TsColorDialogEx* ColorDialog() const { return FColorDialog; }
  void SetColorDialog(TsColorDialogEx* dialog) { FColorDialog = dialog; }
  // Opens the full colour dialog, as a double click on the hex edit does.
  void OpenColorDialog();

  // The screen pick: while it runs, OnChange is raised on every pointer move with the colour under
  // the pointer in PickColor() and the current colour still unchanged.
  void PickFromScreen();
  bool IsPicking() const { return FPicking; }
  vcl::TColor PickColor() const { return FPickColor; }
  // The picker the panel runs (its window system and message sink may be set).
  TScreenPicker& Picker() { return *FPicker; }

  std::function<void()> OnChange;
  // A drag in the HSV field began and ended: the OnChange calls between them are one gesture
  // (one undo step for the owner).
  std::function<void()> OnDragBegin;
  std::function<void()> OnDragEnd;
  // A pick ended: the screen picker closed, or the colour dialog (the button's or the hex
  // edit's) closed. taken tells whether a colour was taken; a cancelled pick leaves the current
  // colour as it was before it began.
  std::function<void(bool taken)> OnPickEnd;

  // The palette last confirmed in a dialog opened from a panel, shared by all panels; empty at
  // first.
  static std::string& PanelPaletteName();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setCurrent(vcl::TColor c, bool setField);
  void raiseChange();
  bool hexTyped(const std::string& text);
  void retranslate();
  void pickMoved(vcl::TColor c);
  void pickPressed(vcl::TColor c);
  void pickClosed(bool taken);

  THSVBoxEx* FColorPanel = nullptr;
  TColorSwatches* FMainPal = nullptr;
  QLineEdit* FEditHex = nullptr;
  QLabel* FHexLabel = nullptr;
  QToolButton* FPickerButton = nullptr;
  QFrame* FSelectedPanel = nullptr;
  TsColorSelectEx* FColorSelect = nullptr;
  TsColorDialogEx* FColorDialog = nullptr;
  bool FColorChanging = false;
  int32_t FChangeDepth = 0;  // OnChange handlers running
  bool FEditingHex = false;
  std::unique_ptr<TScreenPicker> FPicker;
  bool FPicking = false;
  vcl::TColor FPickColor = vcl::clBlack;
};

// The 40 colours the frames give their panels' swatches (the palette "PanelColors").
const std::vector<std::string>& PanelSwatchColors();

}  // namespace vistrel::editors
