// TPrintDialogEx: the print dialog the preview opens before printing. The printer is not chosen
// here but shown, in bold, where a printer list would stand; the user chooses the page range and
// the copies, and for the PDF file printer the file (asking before one is replaced).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "printing/print/PrintCommand.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vistrel::printing {

// The first count characters (code points) of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count);

class TPrintDialogEx : public QDialog {
 public:
  static constexpr size_t NameCharacters = 36;
  explicit TPrintDialogEx(QWidget* parent = nullptr);

  // Shows the request and runs the dialog modally; a confirmed dialog writes the answers back.
  bool Execute(TPrintRequest& request);
  // Fills the controls from the request (Execute does it first).
  void Load(const TPrintRequest& request);
  // The controls' answers; false (with the reason shown) while they cannot be taken.
  bool Take(TPrintRequest& request);

  // The printer's name in bold 9 point, at 70, 22, as wide as its text + 4 and 21 high.
  QLabel* FComboBox = nullptr;
  QGroupBox* FPrinterBox = nullptr;
  QRadioButton *FAll = nullptr, *FPages = nullptr;
  QSpinBox *FFromPage = nullptr, *FToPage = nullptr, *FCopies = nullptr;
  QLineEdit* FFileName = nullptr;
  QPushButton* FBrowse = nullptr;
  // The question before an existing file is replaced, and a message; a message box when empty.
  std::function<bool(const std::string& question)> Confirm;
  std::function<void(const std::string& text)> Inform;

 protected:
  void accept() override;

 private:
  void retranslate();
  QLabel* FFileLabel = nullptr;
  QPushButton *FOk = nullptr, *FCancel = nullptr;
  QGroupBox* FRangeBox = nullptr;
  QLabel *FFromLabel = nullptr, *FToLabel = nullptr, *FCopiesLabel = nullptr;
  bool FToFile = false;
  TPrintRequest FAnswer;
};

}  // namespace vistrel::printing
