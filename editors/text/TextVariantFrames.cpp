/*
 * Builds the editor panels for polygon, curved, wavy and memo text in code and keeps them in step
 * with the selected shapes. User input runs from a widget's signal or callback, mostly through
 * Guarded, into the panel's rules object, which is built on the shared Binding(). The way back is
 * UpdateFromShapes: it runs the parent's version first, asks its own rules for a view with
 * Refresh, stops if that view is not Bound, and otherwise writes the view into the widgets. The
 * curved and wavy panels extend the polygon one, so its text rows and rules keep working beneath
 * theirs.
 */
#include "editors/text/TextVariantFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editors/ShapeFrameRules.h"
#include "editors/text/SymbolDialog.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// Sets a line edit's text only when it differs, so the caret stays where the user left it.
void showText(QLineEdit& edit, const std::u16string& text) {
  const QString value = QString::fromStdU16String(text);
  if (edit.text() != value) edit.setText(value);
}

}  // namespace

// Qt numbers months from 1 while the result is indexed from 0, so January is at 0 and December at
// 11. The standalone form is the one a language uses for a month named without a day.
std::vector<std::string> LocaleMonthNames(const QLocale& locale) {
  std::vector<std::string> names;
  for (int month = 1; month <= 12; ++month)
    names.push_back(locale.standaloneMonthName(month, QLocale::LongFormat).toStdString());
  return names;
}

// --- TfrPolygonText -------------------------------------------------------------------------------

TfrPolygonText::TfrPolygonText(IFrameHost& host, QWidget* parent) : TfrTextBaseShape(host, parent), FRules(Binding()) {
  setObjectName("frPolygonText");
  // The names must be in the rules before the month box is filled below, because that loop reads
  // them back from FRules.
  FRules.SetMonthNames(LocaleMonthNames(QLocale()));
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  edText = new QLineEdit(box);
  edText->setObjectName("edText");
  column->addWidget(edText);
  sComboYear1 = new QComboBox(box);
  sComboYear1->setObjectName("sComboYear1");
  // Items run without gaps, so index 0 is kFirstYear and index 5 is kFirstYear + 5. YearChosen
  // receives this index, not the year itself.
  for (int32_t y = kFirstYear; y <= kLastYear; ++y) sComboYear1->addItem(QString::number(y));
  sComboYear1->setVisible(false);
  column->addWidget(sComboYear1);
  sComboMonth1 = new QComboBox(box);
  sComboMonth1->setObjectName("sComboMonth1");
  for (const std::string& month : FRules.MonthNames()) sComboMonth1->addItem(QString::fromStdString(month));
  sComboMonth1->setVisible(false);
  column->addWidget(sComboMonth1);
  pnlGap = new QWidget(box);
  pnlGap->setObjectName("pnlGap");
  auto* gapRow = new QHBoxLayout(pnlGap);
  gapRow->setContentsMargins(0, 0, 0, 0);
  lblGap = new QLabel(pnlGap);
  lblGap->setObjectName("lblGap");
  odstep = new TDecimalSpinEdit(pnlGap);
  odstep->setObjectName("odstep");
  odstep->SetDecimals(1);
  odstep->SetValue(0.0);
  odstep->setMaximumWidth(90);
  gapRow->addWidget(lblGap, 1);
  gapRow->addWidget(odstep);
  pnlGap->setVisible(false);
  column->addWidget(pnlGap);
  Content().insertWidget(TextRowsIndex(), box);
  SymbolButton().setVisible(true);

  // textEdited fires for typing but not for setText, so a refresh does not come back here as an
  // edit. Code that sets the text itself has to call TextChanged on its own.
  connect(edText, &QLineEdit::textEdited, this,
          [this](const QString& text) { Guarded([this, text] { FRules.TextChanged(text.toStdU16String()); }); });
  connect(&SymbolButton(), &QPushButton::clicked, this, [this] { Guarded([this] { symbolbuttonClick(); }); });
  odstep->OnChange = [this] { Guarded([this] { odstepChange(odstep->Value()); }); };
  odstep->OnSpin = [this](bool up) {
    Guarded([this, up] {
      // Rounding to tenths stops binary drift from building up: 0.2 + 0.1 gives
      // 0.30000000000000004, times 10 rounds to 3, and becomes 0.3. An empty field counts as 0, so
      // one step up shows 0.1. At 10.0 a step up gives 10.1 and is clamped back to 10.0.
      const double next = std::clamp(std::round((odstep->Value().value_or(0) + (up ? 0.1 : -0.1)) * 10) / 10, -3.0, 10.0);
      odstep->SetValue(next);
      odstepChange(next);
    });
  };
  // activated reports a choice by the user and not setCurrentIndex, so UpdateFromShapes can select
  // a year or month without writing it to the shapes.
  connect(sComboYear1, &QComboBox::activated, this, [this](int index) { Guarded([this, index] { FRules.YearChosen(index); }); });
  connect(sComboMonth1, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { FRules.MonthChosen(index); }); });
  // While a derived panel is being built, this runs before that panel's own widgets exist, so it
  // must reach no further than this class. The derived constructor calls its own Retranslate at
  // its end.
  TfrPolygonText::Retranslate();
}

void TfrPolygonText::Retranslate() {
  TfrTextBaseShape::Retranslate();
  lblGap->setText(lc("frpolygontext.lblGap.Caption"));
  odstep->setToolTip(lc("frpolygontext.odstep.Hint"));
  // The title depends on the number of shapes, so it is left alone while none are selected, as
  // during a construction with no shapes.
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(ActionFrameTitle("acShapeAddPolygonText.Caption", ShapeCount())));
}

void TfrPolygonText::UpdateFromShapes() {
  TfrTextBaseShape::UpdateFromShapes();
  const TPolygonTextView view = FRules.Refresh();
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  // The blockers last until the function returns, so none of the writes below can send the view
  // back to the rules as user input.
  const QSignalBlocker holdText(edText), holdYear(sComboYear1), holdMonth(sComboMonth1);
  showText(*edText, view.Text);
  edText->setEnabled(view.TextEnabled);
  // A symbol would be appended to the emptied edit and written over every text.
  SymbolButton().setEnabled(view.TextEnabled);
  sComboYear1->setVisible(view.YearVisible);
  sComboYear1->setCurrentIndex(view.YearIndex);
  sComboMonth1->setVisible(view.MonthVisible);
  sComboMonth1->setCurrentIndex(view.MonthIndex);
  pnlGap->setVisible(view.GapVisible);
}

void TfrPolygonText::symbolbuttonClick() {
  TmxSymbolDlg& dialog = SymbolDialog();
  // The dialog takes the font of the first shape. The cast relies on the IsTextShape test before
  // it, and a null first shape fails the condition before being dereferenced.
  if (TdtpShape* first = GetShapes(0); first && IsTextShape(*first))
    dialog.SetFontName(static_cast<TdtpTextBaseShape*>(first)->GetFontName());
  dialog.OnInsertSymbol = [this](uint8_t code) { Guarded([this, code] { mxSymbolDlg1InsertSymbol(code); }); };
  dialog.Execute();
}

void TfrPolygonText::mxSymbolDlg1InsertSymbol(uint8_t code) {
  // Tested for each symbol, so what counts is the state of the edit at the moment of insertion and
  // not when the dialog was opened.
  if (!edText->isEnabled()) return;
  const std::u16string symbol = TPolygonTextRules::SymbolText(code);
  if (symbol.empty()) return;
  // The symbol goes to the end of the text, not to the caret. setText does not emit textEdited, so
  // without the TextChanged call below the symbol would show in the edit but never reach the
  // rules.
  edText->setText(edText->text() + QString::fromStdU16String(symbol));
  FRules.TextChanged(edText->text().toStdU16String());
}

// Shared by typing and spinning. A field without a number writes nothing. A typed 25 is passed on
// as 10.0 and a typed -7 as -3.0.
void TfrPolygonText::odstepChange(std::optional<double> value) {
  if (!value) return;
  FRules.GapChanged(std::clamp(*value, -3.0, 10.0));
}

// --- TfrCurvedText --------------------------------------------------------------------------------

TfrCurvedText::TfrCurvedText(IFrameHost& host, QWidget* parent) : TfrPolygonText(host, parent), FRules(Binding()) {
  // FRules here is this class's own object, separate from the polygon panel's FRules, which goes
  // on handling the text. Both are built on the same Binding().
  setObjectName("frCurvedText");
  sGroupBox4 = new QGroupBox(this);
  sGroupBox4->setObjectName("sGroupBox4");
  auto* grid = new QGridLayout(sGroupBox4);
  Label13 = new QLabel(sGroupBox4);
  Label13->setObjectName("Label13");
  sDecimalSpinEdit11 = new TDecimalSpinEdit(sGroupBox4);
  sDecimalSpinEdit11->setObjectName("sDecimalSpinEdit11");
  sDecimalSpinEdit11->SetDecimals(1);
  sDecimalSpinEdit11->setMaximumWidth(90);
  sTrackBar1 = new QSlider(Qt::Horizontal, sGroupBox4);
  sTrackBar1->setObjectName("sTrackBar1");
  sTrackBar1->setRange(-179, 179);
  sTrackBar1->setTickInterval(15);
  sTrackBar1->setTickPosition(QSlider::TicksBelow);
  chbPerspective = new QCheckBox(sGroupBox4);
  chbPerspective->setObjectName("chbPerspective");
  grid->addWidget(Label13, 0, 0);
  grid->addWidget(sDecimalSpinEdit11, 0, 1, Qt::AlignRight);
  grid->addWidget(sTrackBar1, 1, 0, 1, 2);
  grid->addWidget(chbPerspective, 2, 0, 1, 2);
  // The polygon constructor has already put its box at TextRowsIndex(), so one further places this
  // group directly below the text rows and above the font.
  Content().insertWidget(TextRowsIndex() + 1, sGroupBox4);

  // Unlike clicked or activated, valueChanged also fires when code moves the slider, which is why
  // UpdateFromShapes has to block the slider's signals.
  connect(sTrackBar1, &QSlider::valueChanged, this,
          [this](int value) { Guarded([this, value] { FRules.TrackChanged(value); }); });
  // Press and release bracket the run of valueChanged writes made by one mouse drag. Moving the
  // slider with the arrow keys emits neither signal, so those writes fall outside the bracket.
  connect(sTrackBar1, &QSlider::sliderPressed, this, [this] { Binding().BeginDrag(); });
  connect(sTrackBar1, &QSlider::sliderReleased, this, [this] { Binding().EndDrag(); });
  sDecimalSpinEdit11->OnKeyDown = [this](int32_t key) {
    Guarded([this, key] { showAngle(FRules.AngleKeyDown(key, sDecimalSpinEdit11->Value())); });
  };
  connect(chbPerspective, &QCheckBox::clicked, this,
          [this](bool checked) { Guarded([this, checked] { FRules.PerspectiveClicked(checked); }); });
  TfrCurvedText::Retranslate();
}

void TfrCurvedText::Retranslate() {
  TfrPolygonText::Retranslate();
  sGroupBox4->setTitle(QString());
  Label13->setText(lc("frcurvedtext.Label13.Caption"));
  chbPerspective->setText(lc("frcurvedtext.chbPerspective.Caption"));
}

// The rules answer a key or a spin with the angle to show. No answer leaves the edit's text as the
// user has it.
void TfrCurvedText::showAngle(std::optional<double> shows) {
  if (shows) sDecimalSpinEdit11->SetText(ShortestSingleText(*shows));
}

void TfrCurvedText::UpdateFromShapes() {
  TfrPolygonText::UpdateFromShapes();
  const TCurvedTextView view = FRules.Refresh();
  if (!view.Bound) return;
  // Replaces the title that the polygon refresh has just set, so the parent call has to come
  // first.
  Title().setText(QString::fromStdString(view.Title));
  // The spin handler is set here and not in the constructor, so this panel has none until the
  // first refresh with bound shapes. Later refreshes replace it with an equal one.
  sDecimalSpinEdit11->OnSpin = [this](bool up) {
    Guarded([this, up] { showAngle(FRules.AngleSpin(sDecimalSpinEdit11->Value(), up)); });
  };
  const QSignalBlocker holdTrack(sTrackBar1), holdPerspective(chbPerspective);
  sTrackBar1->setValue(view.TrackPosition);
  sDecimalSpinEdit11->SetText(view.AngleText);
  chbPerspective->setChecked(view.Perspective);
}

// --- TfrWavyText ----------------------------------------------------------------------------------

TfrWavyText::TfrWavyText(IFrameHost& host, QWidget* parent) : TfrPolygonText(host, parent), FRules(Binding()) {
  setObjectName("frWavyText");
  sGroupBox4 = new QGroupBox(this);
  sGroupBox4->setObjectName("sGroupBox4");
  auto* grid = new QGridLayout(sGroupBox4);
  constexpr const char* labelNames[5] = {"lblWaveLength", "lblAmplitude", "lblShift", "lblX", "lblY"};
  for (size_t i = 0; i < FLabels.size(); ++i) {
    FLabels[i] = new QLabel(sGroupBox4);
    FLabels[i]->setObjectName(labelNames[i]);
  }
  // The first three labels head the columns and the last two name the rows, so the order of
  // labelNames decides where each caption lands.
  for (int32_t column = 0; column < 3; ++column) grid->addWidget(FLabels[column], 0, column + 1, Qt::AlignCenter);
  grid->addWidget(FLabels[3], 1, 0);
  grid->addWidget(FLabels[4], 2, 0);
  constexpr const char* editNames[kWaveEditCount] = {"edXLen", "edXAmp", "edXOfs", "edYLen", "edYAmp", "edYOfs"};
  // The index is at once the TWaveEdit value, the place in editNames and the grid cell, so the
  // three orders must agree. For e = 4, edYAmp, the row is 1 + 4 / 3 = 2 and the column 1 + 4 % 3
  // = 2, under lblAmplitude and beside lblY.
  for (int32_t e = 0; e < kWaveEditCount; ++e) {
    const auto edit = static_cast<TWaveEdit>(e);
    FEdits[e] = new TDecimalSpinEdit(sGroupBox4);
    FEdits[e]->setObjectName(editNames[e]);
    FEdits[e]->SetDecimals(0);
    FEdits[e]->setMaximumWidth(70);
    grid->addWidget(FEdits[e], 1 + e / 3, 1 + e % 3);
    FEdits[e]->OnChange = [this, edit] { Guarded([this, edit] { editExit(edit); }); };
    FEdits[e]->OnSpin = [this, edit](bool up) { Guarded([this, edit, up] { upDownClick(edit, up); }); };
  }
  Content().insertWidget(TextRowsIndex() + 1, sGroupBox4);
  TfrWavyText::Retranslate();
}

void TfrWavyText::Retranslate() {
  TfrPolygonText::Retranslate();
  constexpr const char* constants[5] = {"frwavytext.WaveLength", "frwavytext.Amplitude", "frwavytext.Shift",
                                        "frwavytext.X", "frwavytext.Y"};
  for (size_t i = 0; i < FLabels.size(); ++i) FLabels[i]->setText(lc(constants[i]));
  // A marked edit already shows its message in the old language, so it is set again. Unmarked
  // edits have no such tooltip, and a property never set reads as false.
  for (TDecimalSpinEdit* edit : FEdits)
    if (edit->property("notANumber").toBool()) edit->setToolTip(lc("frwavytext.NotANumber"));
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(ActionFrameTitle("acShapeAddWavyText.Caption", ShapeCount())));
}

// Compares addresses, so the answer is false for the six wave edits and true for every other field
// of the panel.
bool TfrWavyText::PutsBackApplied(const TDecimalSpinEdit& field) const {
  return std::find(FEdits.begin(), FEdits.end(), &field) == FEdits.end();
}

bool TfrWavyText::Marked(TWaveEdit edit) const { return FEdits[static_cast<size_t>(edit)]->property("notANumber").toBool(); }

void TfrWavyText::editExit(TWaveEdit edit) {
  TDecimalSpinEdit& field = WaveEdit(edit);
  const QString point = QLocale().decimalPoint();
  // The rules get the raw text with the locale's decimal sign, not a parsed value, so they can
  // report an entry that is not a number. A locale giving no sign falls back to a point.
  const TWaveWrite result = FRules.EditExit(edit, field.Text(), point.isEmpty() ? '.' : point.at(0).toLatin1());
  const bool bad = result == TWaveWrite::wwNotANumber;
  // This property is the lasting record of the mark, read by Marked and Retranslate. The border
  // and tooltip must change along with it, and any other result clears all three.
  field.setProperty("notANumber", bad);
  field.LineEdit().setStyleSheet(bad ? "QLineEdit { border: 1px solid #C00000; background: #FFE8E8; }" : QString());
  field.setToolTip(bad ? lc("frwavytext.NotANumber") : QString());
}

void TfrWavyText::upDownClick(TWaveEdit edit, bool up) {
  // The up-down moves its own position from the number the edit shows, then its edit is written.
  TDecimalSpinEdit& field = WaveEdit(edit);
  const std::optional<double> shown = ParseDecimalText(field.Text());
  // Text that does not parse counts as 0, so a step up from it gives 1. Halves go to the even
  // neighbour in the default rounding mode: 2.5 becomes 2 and steps up to 3.
  const double position = std::nearbyint(shown.value_or(0)) + (up ? 1 : -1);
  field.SetValue(std::clamp(position, 0.0, double(kWaveMax)));
  // Goes through the same path as typing, which writes the new number and updates the mark left by
  // an earlier bad entry.
  editExit(edit);
}

void TfrWavyText::UpdateFromShapes() {
  TfrPolygonText::UpdateFromShapes();
  const TWavyTextView view = FRules.Refresh();
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  for (int32_t e = 0; e < kWaveEditCount; ++e) {
    // A refresh replaces whatever was typed, including unreadable text, so the mark, border and
    // tooltip that belonged to it are cleared as well.
    FEdits[e]->SetValue(view.Positions[static_cast<size_t>(e)]);
    FEdits[e]->setProperty("notANumber", false);
    FEdits[e]->LineEdit().setStyleSheet(QString());
    FEdits[e]->setToolTip(QString());
  }
}

// --- TfrMemoShape ---------------------------------------------------------------------------------

TfrMemoShape::TfrMemoShape(IFrameHost& host, QWidget* parent) : TfrTextBaseShape(host, parent), FRules(Binding()) {
  setObjectName("frMemoShape");
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  reText = new QPlainTextEdit(box);
  reText->setObjectName("reText");
  reText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reText->setFixedHeight(90);
  // Key releases and loss of focus reach the panel through this filter. They are the moments when
  // the memo's text is handed to the rules.
  reText->installEventFilter(this);
  chbAutoSize = new QCheckBox(box);
  chbAutoSize->setObjectName("chbAutoSize");
  chbWordWrap = new QCheckBox(box);
  chbWordWrap->setObjectName("chbWordWrap");
  lblLineHeight = new QLabel(box);
  lblLineHeight->setObjectName("lblLineHeight");
  sLineHeightEdit1 = new TDecimalSpinEdit(box);
  sLineHeightEdit1->setObjectName("sLineHeightEdit1");
  sLineHeightEdit1->SetDecimals(0);
  sLineHeightEdit1->setMaximumWidth(90);
  cbbAlignment = new QComboBox(box);
  cbbAlignment->setObjectName("cbbAlignment");
  // The item order is the index that AlignmentChanged receives and view.Alignment selects, so
  // reordering the items would change their meaning.
  cbbAlignment->addItems({"LeftJustify", "RightJustify", "Center"});
  cbbAlignment->setVisible(false);
  grid->addWidget(reText, 0, 0, 1, 2);
  grid->addWidget(chbAutoSize, 1, 0);
  grid->addWidget(chbWordWrap, 1, 1);
  grid->addWidget(lblLineHeight, 2, 0);
  grid->addWidget(sLineHeightEdit1, 2, 1, Qt::AlignRight);
  Content().insertWidget(TextRowsIndex(), box);
  SpacingGroup().setVisible(false);

  // textChanged also fires for setPlainText, so FRefreshing keeps a refresh from counting as an
  // edit. TextEdited carries no text; the content follows later through TextExit.
  connect(reText, &QPlainTextEdit::textChanged, this, [this] {
    if (!FRefreshing) FRules.TextEdited();
  });
  connect(chbAutoSize, &QCheckBox::clicked, this,
          [this](bool checked) { Guarded([this, checked] { FRules.AutoSizeClicked(checked); }); });
  connect(chbWordWrap, &QCheckBox::clicked, this,
          [this](bool checked) { Guarded([this, checked] { FRules.WordWrapClicked(checked); }); });
  connect(cbbAlignment, &QComboBox::activated, this,
          [this](int index) { Guarded([this, index] { FRules.AlignmentChanged(index); }); });
  sLineHeightEdit1->OnChange = [this] { Guarded([this] { lineHeightChange(sLineHeightEdit1->Value()); }); };
  sLineHeightEdit1->OnSpin = [this](bool up) {
    Guarded([this, up] {
      // Steps are whole numbers. An empty field counts as 0, so a step down gives -1, and a step
      // up from 10 stays at 10.
      const double next = std::clamp(std::nearbyint(sLineHeightEdit1->Value().value_or(0)) + (up ? 1 : -1), -3.0, 10.0);
      sLineHeightEdit1->SetValue(next);
      lineHeightChange(next);
    });
  };
  TfrMemoShape::Retranslate();
}

void TfrMemoShape::Retranslate() {
  TfrTextBaseShape::Retranslate();
  chbAutoSize->setText(lc("frmemoshape.chbAutoSize.Caption"));
  chbWordWrap->setText(lc("frmemoshape.chbWordWrap.Caption"));
  lblLineHeight->setText(lc("frmemoshape.lblLineHeight.Caption"));
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(ActionFrameTitle("acShapeAddMemo.Caption", ShapeCount())));
}

// Qt returns lines parted by a bare line feed, while the rules work with carriage return and line
// feed, so "a\nb" leaves as "a\r\nb". UpdateFromShapes relies on this same form to compare texts.
std::u16string TfrMemoShape::EditText() const {
  return reText->toPlainText().replace("\n", "\r\n").toStdU16String();
}

// Key release hands over the text while typing, and loss of focus catches changes made without a
// key, such as a paste by mouse. The event is still passed to the base class, so the editor
// handles it as usual.
bool TfrMemoShape::eventFilter(QObject* watched, QEvent* event) {
  if (watched == reText && (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut))
    Guarded([this] { FRules.TextExit(EditText()); });
  return TfrTextBaseShape::eventFilter(watched, event);
}

// The rules may answer with a number to show in place of the entry. Without one the field keeps
// what it has.
void TfrMemoShape::lineHeightChange(std::optional<double> value) {
  if (std::optional<double> shows = FRules.LineHeightChanged(value)) sLineHeightEdit1->SetValue(*shows);
}

void TfrMemoShape::UpdateFromShapes() {
  TfrTextBaseShape::UpdateFromShapes();
  const TMemoView view = FRules.Refresh();
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  {
    TFlagHold hold(FRefreshing);
    // setPlainText resets the caret and the undo history, so it runs only when the text really
    // differs. The hold covers just this block, since the other widgets use signal blockers.
    if (EditText() != view.Text) reText->setPlainText(QString::fromStdU16String(view.Text).replace("\r\n", "\n"));
  }
  // With no line height in the view, the field keeps its last number.
  if (view.LineHeight) sLineHeightEdit1->SetValue(*view.LineHeight);
  const QSignalBlocker holdWrap(chbWordWrap), holdAlign(cbbAlignment), holdAuto(chbAutoSize);
  chbWordWrap->setChecked(view.WordWrap);
  cbbAlignment->setCurrentIndex(view.Alignment);
  chbAutoSize->setChecked(view.AutoSize);
}

}  // namespace vistrel::editors
