/*
 * Shows a modal dialog with one line edit per text of a chosen cell and hands the edited texts
 * back to the preview sheets. SetCell has to run before the dialog is shown, because showEvent
 * calls Refresh1Click, which reads the texts of CellName and builds the edits from them. FTexts
 * keeps the child indexes of that reading, and Accept1Click walks it to find the edits again by
 * object name. The panel of edits is rebuilt at each showing and freed when the window closes.
 */
#include "printing/print/EditData.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <vector>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::printing {
namespace {

using qt::qs;

// The edit area and its edits, in pixels.
constexpr int kAreaLeft = 16, kAreaTop = 16, kAreaWidth = 345, kAreaHeight = 380;
// The step is larger than the edit height, so 30 - 21 = 9 pixels stay free between two edits; the
// third edit starts at 16 + 2 * 30 = 76.
constexpr int kEditLeft = 20, kEditTop = 16, kEditStep = 30, kEditWidth = 300, kEditHeight = 21;

}  // namespace

TEditData::TEditData(TPreviewSheets& sheets, QWidget* parent) : QDialog(parent), FSheets(sheets) {
  setObjectName("EditData");
  setModal(true);
  setFixedSize(kAreaLeft * 2 + kAreaWidth + 16, kAreaTop + kAreaHeight + 90);
  sPanelBack1 = new QWidget(this);
  sPanelBack1->setObjectName("sPanelBack1");
  sPanelBack1->setGeometry(0, 0, width(), height());
  sLabel1 = new QLabel(sPanelBack1);
  sLabel1->setObjectName("sLabel1");
  sLabel1->setGeometry(kAreaLeft, kAreaTop + kAreaHeight + 14, 200, 21);
  Accept1 = new QPushButton(sPanelBack1);
  Accept1->setObjectName("Accept1");
  Accept1->setGeometry(width() - kAreaLeft - 100, kAreaTop + kAreaHeight + 12, 100, 28);
  Accept1->setDefault(true);
  connect(Accept1, &QPushButton::clicked, this, [this] { Accept1Click(); });
}

void TEditData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Accept1->setText(qs(lang::LangConstant("dlgok")));
  Refresh1Click();
}

void TEditData::FreeEditPanel() {
  // Deleting the scroll area also deletes the inner widget and its edits, which Qt owns through
  // their parents. The null pointer afterwards makes EditOf answer null and a second call
  // harmless.
  delete sPanelEdit;
  sPanelEdit = nullptr;
}

void TEditData::SetCell(const std::string& cellName) {
  CellName = cellName;
  // The user knows the card by its number on the layout map, not by the cell's own name.
  const std::string number = cellName.rfind("vlx", 0) == 0 ? cellName.substr(3) : cellName;
  sLabel1->setText(QString::fromStdString(lang::LangFormat("ppCardNumber", {number})));
}

void TEditData::Refresh1Click() {
  FreeEditPanel();
  sPanelEdit = new QScrollArea(sPanelBack1);
  sPanelEdit->setObjectName("sPanelEdit");
  sPanelEdit->setGeometry(kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight);
  auto* inner = new QWidget;
  FTexts = FSheets.BeginEditTexts(CellName);
  std::vector<QLineEdit*> edits;
  for (size_t i = 0; i < FTexts.size(); ++i) {
    auto* edit = new QLineEdit(inner);
    // The child index in the name is the key EditOf searches for; it may differ from the position
    // i, which sets the place on the panel.
    edit->setObjectName(qs("Edit1" + std::to_string(FTexts[i].first)));
    edit->setGeometry(kEditLeft, kEditTop + kEditStep * int(i), kEditWidth, kEditHeight);
    edit->setText(QString::fromStdU16String(FTexts[i].second));
    edits.push_back(edit);
  }
  // The minimum height grows with the texts: 20 of them need 16 + 600 + 8 = 624 pixels, more than
  // the 380 of the area, so the panel scrolls.
  inner->setMinimumSize(kEditLeft + kEditWidth + 8, kEditTop + kEditStep * int(FTexts.size()) + 8);
  sPanelEdit->setWidget(inner);
  // Each edit is put first in the tab order as it is made: the order runs from the bottom up.
  for (size_t i = edits.size(); i-- > 1;) setTabOrder(edits[i], edits[i - 1]);
  // The top edit is the end of the chain, so Tab goes from it to the accept button.
  if (!edits.empty()) setTabOrder(edits.front(), Accept1);
  sPanelEdit->show();
  if (!edits.empty()) edits.back()->setFocus();
}

QLineEdit* TEditData::EditOf(int32_t child) const {
  return sPanelEdit ? sPanelEdit->findChild<QLineEdit*>(qs("Edit1" + std::to_string(child))) : nullptr;
}

void TEditData::Accept1Click() {
  TCellTexts texts;
  for (const auto& [child, text] : FTexts)
    if (QLineEdit* edit = EditOf(child)) texts.emplace_back(child, edit->text().toStdU16String());
  FSheets.AcceptTexts(CellName, texts);
  accept();
}

void TEditData::closeEvent(QCloseEvent* event) {
  // Hidden first, so the edits do not vanish before the user's eyes.
  hide();
  FreeEditPanel();
  QDialog::closeEvent(event);
}

}  // namespace vistrel::printing
