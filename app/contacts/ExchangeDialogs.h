// The contacts export dialog and import wizard: Qt windows over ContactsExchange and
// ExchangeSteps, every text a language constant read each time it is shown, every message
// through the program's message box.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"
#include "app/dialogs/LangDialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace vistrel::app {

class TDataModule;

// How the two windows show a message: LangMessageDlg with the language row of "warning", or,
// for plain, the platform's own box. Tests put their own in.
using TExchangeMessage =
    std::function<int32_t(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool plain)>;
void SetExchangeMessageHook(TExchangeMessage hook);
int32_t ExchangeMessage(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, bool plain = false);

class TExportDialog : public QDialog {
 public:
  explicit TExportDialog(QWidget* parent = nullptr);

  TExportOptions Options() const;
  int32_t Step() const { return FStep; }
  void GoToStep(int32_t step);
  // OK: the file is checked (an empty name stops here, an existing one asks); the dialog closes
  // with OK only then.
  void btnOkClick();
  void Retranslate();

  QStackedWidget* Pages = nullptr;
  QLabel* lblFormat = nullptr;
  QComboBox* cbFormat = nullptr;
  QLabel* lblFile = nullptr;
  QLineEdit* edFile = nullptr;
  QPushButton* btnBrowse = nullptr;
  QCheckBox* cbTitles = nullptr;
  QGroupBox* gbSeparator = nullptr;
  QComboBox* cbSeparator = nullptr;
  QLineEdit* edOther = nullptr;
  QCheckBox* cbFixed = nullptr;
  QCheckBox* cbMail = nullptr;
  QLabel* lblStep = nullptr;
  QPushButton* btnBack = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void browse();
  void formatChanged();
  int32_t FStep = 1;
};

class TImportWizard : public QDialog {
 public:
  // Imports into data's contacts table.
  explicit TImportWizard(TDataModule& data, QWidget* parent = nullptr);

  int32_t Step() const { return FStep; }
  const TImportOptions& Options();
  std::vector<TFieldMapping> Mapping() const;
  // Next: the step's checks, then the next step used by the format (reading the file on the way
  // to the field layout, filling the mapping grid on the way to it).
  void btnNextClick();
  void btnBackClick();
  // Cancel before the last step asks to stop; on the last step (its caption then "strExecute")
  // asks to start and imports.
  void btnCancelClick();
  void Retranslate();
  void SetFormat(TImportFormat format);
  // The tables of the file or data source named on step 2, for the formats that hold several;
  // a file that cannot be read leaves the list empty and says why.
  void RefreshTables();
  // Cancel, Escape and the close box: asks "strWizardAbortI"; Yes closes.
  void reject() override;

  QLabel* lblHeader = nullptr;
  QLabel* lblExplain = nullptr;
  QStackedWidget* Pages = nullptr;
  QListWidget* lstFormats = nullptr;
  QLabel* lblFile = nullptr;
  QLineEdit* edFile = nullptr;
  QPushButton* btnBrowse = nullptr;
  QLabel* lblTableName = nullptr;
  QComboBox* cbTableName = nullptr;
  QRadioButton* rbDelimited = nullptr;
  QRadioButton* rbFixed = nullptr;
  QLabel* lblSeparator = nullptr;
  QComboBox* cbSeparator = nullptr;
  QLineEdit* edOther = nullptr;
  QLabel* lblRecordSeparator = nullptr;
  QComboBox* cbRecordSeparator = nullptr;
  QLabel* lblQualifier = nullptr;
  QComboBox* cbQualifier = nullptr;
  QWidget* TextOptions = nullptr;
  QWidget* XmlOptions = nullptr;
  QLabel* lblXmlRecords = nullptr;
  QLabel* lblXmlRecord = nullptr;
  QLabel* lblXmlRow = nullptr;
  QLineEdit* edXmlRecords = nullptr;
  QLineEdit* edXmlRecord = nullptr;
  QLineEdit* edXmlRow = nullptr;
  QTableWidget* gridPreview = nullptr;
  QLabel* lblStep5B[4] = {};
  QLineEdit* edFieldStarts = nullptr;
  QPlainTextEdit* memoWidths = nullptr;
  QLabel* lblFirstRow = nullptr;
  QSpinBox* spFirstRow = nullptr;
  QLabel* lblLastRow = nullptr;
  QLineEdit* edLastRow = nullptr;
  QLabel* lblFieldNameRow = nullptr;
  QSpinBox* spFieldNameRow = nullptr;
  QCheckBox* cbShowFileHeader = nullptr;
  QPlainTextEdit* memoFileHeader = nullptr;
  QTableWidget* gridMapping = nullptr;
  QPushButton* btnAutoMap = nullptr;
  QGroupBox* gbMode = nullptr;
  QRadioButton* rbMode[6] = {};
  QLabel* lblSummary = nullptr;
  QLabel* lblStep = nullptr;
  QPushButton* btnBack = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Clicks on the field widths' preview set and remove breaks.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showStep(int32_t step);
  bool readFile();
  // The ruler and the file's first lines, for the field widths.
  void showWidths();
  void fillMapping();
  void autoMap();
  void browse();
  void runImport();
  // After an import or its failure; emptied: the table was emptied before the rows were added.
  void contactsChanged(bool emptied);

  TDataModule& FData;
  int32_t FStep = 1;
  TImportOptions FOptions;
  sheets::TSheet FSheet;
  TImportSource FSource;
  std::vector<std::string> FLines;  // the file's first lines, whole
  int64_t FDragFrom = -1;           // the break a press on the ruler took hold of
  bool FDone = false;
  std::string FTablesOf;  // the file or source whose tables the list holds
};

// Export1Click and Import1Click of the main window's Database menu.
void RunContactsExport(TDataModule& data, QWidget* parent);
void RunContactsImport(TDataModule& data, QWidget* parent);
// Adds the menu "Database" (Database1) with "Export1" and "Import1" to bar; its texts follow the
// language whenever window is shown or its language changes.
QMenu* AddContactsExchangeMenu(QMenuBar& bar, TDataModule& data, QWidget* window);

}  // namespace vistrel::app
