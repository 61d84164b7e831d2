/*
 * Wires the panel's parts so that a colour taken in one of them reaches the others and then the
 * owner. Input from the HSV field, the swatches, the hex edit, the button and the screen picker
 * ends in setCurrent, which updates the parts while FColorChanging is set and raises OnChange once
 * the flag is back. The current colour lives in the button, so the button must exist before
 * anything asks for it. FChangeDepth counts running OnChange handlers, and FEditingHex protects
 * text being typed. A pick, by dialog or from the screen, finishes with OnPickEnd.
 */
#include "editors/colour/ColorPanel.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <filesystem>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/ColorValues.h"
#include "editors/colour/HSVBox.h"
#include "editors/colour/HexEdit.h"
#include "editors/colour/PaletteFile.h"
#include "editors/colour/ScreenPicker.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

}  // namespace

std::string& TsColorPanel::PanelPaletteName() {
  // Built on the first call, so no static initialisation order matters; OpenColorDialog writes the
  // confirmed name back through the reference.
  static std::string name;
  return name;
}

const std::vector<std::string>& PanelSwatchColors() {
  // Read once, on the first call, so later changes to the palette file are not seen while the
  // program runs. The 40 matches the 8 x 5 swatches of FMainPal.
  static const std::vector<std::string> colors = ReadPaletteFile(PaletteFileName("PanelColors"), 40);
  return colors;
}

TsColorPanel::TsColorPanel(QWidget* parent) : QFrame(parent), FPicker(std::make_unique<TScreenPicker>()) {
  setObjectName("sColorPanel");
  setFrameShape(QFrame::NoFrame);
  resize(233, 95);
  setMinimumSize(233, 95);

  FColorPanel = new THSVBoxEx(this);
  FColorPanel->setObjectName("colorpal");
  FColorPanel->setGeometry(4, 4, 108, 70);
  // SetCurrentColor2 leaves the field alone: setting it would derive hue, saturation and value
  // again from rounded RGB, and a drag into the greys would lose its hue.
  FColorPanel->OnChange = [this] {
    if (!FColorChanging) SetCurrentColor2(FColorPanel->GetColor());
  };
  FColorPanel->OnDragBegin = [this] {
    if (OnDragBegin) OnDragBegin();
  };
  FColorPanel->OnDragEnd = [this] {
    if (OnDragEnd) OnDragEnd();
  };

  FMainPal = new TColorSwatches(8, 5, 13, 11, 1, this);
  FMainPal->setObjectName("mainpal");
  FMainPal->setGeometry(116, 3, 113, 64);
  FMainPal->OnChange = [this] {
    // A negative index means that no swatch is selected, so there is no colour to take.
    if (FMainPal->Selected() >= 0 && !FColorChanging) SetCurrentColor(FMainPal->SelectedColor());
  };

  FHexLabel = new QLabel(this);
  FHexLabel->setObjectName("hexLabel");
  FHexLabel->setGeometry(112, 68, 26, 21);
  FHexLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FEditHex = new QLineEdit(this);
  FEditHex->setObjectName("hex");
  FEditHex->setGeometry(140, 68, 48, 21);
  // Its own font: six digits must fit the part's 48 pixels in every style.
  QFont hexFont = FEditHex->font();
  hexFont.setPixelSize(11);
  FEditHex->setFont(hexFont);
  FEditHex->setTextMargins(0, 0, 0, 0);
  FHexLabel->setBuddy(FEditHex);
  FEditHex->installEventFilter(this);  // the double click
  MakeHexEdit(*FEditHex, [this](const std::string& text) { return hexTyped(text); });

  FPickerButton = new QToolButton(this);
  FPickerButton->setObjectName("picker");
  FPickerButton->setGeometry(190, 67, 37, 23);
  FPickerButton->setAutoRaise(true);
  FPickerButton->setIcon(PickerIcon());
  FPickerButton->setIconSize(QSize(20, 20));
  connect(FPickerButton, &QToolButton::clicked, this, [this] { PickFromScreen(); });

  FSelectedPanel = new QFrame(this);
  FSelectedPanel->setObjectName("select");
  FSelectedPanel->setGeometry(4, 84, 108, 6);
  FSelectedPanel->setFrameShape(QFrame::Box);
  FSelectedPanel->hide();

  FColorSelect = new TsColorSelectEx(this);
  FColorSelect->setGeometry(4, 76, 109, 16);
  FColorSelect->SetImgWidth(101);
  FColorSelect->SetImgHeight(10);
  FColorSelect->OnChange = [this] {
    if (!FColorChanging) SetCurrentColor(FColorSelect->ColorValue());
  };
  FColorSelect->OnPickEnd = [this](bool taken) {
    if (OnPickEnd) OnPickEnd(taken);
  };

  setTabOrder(FMainPal, FEditHex);
  setTabOrder(FEditHex, FColorSelect);
  // The text comes from the button's colour, so this has to follow the creation of FColorSelect;
  // retranslate() likewise needs the label, the edit and both buttons.
  FEditHex->setText(QString::fromStdString(HexTextOf(FColorSelect->ColorValue())));
  retranslate();
}

// Defined here because the unique_ptr needs the complete TScreenPicker to delete it, and the
// header only declares that class.
TsColorPanel::~TsColorPanel() = default;

vcl::TColor TsColorPanel::CurrentColor() const { return FColorSelect->ColorValue(); }

void TsColorPanel::SetCurrentColor(vcl::TColor c) { setCurrent(c, true); }

void TsColorPanel::SetCurrentColor2(vcl::TColor c) { setCurrent(c, false); }

void TsColorPanel::setCurrent(vcl::TColor c, bool setField) {
  if (FChangeDepth == 0) {
    // Callbacks raised by the parts while they are being set see this flag and do nothing, so an
    // update is not taken for new input. The hold ends with the block, before OnChange is raised.
    TRestoringHold changing(FColorChanging);
    if (!FEditingHex && !DialogEditingHex()) {
      ShowHexText(*FEditHex, HexTextOf(c));
    }
    FColorSelect->SetColorValue(c);
    if (setField) FColorPanel->SetColor(c);
    // A swatch of the same colour stays selected, which is how a clicked swatch keeps its mark
    // after its own colour comes through here.
    FMainPal->DeselectUnless(FColorSelect->ColorValue());
  }
  raiseChange();
}

void TsColorPanel::SetColorFromEdit(vcl::TColor c) {
  if (FColorChanging) return;
  SetCurrentColor(c);
  // setCurrent would leave a swatch of the same colour selected; a typed colour clears the
  // selection even then. OnChange has already been raised at this point.
  FMainPal->ClearSelection();
}

void TsColorPanel::SetSwatchColors(const std::vector<std::string>& lines) { FMainPal->SetColors(lines); }

void TsColorPanel::raiseChange() {
  // A handler that sets the colour on every call would otherwise recurse without end.
  constexpr int32_t kMaxChangeDepth = 16;
  // The outermost handler runs at depth 1 and each nested one adds 1, so at most 16 run inside one
  // another; a further call returns without raising anything.
  if (!OnChange || FChangeDepth >= kMaxChangeDepth) return;
  ++FChangeDepth;
  // The destructor lowers the count even if the handler throws. A count left above zero would make
  // setCurrent skip the parts from then on.
  struct TDepthBack {
    int32_t& Depth;
    ~TDepthBack() { --Depth; }
  } back{FChangeDepth};
  OnChange();
}

bool TsColorPanel::hexTyped(const std::string& text) {
  // Text of another length counts as unfinished, not wrong: "12AB" returns true and leaves the
  // colour as it is.
  if (text.size() != 6 || FColorChanging) return true;
  const auto color = ParseHexText(text);
  // Pasted text that is not hexadecimal: the colour stays, the edit shows the fault.
  if (!color) return false;
  // While this is held setCurrent does not write to the hex edit, so the user's text is not
  // replaced under the caret.
  TRestoringHold editing(FEditingHex);
  SetColorFromEdit(*color);
  return true;
}

bool TsColorPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEditHex && event->type() == QEvent::MouseButtonDblClick) {
    OpenColorDialog();
    // Consuming the event keeps the line edit from also selecting the word under the pointer.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TsColorPanel::OpenColorDialog() {
  TsColorDialogEx temporary;
  TsColorDialogEx& dialog = FColorDialog ? *FColorDialog : temporary;
  dialog.SetColor(FColorSelect->ColorValue());
  DialogPaletteName() = PanelPaletteName();
  dialog.MainColors.clear();
  const std::string file = PaletteFileName(PanelPaletteName());
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing; MainColors then
  // stays empty.
  if (!PanelPaletteName().empty() && std::filesystem::is_regular_file(file, error))
    dialog.MainColors = ReadPaletteFile(file, 17 * 17);
  dialog.Options.FullOpen = false;
  const bool taken = dialog.Execute(this);
  if (taken) {
    // The shared name changes only on a confirmed dialog, and before OnChange is raised, so a
    // handler already reads the new palette name.
    PanelPaletteName() = DialogPaletteName();
    SetCurrentColor(dialog.GetColor());
    raiseChange();
  }
  if (OnPickEnd) OnPickEnd(taken);
}

void TsColorPanel::PickFromScreen() {
  // A second request while a pick is running is dropped, so the picker is not started twice.
  if (FPicking) return;
  FPicking = true;
  FPickColor = CurrentColor();
  // The preview lies over the button's swatch with a one-pixel border around it.
  const QRect swatch = FColorSelect->SwatchRect();
  // With the constructor's sizes the swatch is 101 x 10 at (4, 3) in the button, so the preview is
  // 103 x 12 and starts at (3, 2), in screen coordinates.
  const QRect preview(FColorSelect->mapToGlobal(swatch.topLeft()) - QPoint(1, 1),
                      swatch.size() + QSize(2, 2));
  FPicker->OnMove = [this](vcl::TColor c) { pickMoved(c); };
  FPicker->OnPress = [this](vcl::TColor c) { pickPressed(c); };
  const bool taken = FPicker->Run(preview, CurrentColor(), window());
  pickClosed(taken);
}

void TsColorPanel::pickMoved(vcl::TColor c) {
  FPickColor = c;
  raiseChange();
}

void TsColorPanel::pickPressed(vcl::TColor c) {
  // Set first, so that an OnChange handler finds the same colour in PickColor() and
  // CurrentColor().
  FPickColor = c;
  SetCurrentColor(c);
}

void TsColorPanel::pickClosed(bool taken) {
  // Cleared before the callback, so that IsPicking() is false for the owner's handler.
  FPicking = false;
  if (OnPickEnd) OnPickEnd(taken);
}

void TsColorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QFrame::changeEvent(event);
}

void TsColorPanel::retranslate() {
  FHexLabel->setText(lc("colourHex"));
  FPickerButton->setToolTip(lc("colourPickScreen"));
  FColorSelect->setToolTip(lc("colourOpenDialog"));
  FEditHex->setToolTip(lc("colourHexHint"));
}

}  // namespace vistrel::editors
