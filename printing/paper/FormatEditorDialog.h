// The paper-format editor AddFormat1 and the new-format dialog NewFormat1 as Qt dialogs over
// TFormatEditorModel and TNewFormatModel: the widgets show the model and hand it the user's
// actions; the rules live in the model.
#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <functional>
#include <memory>

#include "printing/paper/FormatEditor.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vistrel::printing {

class TLayoutPreviewWidget;

// A spin edit of the editor: it tells its keys (Up 38, Down 40, Enter 13, anything else 0), key
// releases, leaving and the values the user gives; a value shown by the dialog is not told.
class TEditorSpinBox : public QDoubleSpinBox {
 public:
  explicit TEditorSpinBox(QWidget* parent = nullptr);
  void Show(double value, double minValue, double maxValue, double increment, int decimals, bool enabled);
  using QDoubleSpinBox::lineEdit;

  std::function<void(int32_t key)> OnKeyDown;
  std::function<void()> OnKeyUp, OnExit;
  std::function<void(double value)> OnValue;
  // The user gave a text that is no number of the edit's range: it is not taken, the edit shows
  // its value again, and this tells the user why.
  std::function<void(const std::string& message)> OnRefused;
  // The typed text taken when it is a number of the range (true), else refused (false).
  bool Commit();

  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool FShowing = false;
  double FShown = 0;
};

class TNewFormat1 : public QDialog {
 public:
  explicit TNewFormat1(QWidget* parent = nullptr);
  // Shows the dialog filled from dialog modally; on OK the three texts go back into it.
  bool Execute(TNewFormatModel& dialog);

  QComboBox* Catalog1 = nullptr;
  QLineEdit *sNameLoc1 = nullptr, *sName1 = nullptr;
  QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

 private:
  TNewFormatModel* FModel = nullptr;
};

class TAddFormat1 : public QDialog {
 public:
  // host's AskNewFormat is the dialog's own new-format dialog unless given.
  TAddFormat1(TPaperState& state, Tdatamod& data, TFormatEditorHost host, QWidget* parent = nullptr);
  ~TAddFormat1() override;

  // Captions, FormShow and the first showing of the model; Execute then shows it modally. The
  // model's FormCloseQuery runs however the dialog closes.
  void Prepare();
  int Execute();
  TFormatEditorModel& Model() { return *FModel; }
  TNewFormat1& NewFormat() { return *NewFormat1; }
  // Shows the model's state.
  void Refresh();
  void done(int result) override;

  // Browse mode.
  QWidget* sPanel3 = nullptr;
  QComboBox* svendor1 = nullptr;
  QLineEdit* ssearch1 = nullptr;
  QListWidget *sLocname1 = nullptr, *spapernam1 = nullptr;
  QPushButton* sBitBtn7 = nullptr;  // Delete
  // Edit mode.
  QWidget* sPanel4 = nullptr;
  QComboBox* Papertype1 = nullptr;
  QCheckBox *Landscape1 = nullptr, *Auto1 = nullptr, *tentcard1 = nullptr;
  TEditorSpinBox *widthpap1 = nullptr, *heightpap1 = nullptr, *Width1 = nullptr, *Height1 = nullptr,
                 *LMargin1 = nullptr, *TMargin1 = nullptr, *HSpace1 = nullptr, *VSpace1 = nullptr, *col1 = nullptr,
                 *row1 = nullptr;
  QPushButton* sBitBtn8 = nullptr;  // arrange once
  QGroupBox* sGroupBox4 = nullptr;  // Format setting
  QComboBox *Catalog1 = nullptr, *Units1 = nullptr;
  QLineEdit *sNameLoc1 = nullptr, *sName1 = nullptr;
  // The preview group and its labels.
  TLayoutPreviewWidget* sgroupselvl = nullptr;
  QWidget* sGroupBox5 = nullptr;  // the labels below the sheet, browse mode only
  QLabel *smanuf1 = nullptr, *sfmtname1 = nullptr, *slayname1 = nullptr, *sbuswidth1 = nullptr,
         *sbusheight1 = nullptr, *spapwidth2 = nullptr, *spapheight2 = nullptr, *FNote = nullptr;
  QPushButton *sBitBtn1 = nullptr, *sBitBtn5 = nullptr, *sBitBtn4 = nullptr;  // Ok, Cancel, Modify
  QPushButton *sBitBtn2 = nullptr, *sBitBtn3 = nullptr, *sBitBtn6 = nullptr;  // Save as new, Save and Modify, Close

 private:
  void buildWindow();
  void captions();
  TEditorSpinBox* spin(TEditorEdit edit);
  void connectSpin(TEditorSpinBox* box, TEditorEdit edit);

  std::unique_ptr<TFormatEditorModel> FModel;
  TNewFormat1* NewFormat1 = nullptr;
  bool FRefreshing = false;
  bool FShownEditMode = false;
};

}  // namespace vistrel::printing
