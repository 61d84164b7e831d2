// TEditData: the Edit Texts dialog of the print preview's cell menu: one edit per text of the
// cell, top to bottom in the order of the cell's shapes, the tab order running from the bottom up.
#pragma once

#include <QDialog>
#include <string>

#include "printing/sheets/PreviewSheets.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace vistrel::printing {

class TEditData : public QDialog {
 public:
  explicit TEditData(TPreviewSheets& sheets, QWidget* parent = nullptr);

  QWidget* sPanelBack1 = nullptr;
  QLabel* sLabel1 = nullptr;  // the card the user edits, by its number
  // The cell edited ("vlx" + number); the window sets it with SetCell.
  std::string CellName;
  void SetCell(const std::string& cellName);
  QPushButton* Accept1 = nullptr;
  QScrollArea* sPanelEdit = nullptr;

  // The cell named in sLabel1 filled in (Refresh1Click); the edits named "Edit1" + child index.
  void Refresh1Click();
  // The edits into the cell (an empty one as two blanks), then closes with Accepted.
  void Accept1Click();
  QLineEdit* EditOf(int32_t child) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FreeEditPanel();
  TPreviewSheets& FSheets;
  TCellTexts FTexts;
};

}  // namespace vistrel::printing
