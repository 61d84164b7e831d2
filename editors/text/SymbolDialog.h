// TmxSymbolDlg: the insert-symbol dialog (caption "Symbol", buttons "&Insert" and "OK", a navy
// panel with white text showing the chosen character). A grid of the single-byte codes, each cell
// drawn with the chosen face through platform/fonts; a code the face lacks is disabled.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/text/SymbolGrid.h"

class QLabel;
class QPushButton;

namespace vistrel::editors {

class TSymbolGridView;

class TmxSymbolDlg : public QDialog {
 public:
  explicit TmxSymbolDlg(QWidget* parent = nullptr);
  ~TmxSymbolDlg() override;

  // The face the cells are drawn with; a family no face has draws with the fallback face.
  void SetFontName(const std::string& name);
  const std::string& FontName() const { return FFontName; }
  void SetCaptions(const std::string& caption, const std::string& insert, const std::string& ok);
  // Shows the dialog until OK or closing.
  void Execute();

  const std::vector<TSymbolCell>& Cells() const { return FCells; }
  // Chooses a cell as a click does; false for a code not offered or disabled.
  bool SelectCode(uint8_t code);
  int32_t SelectedCode() const { return FSelected; }
  QPushButton& InsertButton() { return *btnInsert; }
  QPushButton& OkButton() { return *btnOk; }
  QWidget& Grid();

  // "Insert" (or a double click): the chosen byte.
  std::function<void(uint8_t code)> OnInsertSymbol;

 private:
  friend class TSymbolGridView;
  void insert();
  void showSelected();

  std::string FFontName;
  std::vector<TSymbolCell> FCells;
  int32_t FSelected = -1;
  TSymbolGridView* FGrid = nullptr;
  QLabel* pnlPreview = nullptr;
  QPushButton* btnInsert = nullptr;
  QPushButton* btnOk = nullptr;
};

}  // namespace vistrel::editors
