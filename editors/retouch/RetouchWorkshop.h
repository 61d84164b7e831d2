// TRDworkshop1 ("Red Eye Repair"): the modal retouch workshop over one picture. A preview on a
// chessboard with its navigator, the tool buttons and their groups, the brush and selection boxes,
// undo and redo, zoom, OK and Exit; built in code over the rules of RetouchWorkshopRules and the
// toolkit-free TRetouchEngine, which holds the picture (layer 1; layer 0 is the blank under it).
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/retouch/RetouchEngine.h"
#include "editors/retouch/RetouchWorkshopRules.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QSlider;
class QSpinBox;
class QToolButton;

namespace vistrel::editors {

class TRetouchPreview;
class TRetouchNavigator;
class TsColorSelectEx;

// The workshop's messages (the clone tool without a source point, a refused brush file) and the
// retouch path's errors, with an OK button. The application installs the program's message box (in
// the language given by "warning"); until then Qt's own shows.
void SetRetouchMessageBox(std::function<void(const std::string& message, bool error)> show);
void ShowRetouchMessage(QWidget* parent, const std::string& message, bool error = false);

class TRDworkshop1 : public QDialog {
 public:
  explicit TRDworkshop1(QWidget* parent = nullptr);
  ~TRDworkshop1() override;

  // Prepares the preview as the picture frame does: layer 0 a blank of the picture's size, layer 1
  // a copy of picture (straight alpha), which the engine paints on; the history picture is the
  // copy as it is now.
  void SetPicture(const gr32::TBitmap32& picture);
  // Layer 1 as the workshop left it.
  const gr32::TBitmap32& Layer() const;
  TRetouchEngine& Engine() { return *FEngine; }

  void DownButton(TRetouchTool tool);
  void DownRTButton(TRetouchSubTool sub);
  void DownTERButton(TEraseTool sub);
  const TWorkshopTools& Tools() const { return FTools; }

  // The preview's mapping (zoom, scroll) and its widget, for the navigator and tests.
  const TPreviewMapping& Mapping() const { return FMapping; }
  QWidget& Preview();
  // The zoom the preview shows, in percent (the bar holds it within 25 .. 1000).
  double Zoom() const { return FMapping.Zoom(); }

  // The brush file dialog; tests put their own choice here. Empty: cancelled.
  std::function<std::string()> OnChooseBrushFile;

  void Retranslate();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TRetouchPreview;
  friend class TRetouchNavigator;

  void build();
  QWidget* buildToolPanel();
  QWidget* buildBottomBar();
  void applyVisibility();
  void updateUndoButtons();
  void pictureChanged(const gr32::TRect& r);
  void refreshNavigator();
  void syncScrollBars();
  void scrollBy(double dx, double dy);
  void setZoom(double percent, bool fromBar);
  void fit();
  void okClick();
  void undoClick();
  void redoClick();
  void chooseBrushKind();
  bool loadBrushFile();
  void selectionChanged();

  // The preview's mouse, in view pixels.
  void previewPress(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void previewMove(QPoint at, Qt::MouseButtons buttons);
  void previewRelease(QPoint at, Qt::MouseButton button);
  void startStroke(gr32::TPoint at);

  std::unique_ptr<TRetouchEngine> FEngine;
  gr32::TBitmap32 FLayer0;
  TWorkshopTools FTools;
  TPreviewMapping FMapping;
  std::shared_ptr<const gr32::TBitmap32> FBrushPicture;
  bool FZoomEcho = false;
  bool FFitted = false;
  // The zoom is the fit until the user picks another.
  bool FFitMode = false;
  // A selection being dragged out, in picture pixels.
  bool FSelecting = false;
  gr32::TPoint FSelectStart;
  gr32::TPoint FSelectEnd;
  std::vector<gr32::TPoint> FLasso;

  TRetouchPreview* ImageEnView2 = nullptr;
  TRetouchNavigator* ImageEnView1 = nullptr;
  QGroupBox* grpPreview = nullptr;
  QGroupBox* grpNavigator = nullptr;
  QGroupBox* grpTools = nullptr;
  QScrollBar* hScroll = nullptr;
  QScrollBar* vScroll = nullptr;
  QScrollArea* ToolPanel = nullptr;
  std::vector<QToolButton*> FToolButtons;  // tbtn_1 .. tbtn_5, tbtn_8
  std::vector<QToolButton*> FEraseButtons;
  std::vector<QToolButton*> FRetouchButtons;
  QGroupBox *ToolRedEye = nullptr, *ToolClone = nullptr, *ToolErase = nullptr, *ToolRetouch = nullptr,
            *ToolRestore = nullptr, *ToolPaint = nullptr;
  QLabel *lblRedEye = nullptr, *lblClone = nullptr, *lblRestore = nullptr;
  QGroupBox* BoxBrush = nullptr;
  QLabel *lblRadius = nullptr, *lblFeather = nullptr, *lblOpacity = nullptr;
  QSlider *RadiusBar = nullptr, *FeatherBar = nullptr, *OpacityBar = nullptr;
  QSpinBox *SpinEdit_BrushRadius = nullptr, *SpinEdit_BrushFeather = nullptr, *SpinEdit_BrushOpacity = nullptr;
  QGroupBox* RadioBrush1 = nullptr;
  QRadioButton *rbDefault = nullptr, *rbFromFile = nullptr;
  QLabel* ImageEnView3 = nullptr;
  QPushButton* LoadFile = nullptr;
  QLabel* lblColorPaint = nullptr;
  TsColorSelectEx* ColorPaint = nullptr;
  QCheckBox *CheckBox_LargeSteps = nullptr, *CheckBox_RotateBrush = nullptr;
  QLabel* lblBlendMode = nullptr;
  QComboBox* ComboBox_BlendMode2 = nullptr;
  QGroupBox* BoxRedEye = nullptr;
  QPushButton* sApply1 = nullptr;
  QGroupBox* BoxWand = nullptr;
  QPushButton *sSpeedButton1 = nullptr, *sBitBtn1 = nullptr, *sBitBtn3 = nullptr;
  QCheckBox* AutoApply = nullptr;
  QLabel *lblTolerance = nullptr, *lblWandMode = nullptr, *lblFeather2 = nullptr;
  QSlider *MagicTolBar = nullptr, *FeatherBar2 = nullptr;
  QSpinBox *MagicWandTolerance1 = nullptr, *sEdit1 = nullptr;
  QCheckBox* IEMagicWandMode1 = nullptr;
  QPushButton *btn_undo = nullptr, *btn_redo = nullptr;
  QLabel* lblZoom = nullptr;
  QSlider* ZoomBar = nullptr;
  QLabel* lblZoomValue = nullptr;
  QPushButton *Zoom1001 = nullptr, *ZoomIn1 = nullptr, *ZoomOut1 = nullptr, *ZoomFit1 = nullptr;
  QPushButton *btn_ok = nullptr, *btn_close = nullptr;
};

}  // namespace vistrel::editors
