// TGradBuilder: the gradient builder's window over TGradBuilderRules: the opacity strip above the
// 400 x 50 preview on a chessboard, the colour strip below it, the stop controls, the pop-up menu
// of the colour handles and the grid of preset thumbnails. Built in code.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/gradients/GradBuilderRules.h"

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;

namespace vistrel::editors {

class TsColorDialogEx;
class TsColorSelectEx;
class TGradBuilder;

// A strip of handles (Panel2 for colours, sPanel2 for opacities).
class TGradStripView : public QWidget {
 public:
  TGradStripView(TGradBuilder& form, TGradStrip strip, QWidget* parent);
  // The handle under the point (the last made wins), or -1.
  int32_t HandleAt(const QPoint& at) const;
  // The strip place x of a click at the point (the handle then centres on it).
  static int32_t PlaceOf(const QPoint& at) { return at.x() - 7; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TGradBuilder& FForm;
  TGradStrip FStrip;
};

class TGradBuilder : public QDialog {
 public:
  // Edits builder, which the opener has loaded and keeps.
  explicit TGradBuilder(TGradBuilderRules& builder, QWidget* parent = nullptr);
  ~TGradBuilder() override;

  TGradBuilderRules& Rules() { return FRules; }
  TGradStripView& ColorStrip() { return *Panel2; }
  TGradStripView& OpacityStrip() { return *sPanel2; }
  QWidget& Preview() { return *ImageEnView1; }
  QListWidget& Presets() { return *ImageEnMGrad2; }
  QSpinBox& ColorLocation() { return *slcolor1; }
  TsColorSelectEx& ColorButton() { return *scolorsel1; }
  QPushButton& ColorDelete() { return *sBitBtn1; }
  QSpinBox& OpacityLocation() { return *slopacity1; }
  QSpinBox& Opacity() { return *sopacity1; }
  QPushButton& OpacityDelete() { return *sBitBtn2; }
  QMenu& PopupMenu() { return *PopupMenu1; }
  QPushButton& OkButton() { return *sButton1; }

  // The preset of the thumbnail (its ".vsg"); a damaged one is reported and changes nothing.
  void ChoosePreset(const std::string& thumbnail);
  // After any change of the model: the strips, the preview and the stop controls.
  void Changed();
  // "Change color" of the pop-up menu; ask answers the colour chosen (false: cancelled).
  void ChangeColor();
  std::function<bool(vcl::TColor& color)> AskColor;
  std::function<void(const std::string& message)> OnError;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class TGradStripView;
  void retranslate();
  void fillPresets();
  void showControls();

  TGradBuilderRules& FRules;
  QListWidget* ImageEnMGrad2 = nullptr;
  TGradStripView* sPanel2 = nullptr;
  QWidget* ImageEnView1 = nullptr;
  TGradStripView* Panel2 = nullptr;
  QLabel* lbColorLocation = nullptr;
  QLabel* lbColor = nullptr;
  QLabel* lbOpacityLocation = nullptr;
  QLabel* lbOpacity = nullptr;
  QLabel* lbColorStops = nullptr;
  QLabel* lbOpacityStops = nullptr;
  QSpinBox* slcolor1 = nullptr;
  TsColorSelectEx* scolorsel1 = nullptr;
  QPushButton* sBitBtn1 = nullptr;
  QSpinBox* slopacity1 = nullptr;
  QSpinBox* sopacity1 = nullptr;
  QPushButton* sBitBtn2 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* ChangeColor1 = nullptr;
  QAction* Delete1 = nullptr;
  QPushButton* sButton1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  std::unique_ptr<TsColorDialogEx> ColorDialog1;
};

// Runs a builder window over the model; true on OK.
bool RunGradBuilder(TGradBuilderRules& builder, QWidget* parent = nullptr);

}  // namespace vistrel::editors
