/*
 * Draws the paper-format editor and its new-format dialog in Qt and keeps no editing rules of its
 * own. A widget's signal goes to a method of TFormatEditorModel, and Refresh then copies the
 * model's public fields back into the widgets, so the model is the one source of what is shown.
 * FRefreshing and signal blockers keep that copying from coming back as user input. The numeric
 * edits hold their own typed text until Commit accepts or refuses it. Prepare must run before the
 * window is shown: it sets the captions, has the model load its data and then calls Refresh.
 */
#include "printing/paper/FormatEditorDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperSettingsWidgets.h"

namespace vistrel::printing {
namespace {

using qt::qs;
QString caption(const char* name) { return qs(lang::LangConstant(name)); }

// The labels below the sheet in browse mode take this much of the group.
constexpr int LabelRoom = 100;

// Signals stay blocked throughout, because clearing, filling and setting the index would each
// raise currentIndexChanged and be taken for a choice by the user. An index of -1 leaves nothing
// chosen.
void showItems(QComboBox* box, const std::vector<std::string>& items, int32_t index) {
  const QSignalBlocker block(box);
  // The items are rebuilt only when the count or a text differs; Refresh runs after nearly every
  // action, and usually just the index has moved.
  bool same = box->count() == int(items.size());
  for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == qs(items[i]);
  if (!same) {
    box->clear();
    for (const std::string& item : items) box->addItem(qs(item));
  }
  box->setCurrentIndex(index);
}

// The same for a list box. Leaving equal items in place also keeps the list's scroll position when
// the user merely clicks another row.
void showItems(QListWidget* list, const std::vector<std::string>& items, int32_t index) {
  const QSignalBlocker block(list);
  bool same = list->count() == int(items.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == qs(items[i]);
  if (!same) {
    list->clear();
    for (const std::string& item : items) list->addItem(qs(item));
  }
  list->setCurrentRow(index);
}

// Return and the keypad's Enter both become VK_ENTER. A key the model does not tell apart becomes
// 0, which still reaches OnKeyDown.
int32_t keyCode(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_ENTER;
    default:
      return 0;
  }
}

}  // namespace

// --- TEditorSpinBox ---

TEditorSpinBox::TEditorSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  // With tracking on, valueChanged comes while the user types and not just at the end, so the
  // model receives intermediate values and decides by EditorTyping whether to apply them.
  setKeyboardTracking(true);
  setAccelerated(true);
  connect(this, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // Only a change that does not come from Show is passed on; otherwise each Refresh would write
    // its own values back into the model.
    if (!FShowing && OnValue) OnValue(value);
  });
}

// Puts the model's value and limits into the box without raising OnValue. FShown records the value
// even when the text is left alone, and Commit falls back to it.
void TEditorSpinBox::Show(double value, double minValue, double maxValue, double increment, int decimals,
                          bool enabled) {
  FShowing = true;
  const QSignalBlocker block(this);
  // Decimals come first, because QDoubleSpinBox rounds limits and values to the decimals in force;
  // after a change of unit the new limits would otherwise be cut to the old precision.
  setDecimals(decimals);
  // A maximum below the minimum is raised to it, which leaves the minimum as the one legal value
  // instead of an inverted range.
  setRange(minValue, std::max(minValue, maxValue));
  setSingleStep(increment);
  // The text of an edit the user is typing in stays his.
  if (!hasFocus() || std::abs(this->value() - value) > 0.5 * std::pow(10.0, -decimals)) setValue(value);
  FShown = value;
  setEnabled(enabled);
  FShowing = false;
}

QValidator::State TEditorSpinBox::validate(QString& input, int& pos) const {
  // Anything may be typed; what is not a number of the range is refused, with a word, on Enter
  // or on leaving, not changed into another value on the way.
  const QValidator::State state = QDoubleSpinBox::validate(input, pos);
  return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

// Judges the typed text, and is called on Enter and on loss of focus. An accepted value goes
// through setValue and so, if it changed, to OnValue; a refused one is replaced by FShown and
// reported through OnRefused. Returns false for a refusal.
bool TEditorSpinBox::Commit() {
  const std::string typed = cleanText().trimmed().toStdString();
  QString text = QString::fromStdString(typed);
  // A comma counts as a decimal point, so "3,5" reads as 3.5. Grouped digits are not understood:
  // "1,234.5" becomes "1.234.5", which is no number and is refused.
  text.replace(',', '.');
  bool number = false;
  const double value = text.toDouble(&number);
  // Half a unit of the last shown digit is tolerated at the limits, since those are shown rounded.
  // With 2 decimals and a maximum of 10, 10.004 passes and setValue brings it to 10.00, while
  // 10.01 is refused.
  const double unit = 0.5 * std::pow(10.0, -decimals());
  if (number && std::isfinite(value) && value >= minimum() - unit && value <= maximum() + unit) {
    // Taken here, as the user wrote it: the spin box itself would not read a decimal comma.
    setValue(value);
    return true;
  }
  {
    // The value the dialog showed last, not one the spin box took on the way while typing.
    const QSignalBlocker block(this);
    setValue(FShown);
    lineEdit()->setText(prefix() + textFromValue(FShown) + suffix());
  }
  const std::string low = lang::LangNumber(minimum(), decimals()), high = lang::LangNumber(maximum(), decimals());
  // A text that parsed but lies outside the limits gets the range message, other text the
  // not-a-number message. The old value is already back at this point: if a message box takes the
  // focus, the Commit in focusOutEvent reads the restored text, not the refused one.
  if (OnRefused) OnRefused(lang::LangFormat(number ? "fmtValueRange" : "fmtValueNumber", {typed, low, high}));
  return false;
}

void TEditorSpinBox::keyPressEvent(QKeyEvent* event) {
  const int32_t key = keyCode(event);
  // A refused Enter ends here. Accepting the event keeps it from travelling on to the dialog,
  // where Enter would press the default button.
  if (key == VK_ENTER && !Commit()) {
    event->accept();
    return;
  }
  // The model hears of the key before the base class acts on it, so when an arrow key steps the
  // value, OnValue already meets the state that the key set.
  if (OnKeyDown) OnKeyDown(key);
  QDoubleSpinBox::keyPressEvent(event);
}

void TEditorSpinBox::keyReleaseEvent(QKeyEvent* event) {
  QDoubleSpinBox::keyReleaseEvent(event);
  if (OnKeyUp) OnKeyUp();
}

// Commit runs before the base class, which would otherwise interpret the text by its own rules
// first. OnExit follows whether the text was accepted or refused.
void TEditorSpinBox::focusOutEvent(QFocusEvent* event) {
  Commit();
  QDoubleSpinBox::focusOutEvent(event);
  if (OnExit) OnExit();
}

// --- TNewFormat1 ---

TNewFormat1::TNewFormat1(QWidget* parent) : QDialog(parent) {
  setObjectName("NewFormat1");
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  group->setObjectName("group");
  auto* form = new QFormLayout(group);
  Catalog1 = new QComboBox(group);
  Catalog1->setObjectName("Catalog1");
  Catalog1->setEditable(true);
  // A vendor typed by hand stays in the edit line and is not added to the list; it is read from
  // there as text.
  Catalog1->setInsertPolicy(QComboBox::NoInsert);
  sNameLoc1 = new QLineEdit(group);
  sNameLoc1->setObjectName("sNameLoc1");
  sName1 = new QLineEdit(group);
  sName1->setObjectName("sName1");
  form->addRow(new QLabel(group), Catalog1);
  form->addRow(new QLabel(group), sNameLoc1);
  form->addRow(new QLabel(group), sName1);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // The handlers write each change straight into the model while Execute is showing the dialog.
  // Only the layout name makes the model judge the OK button again.
  connect(Catalog1, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (FModel) FModel->Catalog1 = text.toStdString();
  });
  connect(sNameLoc1, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (FModel) FModel->sNameLoc1 = text.toStdString();
  });
  connect(sName1, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!FModel) return;
    FModel->sName1 = text.toStdString();
    FModel->sName1Change();
    OKBtn->setEnabled(FModel->OKBtnEnabled);
  });
}

// Fills the widgets from the given model, runs the dialog and returns true for OK. After Cancel
// the model may still hold what was typed, because the handlers wrote it there, so a caller has to
// go by the result.
bool TNewFormat1::Execute(TNewFormatModel& dialog) {
  setWindowTitle(caption("strNewFormat"));
  findChild<QGroupBox*>("group")->setTitle(caption("nfGroup"));
  auto* form = static_cast<QFormLayout*>(findChild<QGroupBox*>("group")->layout());
  // The order must match the rows added in the constructor, as the labels are reached by row
  // number.
  const char* labels[3] = {"fmtManufacturer", "fmtFormatName", "fmtLayoutName"};
  for (int i = 0; i < 3; ++i)
    static_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget())->setText(caption(labels[i]));
  OKBtn->setText(caption("dlgok"));
  CancelBtn->setText(caption("dlgcancel"));
  // Detached while the fields are filled: the text signals would otherwise write half-filled
  // values into the model and judge the OK button too early.
  FModel = nullptr;
  Catalog1->clear();
  for (const std::string& vendor : dialog.CatalogItems) Catalog1->addItem(qs(vendor));
  Catalog1->setCurrentText(qs(dialog.Catalog1));
  sNameLoc1->setText(qs(dialog.sNameLoc1));
  sName1->setText(qs(dialog.sName1));
  OKBtn->setEnabled(dialog.OKBtnEnabled);
  FModel = &dialog;
  const bool ok = exec() == QDialog::Accepted;
  // The model belongs to the caller, so the pointer is dropped as soon as the dialog has closed.
  FModel = nullptr;
  if (ok) {
    dialog.Catalog1 = Catalog1->currentText().toStdString();
    dialog.sNameLoc1 = sNameLoc1->text().toStdString();
    dialog.sName1 = sName1->text().toStdString();
  }
  return ok;
}

// --- TAddFormat1 ---

TAddFormat1::TAddFormat1(TPaperState& state, Tdatamod& data, TFormatEditorHost host, QWidget* parent)
    : QDialog(parent) {
  setObjectName("AddFormat1");
  NewFormat1 = new TNewFormat1(this);
  // A handler supplied by the host takes precedence; the built-in dialog serves only when there is
  // none. This has to be settled before the host is moved into the model.
  if (!host.AskNewFormat) host.AskNewFormat = [this](TNewFormatModel& d) { return NewFormat1->Execute(d); };
  // The model must exist before buildWindow, which reads GroupWidth from it.
  FModel = std::make_unique<TFormatEditorModel>(state, data, std::move(host));
  buildWindow();
}

TAddFormat1::~TAddFormat1() = default;

// The array follows the order of TEditorEdit, whose value is the index: TMargin1 is 5 and gives
// the sixth box. A new edit has to be put at the same place in both.
TEditorSpinBox* TAddFormat1::spin(TEditorEdit edit) {
  TEditorSpinBox* boxes[] = {widthpap1, heightpap1, Width1, Height1, LMargin1, TMargin1, HSpace1, VSpace1, col1, row1};
  return boxes[static_cast<int>(edit)];
}

// Ties one box to its edit in the model. Refresh is skipped while the model says the user is
// typing, so the other widgets change only once the value is taken.
void TAddFormat1::connectSpin(TEditorSpinBox* box, TEditorEdit edit) {
  box->OnRefused = [this, edit](const std::string& message) {
    // The model goes back to its stored value and the window is refreshed before the message
    // appears, so the refused value is gone while the user reads it.
    FModel->RevertEdit(edit);
    Refresh();
    if (FModel->Host().ShowMessage) FModel->Host().ShowMessage(message);
    else qt::ProgramWarning(this, message);
  };
  box->OnKeyDown = [this, edit](int32_t key) {
    FModel->HSpace1KeyDown(edit, key);
    if (!FModel->EditorTyping) Refresh();
  };
  box->OnKeyUp = [this, edit] { FModel->Width1KeyUp(edit); };
  box->OnExit = [this, edit] {
    // Hiding or disabling a focused box inside Refresh takes its focus away and ends up here; the
    // model must not be changed while its fields are being copied.
    if (FRefreshing) return;
    FModel->HSpace1Exit(edit);
    Refresh();
  };
  box->OnValue = [this, edit](double value) {
    if (FRefreshing) return;
    FModel->SetEditValue(edit, value);
    if (!FModel->EditorTyping) Refresh();
  };
}

// Creates the widgets and connects them once. Captions and values are left empty for captions and
// Refresh, which find many widgets by object name or by order of creation, so renaming or
// reordering them here means changing captions too.
void TAddFormat1::buildWindow() {
  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  row->addLayout(left, 1);

  // sPanel3 for browsing and sPanel4 for editing share the left column; Refresh shows one of them
  // according to EditMode.
  sPanel3 = new QWidget(this);
  sPanel3->setObjectName("sPanel3");
  auto* browse = new QVBoxLayout(sPanel3);
  browse->setContentsMargins(0, 0, 0, 0);
  auto addLabel = [](QWidget* parent, QBoxLayout* layout, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    layout->addWidget(label);
  };
  addLabel(sPanel3, browse, "lbManufacturer");
  svendor1 = new QComboBox(sPanel3);
  svendor1->setObjectName("svendor1");
  browse->addWidget(svendor1);
  addLabel(sPanel3, browse, "lbSearch");
  ssearch1 = new QLineEdit(sPanel3);
  ssearch1->setObjectName("ssearch1");
  browse->addWidget(ssearch1);
  addLabel(sPanel3, browse, "lbFormatName");
  sLocname1 = new QListWidget(sPanel3);
  sLocname1->setObjectName("sLocname1");
  browse->addWidget(sLocname1, 2);
  addLabel(sPanel3, browse, "lbLayoutName");
  spapernam1 = new QListWidget(sPanel3);
  spapernam1->setObjectName("spapernam1");
  browse->addWidget(spapernam1, 1);
  sBitBtn7 = new QPushButton(sPanel3);
  sBitBtn7->setObjectName("sBitBtn7");
  browse->addWidget(sBitBtn7, 0, Qt::AlignLeft);
  left->addWidget(sPanel3, 1);

  sPanel4 = new QWidget(this);
  sPanel4->setObjectName("sPanel4");
  auto* edit = new QVBoxLayout(sPanel4);
  edit->setContentsMargins(0, 0, 0, 0);
  auto newSpin = [this](QWidget* parent, const char* name, TEditorEdit which) {
    auto* box = new TEditorSpinBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(90);
    connectSpin(box, which);
    return box;
  };
  auto* paper = new QGroupBox(sPanel4);
  paper->setObjectName("gbPaper");
  auto* paperGrid = new QGridLayout(paper);
  Papertype1 = new QComboBox(paper);
  Papertype1->setObjectName("Papertype1");
  Landscape1 = new QCheckBox(paper);
  Landscape1->setObjectName("Landscape1");
  widthpap1 = newSpin(paper, "widthpap1", TEditorEdit::widthpap1);
  heightpap1 = newSpin(paper, "heightpap1", TEditorEdit::heightpap1);
  paperGrid->addWidget(new QLabel(paper), 0, 0);
  paperGrid->addWidget(Papertype1, 0, 1);
  paperGrid->addWidget(Landscape1, 0, 2, 1, 2);
  paperGrid->addWidget(new QLabel(paper), 1, 0);
  paperGrid->addWidget(widthpap1, 1, 1);
  paperGrid->addWidget(new QLabel(paper), 1, 2);
  paperGrid->addWidget(heightpap1, 1, 3);
  edit->addWidget(paper);

  auto* size = new QGroupBox(sPanel4);
  size->setObjectName("gbSize");
  auto* sizeGrid = new QGridLayout(size);
  Width1 = newSpin(size, "Width1", TEditorEdit::Width1);
  Height1 = newSpin(size, "Height1", TEditorEdit::Height1);
  sizeGrid->addWidget(new QLabel(size), 0, 0);
  sizeGrid->addWidget(Width1, 0, 1);
  sizeGrid->addWidget(new QLabel(size), 0, 2);
  sizeGrid->addWidget(Height1, 0, 3);
  edit->addWidget(size);

  auto* cards = new QGroupBox(sPanel4);
  cards->setObjectName("gbLayout");
  auto* cardGrid = new QGridLayout(cards);
  Auto1 = new QCheckBox(cards);
  Auto1->setObjectName("Auto1");
  sBitBtn8 = new QPushButton(cards);
  sBitBtn8->setObjectName("sBitBtn8");
  cardGrid->addWidget(Auto1, 0, 0, 1, 4);
  cardGrid->addWidget(sBitBtn8, 1, 0, 1, 4, Qt::AlignLeft);
  col1 = newSpin(cards, "col1", TEditorEdit::col1);
  row1 = newSpin(cards, "row1", TEditorEdit::row1);
  LMargin1 = newSpin(cards, "LMargin1", TEditorEdit::LMargin1);
  TMargin1 = newSpin(cards, "TMargin1", TEditorEdit::TMargin1);
  HSpace1 = newSpin(cards, "HSpace1", TEditorEdit::HSpace1);
  VSpace1 = newSpin(cards, "VSpace1", TEditorEdit::VSpace1);
  // Each pair fills one grid row, starting at row 2 below Auto1 and sBitBtn8. TMargin1, with r = 1
  // and c = 1, gets its label in row 3, column 2 and its box in column 3. The labels are created
  // in the order in which captions names them.
  TEditorSpinBox* pairs[3][2] = {{col1, row1}, {LMargin1, TMargin1}, {HSpace1, VSpace1}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) {
      cardGrid->addWidget(new QLabel(cards), 2 + r, c * 2);
      cardGrid->addWidget(pairs[r][c], 2 + r, c * 2 + 1);
    }
  }
  tentcard1 = new QCheckBox(cards);
  tentcard1->setObjectName("tentcard1");
  cardGrid->addWidget(tentcard1, 5, 0, 1, 4);
  edit->addWidget(cards);
  edit->addStretch(1);
  left->addWidget(sPanel4, 1);

  FNote = new QLabel(this);
  FNote->setObjectName("note");
  FNote->setWordWrap(true);
  // Bold in the skin's own text colour, readable in every skin.
  FNote->setStyleSheet("font-weight: bold");
  left->addWidget(FNote);

  auto* buttons = new QHBoxLayout;
  auto newButton = [this, buttons](const char* name) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    buttons->addWidget(button);
    return button;
  };
  sBitBtn1 = newButton("sBitBtn1");
  sBitBtn5 = newButton("sBitBtn5");
  sBitBtn4 = newButton("sBitBtn4");
  sBitBtn2 = newButton("sBitBtn2");
  sBitBtn3 = newButton("sBitBtn3");
  sBitBtn6 = newButton("sBitBtn6");
  buttons->addStretch(1);
  left->addLayout(buttons);

  auto* right = new QVBoxLayout;
  row->addLayout(right);
  sGroupBox4 = new QGroupBox(this);
  sGroupBox4->setObjectName("sGroupBox4");
  auto* formatGrid = new QGridLayout(sGroupBox4);
  Catalog1 = new QComboBox(sGroupBox4);
  Catalog1->setObjectName("Catalog1");
  Catalog1->setEnabled(false);  // read-only: the vendor of the loaded layout
  // Room for a vendor's whole name ("Drukarnia Łódź"), however long the list's others are.
  Catalog1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Catalog1->setMinimumContentsLength(24);
  Units1 = new QComboBox(sGroupBox4);
  Units1->setObjectName("Units1");
  sNameLoc1 = new QLineEdit(sGroupBox4);
  sNameLoc1->setObjectName("sNameLoc1");
  sNameLoc1->setReadOnly(true);
  sName1 = new QLineEdit(sGroupBox4);
  sName1->setObjectName("sName1");
  sName1->setReadOnly(true);
  formatGrid->addWidget(new QLabel(sGroupBox4), 0, 0);
  formatGrid->addWidget(Catalog1, 0, 1);
  formatGrid->addWidget(new QLabel(sGroupBox4), 0, 2);
  formatGrid->addWidget(Units1, 0, 3);
  formatGrid->addWidget(new QLabel(sGroupBox4), 1, 0);
  formatGrid->addWidget(sNameLoc1, 1, 1, 1, 3);
  formatGrid->addWidget(new QLabel(sGroupBox4), 2, 0);
  formatGrid->addWidget(sName1, 2, 1, 1, 3);
  right->addWidget(sGroupBox4);

  sgroupselvl = new TLayoutPreviewWidget(this);
  sgroupselvl->setObjectName("sgroupselvl");
  sgroupselvl->setFixedWidth(FModel->GroupWidth);
  right->addWidget(sgroupselvl);
  right->addStretch(1);
  // A child of the preview that is in no layout: Refresh places it by hand over the lower end of
  // the group.
  sGroupBox5 = new QWidget(sgroupselvl);
  sGroupBox5->setObjectName("sGroupBox5");
  auto* labels = new QFormLayout(sGroupBox5);
  labels->setContentsMargins(10, 0, 10, 4);
  labels->setVerticalSpacing(1);
  // Addresses of the members, so that the loop can create each label and store it in its field.
  QLabel** values[5] = {&smanuf1, &sfmtname1, &slayname1, &sbuswidth1, &spapwidth2};
  for (QLabel** value : values) {
    *value = new QLabel(sGroupBox5);
    labels->addRow(new QLabel(sGroupBox5), *value);
  }
  // The height labels stand beside the widths: "W x H".
  sbusheight1 = new QLabel(sGroupBox5);
  spapheight2 = new QLabel(sGroupBox5);
  // Hidden and in no layout. Refresh still fills them, but what the user reads is the combined
  // text in the width labels.
  sbusheight1->hide();
  spapheight2->hide();

  // textEdited comes only from the user's typing, so the setText in Refresh does not start another
  // search.
  connect(ssearch1, &QLineEdit::textEdited, this, [this](const QString& text) {
    FModel->SetSearchText(text.toStdString());
    Refresh();
  });
  connect(sLocname1, &QListWidget::currentRowChanged, this, [this](int index) {
    FModel->sLocname1Click(index);
    Refresh();
  });
  connect(spapernam1, &QListWidget::currentRowChanged, this, [this](int index) {
    if (index < 0) return;
    FModel->spapernam1Click(index);
    Refresh();
  });
  // Each control hands its action to the model and shows the outcome.
  using M = TFormatEditorModel;
  // These three helpers connect a control to a model method and call Refresh afterwards. Check
  // boxes use clicked, which programmatic changes do not raise; combo boxes use
  // currentIndexChanged, which they do raise, so code that sets an index has to block signals.
  auto onClick = [this](QPushButton* button, void (M::*action)()) {
    connect(button, &QPushButton::clicked, this, [this, action] {
      (FModel.get()->*action)();
      Refresh();
    });
  };
  auto onCheck = [this](QCheckBox* box, void (M::*action)(bool)) {
    connect(box, &QCheckBox::clicked, this, [this, action](bool on) {
      (FModel.get()->*action)(on);
      Refresh();
    });
  };
  auto onIndex = [this](QComboBox* box, void (M::*action)(int32_t)) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, action](int index) {
      (FModel.get()->*action)(index);
      Refresh();
    });
  };
  onClick(sBitBtn7, &M::sBitBtn7Click);
  onClick(sBitBtn8, &M::sBitBtn8Click);
  onClick(sBitBtn4, &M::sBitBtn4Click);
  onClick(sBitBtn6, &M::sBitBtn6Click);
  onClick(sBitBtn2, &M::sBitBtn2Click);
  onClick(sBitBtn3, &M::sBitBtn3Click);
  onCheck(Landscape1, &M::SetLandscape);
  onCheck(Auto1, &M::SetAuto);
  onCheck(tentcard1, &M::SetTentCard);
  onIndex(svendor1, &M::SelectVendor);
  onIndex(Papertype1, &M::SetPaperType);
  onIndex(Units1, &M::SetUnits);
  connect(sBitBtn1, &QPushButton::clicked, this, [this] {
    FModel->sBitBtn1Click();
    // The model may decline to close; the dialog then stays open.
    if (FModel->ClosedWithOk) accept();
  });
  connect(sBitBtn5, &QPushButton::clicked, this, [this] {
    FModel->sBitBtn5Click();
    reject();
  });
}

// Runs at each showing, so the texts follow the current language. The names given to findChild
// must exist in buildWindow, as the results are used without a check.
void TAddFormat1::captions() {
  setWindowTitle(caption("strFormatEditor"));
  findChild<QLabel*>("lbManufacturer")->setText(caption("fmtManufacturer"));
  findChild<QLabel*>("lbSearch")->setText(caption("fmtSearch"));
  findChild<QLabel*>("lbFormatName")->setText(caption("fmtFormatName"));
  findChild<QLabel*>("lbLayoutName")->setText(caption("fmtLayoutName"));
  sBitBtn7->setText(caption("fmtDelete"));
  // One translation serves the groups that share a caption.
  auto labelsOf = [](QWidget* group, std::initializer_list<const char*> names) {
    // The unnamed labels are matched by position: findChildren returns direct children in order of
    // creation. In gbPaper that is paper type, width, height. Surplus names are ignored.
    int i = 0;
    const auto labels = group->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    for (const char* name : names)
      if (i < labels.size()) labels[i++]->setText(caption(name));
  };
  auto* paper = findChild<QGroupBox*>("gbPaper");
  paper->setTitle(caption("fmtPaper"));
  labelsOf(paper, {"fmtPaperType", "fmtWidth", "fmtHeight"});
  Landscape1->setText(caption("fmtHorizontal"));
  auto* size = findChild<QGroupBox*>("gbSize");
  size->setTitle(caption("fmtSize"));
  labelsOf(size, {"fmtWidth", "fmtHeight"});
  auto* cards = findChild<QGroupBox*>("gbLayout");
  cards->setTitle(caption("fmtLayout"));
  labelsOf(cards, {"fmtColumns", "fmtRows", "fmtLeftMargin", "fmtTopMargin", "fmtHSpace", "fmtVSpace"});
  Auto1->setText(caption("fmtAuto"));
  sBitBtn8->setText(Auto1->text());
  tentcard1->setText(caption("fmtTentCards"));
  sGroupBox4->setTitle(caption("fmtFormatSetting"));
  labelsOf(sGroupBox4, {"fmtManufacturer", "fmtUnits", "fmtFormatName", "fmtLayoutName"});
  auto* labels = static_cast<QFormLayout*>(sGroupBox5->layout());
  const char* names[5] = {"fmtManufacturer", "fmtFormatName", "fmtLayoutName", "fmtSize", "fmtPaper"};
  QLabel* values[5] = {smanuf1, sfmtname1, slayname1, sbuswidth1, spapwidth2};
  for (int i = 0; i < 5; ++i) static_cast<QLabel*>(labels->labelForField(values[i]))->setText(caption(names[i]));
  sBitBtn1->setText(caption("fmtOk"));
  sBitBtn5->setText(caption("fmtCancel"));
  sBitBtn4->setText(caption("fmtModify"));
  sBitBtn2->setText(caption("fmtSaveAsNew"));
  sBitBtn3->setText(caption("fmtSaveModify"));
  sBitBtn6->setText(caption("fmtClose"));
  {
    // Clearing and refilling moves the current index, which would reach the model as a new paper
    // type. The entries keep the order of EditorPaperTypes, so an index means the same here and in
    // the model. Refresh sets the index afterwards.
    const QSignalBlocker block(Papertype1);
    Papertype1->clear();
    for (const std::string& type : EditorPaperTypes)
      Papertype1->addItem(type == "Single" ? caption("fmtSingle") : type == "Custom" ? caption("fmtCustom") : qs(type));
  }
  const QSignalBlocker block(Units1);
  Units1->clear();
  for (const std::string& unit : EditorUnitNames) Units1->addItem(qs(unit));
}

// The captions come first because they empty and refill Papertype1 and Units1; Refresh then
// selects the entries that FormShow left in the model.
void TAddFormat1::Prepare() {
  captions();
  FModel->FormShow();
  Refresh();
}

int TAddFormat1::Execute() {
  Prepare();
  // Each showing at the size of what it shows, not the size it was left at.
  adjustSize();
  return exec();
}

// Ok, Cancel, Escape and the close box all end here. FormCloseQuery runs while the dialog is still
// visible; the base class hides it, so a further call does not run the closing step twice.
void TAddFormat1::done(int result) {
  if (isVisible()) FModel->FormCloseQuery();
  QDialog::done(result);
}

// Copies the whole model state into the widgets, and is cheap enough to call after any action
// because unchanged lists are kept. A nested call returns at once.
void TAddFormat1::Refresh() {
  if (FRefreshing) return;
  FRefreshing = true;
  TFormatEditorModel& m = *FModel;
  // Painting is held back until all the fields are set, so no half-changed state is seen.
  setUpdatesEnabled(false);
  sPanel3->setVisible(!m.EditMode);
  sPanel4->setVisible(m.EditMode);
  sGroupBox4->setVisible(m.EditMode);
  sBitBtn1->setVisible(!m.EditMode);
  sBitBtn5->setVisible(!m.EditMode);
  sBitBtn4->setVisible(!m.EditMode);
  sBitBtn2->setVisible(m.EditMode);
  sBitBtn3->setVisible(m.EditMode);
  sBitBtn6->setVisible(m.EditMode);
  sBitBtn1->setEnabled(m.OkEnabled);
  sBitBtn5->setEnabled(m.CancelEnabled);
  sBitBtn7->setEnabled(m.DeleteEnabled);
  // Modify follows the same flag as Delete; the model has no separate one for it.
  sBitBtn4->setEnabled(m.DeleteEnabled);

  showItems(svendor1, m.svendor1Items, m.svendor1Index);
  // Set only when different, as setText would move the cursor to the end while the user is typing
  // in the middle of the search text.
  if (ssearch1->text() != qs(m.ssearch1)) ssearch1->setText(qs(m.ssearch1));
  showItems(sLocname1, m.sLocname1Items, m.sLocname1Index);
  showItems(spapernam1, m.spapernam1Items, m.spapernam1Index);

  {
    const QSignalBlocker b1(Papertype1), b2(Units1), b3(Landscape1), b4(Auto1), b5(tentcard1);
    Papertype1->setCurrentIndex(m.Papertype1Index);
    Units1->setCurrentIndex(m.Units1Index);
    Landscape1->setChecked(m.Landscape1);
    Auto1->setChecked(m.Auto1);
    tentcard1->setChecked(m.tentcard1);
  }
  showItems(Catalog1, m.Catalog1Items, -1);
  // The vendor is looked up by its text, ignoring case. One that is not in the list gives -1 and
  // leaves the box empty.
  Catalog1->setCurrentIndex(Catalog1->findText(qs(m.Catalog1), Qt::MatchFixedString));
  sNameLoc1->setText(qs(m.sNameLoc1));
  sName1->setText(qs(m.sName1));
  // The lengths are the first eight values of TEditorEdit, so the loop index converts directly;
  // the two counts follow separately.
  for (int i = 0; i < EditorLengthEdits; ++i) {
    const TLengthEdit& e = m.Length(TEditorEdit(i));
    spin(TEditorEdit(i))->Show(e.Value, e.MinValue, e.MaxValue, e.Increment, e.Decimals, e.Enabled);
  }
  for (TEditorEdit c : {TEditorEdit::col1, TEditorEdit::row1}) {
    const TCountEdit& e = m.Count(c);
    // Counts are whole numbers: step 1, no decimals, and the boxes stay enabled because TCountEdit
    // has no flag for that.
    spin(c)->Show(e.Value, e.MinValue, e.MaxValue, 1, 0, true);
  }

  sgroupselvl->setFixedHeight(m.GroupHeight);
  sgroupselvl->SetPreview(m.scpanelvl, lang::LangConstant("fmtPreview"));
  sGroupBox5->setVisible(!m.EditMode);
  // The labels take the bottom of the group: with a height of 496 they start at 396 and are 98
  // high.
  sGroupBox5->setGeometry(0, m.GroupHeight - LabelRoom, m.GroupWidth, LabelRoom - 2);
  smanuf1->setText(qs(m.smanuf1));
  sfmtname1->setText(qs(m.sfmtname1));
  slayname1->setText(qs(m.slayname1));
  sbusheight1->setText(qs(m.sbusheight1));
  spapheight2->setText(qs(m.spapheight2));
  sbuswidth1->setText(qs(m.sbuswidth1 + " x " + m.sbusheight1));
  spapwidth2->setText(qs(m.spapwidth2 + " x " + m.spapheight2));
  FNote->setText(qs(m.LoadNote));
  FNote->setVisible(!m.LoadNote.empty());
  setUpdatesEnabled(true);
  // Back in browse mode the dialog takes its own size again, not the edit panel's.
  if (m.EditMode != FShownEditMode) {
    FShownEditMode = m.EditMode;
    if (isVisible()) {
      // The panels shown and hidden have only asked for a new layout so far: until it is done the
      // dialog's minimum is still the other mode's, and a window manager keeps the larger size.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      if (layout()) layout()->activate();
      adjustSize();
    }
  }
  // Cleared last, so that focus and value signals raised by the new layout above are still
  // ignored.
  FRefreshing = false;
}

}  // namespace vistrel::printing
