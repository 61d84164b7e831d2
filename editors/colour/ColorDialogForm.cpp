/*
 * Builds the dialog's controls and ties them to the colour rules in both directions. A user's
 * change goes from a control to FRules, which works out the new colour and calls back into
 * writeEdits, the HSV field and the swatches; the controls keep no colour logic of their own. The
 * constructor only builds and connects: the starting colour and the palette are set on the first
 * show. Writing a value into an edit fires its change signal again, and the rules' updating flag
 * is what stops that from looping.
 */
#include "editors/colour/ColorDialogForm.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/HSVBox.h"
#include "editors/colour/HexEdit.h"
#include "editors/colour/PaletteFile.h"
#include "editors/colour/ScreenPicker.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// The preview: a rounded rectangle filled with the current colour.
class TPreviewShape : public QWidget {
 public:
  explicit TPreviewShape(QWidget* parent) : QWidget(parent) {}
  void SetColor(vcl::TColor color) {
    FColor = color;
    update();
  }
  vcl::TColor Color() const { return FColor; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(ToQColor(FColor));
    // The half pixel inset puts the one pixel outline on pixel centres and keeps it inside the
    // widget, so it is neither blurred nor cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

 private:
  vcl::TColor FColor = vcl::clBlack;
};

QSpinBox* numberEdit(QWidget* parent, const char* name, int maximum, int x, int y) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setRange(0, maximum);
  edit->setGeometry(x, y, 52, 24);
  // Values are reported while digits are being typed, so the colour follows without Enter or a
  // change of focus.
  edit->setKeyboardTracking(true);
  return edit;
}

// Room for the text in a spin box's edit, as QLineEdit lays the text out.
int textRoom(QLineEdit& line) {
  // Asks the style the same question QLineEdit does: the contents rectangle inside the frame, less
  // the text margins and the fixed inner margin on both sides.
  QStyleOptionFrame option;
  option.initFrom(&line);
  option.rect = line.rect();
  option.lineWidth = line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
  const int kInnerMargin = 2;  // QLineEdit's own margin each side of the text
  return line.style()->subElementRect(QStyle::SE_LineEditContents, &option, &line).marginsRemoved(line.textMargins()).width() -
         2 * kInnerMargin;
}

// The fields stand at fixed places 74 px apart; where a skin's frame, padding and buttons leave too
// little room for the widest value ("100%", "360°"), the field gives up its arrows (the keys and
// the wheel still step it), then its font steps down until the value shows whole.
void fitWidestValue(QSpinBox& edit, const QFont& font) {
  // Font and arrows are put back first, so that a second call measures from the full size and not
  // from an earlier reduction.
  edit.setFont(font);
  edit.setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  auto* line = edit.findChild<QLineEdit*>();
  if (!line) return;
  // Fields up to 100 are measured with "%" whatever their suffix is now, because writeEdits
  // empties the C, M, Y, K suffix while there is no conversion. The hue field gives "360°", an R,
  // G or B field "255".
  const QString widest = edit.prefix() + QString::number(edit.maximum()) + (edit.maximum() == 100 ? "%" : edit.suffix());
  const auto fits = [&] { return line->fontMetrics().horizontalAdvance(widest) <= textRoom(*line); };
  if (fits()) return;
  edit.setButtonSymbols(QAbstractSpinBox::NoButtons);
  QFont smaller = font;
  // Steps of half a point, ending once the size is 6 or less even if the text is still too wide. A
  // font sized in pixels reports -1 points, so the loop is not entered for it.
  while (!fits() && smaller.pointSizeF() > 6) {
    smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
    edit.setFont(smaller);
  }
}

}  // namespace

// The converter is fetched once here; setting another one on the owner or as the default while the
// form is open does not reach it. The owner is kept by reference and has to outlive the form.
TsColorDialogFormEx::TsColorDialogFormEx(TsColorDialogEx& owner, QWidget* parent)
    : QDialog(parent), FOwner(owner), FRules(owner.Converter()), FPicker(std::make_unique<TScreenPicker>()) {
  setObjectName("sColorDialogFormEx");
  setFixedSize(400, 390);

  scpal = new QComboBox(this);
  scpal->setObjectName("scpal");
  scpal->setGeometry(8, 318, 384, 24);  // long palette names need the width
  // Shown in the user's language, kept by file name.
  for (const std::string& name : PaletteNames()) scpal->addItem(QString(), QString::fromStdString(name));

  MainPal = new TColorSwatches(17, 17, 8, 8, 1, this);
  MainPal->setObjectName("MainPal");
  MainPal->move(9, 9);
  AddPal = new TColorSwatches(8, 2, 16, 16, 1, this);
  AddPal->setObjectName("AddPal");
  AddPal->hide();

  ColorPanel = new THSVBoxEx(this);
  ColorPanel->setObjectName("ColorPanel");
  ColorPanel->setGeometry(172, 8, 221, 180);
  ColorPanel->Rules().SetBarsDistance(3);

  auto* preview = new TPreviewShape(this);
  preview->setObjectName("SelectedPanel");
  preview->setGeometry(8, 172, 156, 36);
  // writeEdits casts this pointer back to TPreviewShape without a check, so no other widget type
  // may be put here.
  SelectedPanel = preview;

  FHexLabel = new QLabel(this);
  FHexLabel->setGeometry(8, 218, 40, 24);
  sEditHex = new QLineEdit(this);
  sEditHex->setObjectName("sEditHex");
  sEditHex->setGeometry(50, 218, 70, 24);
  FHexLabel->setBuddy(sEditHex);
  // Six pasted characters that are not hexadecimal are refused: the colour stays.
  MakeHexEdit(*sEditHex, [this](const std::string& text) { return FRules.HexEdited(text); });
  sEditDecimal = new QSpinBox(this);
  sEditDecimal->setObjectName("sEditDecimal");
  // The upper limit is 0xFFFFFF, the largest three byte colour.
  sEditDecimal->setRange(0, 16777215);
  sEditDecimal->hide();

  sSpeedButton1 = new QToolButton(this);
  sSpeedButton1->setObjectName("sSpeedButton1");
  sSpeedButton1->setGeometry(126, 217, 38, 26);
  sSpeedButton1->setAutoRaise(true);
  sSpeedButton1->setIcon(PickerIcon());
  sSpeedButton1->setIconSize(QSize(20, 20));

  // Three columns: H/S/B, R/G/B, C/M/Y/K.
  const int columns[] = {172, 246, 320};
  const int rows[] = {200, 228, 256, 284};
  auto label = [this](int x, int y, QWidget* buddy) {
    auto* l = new QLabel(this);
    l->setGeometry(x, y, 20, 24);
    l->setBuddy(buddy);
    FLabels.push_back(l);
  };
  sHEdit = numberEdit(this, "sHEdit", 360, columns[0] + 20, rows[0]);
  sSEdit = numberEdit(this, "sSEdit", 100, columns[0] + 20, rows[1]);
  sVEdit = numberEdit(this, "sVEdit", 100, columns[0] + 20, rows[2]);
  sREdit = numberEdit(this, "sREdit", 255, columns[1] + 20, rows[0]);
  sGEdit = numberEdit(this, "sGEdit", 255, columns[1] + 20, rows[1]);
  sBEdit = numberEdit(this, "sBEdit", 255, columns[1] + 20, rows[2]);
  sCEdit = numberEdit(this, "sCEdit", 100, columns[2] + 20, rows[0]);
  sMEdit = numberEdit(this, "sMEdit", 100, columns[2] + 20, rows[1]);
  sYEdit = numberEdit(this, "sYEdit", 100, columns[2] + 20, rows[2]);
  sKEdit = numberEdit(this, "sKEdit", 100, columns[2] + 20, rows[3]);
  // The order matters: FLabels is filled in step with it, and retranslate gives out the label
  // texts by the same index.
  QSpinBox* edits[] = {sHEdit, sSEdit, sVEdit, sREdit, sGEdit, sBEdit, sCEdit, sMEdit, sYEdit, sKEdit};
  // Three edits to a column, with K as the tenth below the C, M, Y column. For i = 4 (G) this
  // gives column 1, row 1; for i = 9 (K) i / 3 is 3, held to column 2, and the row is 3.
  for (int i = 0; i < 10; ++i) label(columns[std::min(i / 3, 2)], rows[i < 9 ? i % 3 : 3], edits[i]);
  sHEdit->setSuffix(QStringLiteral("\u00B0"));
  for (QSpinBox* e : {sSEdit, sVEdit, sCEdit, sMEdit, sYEdit, sKEdit}) e->setSuffix("%");
  // C, M, Y, K are hidden in the design and shown on every show.
  for (QSpinBox* e : {sCEdit, sMEdit, sYEdit, sKEdit}) e->hide();

  sBitBtn5 = new QPushButton(this);
  sBitBtn5->setObjectName("sBitBtn5");
  sBitBtn5->setGeometry(8, 352, 84, 28);
  sBitBtn5->setVisible(owner.Options.ShowHelp);
  sBitBtn1 = new QPushButton(this);
  sBitBtn1->setObjectName("sBitBtn1");
  sBitBtn1->setGeometry(220, 352, 84, 28);
  sBitBtn1->setDefault(true);
  sBitBtn2 = new QPushButton(this);
  sBitBtn2->setObjectName("sBitBtn2");
  sBitBtn2->setGeometry(308, 352, 84, 28);
  connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // Help does not close the dialog; the owner's callback gets the help context.
  connect(sBitBtn5, &QPushButton::clicked, this, [this] {
    if (FOwner.OnHelp) FOwner.OnHelp(FOwner.HelpContext);
  });

  // The rules drive the controls.
  FRules.OnEditsChanged = [this](uint32_t groups) { writeEdits(groups); };
  FRules.OnSetField = [this](vcl::TColor c) { ColorPanel->SetColor(c); };
  FRules.OnClearSwatches = [this] {
    MainPal->ClearSelection();
    AddPal->ClearSelection();
  };
  FRules.OnDeselectUnless = [this](vcl::TColor c) {
    MainPal->DeselectUnless(c);
    AddPal->DeselectUnless(c);
  };

  // The user's changes reach the rules.
  auto hsv = [this] { FRules.HsvEdited(sHEdit->value(), sSEdit->value(), sVEdit->value()); };
  for (QSpinBox* e : {sHEdit, sSEdit, sVEdit}) connect(e, &QSpinBox::valueChanged, this, hsv);
  auto rgb = [this] { FRules.RgbEdited(sREdit->value(), sGEdit->value(), sBEdit->value()); };
  for (QSpinBox* e : {sREdit, sGEdit, sBEdit}) connect(e, &QSpinBox::valueChanged, this, rgb);
  auto cmyk = [this] {
    FRules.CmykEdited(sCEdit->value(), sMEdit->value(), sYEdit->value(), sKEdit->value());
  };
  for (QSpinBox* e : {sCEdit, sMEdit, sYEdit, sKEdit}) connect(e, &QSpinBox::valueChanged, this, cmyk);
  connect(sEditDecimal, &QSpinBox::valueChanged, this, [this](int v) { FRules.DecimalEdited(v); });
  ColorPanel->OnChange = [this] { FRules.FieldPicked(ColorPanel->GetColor()); };
  // A change that leaves nothing selected has no colour to hand on.
  MainPal->OnChange = [this] {
    if (MainPal->Selected() >= 0) FRules.SwatchChosen(MainPal->SelectedColor());
  };
  // A custom swatch whose text is "FFFFFF" is passed over: selecting it leaves the current colour
  // alone.
  AddPal->OnChange = [this] {
    if (AddPal->Selected() >= 0 && AddPal->Grid().Texts()[AddPal->Selected()] != "FFFFFF")
      FRules.SwatchChosen(AddPal->SelectedColor());
  };
  // LoadPalette overwrites the palette name shared by all dialogs, so index changes before the
  // first show must not reach it.
  connect(scpal, &QComboBox::currentIndexChanged, this, [this] {
    if (FShown) LoadPalette();
  });
  connect(sSpeedButton1, &QToolButton::clicked, this, [this] { pickFromScreen(); });

  // Last, because it writes to the controls and labels made above.
  retranslate();
}

TsColorDialogFormEx::~TsColorDialogFormEx() = default;

// Called by the rules with their updating flag set, so the change signals fired by setValue come
// back to handlers that return at once. Groups missing from the mask are left as they are, which
// keeps the text the user is typing.
void TsColorDialogFormEx::writeEdits(uint32_t groups) {
  const TColorDialogEdits& e = FRules.Edits();
  // The preview has no group bit and is repainted on every call.
  static_cast<TPreviewShape*>(SelectedPanel)->SetColor(FRules.Current());
  if (groups & egHsv) {
    sHEdit->setValue(e.H);
    sSEdit->setValue(e.S);
    sVEdit->setValue(e.V);
  }
  if (groups & egRgb) {
    sREdit->setValue(e.R);
    sGEdit->setValue(e.G);
    sBEdit->setValue(e.B);
  }
  if (groups & egDecimal) sEditDecimal->setValue(static_cast<int>(e.Decimal));
  if (groups & egHex) ShowHexText(*sEditHex, e.Hex);
  if (groups & egCmyk) {
    QSpinBox* cmyk[] = {sCEdit, sMEdit, sYEdit, sKEdit};
    if (e.Cmyk) {
      const uint8_t bytes[] = {e.Cmyk->C, e.Cmyk->M, e.Cmyk->Y, e.Cmyk->K};
      // Index 3 is K, which CmykPercent treats differently when it is close to zero. The suffix is
      // set again here because the branch below may have removed it.
      for (int i = 0; i < 4; ++i) {
        cmyk[i]->setSuffix("%");
        cmyk[i]->setValue(CmykPercent(bytes[i], i == 3));
        cmyk[i]->setToolTip(QString());
      }
    } else {
      for (QSpinBox* edit : cmyk) {
        edit->setSuffix(QString());  // clear() keeps the suffix
        edit->clear();
        edit->setToolTip(lc("colourNoCmyk"));
      }
    }
  }
}

void TsColorDialogFormEx::LoadPalette() {
  // With nothing selected in the combo the name becomes empty, no file is read and the swatches
  // get an empty list.
  DialogPaletteName() = scpal->currentData().toString().toStdString();
  std::vector<std::string> lines;
  if (!DialogPaletteName().empty())
    lines = ReadPaletteFile(PaletteFileName(DialogPaletteName()), MainPal->Grid().Count());
  MainPal->SetColors(lines);
}

void TsColorDialogFormEx::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows, such as after hiding, must not throw away the colour and palette chosen
  // meanwhile.
  if (FShown) return;
  for (QSpinBox* e : {sCEdit, sMEdit, sYEdit, sKEdit}) e->show();
  // Once the fields have their final places under the skin.
  QTimer::singleShot(0, this, [this] {
    for (QSpinBox* e : {sHEdit, sSEdit, sVEdit, sREdit, sGEdit, sBEdit, sCEdit, sMEdit, sYEdit, sKEdit})
      fitWidestValue(*e, font());
  });
  const vcl::TColor start = vcl::ColorToRGB(FOwner.GetColor());
  // The field is set separately because SetCurrentColor updates the edits and the swatch selection
  // but does not call OnSetField.
  ColorPanel->SetColor(start);
  SetCurrentColor(start);
  // The remembered palette may no longer be in either folder. If the default is missing too,
  // findData gives -1 and the combo shows its placeholder.
  if (scpal->findData(QString::fromStdString(DialogPaletteName())) < 0)
    DialogPaletteName() = kDefaultPaletteName;
  {
    // Signals are held back so that the palette is loaded by the direct call below, exactly once,
    // even when the index does not change and no signal would come.
    const QSignalBlocker quiet(scpal);
    scpal->setCurrentIndex(scpal->findData(QString::fromStdString(DialogPaletteName())));
  }
  FShown = true;
  LoadPalette();
  // Once the dialog runs its loop, so that the notification may close it.
  if (FOwner.OnShow) QTimer::singleShot(0, this, [this] { FOwner.OnShow(*this); });
}

// The picker gets the preview's rectangle in screen coordinates, the current colour and a handler
// for the press. Movement has no handler, so the dialog's colour changes on a press and not while
// the pointer travels.
void TsColorDialogFormEx::pickFromScreen() {
  const QRect preview(SelectedPanel->mapToGlobal(QPoint(0, 0)), SelectedPanel->size());
  FPicker->OnMove = nullptr;
  FPicker->OnPress = [this](vcl::TColor c) {
    SetCurrentColor(c);
    // The field has to be told as well, for the same reason as in showEvent.
    ColorPanel->SetColor(c);
  };
  FPicker->Run(preview, FRules.Current(), this);
}

void TsColorDialogFormEx::changeEvent(QEvent* event) {
  // Qt sends this event when a translator is installed or removed, so an open dialog changes its
  // language in place.
  if (event->type() == QEvent::LanguageChange) retranslate();
  QDialog::changeEvent(event);
}

// Sets only texts, so it can run at any time after construction without touching the colour or the
// chosen palette.
void TsColorDialogFormEx::retranslate() {
  setWindowTitle(lc("colourDialogCaption"));
  scpal->setPlaceholderText(lc("colourSelectPalette"));
  scpal->setToolTip(lc("colourSelectPalette"));
  // The item data holds the file name and stays unchanged; lookups go by that data, so translated
  // names cannot break them.
  for (int i = 0; i < scpal->count(); ++i)
    scpal->setItemText(i, QString::fromStdString(ShownPaletteName(scpal->itemData(i).toString().toStdString())));
  // Same order as the edits array in the constructor: H, S, B, then R, G, B, then C, M, Y, K.
  const char* names[] = {"colourH",    "colourS", "colourB", "colourR", "colourG",
                         "colourBlue", "colourC", "colourM", "colourY", "colourK"};
  for (size_t i = 0; i < FLabels.size(); ++i) FLabels[i]->setText(lc(names[i]));
  FHexLabel->setText(lc("colourHex"));
  sEditHex->setToolTip(lc("colourHexDialogHint"));
  sSpeedButton1->setToolTip(lc("colourPickScreen"));
  sBitBtn1->setText(lc("dlgok"));
  sBitBtn2->setText(lc("dlgcancel"));
  sBitBtn5->setText(lc("colourHelp"));
}

}  // namespace vistrel::editors
