/*
 * Builds the print dialog and carries a TPrintRequest through it. Execute loads the request into
 * the controls, keeps a copy in FAnswer and runs the dialog; accept() lets Take check the controls
 * and closes the dialog only when Take agrees. The caller's request is written after a confirmed
 * run and stays as it was after a cancelled one. The constructor creates the controls without
 * texts, and Load fills these in through retranslate, so Load has to come before the dialog is
 * seen.
 */
#include "printing/print/PrintDialogEx.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::printing {
namespace {

using qt::lc;

}  // namespace

// Counts lead bytes and carries their continuation bytes along, so a character is not cut in half.
// With count 2 the text "aéb" gives "aé", which is 3 bytes. A text shorter than count comes back
// whole.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    // Continuation bytes belong to the character before.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

TPrintDialogEx::TPrintDialogEx(QWidget* parent) : QDialog(parent) {
  setObjectName("TPrintDialogEx");
  auto* column = new QVBoxLayout(this);

  // The printer group holds the name where the printer list would be; it is placed by hand.
  FPrinterBox = new QGroupBox(this);
  FPrinterBox->setObjectName("PrinterGroup");
  FPrinterBox->setMinimumSize(420, 56);
  FComboBox = new QLabel(FPrinterBox);
  FComboBox->setObjectName("ComboBox16");
  FComboBox->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = FComboBox->font();
  bold.setPointSize(9);
  bold.setBold(true);
  FComboBox->setFont(bold);
  column->addWidget(FPrinterBox);

  FRangeBox = new QGroupBox(this);
  FRangeBox->setObjectName("RangeGroup");
  auto* range = new QGridLayout(FRangeBox);
  FAll = new QRadioButton(FRangeBox);
  FAll->setObjectName("AllPages");
  FPages = new QRadioButton(FRangeBox);
  FPages->setObjectName("PageRange");
  FFromLabel = new QLabel(FRangeBox);
  FToLabel = new QLabel(FRangeBox);
  FFromPage = new QSpinBox(FRangeBox);
  FFromPage->setObjectName("FromPage");
  FToPage = new QSpinBox(FRangeBox);
  FToPage->setObjectName("ToPage");
  range->addWidget(FAll, 0, 0, 1, 5);
  range->addWidget(FPages, 1, 0);
  range->addWidget(FFromLabel, 1, 1);
  range->addWidget(FFromPage, 1, 2);
  range->addWidget(FToLabel, 1, 3);
  range->addWidget(FToPage, 1, 4);
  column->addWidget(FRangeBox);
  // Typing a page number selects the page range for the user. Load blocks the signals of both
  // boxes, since filling them would otherwise select it as well.
  auto pick = [this] { FPages->setChecked(true); };
  connect(FFromPage, &QSpinBox::valueChanged, this, pick);
  connect(FToPage, &QSpinBox::valueChanged, this, pick);

  auto* copies = new QHBoxLayout;
  FCopiesLabel = new QLabel(this);
  FCopies = new QSpinBox(this);
  FCopies->setObjectName("Copies");
  FCopies->setRange(1, 999);
  copies->addWidget(FCopiesLabel);
  copies->addWidget(FCopies);
  copies->addStretch(1);
  column->addLayout(copies);

  auto* file = new QHBoxLayout;
  FFileLabel = new QLabel(this);
  FFileName = new QLineEdit(this);
  FFileName->setObjectName("FileName");
  FBrowse = new QPushButton(this);
  FBrowse->setObjectName("Browse");
  file->addWidget(FFileLabel);
  file->addWidget(FFileName, 1);
  file->addWidget(FBrowse);
  column->addLayout(file);
  connect(FBrowse, &QPushButton::clicked, this, [this] {
    // The overwrite question is switched off here because Take asks it for typed and browsed names
    // alike; with both, the user would be asked twice. A cancelled file dialog returns an empty
    // string and leaves the name as it was.
    const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), FFileName->text(), lc("pdPdfFilter"),
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) FFileName->setText(chosen);
  });

  auto* buttons = new QDialogButtonBox(this);
  FOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  FOk->setObjectName("OK");
  FOk->setDefault(true);
  FCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  FCancel->setObjectName("Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TPrintDialogEx::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TPrintDialogEx::reject);
  column->addWidget(buttons);
}

void TPrintDialogEx::retranslate() {
  setWindowTitle(lc("pdTitle"));
  FPrinterBox->setTitle(lc("pdPrinter"));
  FRangeBox->setTitle(lc("pdRange"));
  FAll->setText(lc("pdAll"));
  FPages->setText(lc("pdPages"));
  FFromLabel->setText(lc("pdFrom"));
  FToLabel->setText(lc("pdTo"));
  FCopiesLabel->setText(lc("pdCopies"));
  FFileLabel->setText(lc("pdFile"));
  FBrowse->setText(lc("pdBrowse"));
  FOk->setText(lc("pdPrintButton"));
  FCancel->setText(lc("pdCancel"));
}

void TPrintDialogEx::Load(const TPrintRequest& request) {
  retranslate();
  // Cut to NameCharacters by characters, not bytes, so a name with accents is still valid UTF-8.
  const QString name = QString::fromStdString(FirstCharacters(request.PrinterName, NameCharacters));
  FComboBox->setText(name);
  // The width is measured in the label's own bold font; a regular font would come out too narrow
  // and clip the name.
  FComboBox->setGeometry(70, 22, QFontMetrics(FComboBox->font()).horizontalAdvance(name) + 4, 21);
  // The label lies outside any layout, so the box must be widened by hand. A name 400 pixels wide
  // gives a label of 404 whose right() is 473, and a minimum width of 485.
  FPrinterBox->setMinimumWidth(std::max(420, FComboBox->geometry().right() + 12));
  // A document without pages has MaxPage 0 and MinPage 1; the range then becomes 1 to 1 instead of
  // running backwards.
  const int32_t maxPage = std::max(request.MaxPage, request.MinPage);
  for (QSpinBox* box : {FFromPage, FToPage}) {
    // Setting a range can move the value into it and emit valueChanged, which would select the
    // page range button.
    const QSignalBlocker block(box);
    box->setRange(request.MinPage, maxPage);
  }
  {
    const QSignalBlocker from(FFromPage), to(FToPage);
    FFromPage->setValue(request.FromPage);
    FToPage->setValue(request.ToPage);
  }
  (request.PageRange ? FPages : FAll)->setChecked(true);
  FCopies->setValue(std::max(request.Copies, 1));
  FToFile = request.ToFile;
  for (QWidget* w : std::initializer_list<QWidget*>{FFileLabel, FFileName, FBrowse}) w->setVisible(FToFile);
  FFileName->setText(QString::fromStdString(request.FileName));
  adjustSize();
}

// Checks first and writes last: a refused answer leaves the request untouched. The checks on the
// file name apply to the file printer alone.
bool TPrintDialogEx::Take(TPrintRequest& request) {
  const int32_t from = FFromPage->value(), to = FToPage->value();
  // A range such as 5 to 3 is refused and the focus goes to the last page. With all pages chosen,
  // the two numbers do not matter.
  if (FPages->isChecked() && from > to) {
    FToPage->setFocus();
    return false;
  }
  std::string file;
  if (FToFile) {
    file = FFileName->text().trimmed().toStdString();
    const auto inform = [this](const std::string& text) {
      if (Inform) Inform(text);
      else qt::ProgramInformation(this, text);
    };
    if (file.empty()) {
      inform(lang::LangConstant("pdNoFile"));
      return false;
    }
    // Tested before exists(), which is also true for a folder and would lead to a question about
    // replacing it.
    if (QFileInfo(QString::fromStdString(file)).isDir()) {
      inform(lang::LangConstant("pdNoFile"));
      return false;
    }
    if (QFileInfo::exists(QString::fromStdString(file))) {
      const std::string question = lang::LangFormat("pdOverwrite", {file});
      const bool yes = Confirm ? Confirm(question) : qt::ProgramQuestion(this, question);
      if (!yes) return false;
    }
  }
  request.PageRange = FPages->isChecked();
  request.FromPage = from;
  request.ToPage = to;
  request.Copies = FCopies->value();
  if (FToFile) request.FileName = file;
  return true;
}

// Leaving without QDialog::accept() keeps the dialog open, so the user can correct the entry.
void TPrintDialogEx::accept() {
  TPrintRequest answer = FAnswer;
  if (!Take(answer)) return;
  FAnswer = answer;
  QDialog::accept();
}

bool TPrintDialogEx::Execute(TPrintRequest& request) {
  Load(request);
  // Starts from the whole request, because Take writes only what the controls hold; PrinterName
  // and the page limits reach the answer through this copy.
  FAnswer = request;
  if (exec() != QDialog::Accepted) return false;
  request = FAnswer;
  return true;
}

}  // namespace vistrel::printing
