// TfrBitmapShape: the picture frame on the shape tab, under the common shape frame's controls: the
// picture's preview and another picture, the turn and crop of a crop picture, mirror, flip and
// aspect, the transparent colour, the colour recipe with its adjustment dialog, and the logo field
// binding in the title bar. Built in code over PictureFrameRules.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "editors/ShapeFrame.h"
#include "editors/pictures/PictureFrameRules.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace vistrel::editors {

class TsColorPanel;
class TfrBitmapShape;

// The retouch workshop's tool group ("sGroupBox8") for a frame, made by the workshop's module; the
// frame owns what it answers and enables it while the picture is not empty. Until a maker is set
// the frame shows no tool group.
using TRetouchGroupMaker = std::function<QWidget*(TfrBitmapShape& frame)>;
void SetRetouchGroupMaker(TRetouchGroupMaker maker);

class TfrBitmapShape : public TfrShape {
 public:
  TfrBitmapShape(IFrameHost& host, QWidget* parent = nullptr);

  TPictureFrameRules& PictureRules() { return FPictureRules; }
  QToolButton& ChangeButton() { return *sBitBtn1; }
  QLabel& Preview() { return *ImageEnView2; }
  QCheckBox& PreserveAspect() { return *chbPreserveAspect; }
  QCheckBox& Mirrored() { return *chbMirrored; }
  QCheckBox& Flipped() { return *chbFlipped; }
  QPushButton& RotateButton() { return *srotate1; }
  QPushButton& CropButton() { return *stnij1; }
  QCheckBox& Transparent() { return *sTrans1; }
  TsColorPanel& TransColour() { return *sColorPanel1; }
  QSlider& ToleranceBar() { return *sTrackBar1; }
  QLabel& ToleranceLabel() { return *stol; }
  QCheckBox& ColorAdjust() { return *sEfect1; }
  QToolButton& AdjustButton() { return *sBitBtn2; }
  QCheckBox& DataTable() { return *datatable; }
  // The tool group the retouch module made; nil without one.
  QWidget* RetouchGroup() const { return sGroupBox8; }

  void btnChangeClick();
  void sBitBtn2Click();

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void applyTransparency();
  void showPreview();

  TPictureFrameRules FPictureRules;
  // The recipe the last refresh read, which the adjustment dialog starts from.
  std::string FRecipe;
  QToolButton* sBitBtn1 = nullptr;
  QLabel* ImageEnView2 = nullptr;
  QCheckBox* chbPreserveAspect = nullptr;
  QCheckBox* chbMirrored = nullptr;
  QCheckBox* chbFlipped = nullptr;
  QPushButton* srotate1 = nullptr;
  QPushButton* stnij1 = nullptr;
  QCheckBox* sTrans1 = nullptr;
  QLabel* sLabel1 = nullptr;
  TsColorPanel* sColorPanel1 = nullptr;
  QSlider* sTrackBar1 = nullptr;
  QLabel* stol = nullptr;
  QWidget* sGroupBox8 = nullptr;
  QGroupBox* sGroupColor = nullptr;
  QCheckBox* sEfect1 = nullptr;
  QToolButton* sBitBtn2 = nullptr;
  QCheckBox* datatable = nullptr;
};

}  // namespace vistrel::editors
