/*
 * Lets the user export the contacts to a file or import them from one, and adds the menu that
 * starts either. The export dialog only collects options; RunContactsExport does the writing once
 * the dialog is accepted. The import wizard does its own work: Options pours the widgets into
 * FOptions, readFile turns the source into FSheet, PrepareImport makes FSource of it, and
 * runImport writes the mapped records while the wizard is still open. Those steps depend on each
 * other in that order. Messages go through ExchangeMessage, and texts are set in Retranslate, so a
 * language change can repeat them.
 */
#include "app/contacts/ExchangeDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/contacts/ContactsFormats.h"
#include "app/dialogs/LangDialogs.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExportMail.h"
#include "app/contacts/ExchangeSteps.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

using lang::LangConstant;
using lang::LangFormat;

using qt::lc;
using qt::qs;

// The hook lives in a function-local static, so it exists from the first call on, whatever the
// order in which other static objects are made. It starts empty, which means real message boxes.
TExchangeMessage& messageHook() {
  static TExchangeMessage hook;
  return hook;
}

// The separators of the lists, in their order; the last item takes the "other" edit.
const char* const kExportSeparators[] = {"\t", ";", ",", " "};
// Positions follow cbSeparator of the import, where "None" comes fifth. "Other" is therefore index
// 5 there, but index 4 in the export's list.
const char* const kImportSeparators[] = {"\t", ";", ",", " ", ""};

// The button gets no text here; the dialogs give it one in Retranslate. The parent owns it.
QPushButton* button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  return b;
}

QLabel* label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setWordWrap(true);
  return l;
}

// A file name's edit with its Browse button beside it.
QHBoxLayout* fileRow(QWidget* parent, QLineEdit*& edit, QPushButton*& browse) {
  // The row has no parent until the caller's addLayout takes it over. The edit and the button
  // belong to the given parent and come back through the two references.
  auto* row = new QHBoxLayout();
  edit = new QLineEdit(parent);
  edit->setObjectName("edFile");
  browse = button(parent, "btnBrowse");
  row->addWidget(edit, 1);
  row->addWidget(browse);
  return row;
}

// The separator list with the one-character edit of "Other" beside it.
QHBoxLayout* separatorRow(QWidget* parent, QComboBox*& list, QLineEdit*& other) {
  auto* row = new QHBoxLayout();
  list = new QComboBox(parent);
  list->setObjectName("cbSeparator");
  other = new QLineEdit(parent);
  other->setObjectName("edOther");
  other->setMaxLength(1);
  other->setFixedWidth(40);
  row->addWidget(list, 1);
  row->addWidget(other);
  return row;
}

// Renames items in place and adds only those still lacking, so the first call fills the list and
// later ones translate it. The list is never cleared, so the index, on which the separator lookup
// rests, survives a language change.
void setItems(QComboBox* box, const std::vector<std::string>& keys) {
  const int keep = box->currentIndex();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (static_cast<int>(i) < box->count()) box->setItemText(static_cast<int>(i), lc(keys[i]));
    else box->addItem(lc(keys[i]));
  }
  if (keep >= 0) box->setCurrentIndex(keep);
}

}  // namespace

// An empty function brings the real message boxes back.
void SetExchangeMessageHook(TExchangeMessage hook) { messageHook() = std::move(hook); }

// With a hook set, no box opens and the hook's answer is returned as the user's. Without one, a
// plain message is an error box with OK alone: type and buttons are ignored and the answer is mrOk
// whatever the user did to close it.
int32_t ExchangeMessage(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool plain) {
  if (messageHook()) return messageHook()(text, type, buttons, plain);
  if (plain) {
    LangMessageDlg(text, mtError, mbOKOnly, 0, MessageLanguage());
    return mrOk;
  }
  return LangMessageDlg(text, type, buttons, 0, lang::LangWarningIndex());
}

// ---------------------------------------------------------------------------------------------
// Export

TExportDialog::TExportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("SMExportDialog");
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  auto* first = new QWidget(Pages);
  auto* firstLayout = new QVBoxLayout(first);
  lblFormat = label(first, "lblFormat");
  cbFormat = new QComboBox(first);
  cbFormat->setObjectName("cbFormat");
  // One empty item for each format, in the order of ExportFormats, so an item's index is also the
  // format's index. Retranslate fills in the texts. The change signal is connected further down,
  // so formatChanged cannot run before the widgets it uses exist.
  for (size_t i = 0; i < ExportFormats().size(); ++i) cbFormat->addItem(QString());
  lblFile = label(first, "lblFile");
  firstLayout->addWidget(lblFormat);
  firstLayout->addWidget(cbFormat);
  firstLayout->addSpacing(8);
  firstLayout->addWidget(lblFile);
  firstLayout->addLayout(fileRow(first, edFile, btnBrowse));
  cbMail = new QCheckBox(first);
  cbMail->setObjectName("cbMail");
  firstLayout->addWidget(cbMail);
  firstLayout->addStretch(1);
  Pages->addWidget(first);

  auto* second = new QWidget(Pages);
  auto* secondLayout = new QVBoxLayout(second);
  cbTitles = new QCheckBox(second);
  cbTitles->setObjectName("cbTitles");
  gbSeparator = new QGroupBox(second);
  gbSeparator->setObjectName("gbSeparator");
  auto* sepLayout = new QVBoxLayout(gbSeparator);
  sepLayout->addLayout(separatorRow(gbSeparator, cbSeparator, edOther));
  cbFixed = new QCheckBox(second);
  cbFixed->setObjectName("cbFixed");
  secondLayout->addWidget(cbTitles);
  secondLayout->addWidget(gbSeparator);
  secondLayout->addWidget(cbFixed);
  secondLayout->addStretch(1);
  Pages->addWidget(second);

  auto* buttons = new QHBoxLayout();
  lblStep = label(this, "lblStep");
  // The step counter stays on one line; wrapping would let the button row's stretch squeeze it.
  lblStep->setWordWrap(false);
  btnBack = button(this, "btnBack");
  btnNext = button(this, "btnNext");
  btnOk = button(this, "btnOk");
  btnCancel = button(this, "btnCancel");
  buttons->addWidget(lblStep);
  buttons->addStretch(1);
  for (QPushButton* b : {btnBack, btnNext, btnOk, btnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // OK is available on both pages, so the user can export from the first one with the second
  // page's settings as they stand.
  btnOk->setDefault(true);

  connect(btnBack, &QPushButton::clicked, this, [this] { GoToStep(1); });
  connect(btnNext, &QPushButton::clicked, this, [this] { GoToStep(2); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { browse(); });
  connect(cbFormat, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
  connect(cbSeparator, &QComboBox::currentIndexChanged, this,
          [this] { edOther->setEnabled(cbSeparator->currentIndex() == 4); });
  connect(cbFixed, &QCheckBox::toggled, this, [this](bool on) { gbSeparator->setEnabled(!on); });
  resize(520, 300);
  Retranslate();
  // Must follow Retranslate, which fills the list. Setting an index that is already current sends
  // no signal, so the "other" edit is disabled explicitly below.
  cbSeparator->setCurrentIndex(0);
  edOther->setEnabled(false);
  GoToStep(1);
  formatChanged();
}

// Puts every text in the current language without touching choices, file name or step. It runs
// once in the constructor and again at each language change.
void TExportDialog::Retranslate() {
  setWindowTitle(lc("strSetupDlgCaption"));
  lblFormat->setText(lc("strTableType"));
  for (size_t i = 0; i < ExportFormats().size(); ++i)
    cbFormat->setItemText(static_cast<int>(i), lc(ExportFormats()[i].NameKey) + ExportFormats()[i].Suffix);
  lblFile->setText(lc("strFileName"));
  btnBrowse->setText(lc("exchangeBrowse"));
  cbTitles->setText(lc("strAddCaption"));
  gbSeparator->setTitle(lc("strSeparatorType"));
  setItems(cbSeparator, {"strDelimiter1", "strDelimiter2", "strDelimiter3", "strDelimiter4", "strDelimiter5"});
  cbFixed->setText(lc("strFixed"));
  cbMail->setText(lc("exchangeSendMail"));
  btnBack->setText(lc("strBtnBack"));
  btnNext->setText(lc("strBtnNext"));
  btnOk->setText(lc("strBtnOk"));
  btnCancel->setText(lc("strBtnCancel"));
  lblStep->setText(qs(StepDisplay(FStep, ExportStepCount)));
}

void TExportDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

// Steps count from 1 and pages from 0, so step 2 shows page 1. A step out of range is brought to
// the nearest valid one before anything uses it.
void TExportDialog::GoToStep(int32_t step) {
  FStep = std::clamp(step, 1, ExportStepCount);
  Pages->setCurrentIndex(FStep - 1);
  btnBack->setEnabled(FStep > 1);
  btnNext->setEnabled(FStep < ExportStepCount);
  lblStep->setText(qs(StepDisplay(FStep, ExportStepCount)));
}

// Allows only the options the chosen format can use: titles for text, Excel and ODS, separator and
// fixed width for text alone. A disabled box keeps its check mark, so Options still reports it.
void TExportDialog::formatChanged() {
  const int index = cbFormat->currentIndex();
  if (index < 0) return;
  const TExportFormatInfo& info = ExportFormats()[static_cast<size_t>(index)];
  const bool text = info.Format == TExportFormat::xfText;
  const bool sheet = text || info.Format == TExportFormat::xfExcel || info.Format == TExportFormat::xfOds;
  cbTitles->setEnabled(sheet);
  // Fixed width needs no separator, so the group stays off while that box is checked; the box's
  // own toggled handler keeps this up to date between format changes.
  gbSeparator->setEnabled(text && !cbFixed->isChecked());
  cbFixed->setEnabled(text);
  // The name follows the format while its extension is one of ours.
  std::string name = edFile->text().toStdString();
  // The typed extension is compared in lower case, so "LIST.TXT" is recognised if ".txt" belongs
  // to one of the formats. A name with a foreign extension is left as typed.
  if (!name.empty()) {
    const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(name));
    for (const TExportFormatInfo& f : ExportFormats())
      if (ext == f.Extension) {
        edFile->setText(qs(rtl::ChangeFileExt(name, info.Extension)));
        break;
      }
  }
}

// Reads the widgets afresh on each call and changes nothing, so it can serve both the check of the
// file name and the export itself. With no format selected, the first one is taken.
TExportOptions TExportDialog::Options() const {
  TExportOptions options;
  options.Format = ExportFormats()[static_cast<size_t>(std::max(0, cbFormat->currentIndex()))].Format;
  options.FileName = edFile->text().trimmed().toStdString();
  options.AddTitles = cbTitles->isChecked();
  options.Text.FixedWidth = cbFixed->isChecked();
  options.SendByMail = cbMail->isChecked();
  const int sep = cbSeparator->currentIndex();
  // Index 1 gives ";". Index 4 is "Other" and takes the first character of its edit; when that
  // edit is empty, the default separator of TExportOptions stays.
  if (sep >= 0 && sep < 4) options.Text.Separator = kExportSeparators[sep];
  else if (!edOther->text().isEmpty()) options.Text.Separator = edOther->text().left(1).toStdString();
  return options;
}

// The picker's own overwrite question is turned off because btnOkClick puts whatever question
// CheckExportFile has, and that also covers names typed by hand. Cancelling the picker leaves the
// edit as it was.
void TExportDialog::browse() {
  const TExportFormatInfo& info = ExportFormats()[static_cast<size_t>(std::max(0, cbFormat->currentIndex()))];
  const QString name = QFileDialog::getSaveFileName(this, lc("strSaveDlgTitle"), edFile->text(),
                                                    QString("*") + info.Extension, nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (!name.isEmpty()) edFile->setText(name);
}

// A problem ends the attempt and leaves the dialog open for correction. A question lets it go on
// only with a Yes, so closing the box counts as No.
void TExportDialog::btnOkClick() {
  const TExportFileCheck check = CheckExportFile(Options().FileName);
  if (!check.Problem.empty()) {
    ExchangeMessage(check.Problem, mtError, mbOKOnly);
    return;
  }
  if (!check.Question.empty() && ExchangeMessage(check.Question, mtWarning, mbYesNo) != mrYes) return;
  accept();
}

// ---------------------------------------------------------------------------------------------
// Import

TImportWizard::TImportWizard(TDataModule& data, QWidget* parent) : QDialog(parent), FData(data) {
  // FData is a reference, so the data module must outlive the wizard. The pages below must be
  // added in step order, because showStep finds a page by its step number less one.
  setObjectName("SMIWizardDlg");
  auto* layout = new QVBoxLayout(this);
  lblHeader = label(this, "lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  lblHeader->setFont(bold);
  lblExplain = label(this, "lblExplain");
  layout->addWidget(lblHeader);
  layout->addWidget(lblExplain);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);

  // 1: format
  lstFormats = new QListWidget(Pages);
  lstFormats->setObjectName("lstFormats");
  // Empty items in the order of ImportFormats; the row number is used as an index into that list,
  // so the items must not be sorted or filtered.
  for (size_t i = 0; i < ImportFormats().size(); ++i) lstFormats->addItem(QString());
  Pages->addWidget(lstFormats);

  // 2: file
  auto* filePage = new QWidget(Pages);
  auto* fileLayout = new QVBoxLayout(filePage);
  lblFile = label(filePage, "lblFile");
  fileLayout->addWidget(lblFile);
  fileLayout->addLayout(fileRow(filePage, edFile, btnBrowse));
  lblTableName = label(filePage, "lblTableName");
  cbTableName = new QComboBox(filePage);
  cbTableName->setObjectName("cbTableName");
  fileLayout->addWidget(lblTableName);
  fileLayout->addWidget(cbTableName);
  fileLayout->addStretch(1);
  Pages->addWidget(filePage);

  // 3: text or XML options
  auto* optionsPage = new QWidget(Pages);
  auto* optionsLayout = new QVBoxLayout(optionsPage);
  TextOptions = new QWidget(optionsPage);
  auto* textForm = new QFormLayout(TextOptions);
  rbDelimited = new QRadioButton(TextOptions);
  rbDelimited->setObjectName("rbDelimited");
  rbFixed = new QRadioButton(TextOptions);
  rbFixed->setObjectName("rbFixed");
  rbDelimited->setChecked(true);
  textForm->addRow(rbDelimited);
  textForm->addRow(rbFixed);
  lblSeparator = label(TextOptions, "lblSeparator");
  textForm->addRow(lblSeparator, separatorRow(TextOptions, cbSeparator, edOther));
  lblRecordSeparator = label(TextOptions, "lblRecordSeparator");
  cbRecordSeparator = new QComboBox(TextOptions);
  cbRecordSeparator->setObjectName("cbRecordSeparator");
  cbRecordSeparator->addItem("CR LF");
  textForm->addRow(lblRecordSeparator, cbRecordSeparator);
  lblQualifier = label(TextOptions, "lblQualifier");
  cbQualifier = new QComboBox(TextOptions);
  cbQualifier->setObjectName("cbQualifier");
  cbQualifier->addItem(QString());
  cbQualifier->addItem("\"");
  cbQualifier->addItem("'");
  // The quotation mark is preselected. The order none, double, single must match the qualifiers
  // array in Options, which is indexed by this list.
  cbQualifier->setCurrentIndex(1);
  textForm->addRow(lblQualifier, cbQualifier);
  XmlOptions = new QWidget(optionsPage);
  auto* xmlForm = new QFormLayout(XmlOptions);
  lblXmlRecords = label(XmlOptions, "lblXmlRecords");
  lblXmlRecord = label(XmlOptions, "lblXmlRecord");
  lblXmlRow = label(XmlOptions, "lblXmlRow");
  // The three edits start with the defaults of FOptions.Xml, so a user who changes nothing imports
  // with those.
  edXmlRecords = new QLineEdit(qs(FOptions.Xml.Records), XmlOptions);
  edXmlRecord = new QLineEdit(qs(FOptions.Xml.Record), XmlOptions);
  edXmlRow = new QLineEdit(qs(FOptions.Xml.Row), XmlOptions);
  xmlForm->addRow(lblXmlRecords, edXmlRecords);
  xmlForm->addRow(lblXmlRecord, edXmlRecord);
  xmlForm->addRow(lblXmlRow, edXmlRow);
  optionsLayout->addWidget(TextOptions);
  optionsLayout->addWidget(XmlOptions);
  optionsLayout->addStretch(1);
  Pages->addWidget(optionsPage);

  // 4: the fields read
  gridPreview = new QTableWidget(Pages);
  gridPreview->setObjectName("gridPreview");
  gridPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Pages->addWidget(gridPreview);

  // 5: field widths
  auto* widthsPage = new QWidget(Pages);
  auto* widthsLayout = new QVBoxLayout(widthsPage);
  for (int i = 0; i < 4; ++i) {
    lblStep5B[i] = label(widthsPage, "lblStep5B");
    widthsLayout->addWidget(lblStep5B[i]);
  }
  edFieldStarts = new QLineEdit(widthsPage);
  edFieldStarts->setObjectName("edFieldStarts");
  widthsLayout->addWidget(edFieldStarts);
  memoWidths = new QPlainTextEdit(widthsPage);
  memoWidths->setReadOnly(true);
  memoWidths->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memoWidths->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Mouse events of a scrolling text widget arrive at its viewport, not at the widget, so the
  // filter that sets the field breaks must sit there.
  memoWidths->viewport()->installEventFilter(this);
  widthsLayout->addWidget(memoWidths, 1);
  Pages->addWidget(widthsPage);

  // 6: rows
  auto* rowsPage = new QWidget(Pages);
  auto* rowsLayout = new QVBoxLayout(rowsPage);
  auto* rowsForm = new QFormLayout();
  lblFirstRow = label(rowsPage, "lblFirstRow");
  spFirstRow = new QSpinBox(rowsPage);
  spFirstRow->setRange(1, 10000000);
  spFirstRow->setValue(1);
  lblLastRow = label(rowsPage, "lblLastRow");
  // A plain edit rather than a spin box, so that it can stay empty; Options reads an empty text as
  // 0.
  edLastRow = new QLineEdit(rowsPage);
  lblFieldNameRow = label(rowsPage, "lblFieldNameRow");
  spFieldNameRow = new QSpinBox(rowsPage);
  spFieldNameRow->setRange(0, 10000000);
  spFieldNameRow->setValue(1);
  rowsForm->addRow(lblFirstRow, spFirstRow);
  rowsForm->addRow(lblLastRow, edLastRow);
  rowsForm->addRow(lblFieldNameRow, spFieldNameRow);
  cbShowFileHeader = new QCheckBox(rowsPage);
  memoFileHeader = new QPlainTextEdit(rowsPage);
  memoFileHeader->setReadOnly(true);
  memoFileHeader->setVisible(false);
  rowsLayout->addLayout(rowsForm);
  rowsLayout->addWidget(cbShowFileHeader);
  rowsLayout->addWidget(memoFileHeader, 1);
  rowsLayout->addStretch(0);
  Pages->addWidget(rowsPage);

  // 7: mapping
  auto* mapPage = new QWidget(Pages);
  auto* mapLayout = new QVBoxLayout(mapPage);
  // One row for each contact field, in the order of ContactFields. Mapping and autoMap pair rows
  // and fields by index alone, so this order must hold.
  gridMapping = new QTableWidget(static_cast<int>(ContactFields.size()), 2, mapPage);
  gridMapping->setObjectName("gridMapping");
  gridMapping->verticalHeader()->setVisible(false);
  gridMapping->horizontalHeader()->setStretchLastSection(true);
  gridMapping->setColumnWidth(0, 180);
  for (size_t r = 0; r < ContactFields.size(); ++r) {
    auto* item = new QTableWidgetItem(qs(ContactDisplayName(ContactFields[r])));
    // Enabled but neither selectable nor editable: the left column only names the field, and the
    // choice is made in the box beside it.
    item->setFlags(Qt::ItemIsEnabled);
    gridMapping->setItem(static_cast<int>(r), 0, item);
    auto* box = new QComboBox(gridMapping);
    gridMapping->setCellWidget(static_cast<int>(r), 1, box);
  }
  btnAutoMap = button(mapPage, "btnAutoMap");
  mapLayout->addWidget(gridMapping, 1);
  mapLayout->addWidget(btnAutoMap, 0, Qt::AlignLeft);
  Pages->addWidget(mapPage);

  // 8: mode
  gbMode = new QGroupBox(Pages);
  auto* modeLayout = new QVBoxLayout(gbMode);
  // Button i stands for the import mode with the number i + 1, as Options converts it, so the
  // order of the buttons is part of their meaning.
  for (int i = 0; i < 6; ++i) {
    rbMode[i] = new QRadioButton(gbMode);
    modeLayout->addWidget(rbMode[i]);
  }
  rbMode[0]->setChecked(true);
  modeLayout->addStretch(1);
  Pages->addWidget(gbMode);

  // 9: ready
  lblSummary = label(Pages, "lblSummary");
  lblSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Pages->addWidget(lblSummary);

  auto* buttons = new QHBoxLayout();
  lblStep = label(this, "lblStep");
  lblStep->setWordWrap(false);
  btnBack = button(this, "btnBack");
  btnNext = button(this, "btnNext");
  btnCancel = button(this, "btnCancel");
  buttons->addWidget(lblStep);
  buttons->addStretch(1);
  for (QPushButton* b : {btnBack, btnNext, btnCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { browse(); });
  // Sent when the user presses Enter or leaves the edit, not by setText, which is why browse calls
  // RefreshTables itself. Repeated signals for an unchanged name cost nothing, as RefreshTables
  // remembers what it last listed.
  connect(edFile, &QLineEdit::editingFinished, this, [this] { RefreshTables(); });
  connect(btnAutoMap, &QPushButton::clicked, this, [this] { autoMap(); });
  connect(cbSeparator, &QComboBox::currentIndexChanged, this,
          [this] { edOther->setEnabled(cbSeparator->currentIndex() == 5); });
  connect(cbShowFileHeader, &QCheckBox::toggled, memoFileHeader, &QWidget::setVisible);
  // textEdited reports typing only. When eventFilter writes the edit with setText, this does not
  // fire, and eventFilter redraws the ruler itself.
  connect(edFieldStarts, &QLineEdit::textEdited, this, [this] { showWidths(); });
  // Keeps FOptions.Format in step with the list at once, since showStep and Retranslate read it
  // from there without calling Options. Row -1, no selection, leaves the last format in place.
  connect(lstFormats, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) FOptions.Format = ImportFormats()[static_cast<size_t>(row)].Format;
  });
  resize(640, 480);
  // The format comes before Retranslate because some texts depend on it, and the separator after
  // it because Retranslate fills that list. Index 2 is the comma, and selecting it also disables
  // the "other" edit through the handler above.
  SetFormat(TImportFormat::ifExcel);
  Retranslate();
  cbSeparator->setCurrentIndex(2);
  showStep(1);
}

// Selecting the row already sets FOptions.Format through the list's handler, but that sends
// nothing when the row is current already; the assignment at the end covers this.
void TImportWizard::SetFormat(TImportFormat format) {
  for (size_t i = 0; i < ImportFormats().size(); ++i)
    if (ImportFormats()[i].Format == format) lstFormats->setCurrentRow(static_cast<int>(i));
  FOptions.Format = format;
}

// Also run at the end of every showStep, because the header, the explanation and the Cancel
// button's text depend on the step and the format. It must therefore leave all entered values
// alone.
void TImportWizard::Retranslate() {
  setWindowTitle(lc("strSMIWizardCaption"));
  for (size_t i = 0; i < ImportFormats().size(); ++i)
    lstFormats->item(static_cast<int>(i))->setText(lc(ImportFormats()[i].NameKey));
  lblFile->setText(lc(FOptions.Format == TImportFormat::ifAdo ? "exchangeConnection" : "strFileNameI"));
  btnBrowse->setText(lc("exchangeBrowse"));
  lblTableName->setText(lc("strTableName"));
  rbDelimited->setText(lc("strText1"));
  rbFixed->setText(lc("strText2"));
  lblSeparator->setText(lc("strSeparatorType"));
  setItems(cbSeparator, {"strDelimiter1", "strDelimiter2", "strDelimiter3", "strDelimiter4", "strNone", "strDelimiter5"});
  lblRecordSeparator->setText(lc("strRecordSeparator"));
  lblQualifier->setText(lc("strTextQualifier"));
  cbQualifier->setItemText(0, lc("strNone"));
  lblXmlRecords->setText(lc("exchangeXmlRecords"));
  lblXmlRecord->setText(lc("exchangeXmlRecord"));
  lblXmlRow->setText(lc("exchangeXmlRow"));
  const char* const widths[] = {"strLblStep5B", "strLblStep5B1", "strLblStep5B2", "strLblStep5B3"};
  for (int i = 0; i < 4; ++i) lblStep5B[i]->setText(lc(widths[i]));
  // Replaces the text the loop has just given the first label, adding a second line about the
  // field starts.
  lblStep5B[0]->setText(lc("strLblStep5B") + "\n" + lc("exchangeFieldStarts"));
  lblFirstRow->setText(lc("strFirstRow"));
  lblLastRow->setText(lc("strLastRow"));
  lblFieldNameRow->setText(lc("strFieldNameRow"));
  cbShowFileHeader->setText(lc("strShowFileHeader"));
  gridMapping->setHorizontalHeaderLabels({lc("strDestination"), lc("strSource")});
  btnAutoMap->setText(lc("strDetectAutoMap"));
  btnAutoMap->setToolTip(lc("strDetectAutoMap"));
  gbMode->setTitle(lc("strModeCaption"));
  for (int i = 0; i < 6; ++i) rbMode[i]->setText(lc("strMode" + std::to_string(i + 1)));
  // The boxes are empty until fillMapping has run, so only those with items have a "None" entry to
  // translate. The other entries are column names and are rebuilt by fillMapping.
  for (int r = 0; r < gridMapping->rowCount(); ++r)
    if (auto* box = qobject_cast<QComboBox*>(gridMapping->cellWidget(r, 1)); box && box->count() > 0)
      box->setItemText(0, lc("strNone"));
  lblHeader->setText(lc(ImportStepHeaderKey(FStep, FOptions.Format)));
  lblExplain->setText(lc(ImportStepLabelKey(FStep, FOptions.Format)));
  lblStep->setText(qs(StepDisplay(FStep, ImportStepCount)));
  btnBack->setText(lc("strBtnBack"));
  btnNext->setText(lc("strBtnNext"));
  // On the last step this same button starts the import; btnCancelClick makes the same
  // distinction, and the two must agree.
  btnCancel->setText(lc(FStep == ImportStepCount ? "strExecute" : "strBtnCancel"));
}

void TImportWizard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

// Not a plain getter: it brings FOptions up to date with the widgets and returns a reference to
// that member, so a later call changes what an earlier caller holds. Call it before relying on
// FOptions after the user may have edited something.
const TImportOptions& TImportWizard::Options() {
  if (const int row = lstFormats->currentRow(); row >= 0) FOptions.Format = ImportFormats()[static_cast<size_t>(row)].Format;
  FOptions.FileName = edFile->text().trimmed().toStdString();
  // A table chosen for an earlier format is dropped when the present one offers no tables.
  FOptions.TableName = OffersTables(FOptions.Format) ? cbTableName->currentText().toStdString() : std::string();
  FOptions.Text.FixedWidth = rbFixed->isChecked();
  const int sep = cbSeparator->currentIndex();
  // Index 0 gives a tab and index 3 a space. "Other" gives the first character of its edit; if
  // that edit is empty, the line below treats it like "None".
  if (sep >= 0 && sep < 5) FOptions.Text.Separator = kImportSeparators[sep];
  else FOptions.Text.Separator = edOther->text().left(1).toStdString();
  // "None": each line is one field.
  if (FOptions.Text.Separator.empty()) FOptions.Text.Separator = std::string(1, '\x1F');
  const char qualifiers[] = {'\0', '"', '\''};
  // The clamp turns -1, no selection, into 0, which means no qualifier.
  FOptions.Text.Qualifier = qualifiers[std::clamp(cbQualifier->currentIndex(), 0, 2)];
  std::vector<size_t> starts;
  // The field starts are replaced only when the text can be parsed. Otherwise FOptions keeps the
  // last good ones.
  if (ParseFieldStarts(edFieldStarts->text().toStdString(), starts)) FOptions.Text.FieldStarts = starts;
  FOptions.Xml.Records = edXmlRecords->text().trimmed().toStdString();
  FOptions.Xml.Record = edXmlRecord->text().trimmed().toStdString();
  FOptions.Xml.Row = edXmlRow->text().trimmed().toStdString();
  FOptions.FirstRow = spFirstRow->value();
  // "12" gives 12, while an empty text, letters or "-3" all give 0.
  FOptions.LastRow = std::max(0, rtl::StrToIntDef(edLastRow->text().trimmed().toStdString(), 0));
  FOptions.FieldNameRow = spFieldNameRow->value();
  for (int i = 0; i < 6; ++i)
    if (rbMode[i]->isChecked()) FOptions.Mode = static_cast<TImportMode>(i + 1);
  return FOptions;
}

// Gives one entry for each contact field in table order, with an empty column where "None" is
// chosen or the box has not been filled yet. The column is the item's data, the name the source
// uses, and not the caption shown.
std::vector<TFieldMapping> TImportWizard::Mapping() const {
  std::vector<TFieldMapping> mapping;
  for (int r = 0; r < gridMapping->rowCount(); ++r) {
    auto* box = qobject_cast<QComboBox*>(gridMapping->cellWidget(r, 1));
    std::string column;
    if (box && box->currentIndex() > 0) column = box->currentData().toString().toStdString();
    mapping.push_back({ContactFields[static_cast<size_t>(r)], column});
  }
  return mapping;
}

// Shows a step according to FOptions without reading the widgets first, so callers bring it up to
// date with Options beforehand. It neither checks the step nor reads the source; btnNextClick has
// done both.
void TImportWizard::showStep(int32_t step) {
  FStep = step;
  Pages->setCurrentIndex(step - 1);
  // Text and XML options share one page, so the format decides which half is visible. The
  // clipboard is parsed as text and gets the text half.
  TextOptions->setVisible(FOptions.Format == TImportFormat::ifText || FOptions.Format == TImportFormat::ifClipboard);
  XmlOptions->setVisible(FOptions.Format == TImportFormat::ifXml);
  const bool tables = OffersTables(FOptions.Format);
  lblTableName->setVisible(tables);
  cbTableName->setVisible(tables);
  // For ifAdo the edit holds a connection instead of a file name, so there is nothing to pick.
  btnBrowse->setEnabled(FOptions.Format != TImportFormat::ifAdo);
  if (step == 2 && tables) RefreshTables();
  // PreviousImportStep answers the step itself when there is none before it, and that disables
  // Back.
  btnBack->setEnabled(PreviousImportStep(step, FOptions) != step);
  btnNext->setEnabled(step < ImportStepCount);
  // The summary counts the records in FSource, so PrepareImport must have run before the last step
  // is shown.
  if (step == ImportStepCount)
    lblSummary->setText(qs(LangFormat(
        "exchangeSummary", {FOptions.Format == TImportFormat::ifClipboard ? LangConstant("strFormatK") : FOptions.FileName,
                            static_cast<int64_t>(FSource.Records.size())})));
  Retranslate();
}

// Reads the source into FSheet and refills the preview, the header text and, for fixed width, the
// ruler page. On failure it tells the user and returns false, and FSheet keeps its former content
// because the assignment never takes place.
bool TImportWizard::readFile() {
  try {
    if (FOptions.Format == TImportFormat::ifClipboard)
      FOptions.ClipboardText = QApplication::clipboard()->text().toStdString();
    FSheet = ReadImportSheet(FOptions);
  } catch (const EVistrelError& e) {
    ExchangeMessage(e.what(), mtError, mbOKOnly);
    return false;
  }
  size_t columns = 0;
  // The preview is limited to 200 rows and 256 columns to keep the grid quick; FSheet itself keeps
  // everything. Rows may differ in length, so the widest of those shown sets the column count and
  // shorter rows leave blank cells.
  const size_t shown = std::min<size_t>(FSheet.Rows.size(), 200);
  for (size_t r = 0; r < shown; ++r) columns = std::max(columns, FSheet.Rows[r].size());
  gridPreview->clear();
  gridPreview->setRowCount(static_cast<int>(shown));
  gridPreview->setColumnCount(static_cast<int>(std::min<size_t>(columns, 256)));
  for (size_t r = 0; r < shown; ++r)
    for (size_t c = 0; c < FSheet.Rows[r].size() && c < 256; ++c)
      gridPreview->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(qs(FSheet.Rows[r][c])));
  QString head;
  for (size_t r = 0; r < std::min<size_t>(FSheet.Rows.size(), 20); ++r) {
    QStringList cells;
    for (const std::string& c : FSheet.Rows[r]) cells << qs(c);
    head += cells.join(" | ") + "\n";
  }
  memoFileHeader->setPlainText(head);
  if (FOptions.Text.FixedWidth) {
    // The whole lines, whatever breaks are set.
    sheets::TSheet whole;
    // A copy, so that clearing the breaks does not lose the user's own. If this second reading
    // fails, the ruler page just shows no lines; the first reading has already succeeded.
    TImportOptions lines = FOptions;
    lines.Text.FieldStarts.clear();
    try {
      whole = ReadImportSheet(lines);
    } catch (const EVistrelError&) {
    }
    FLines.clear();
    // At most 50 lines are kept for the ruler page. Without breaks a row holds its line in the
    // first cell, and an empty row still counts as a line.
    for (size_t r = 0; r < whole.Rows.size() && r < 50; ++r) FLines.push_back(whole.Rows[r].empty() ? "" : whole.Rows[r][0]);
    showWidths();
  }
  return true;
}

// Draws the ruler and the kept lines as one text. The fixed-pitch font and the missing line wrap
// keep a ruler mark above its character, and eventFilter relies on that when it turns a click into
// a column.
void TImportWizard::showWidths() {
  std::vector<size_t> starts;
  ParseFieldStarts(edFieldStarts->text().toStdString(), starts);
  size_t width = 40;
  // Characters are counted, not bytes. The ruler goes one past the longest line, is at least 40
  // wide and at most 4096: a longest line of 10 gives 40, of 62 gives 63, of 5000 gives 4096.
  for (const std::string& l : FLines) width = std::max(width, sheets::CharCount(l) + 1);
  QString text = qs(FieldBreakRuler(starts, std::min<size_t>(width, 4096)));
  for (const std::string& l : FLines) text += "\n" + qs(l);
  memoWidths->setPlainText(text);
}

// Edits the field breaks with the mouse: a click adds one, a drag moves one, a double click
// removes one. The text of edFieldStarts is the only store of the breaks, so each event parses it,
// changes the list and writes it back.
bool TImportWizard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == memoWidths->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease)) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The column is the character position within the clicked line, whichever line that is. A
    // click to the right of the text gives the line's end.
    const auto column = static_cast<size_t>(std::max(0, memoWidths->cursorForPosition(at).positionInBlock()));
    std::vector<size_t> starts;
    ParseFieldStarts(edFieldStarts->text().toStdString(), starts);
    if (type == QEvent::MouseButtonPress) {
      // A press on a break may drag it; anywhere else it adds one.
      const std::vector<size_t> without = ToggleFieldBreak(starts, column, true);
      // Trying the removal shows whether a break is there: a shorter list means yes. With a break
      // at 12, a press on 12 stores 12 and changes nothing yet, while a press on an empty column
      // adds a break and stores -1, so the release that follows does nothing.
      FDragFrom = without.size() < starts.size() ? static_cast<int64_t>(column) : -1;
      if (FDragFrom < 0) starts = ToggleFieldBreak(starts, column, false);
    } else if (type == QEvent::MouseButtonRelease) {
      // With 12 stored, a release at 15 removes the break at 12 and adds one at 15. A release at
      // 12 leaves it, so a simple click on a break has no effect.
      if (FDragFrom >= 0 && static_cast<size_t>(FDragFrom) != column)
        starts = ToggleFieldBreak(ToggleFieldBreak(starts, static_cast<size_t>(FDragFrom), true), column, false);
      FDragFrom = -1;
    } else {
      // A double click comes after an ordinary press and release. On an empty column the first
      // press has added a break and this takes it away again; on a break only the removal happens.
      // Clearing FDragFrom keeps the final release from moving anything.
      starts = ToggleFieldBreak(starts, column, true);
      FDragFrom = -1;
    }
    edFieldStarts->setText(qs(FieldStartsText(starts)));
    showWidths();
    // The event ends here, so the click does not also place the cursor or start a selection in the
    // text.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TImportWizard::fillMapping() {
  // The choices are taken before the boxes are cleared, so going back and forward again does not
  // lose them.
  const std::vector<TFieldMapping> before = Mapping();
  FSource = PrepareImport(FSheet, FOptions);
  for (int r = 0; r < gridMapping->rowCount(); ++r) {
    auto* box = qobject_cast<QComboBox*>(gridMapping->cellWidget(r, 1));
    box->clear();
    box->addItem(lc("strNone"), QString());
    // A card's fields by the names the file gives them; a column named by one of our fields' codes
    // (our own export's titles) by the field's caption, as the fields' side shows it.
    const bool card = FOptions.Format == TImportFormat::ifVCard;
    // The caption is for the user, but the item's data is always the name from the source. Mapping
    // and findData work with the data, so captions can differ from it freely.
    for (const std::string& c : FSource.Columns) {
      const bool ours = std::find(ContactFields.begin(), ContactFields.end(), c) != ContactFields.end();
      box->addItem(qs(card ? VCardFieldName(c) : ours ? ContactDisplayName(c) : c), qs(c));
    }
    // A former choice is kept if the new source still has a column of that name, otherwise the
    // field falls back to "None" at index 0.
    const int keep = box->findData(qs(before[static_cast<size_t>(r)].Column));
    box->setCurrentIndex(keep > 0 ? keep : 0);
  }
  // Automatic mapping steps in only when no former choice survived, so it does not overwrite a
  // mapping made by hand.
  if (!AnyMapped(Mapping())) autoMap();
}

// Sets every row, replacing choices made by hand; a field without a match becomes "None". It needs
// the boxes filled from the same FSource.Columns, or findData would not find the names.
void TImportWizard::autoMap() {
  const std::vector<TFieldMapping> mapping = AutoMap(FSource.Columns);
  for (int r = 0; r < gridMapping->rowCount(); ++r) {
    auto* box = qobject_cast<QComboBox*>(gridMapping->cellWidget(r, 1));
    const int at = box->findData(qs(mapping[static_cast<size_t>(r)].Column));
    box->setCurrentIndex(mapping[static_cast<size_t>(r)].Column.empty() || at < 0 ? 0 : at);
  }
}

// The filter comes from the chosen format, which Options reads from the list first. setText does
// not send editingFinished, so the tables are refreshed here.
void TImportWizard::browse() {
  const TImportFormatInfo& info = ImportFormatInfo(Options().Format);
  const QString name = QFileDialog::getOpenFileName(this, lc("strSaveDlgTitleI"), edFile->text(),
                                                    qs(LangConstant(info.NameKey)) + " (" + info.Filter + ")");
  if (!name.isEmpty()) {
    edFile->setText(name);
    RefreshTables();
  }
}

// Lists the tables of the source, but only when format or name has changed since the last listing.
// That keeps the user's chosen table when the step is shown again.
void TImportWizard::RefreshTables() {
  const TImportFormat format = Options().Format;
  const std::string source = FOptions.FileName;
  const std::string of = std::to_string(static_cast<int>(format)) + "|" + source;
  if (!OffersTables(format) || of == FTablesOf) return;
  // Remembered before the attempt, so a source that cannot be read is reported once and not at
  // every focus change. Another name or format leads to a new attempt.
  FTablesOf = of;
  cbTableName->clear();
  if (source.empty() || (format != TImportFormat::ifAdo && !rtl::FileExists(source))) return;
  try {
    for (const std::string& t : ImportTableNames(FOptions)) cbTableName->addItem(qs(t));
  } catch (const EVistrelError& e) {
    ExchangeMessage(e.what(), mtError, mbOKOnly);
  }
}

// Order matters here: the widgets are read, the step is checked, the source is read if needed, the
// mapping or the records are prepared, and only then is the next page shown. A failed check or
// reading returns early and the user stays on the same step.
void TImportWizard::btnNextClick() {
  Options();
  const std::string problem = CheckImportForward(FStep, FOptions, Mapping());
  if (!problem.empty()) {
    ExchangeMessage(problem, mtError, mbOKOnly);
    return;
  }
  if (FStep == 2 && FOptions.Format == TImportFormat::ifText) {
    // A spreadsheet program's CSV comes with its own separator; offer it.
    try {
      // Only the first 65536 bytes are judged. The loop stops before "None", so a guess outside
      // tab, semicolon, comma and space leaves the selection alone. The new selection reaches
      // FOptions at the next call of Options. A reading error is passed over here, as readFile
      // reports its own.
      const std::string sep = GuessSeparator(sheets::ReadFileBytes(FOptions.FileName, {}).substr(0, 65536));
      for (int i = 0; i < 4; ++i)
        if (sep == kImportSeparators[i]) cbSeparator->setCurrentIndex(i);
    } catch (const EVistrelError&) {
    }
  }
  // The next step depends on the format and need not be the following number, which is why the
  // conditions below compare ranges and not single steps.
  const int32_t next = NextImportStep(FStep, FOptions);
  // The file is read on the way to its field layout, and again once its field widths are set.
  if (((next >= 4 && FStep < 4) || FStep == 5) && !readFile()) return;
  if (next == 7) {
    Options();
    fillMapping();
  }
  // Leaving the mapping step, or jumping past it, prepares the records again, so that the last
  // page's count fits the current options.
  if (next > 7 && FStep <= 7) FSource = PrepareImport(FSheet, FOptions);
  showStep(next);
}

// Going back reads the widgets first, so edits on the page being left are kept. It checks nothing
// and reads no file.
void TImportWizard::btnBackClick() { showStep(PreviousImportStep(FStep, Options())); }

// Before the last step this is Cancel and goes through reject with its question. On the last step
// the same button asks for confirmation and starts the import.
void TImportWizard::btnCancelClick() {
  if (FStep != ImportStepCount) {
    reject();
    return;
  }
  if (ExchangeMessage(LangConstant("exchangeStartImport"), mtConfirmation, mbYesNo) != mrYes) return;
  runImport();
}

// Writes the records and closes the wizard on success. On failure the message appears and the
// wizard stays open with FDone still false, so the user can go back, change something and try
// again.
void TImportWizard::runImport() {
  Options();
  try {
    if (!FData.datadane1.IsOpen()) throw EExchangeError(LangConstant("strImportError"));
    // Prepared once more from FSheet, so the import uses the options as they are now and not as
    // they were when the summary was made.
    FSource = PrepareImport(FSheet, FOptions);
    const TImportResult result = ImportContacts(FData.datadane1, FSource, Mapping(), FOptions.Mode);
    contactsChanged(FOptions.Mode == TImportMode::imEmptyAppend);
    ExchangeMessage(ImportSummaryText(result), mtInformation, mbOKOnly);
    // Set before accept, so that a reject from here on closes without asking whether to abort an
    // import that is already done.
    FDone = true;
    accept();
  } catch (const EVistrelError& e) {
    contactsChanged(false);
    const std::string detail = e.what();
    const std::string heading = LangConstant("strImportError");
    // The heading is put in front only when the message does not begin with it. The
    // closed-database error above consists of the heading alone and would otherwise show it twice.
    ExchangeMessage(detail.rfind(heading, 0) == 0 ? detail : heading + "\n" + detail, mtError, mbOKOnly, true);
  }
}

// The table is refreshed before the callback, because the callback's listeners show what the table
// holds. Both parts are optional: dbf1 is null while no contacts are open, and the callback may
// not be installed.
void TImportWizard::contactsChanged(bool emptied) {
  if (FData.dbf1) {
    FData.dbf1->Refresh();
    // The table holds other contacts now: the record shown before has none to stay on (its row
    // number now belongs to one of the new ones), so the first is shown.
    if (emptied) FData.dbf1->First();
  }
  // The panel and the bound shapes show the table as it now is, not a contact it no longer has.
  if (FData.OnContactsReplaced) FData.OnContactsReplaced();
}

// The Cancel button, Escape and, through closeEvent, the window's close button all end here, so
// the abort question is asked in one place. Any answer but Yes keeps the wizard open.
void TImportWizard::reject() {
  if (FDone) {
    QDialog::reject();
    return;
  }
  if (ExchangeMessage(LangConstant("strWizardAbortI"), mtConfirmation, mbYesNo) == mrYes) QDialog::reject();
}

// The event is refused first because the decision belongs to reject, which hides the dialog itself
// if the user agrees.
void TImportWizard::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

// ---------------------------------------------------------------------------------------------

void RunContactsExport(TDataModule& data, QWidget* parent) {
  TExportDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return;
  const TExportOptions options = dialog.Options();
  // The override cursor must be taken back on either way out: before the message on success, so
  // the box does not show a wait cursor, and in the handler on failure.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    if (!data.datadane1.IsOpen()) throw EExchangeError(LangConstant("strExportError"));
    ExportContacts(data.datadane1, options);
    QApplication::restoreOverrideCursor();
    ExchangeMessage(LangFormat("strExportFinished", {options.FileName}), mtInformation, mbOKOnly);
    // The mail step follows only a finished export, and its problem is reported separately: the
    // exported file stays.
    if (options.SendByMail)
      if (const std::string problem = SendExportByMail(options.FileName); !problem.empty())
        ExchangeMessage(problem, mtError, mbOKOnly);
  } catch (const EVistrelError& e) {
    QApplication::restoreOverrideCursor();
    ExchangeMessage(e.what(), mtInformation, mbOKOnly);
  }
}

// The result of exec is not needed, as the wizard writes the contacts and refreshes the window
// itself before it closes.
void RunContactsImport(TDataModule& data, QWidget* parent) {
  TImportWizard wizard(data, parent);
  wizard.exec();
}

namespace {

// The window's language is read after its menus are made, so the texts come again on each show
// and language change.
class TMenuTexts : public QObject {
 public:
  // The menu is the parent, so this object goes away with it and the three plain pointers stay
  // valid: the actions belong to the menu too. Qt drops the event filter by itself on destruction.
  TMenuTexts(QMenu* menu, QAction* exportAction, QAction* importAction)
      : QObject(menu), FMenu(menu), FExport(exportAction), FImport(importAction) {
    apply();
  }
  void apply() {
    FMenu->setTitle(lc("strDataBase"));
    FExport->setText(lc("exchangeMenuExport"));
    FImport->setText(lc("exchangeMenuImport"));
  }

 protected:
  // Only watches: the base call lets the event go on to the window or the menu bar.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::LanguageChange) apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  QMenu* FMenu;
  QAction* FExport;
  QAction* FImport;
};

}  // namespace

// The menu and its actions start without text, which TMenuTexts supplies in its constructor. The
// actions hold a reference to data, so it must outlive the menu; window serves as the connections'
// context, so they end when it is destroyed.
QMenu* AddContactsExchangeMenu(QMenuBar& bar, TDataModule& data, QWidget* window) {
  QMenu* menu = bar.addMenu(QString());
  menu->setObjectName("Database1");
  QAction* exportAction = menu->addAction(QString(), window, [&data, window] { RunContactsExport(data, window); });
  exportAction->setObjectName("Export1");
  QAction* importAction = menu->addAction(QString(), window, [&data, window] { RunContactsImport(data, window); });
  importAction->setObjectName("Import1");
  auto* texts = new TMenuTexts(menu, exportAction, importAction);
  window->installEventFilter(texts);
  bar.installEventFilter(texts);
  return menu;
}

}  // namespace vistrel::app
