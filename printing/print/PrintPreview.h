// TfrmPrintPreview: the modal window showing the card laid out on the printer's paper: the sheet
// image of each side, the sheets of the current format, the margin and gap edits, the cut-mark
// settings, the layout map whose cells switch on and off (a right click opens the cell menu with
// Load Template and Edit Texts) and the zoom. Its rules are TPreviewSheets'.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "printing/sheets/PreviewSheets.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace vistrel::printing {

class ISheetPrinter;
class TEditData;
class TEditorSpinBox;
class TPreviewPrinting;

// The sheet image with its shadow, at a zoom in percent.
class TSheetImageView : public QWidget {
 public:
  explicit TSheetImageView(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return FImage; }
  int32_t Zoom() const { return FZoom; }
  void SetZoom(int32_t zoom);
  QSize sizeHint() const override;
  // The view's own zoom by Ctrl and the wheel: in (true) or out.
  std::function<void(bool in)> OnMouseZoom;
  std::function<void()> OnZoomChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QImage FImage;
  int32_t FZoom = 100;
  // The image as drawn below 100 %, made once per image and zoom.
  QImage FScaled;
};

// image at size (smaller): averaged over each pixel's block, but a pixel whose block holds a thin
// line far darker (a cut mark) or far lighter (white letters on a dark ground) than the rest takes
// that line's colour, so that the line does not fade away.
QImage ScaleKeepingThinLines(const QImage& image, const QSize& size);

// The layout map: the sheet and its cells; left click switches a cell, right click asks for the
// cell menu.
class TLayoutMapView : public QWidget {
 public:
  explicit TLayoutMapView(QWidget* parent = nullptr);
  void SetMap(const TSheetMap& map);
  std::function<void(const std::string& cell)> OnToggle;
  std::function<void(const std::string& cell, const QPoint& global)> OnCellMenu;
  QSize sizeHint() const override;
  // The map's place inside the widget: centred.
  QPoint Origin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TSheetMap FMap;
};

class TfrmPrintPreview : public QDialog {
 public:
  TfrmPrintPreview(TPaperState& state, Tdatamod& paper, ISheetPrinter& printer, TPrintPreviewHost host,
                   QWidget* parent = nullptr);
  ~TfrmPrintPreview() override;

  // Shows the window modally over the main document (FormShow, FormActivate ... FormClose).
  int Execute(TdtpDocument& mainDoc);
  TPreviewSheets& Sheets() { return *FSheets; }

  // The controls, named as the tests and the screenshots find them.
  QLabel* sLabel4 = nullptr;
  QPushButton *sBtnPage1 = nullptr, *sBtnPage2 = nullptr;
  QComboBox* sclist1 = nullptr;
  QComboBox* sPrinterList1 = nullptr;
  QLabel *slabel9 = nullptr, *sLabel10 = nullptr;
  QTabWidget* sPageControl1 = nullptr;
  std::array<QDoubleSpinBox*, FormatLengthCount> FEdits{};  // sfmargx, sfmargy, sbmargx, sbmargy, sbetx, sbety
  QCheckBox* chbDrawCutmarks = nullptr;
  std::array<QRadioButton*, 3> srd{};
  QPushButton* cpbParserCol = nullptr;
  QGroupBox* sgroupselvl = nullptr;
  TLayoutMapView* scpanelvl = nullptr;
  TSheetImageView* ImageEnView1 = nullptr;
  QPushButton *sBtnZoomPage = nullptr, *sBtnZoomWidth = nullptr, *sBtnZoomOut = nullptr, *sBtnZoomIn = nullptr;
  QComboBox* scombdpi = nullptr;
  QPushButton *sBtnExportAsImage = nullptr, *sBtnExportCmyk = nullptr;
  QPushButton* sclose1 = nullptr;
  // The zoom in percent, and the gauge shown while sheets are built.
  QLabel* sLabelZoom = nullptr;
  QProgressBar* sGaugeBuild = nullptr;
  bool Busy() const { return FBusy > 0; }
  // Shown once a printing is attached (TPreviewPrinting).
  QPushButton *sBtnPrinterSettings = nullptr, *sBtnPrint = nullptr;
  QMenu* BPageMenu = nullptr;
  QAction *L1 = nullptr, *E1 = nullptr, *p1 = nullptr;
  TEditData* EditData = nullptr;

  // The printer list, Printer Settings and Print come from printing (owned by this window).
  void AttachPrinting(TPreviewPrinting* printing);

  // The cell menu's items, as a click would run them.
  void L1Click();
  void E1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A running job keeps the window open.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void buildWindow();
  void Retranslate();
  void ShowFormatValues();
  void refreshed();
  void fitImage();
  int32_t fittingZoom() const;
  void guarded(const std::function<void()>& action);
  void showMessage(const std::string& message);
  // The margin and gap edit i, which refuses what it cannot take with the program's message.
  TEditorSpinBox& editor(size_t i) const;
  void setParserColour(vcl::TColor colour);
  void busy(bool on);
  void showZoom();

  TPrintPreviewHost FHost;
  std::unique_ptr<TPreviewSheets> FSheets;
  QScrollArea* FScroll = nullptr;
  QGroupBox *sGroupBox1 = nullptr, *sGroupBox2 = nullptr, *FMarks = nullptr;
  std::array<QLabel*, FormatLengthCount> FEditLabels{};
  QLabel* FSheetLabel = nullptr;
  QLabel* FPrinterLabel = nullptr;
  QLabel* FColourLabel = nullptr;
  TPreviewPrinting* FPrinting = nullptr;
  bool FActivated = false;
  bool FFitting = true;  // the image follows the window until the user zooms
  int32_t FBusy = 0;
};

}  // namespace vistrel::printing
