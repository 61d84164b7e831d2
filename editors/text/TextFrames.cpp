/*
 * Builds the text frames' controls and links them to the rule objects, which do the reading and
 * writing of shapes. A user event passes through Guarded to a rule, and the rule's answer is shown
 * in the control. In the other direction UpdateFromShapes asks the rules for a view and fills the
 * controls, taking care that this isn't mistaken for input. TfrTextShape adds the text and
 * AutoSize rows with rules of its own over the same binding, and its overrides call the base
 * versions first.
 */
#include "editors/text/TextFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QStringListModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/text/SymbolDialog.h"
#include "platform/fonts/Fonts.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtFontFamilies.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// Names, bits, icons and hints of the style buttons share one index, 0 to 3, so a change of order
// has to be made in all of them and in UpdateFromShapes.
constexpr const char* kStyleNames[4] = {"sBitBold", "sBitItal", "sBitUnder", "sBitstrike"};
constexpr uint32_t kStyleBits[4] = {cTextBold, cTextItalic, cTextUnderline, cTextStrikeOut};
// In the order the buttons stand, which is not the order of the alignment values: the middle
// button, index 1, sets value 2.
constexpr const char* kAlignNames[3] = {"sBitleft", "sBitcenter", "sBitright"};
// The alignment each button sets: left 0, centre 2, right 1.
constexpr int32_t kAlignValues[3] = {taLeftJustify, taCenter, taRightJustify};
// In the order of TTextEdit, since the index is cast to that enum.
constexpr const char* kEditNames[3] = {"edFontHeightPts", "soutlinewidth", "sSpinEdit1"};

QToolButton* makeToggle(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setFixedSize(26, 24);
  button->setIconSize(QSize(18, 16));
  // A click leaves the keyboard focus where it was; the click handlers then move it to the scroll
  // box themselves.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// The style letters and the alignment and outline pictures, drawn rather than spelled.
QIcon styleIcon(int32_t index, const QColor& ink) {
  QPixmap pixmap(18, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Serif");
  font.setPixelSize(14);
  // Each letter shows its own effect: a bold B, an italic I, an underlined U and a struck-out S.
  font.setBold(index == 0);
  font.setItalic(index == 1);
  font.setUnderline(index == 2);
  font.setStrikeOut(index == 3);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar("BIUS"[index])));
  return QIcon(pixmap);
}

QIcon alignIcon(int32_t index, const QColor& ink) {
  QPixmap pixmap(18, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QPen(ink, 2));
  // Four lines at heights 2, 6, 10 and 14, long and short by turns. A short one of 10 starts at 1
  // for left, (18 - 10) / 2 = 4 for centre and 17 - 10 = 7 for right.
  for (int32_t line = 0; line < 4; ++line) {
    const int32_t length = line % 2 == 0 ? 16 : 10;
    const int32_t left = index == 0 ? 1 : index == 1 ? (18 - length) / 2 : 17 - length;
    painter.drawLine(left, 2 + line * 4, left + length, 2 + line * 4);
  }
  return QIcon(pixmap);
}

QIcon outlineIcon(const QColor& ink) {
  QPixmap pixmap(18, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  font.setBold(true);
  QPainterPath path;
  // Taken as a path and stroked without a brush, which leaves the letter hollow; drawText would
  // fill it.
  path.addText(3, 14, font, "A");
  painter.setPen(QPen(ink, 1));
  painter.drawPath(path);
  return QIcon(pixmap);
}

}  // namespace

// The base class is built first, so its binding and title bar are there for the rules and the
// controls added here.
TfrTextBaseShape::TfrTextBaseShape(IFrameHost& host, QWidget* parent)
    : TfrShape(host, parent), FTextRules(Binding(), host.Contacts()) {
  setObjectName("frTextBaseShape");
  const QColor ink = palette().color(QPalette::ButtonText);

  // The binding check box and the field list stand in the title bar.
  if (auto* bar = findChild<QWidget*>("pnlTitle"); bar && bar->layout()) {
    datatable = new QCheckBox(bar);
    datatable->setObjectName("datatable");
    combpola = new QComboBox(bar);
    combpola->setObjectName("combpola");
    combpola->setMinimumWidth(110);
    auto* row = static_cast<QHBoxLayout*>(bar->layout());
    row->addStretch(1);
    row->addWidget(datatable);
    row->addWidget(combpola);
  }
  // Both stay hidden until UpdateFromShapes finds a bound shape.
  datatable->setVisible(false);
  combpola->setVisible(false);

  auto* fontBox = new QWidget(this);
  auto* fontGrid = new QGridLayout(fontBox);
  fontGrid->setContentsMargins(0, 0, 0, 0);
  cbbFontName = new QFontComboBox(fontBox);
  cbbFontName->setObjectName("cbbFontName");
  cbbFontName->setEditable(true);
  cbbFontName->setMinimumWidth(120);
  // Each family once, without Qt's foundry tags, which no text shape could match.
  if (auto* families = qobject_cast<QStringListModel*>(cbbFontName->model()))
    families->setStringList(qt::FontFamilies());
  // The edits are made together so that one loop can wire them. The layouts they are added to
  // further down give them their final parents: the font box, the outline group and the spacing
  // group.
  for (int32_t e = 0; e < 3; ++e) {
    FTextEdits[e] = new TDecimalSpinEdit(this);
    FTextEdits[e]->setObjectName(kEditNames[e]);
    FTextEdits[e]->SetDecimals(2);
    FTextEdits[e]->setMaximumWidth(90);
    const auto edit = static_cast<TTextEdit>(e);
    // The edit is captured by value, as the loop variable is gone by the time a key arrives.
    FTextEdits[e]->OnKeyDown = [this, edit](int32_t key) { Guarded([this, edit, key] { textEditKeyDown(edit, key); }); };
  }
  // Sizes show one decimal in place of the two set in the loop.
  FTextEdits[0]->SetDecimals(1);
  fontGrid->addWidget(cbbFontName, 0, 0, 1, 2);
  fontGrid->addWidget(FTextEdits[0], 0, 2);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(2);
  for (int32_t i = 0; i < 4; ++i) {
    FStyleButtons[i] = makeToggle(fontBox, kStyleNames[i]);
    FStyleButtons[i]->setIcon(styleIcon(i, ink));
    buttonRow->addWidget(FStyleButtons[i]);
    // clicked comes from the user's press and not from setChecked, so UpdateFromShapes can set
    // these buttons without running the handler.
    connect(FStyleButtons[i], &QToolButton::clicked, this, [this, i] { Guarded([this, i] { styleClicked(i); }); });
  }
  buttonRow->addSpacing(6);
  for (int32_t i = 0; i < 3; ++i) {
    FAlignButtons[i] = makeToggle(fontBox, kAlignNames[i]);
    FAlignButtons[i]->setIcon(alignIcon(i, ink));
    buttonRow->addWidget(FAlignButtons[i]);
    connect(FAlignButtons[i], &QToolButton::clicked, this, [this, i] { Guarded([this, i] { alignClicked(i); }); });
  }
  buttonRow->addSpacing(6);
  sBitoutline = makeToggle(fontBox, "sBitoutline");
  sBitoutline->setIcon(outlineIcon(ink));
  buttonRow->addWidget(sBitoutline);
  buttonRow->addStretch(1);
  connect(sBitoutline, &QToolButton::clicked, this, [this] { Guarded([this] { outlineClicked(); }); });
  fontGrid->addLayout(buttonRow, 1, 0, 1, 3);

  lblFontColour = new QLabel(fontBox);
  lblFontColour->setObjectName("lblFontColour");
  symbolbutton = new QPushButton(fontBox);
  symbolbutton->setObjectName("symbolbutton");
  symbolbutton->setVisible(false);
  fontGrid->addWidget(lblFontColour, 2, 0, 1, 2);
  fontGrid->addWidget(symbolbutton, 2, 2);
  sColorPanel1 = new TsColorPanel(fontBox);
  sColorPanel1->setObjectName("sColorPanel1");
  sColorPanel1->SetSwatchColors(PanelSwatchColors());
  // No hold of its own: a refresh setting the one shape's colour writes that same colour back.
  sColorPanel1->OnChange = [this] {
    // While a screen pick is going on the colour under the pointer is shown but not written, so
    // the texts don't change with each move.
    Guarded([this] {
      if (!sColorPanel1->IsPicking()) FTextRules.FontColorChanged(sColorPanel1->CurrentColor());
    });
  };
  // A screen pick reports its moves as changes; the colour taken is written once it ends.
  sColorPanel1->OnPickEnd = [this](bool taken) {
    // A pick given up writes nothing.
    if (taken) Guarded([this] { FTextRules.FontColorChanged(sColorPanel1->CurrentColor()); });
  };
  fontGrid->addWidget(sColorPanel1, 3, 0, 1, 3, Qt::AlignLeft);
  fontGrid->setColumnStretch(1, 1);

  sGroutline = new QGroupBox(this);
  sGroutline->setObjectName("sGroutline");
  auto* outlineGrid = new QGridLayout(sGroutline);
  lblOutlineColour = new QLabel(sGroutline);
  lblOutlineColour->setObjectName("lblOutlineColour");
  soutlinecolor = new TsColorSelectEx(sGroutline);
  soutlinecolor->setObjectName("soutlinecolor");
  soutlinecolor->setFixedSize(60, 22);
  soutlinecolor->SetImgWidth(48);
  soutlinecolor->SetImgHeight(12);
  soutlinecolor->OnChange = [this] { Guarded([this] { FTextRules.OutlineColorChanged(soutlinecolor->ColorValue()); }); };
  lblOutlineWidth = new QLabel(sGroutline);
  lblOutlineWidth->setObjectName("lblOutlineWidth");
  outlineGrid->addWidget(lblOutlineColour, 0, 0);
  outlineGrid->addWidget(soutlinecolor, 0, 1, Qt::AlignRight);
  outlineGrid->addWidget(lblOutlineWidth, 1, 0);
  outlineGrid->addWidget(FTextEdits[1], 1, 1, Qt::AlignRight);

  sGroupBox3 = new QGroupBox(this);
  sGroupBox3->setObjectName("sGroupBox3");
  auto* spacingRow = new QHBoxLayout(sGroupBox3);
  sLabel1 = new QLabel(sGroupBox3);
  sLabel1->setObjectName("sLabel1");
  spacingRow->addWidget(sLabel1, 1);
  spacingRow->addWidget(FTextEdits[2]);

  // Placed at fixed positions ahead of what the base frame has put in the content: font, outline,
  // spacing.
  Content().insertWidget(0, fontBox);
  Content().insertWidget(1, sGroutline);
  Content().insertWidget(2, sGroupBox3);

  // Sent when the user picks a list entry, not when the code changes the index.
  connect(cbbFontName, &QComboBox::textActivated, this,
          [this](const QString& name) { Guarded([this, name] { fontChosen(name); }); });
  // Covers a typed name. The signal also comes when the edit just loses focus, so the modified
  // flag tells real typing from passing through, and clearing it keeps the same name from being
  // applied twice.
  connect(cbbFontName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    Guarded([this] {
      if (cbbFontName->lineEdit()->isModified()) fontChosen(cbbFontName->currentText());
      cbbFontName->lineEdit()->setModified(false);
    });
  });
  connect(datatable, &QCheckBox::clicked, this, [this] { Guarded([this] { datatableClick(); }); });
  connect(combpola, &QComboBox::activated, this, [this](int index) { Guarded([this, index] { combpolaSelect(index); }); });
  // Named with its class because a derived frame isn't built yet at this point; TfrTextShape calls
  // its own version at the end of its constructor.
  TfrTextBaseShape::Retranslate();
}

TfrTextBaseShape::~TfrTextBaseShape() = default;

// Made on first use and then kept, with this frame as its Qt parent and owner. Callers get the
// same dialog each time, with its font and selection as they were left.
TmxSymbolDlg& TfrTextBaseShape::SymbolDialog() {
  if (!mxSymbolDlg1) {
    mxSymbolDlg1 = new TmxSymbolDlg(this);
    mxSymbolDlg1->SetCaptions(lang::LangConstant("SymCaption"), lang::LangConstant("symInsert"),
                              lang::LangConstant("strBtnOk"));
  }
  return *mxSymbolDlg1;
}

// Sets all the texts that depend on the language, and can be called again at any time. The symbol
// dialog is included only if it has been made, since SymbolDialog() gives a new one its captions.
void TfrTextBaseShape::Retranslate() {
  TfrShape::Retranslate();
  cbbFontName->setToolTip(QString());
  FTextEdits[0]->setToolTip(lc("frtextbaseshape.edFontHeightPts.Hint"));
  const char* styleHints[4] = {"frtextbaseshape.sBitBold.Hint", "frtextbaseshape.sBitItal.Hint",
                               "frtextbaseshape.sBitUnder.Hint", "frtextbaseshape.sBitstrike.Hint"};
  for (int32_t i = 0; i < 4; ++i) FStyleButtons[i]->setToolTip(lc(styleHints[i]));
  const char* alignHints[3] = {"frtextbaseshape.sBitleft.Hint", "frtextbaseshape.sBitcenter.Hint",
                               "frtextbaseshape.sBitright.Hint"};
  for (int32_t i = 0; i < 3; ++i) FAlignButtons[i]->setToolTip(lc(alignHints[i]));
  sBitoutline->setToolTip(lc("frtextbaseshape.sBitoutline.Hint"));
  lblFontColour->setText(lc("frtextbaseshape.lblFontColour.Caption"));
  sGroutline->setTitle(lc("dlgoutline"));
  lblOutlineColour->setText(lc("dlgcolor"));
  lblOutlineWidth->setText(lc("dlgwidth"));
  sLabel1->setText(lc("frtextbaseshape.sLabel1.Caption"));
  datatable->setText(lc("frtextbaseshape.datatable.Caption"));
  symbolbutton->setText(lc("frtextbaseshape.symbolbutton.Caption"));
  if (mxSymbolDlg1)
    mxSymbolDlg1->SetCaptions(lang::LangConstant("SymCaption"), lang::LangConstant("symInsert"),
                              lang::LangConstant("strBtnOk"));
  // The tip is a translated sentence around a family name, so it has to be built anew for the name
  // now shown.
  updateFontTip(cbbFontName->currentText().toStdString());
}

// Tells the user which family really draws the text, which may differ from the name chosen if that
// font isn't installed.
void TfrTextBaseShape::updateFontTip(const std::string& name) {
  // Also catches the single blank shown when the bound texts use different fonts.
  if (rtl::Trim(name).empty()) {
    cbbFontName->setToolTip(QString());
    return;
  }
  try {
    const fonts::TFontMatch match = fonts::MatchFont(name, false, false);
    cbbFontName->setToolTip(
        QString::fromStdString(lang::LangFormat("frtextbaseshape.cbbFontName.Drawn", {match.Family})));
  } catch (const fonts::EFontError&) {
    cbbFontName->setToolTip(QString());
  }
}

// Fills the controls from the rules' view. With nothing bound they keep what they showed. For a
// shape that isn't a text only the field controls and the spin handlers are set, and the font
// controls keep their earlier values.
void TfrTextBaseShape::UpdateFromShapes() {
  TfrShape::UpdateFromShapes();
  const TTextFrameView view = FTextRules.Refresh();
  if (!view.Bound) return;
  if (mxSymbolDlg1)
    mxSymbolDlg1->SetCaptions(lang::LangConstant("SymCaption"), lang::LangConstant("symInsert"),
                              lang::LangConstant("strBtnOk"));
  {
    // Emptying and refilling the list changes its current index several times; the blockers keep
    // those steps from being signalled.
    const QSignalBlocker holdBox(datatable), holdList(combpola);
    datatable->setVisible(true);
    datatable->setEnabled(view.DataTableEnabled);
    datatable->setChecked(view.DataTableChecked);
    combpola->clear();
    for (const std::string& item : view.FieldItems) combpola->addItem(QString::fromStdString(item));
    // An index of -1, for a name that is no contact field, leaves the list with no choice.
    combpola->setCurrentIndex(view.FieldIndex);
    combpola->setVisible(view.FieldListVisible);
    combpola->setEnabled(view.FieldListEnabled);
  }
  for (int32_t e = 0; e < 3; ++e) {
    const auto edit = static_cast<TTextEdit>(e);
    FTextEdits[e]->OnSpin = [this, edit](bool up) { Guarded([this, edit, up] { textEditSpin(edit, up); }); };
  }
  // Past this point the view holds a text's values; for another shape they would be mere defaults.
  if (!view.IsText) return;
  soutlinecolor->SetColorValue(view.OutlineColor);
  soutlinecolor->setEnabled(view.OutlineControlsEnabled);
  FTextEdits[1]->setEnabled(view.OutlineControlsEnabled);
  FTextEdits[1]->SetValue(view.OutlineWidth);
  FTextEdits[0]->SetValue(view.FontHeightPts);
  FTextEdits[2]->SetValue(view.Spacing);
  sBitoutline->setChecked(view.Outline);
  const bool styles[4] = {view.Bold, view.Italic, view.Underline, view.StrikeOut};
  for (int32_t i = 0; i < 4; ++i) FStyleButtons[i]->setChecked(styles[i]);
  // Compares values rather than indexes, because the buttons stand left, centre, right while the
  // values run left, right, centre.
  for (int32_t i = 0; i < 3; ++i) FAlignButtons[i]->setChecked(kAlignValues[i] == view.Alignment);
  {
    const QSignalBlocker hold(cbbFontName);
    const QString name = QString::fromStdString(view.FontName);
    // An unlisted font, or the blank for mixed fonts, gives -1, which empties the edit. The name
    // is therefore written after the index; the other way round it would be lost.
    cbbFontName->setCurrentIndex(cbbFontName->findText(name, Qt::MatchFixedString));
    cbbFontName->setEditText(name);
    // The name came from the shapes, so leaving the box must not apply it as if it had been typed.
    cbbFontName->lineEdit()->setModified(false);
  }
  updateFontTip(cbbFontName->currentText().toStdString());
  // Setting the panel's colour runs its OnChange, which writes to all bound texts. For one text
  // that repeats the colour it has, but several would all take the first one's colour, so for them
  // only the selector inside the panel is set.
  if (ShapeCount() == 1)
    sColorPanel1->SetCurrentColor(view.FontColor);
  else
    sColorPanel1->sColorSelect()->SetColorValue(view.FontColor);
}

// Shared by the list choice and the typed name. The name goes to the rule as given, without a
// check that such a font exists; the tip shows what is drawn in its place.
void TfrTextBaseShape::fontChosen(const QString& name) {
  FTextRules.FontNameChanged(name.toStdString());
  updateFontTip(name.toStdString());
}

// No value means that the edit already shows the right thing. Leaving it untouched keeps the
// user's text from being rewritten while they type.
void TfrTextBaseShape::showTextEdit(TTextEdit edit, std::optional<double> shows) {
  if (shows) TextEdit(edit).SetValue(*shows);
}

// The key decides whether the value is written now or held. A value out of range comes back
// corrected: Enter on 300 in the size edit shows 250.
void TfrTextBaseShape::textEditKeyDown(TTextEdit edit, int32_t key) {
  showTextEdit(edit, FTextRules.EditKeyDown(edit, key, TextEdit(edit).Value()));
}

// The rule works out the next value and answers it, so the edit doesn't step by itself and both
// stay within one range.
void TfrTextBaseShape::textEditSpin(TTextEdit edit, bool up) {
  showTextEdit(edit, FTextRules.Spin(edit, TextEdit(edit).Value(), up));
}

// Takes the focus away from an edit that had it, which also ends the editing there.
void TfrTextBaseShape::focusScrollBox() { ScrollBox().setFocus(); }

void TfrTextBaseShape::styleClicked(int32_t index) {
  // The button has toggled itself; the rule decides from the state it showed.
  QToolButton& button = *FStyleButtons[index];
  // Hence the negation: a bold button that was on is now unchecked, so the rule is told "was on",
  // clears the bit and answers off. If the rule refuses during an update, its answer undoes the
  // toggle.
  button.setChecked(FTextRules.StyleClicked(kStyleBits[index], !button.isChecked()));
  focusScrollBox();
}

void TfrTextBaseShape::alignClicked(int32_t index) {
  // The buttons toggle one by one, so this makes them act as a group. It also switches the active
  // button back on when it is pressed again, as one alignment must always be shown.
  for (int32_t i = 0; i < 3; ++i) FAlignButtons[i]->setChecked(i == index);
  FTextRules.AlignmentClicked(kAlignValues[index]);
  focusScrollBox();
}

// Uses the same negation as styleClicked. The colour and width follow the rule's answer, which
// matches what a refresh would set.
void TfrTextBaseShape::outlineClicked() {
  const bool on = FTextRules.OutlineClicked(!sBitoutline->isChecked());
  sBitoutline->setChecked(on);
  soutlinecolor->setEnabled(on);
  FTextEdits[1]->setEnabled(on);
  focusScrollBox();
}

// Qt has already changed the check mark, so isChecked() is the wanted state, unlike the previous
// state which the style rule asks for. With no field in the list the index is -1, and the rule
// then takes the first field.
void TfrTextBaseShape::datatableClick() {
  FTextRules.DataTableClicked(datatable->isChecked(), combpola->currentIndex());
  Binding().SetDocument(Document());
}

void TfrTextBaseShape::combpolaSelect(int32_t index) { FTextRules.FieldSelected(index); }

// --- TfrTextShape -----------------------------------------------------------------------------------

TfrTextShape::TfrTextShape(IFrameHost& host, QWidget* parent) : TfrTextBaseShape(host, parent), FRules(Binding()) {
  setObjectName("frTextShape");
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  edText = new QLineEdit(box);
  edText->setObjectName("edText");
  chbAutoSize = new QCheckBox(box);
  chbAutoSize->setObjectName("chbAutoSize");
  column->addWidget(edText);
  column->addWidget(chbAutoSize);
  Content().insertWidget(TextRowsIndex(), box);
  // textEdited comes from typing and not from setText, so filling the edit in a refresh doesn't
  // count as the user's change.
  connect(edText, &QLineEdit::textEdited, this, [this] { FRules.TextEdited(); });
  // Sent on Enter and on loss of focus, typed or not; TextExit sorts out the cases where nothing
  // was edited.
  connect(edText, &QLineEdit::editingFinished, this,
          [this] { Guarded([this] { FRules.TextExit(edText->text().toStdU16String()); }); });
  connect(chbAutoSize, &QCheckBox::clicked, this,
          [this](bool checked) { Guarded([this, checked] { FRules.AutoSizeClicked(checked); }); });
  TfrTextShape::Retranslate();
}

void TfrTextShape::Retranslate() {
  TfrTextBaseShape::Retranslate();
  chbAutoSize->setText(lc("frtextshape.chbAutoSize.Caption"));
  // Builds the title directly instead of calling FRules.Refresh, which would forget that the user
  // has typed something not yet written. With no shape bound the title is left as the base class
  // set it.
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(FrameTitle(ShapeCount(), "frtextshape.Title", "frtextshape.TitleItems")));
}

void TfrTextShape::UpdateFromShapes() {
  TfrTextBaseShape::UpdateFromShapes();
  // Also clears the edited mark, which fits here because the edit is filled anew just below.
  const TTextShapeView view = FRules.Refresh();
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  // Keeps setText and setChecked from signalling the new values as changes.
  const QSignalBlocker holdText(edText), holdAuto(chbAutoSize);
  edText->setText(QString::fromStdU16String(view.Text));
  chbAutoSize->setChecked(view.AutoSize);
}

}  // namespace vistrel::editors
