// TfrTextBaseShape, the frame part every text shares (font, size, style, colour, outline,
// alignment, character spacing, the contact-field binding in the title bar), and TfrTextShape, the
// frame of TdtpTextShape (its text and AutoSize). Built in code over TTextFrameRules.
#pragma once

#include <array>

#include "editors/ShapeFrame.h"
#include "editors/text/TextFrameRules.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vistrel::editors {
class TsColorPanel;
class TsColorSelectEx;
}  // namespace vistrel::editors

namespace vistrel::editors {

class TmxSymbolDlg;

class TfrTextBaseShape : public TfrShape {
 public:
  TfrTextBaseShape(IFrameHost& host, QWidget* parent = nullptr);
  ~TfrTextBaseShape() override;

  TTextFrameRules& TextRules() { return FTextRules; }
  QFontComboBox& FontName() { return *cbbFontName; }
  TDecimalSpinEdit& TextEdit(TTextEdit edit) { return *FTextEdits[static_cast<size_t>(edit)]; }
  // Bold, italic, underline, strike-out; checked: not grayed.
  QToolButton& StyleButton(int32_t index) { return *FStyleButtons[static_cast<size_t>(index)]; }
  // Left, centre, right.
  QToolButton& AlignButton(int32_t index) { return *FAlignButtons[static_cast<size_t>(index)]; }
  QToolButton& OutlineButton() { return *sBitoutline; }
  TsColorPanel& FontColour() { return *sColorPanel1; }
  TsColorSelectEx& OutlineColour() { return *soutlinecolor; }
  QGroupBox& OutlineGroup() { return *sGroutline; }
  QGroupBox& SpacingGroup() { return *sGroupBox3; }
  QCheckBox& DataTable() { return *datatable; }
  QComboBox& FieldList() { return *combpola; }
  QPushButton& SymbolButton() { return *symbolbutton; }
  TmxSymbolDlg& SymbolDialog();

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;
  // Where the text variants put their rows, above the font.
  int32_t TextRowsIndex() const { return 0; }

 private:
  void fontChosen(const QString& name);
  void textEditKeyDown(TTextEdit edit, int32_t key);
  void textEditSpin(TTextEdit edit, bool up);
  void showTextEdit(TTextEdit edit, std::optional<double> shows);
  void styleClicked(int32_t index);
  void alignClicked(int32_t index);
  void outlineClicked();
  void datatableClick();
  void combpolaSelect(int32_t index);
  void focusScrollBox();
  void updateFontTip(const std::string& name);

  TTextFrameRules FTextRules;
  QFontComboBox* cbbFontName = nullptr;
  std::array<TDecimalSpinEdit*, 3> FTextEdits{};  // edFontHeightPts, soutlinewidth, sSpinEdit1
  std::array<QToolButton*, 4> FStyleButtons{};     // sBitBold, sBitItal, sBitUnder, sBitstrike
  std::array<QToolButton*, 3> FAlignButtons{};     // sBitleft, sBitcenter, sBitright
  QToolButton* sBitoutline = nullptr;
  QLabel* lblFontColour = nullptr;
  TsColorPanel* sColorPanel1 = nullptr;
  QGroupBox* sGroutline = nullptr;
  QLabel* lblOutlineColour = nullptr;
  QLabel* lblOutlineWidth = nullptr;
  TsColorSelectEx* soutlinecolor = nullptr;
  QGroupBox* sGroupBox3 = nullptr;
  QLabel* sLabel1 = nullptr;
  QCheckBox* datatable = nullptr;
  QComboBox* combpola = nullptr;
  QPushButton* symbolbutton = nullptr;
  TmxSymbolDlg* mxSymbolDlg1 = nullptr;
};

class TfrTextShape : public TfrTextBaseShape {
 public:
  TfrTextShape(IFrameHost& host, QWidget* parent = nullptr);

  TTextShapeRules& ShapeTextRules() { return FRules; }
  QLineEdit& Text() { return *edText; }
  QCheckBox& AutoSize() { return *chbAutoSize; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  TTextShapeRules FRules;
  QLineEdit* edText = nullptr;
  QCheckBox* chbAutoSize = nullptr;
};

}  // namespace vistrel::editors
