#include "editors/colour/ColorPanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <filesystem>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/HSVBox.h"
#include "editors/colour/PaletteFile.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {
namespace {

QString caption(const char* name) { return QString::fromStdString(lang::LangConstant(name)); }

// A pipette, drawn so that it follows the palette's text colour in every skin.
QIcon pickerIcon(const QPalette& palette) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = palette.color(QPalette::ButtonText);
  painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(2.5, 13.5), QPointF(9.5, 6.5));
  painter.setBrush(ink);
  QPainterPath head;
  head.addEllipse(QPointF(11.5, 4.5), 3.0, 3.0);
  painter.drawPath(head);
  painter.drawLine(QPointF(8.0, 5.0), QPointF(11.0, 8.0));
  return QIcon(pixmap);
}

// Runs with a flag held and gives it back whatever the handler throws.
class TFlagHold {
 public:
  explicit TFlagHold(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TFlagHold() { FFlag = FOld; }
  TFlagHold(const TFlagHold&) = delete;
  TFlagHold& operator=(const TFlagHold&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

std::string& TsColorPanel::PanelPaletteName() {
  static std::string name;
  return name;
}

const std::vector<std::string>& PanelSwatchColors() {
  static const std::vector<std::string> colors = ReadPaletteFile(PaletteFileName("PanelColors"), 40);
  return colors;
}

TsColorPanel::TsColorPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("sColorPanel");
  setFrameShape(QFrame::NoFrame);
  resize(233, 95);
  setMinimumSize(233, 95);

  FColorPanel = new THSVBoxEx(this);
  FColorPanel->setObjectName("colorpal");
  FColorPanel->setGeometry(4, 4, 108, 70);
  FColorPanel->OnChange = [this] {
    if (!FColorChanging) SetCurrentColor2(FColorPanel->GetColor());
  };

  FMainPal = new TColorSwatches(8, 5, 13, 11, 1, this);
  FMainPal->setObjectName("mainpal");
  FMainPal->setGeometry(116, 3, 113, 64);
  FMainPal->OnChange = [this] {
    if (FMainPal->Selected() >= 0 && !FColorChanging) SetCurrentColor(FMainPal->SelectedColor());
  };

  FHexLabel = new QLabel(this);
  FHexLabel->setObjectName("hexLabel");
  FHexLabel->setGeometry(112, 68, 26, 21);
  FHexLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FEditHex = new QLineEdit(this);
  FEditHex->setObjectName("hex");
  FEditHex->setGeometry(140, 68, 48, 21);
  FEditHex->setMaxLength(6);
  FHexLabel->setBuddy(FEditHex);
  FEditHex->installEventFilter(this);
  connect(FEditHex, &QLineEdit::textEdited, this, [this](const QString& text) { hexEdited(text); });

  FPickerButton = new QToolButton(this);
  FPickerButton->setObjectName("picker");
  FPickerButton->setGeometry(190, 67, 37, 23);
  FPickerButton->setAutoRaise(true);
  FPickerButton->setIcon(pickerIcon(palette()));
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
  FEditHex->setText(QString::fromStdString(HexTextOf(FColorSelect->ColorValue())));
  retranslate();
}

TsColorPanel::~TsColorPanel() = default;

vcl::TColor TsColorPanel::CurrentColor() const { return FColorSelect->ColorValue(); }

void TsColorPanel::SetCurrentColor(vcl::TColor c) { setCurrent(c, true); }

void TsColorPanel::SetCurrentColor2(vcl::TColor c) { setCurrent(c, false); }

void TsColorPanel::setCurrent(vcl::TColor c, bool setField) {
  if (FChangeDepth == 0) {
    TFlagHold changing(FColorChanging);
    if (!FEditingHex && !DialogEditingHex()) {
      FEditHex->setText(QString::fromStdString(HexTextOf(c)));
      FEditHex->setPalette(palette());
    }
    FColorSelect->SetColorValue(c);
    if (setField) FColorPanel->SetColor(c);
    FMainPal->DeselectUnless(FColorSelect->ColorValue());
  }
  raiseChange();
}

void TsColorPanel::SetColorFromEdit(vcl::TColor c) {
  if (FColorChanging) return;
  SetCurrentColor(c);
  FMainPal->ClearSelection();
}

void TsColorPanel::SetSwatchColors(const std::vector<std::string>& lines) { FMainPal->SetColors(lines); }

void TsColorPanel::raiseChange() {
  // A handler that sets the colour on every call would otherwise recurse without end.
  constexpr int32_t kMaxChangeDepth = 16;
  if (!OnChange || FChangeDepth >= kMaxChangeDepth) return;
  ++FChangeDepth;
  struct TDepthBack {
    int32_t& Depth;
    ~TDepthBack() { --Depth; }
  } back{FChangeDepth};
  OnChange();
}

void TsColorPanel::hexEdited(const QString& typed) {
  const QString text = typed.toUpper();
  if (text != typed) {
    const int cursor = FEditHex->cursorPosition();
    FEditHex->setText(text);
    FEditHex->setCursorPosition(cursor);
  }
  QPalette marked = palette();
  if (text.size() == 6 && !FColorChanging) {
    if (const auto color = ParseHexText(text.toStdString())) {
      TFlagHold editing(FEditingHex);
      SetColorFromEdit(*color);
    } else {
      // Pasted text that is not hexadecimal: the colour stays, the edit shows the fault.
      marked.setColor(QPalette::Base, QColor(255, 210, 210));
    }
  }
  FEditHex->setPalette(marked);
}

bool TsColorPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEditHex) {
    if (event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      for (const QChar ch : text)
        if (!IsHexEditKey(ch.unicode())) return true;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      OpenColorDialog();
      return true;
    }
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
  if (!PanelPaletteName().empty() && std::filesystem::is_regular_file(file, error))
    dialog.MainColors = ReadPaletteFile(file, 17 * 17);
  dialog.Options.FullOpen = false;
  const bool taken = dialog.Execute(this);
  if (taken) {
    PanelPaletteName() = DialogPaletteName();
    SetCurrentColor(dialog.GetColor());
    raiseChange();
  }
  if (OnPickEnd) OnPickEnd(taken);
}

void TsColorPanel::PickFromScreen() {}

void TsColorPanel::pickMoved(vcl::TColor c) {
  FPickColor = c;
  raiseChange();
}

void TsColorPanel::pickPressed(vcl::TColor c) {
  FPickColor = c;
  SetCurrentColor(c);
}

void TsColorPanel::pickClosed(bool taken) {
  FPicking = false;
  if (OnPickEnd) OnPickEnd(taken);
}

void TsColorPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange) FPickerButton->setIcon(pickerIcon(palette()));
  QFrame::changeEvent(event);
}

void TsColorPanel::retranslate() {
  FHexLabel->setText(caption("colourHex"));
  FPickerButton->setToolTip(caption("colourPickScreen"));
  FColorSelect->setToolTip(caption("colourOpenDialog"));
  FEditHex->setToolTip(caption("colourHexHint"));
}

}  // namespace vistrel::editors
