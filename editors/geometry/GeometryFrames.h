// The geometry frames on the shape tab, each under the common shape frame's controls:
// TfrPolygonShape (fill, outline, fill alpha, aspect) and its descendants TfrLineShape (width and
// arrow heads), TfrRoundRectShape (corners) and TfrStarShape (arms, indent), and
// TfrExposedMetafile (aspect). Built in code over GeometryFrameRules.
#pragma once

#include <array>

#include "editors/ShapeFrame.h"
#include "editors/geometry/GeometryFrameRules.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace vistrel::editors {

class TsColorPanel;

// A frame whose controls are held as raw pointers that start null. The accessors dereference them
// unchecked, so they may be called only after the pointers have been set.
class TfrPolygonShape : public TfrShape {
 public:
  TfrPolygonShape(IFrameHost& host, QWidget* parent = nullptr);

  // Hands out the frame's own rules object for changing, not a copy; the reference is good only as
  // long as the frame lives.
  TPolygonFrameRules& PolygonRules() { return FPolygonRules; }
  QCheckBox& UseFill() { return *chbUseFill; }
  QCheckBox& UseOutline() { return *chbUseOutline; }
  QCheckBox& PreserveAspect() { return *chbPreserveAspect; }
  TsColorPanel& FillColour() { return *sColorPanel2; }
  TsColorPanel& OutlineColour() { return *sColorPanel1; }
  QSlider& FillAlpha() { return *trbFillAlpha; }
  QLabel& FillAlphaLabel() { return *lbFillAlpha; }
  QDoubleSpinBox& OutlineWidth() { return *edOutlineWidth; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;
  // Where descendants put their own controls: below the polygon's.
  int32_t OwnControlsIndex() const { return FOwnIndex; }

 private:
  TPolygonFrameRules FPolygonRules;
  QCheckBox* chbUseFill = nullptr;
  TsColorPanel* sColorPanel2 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* lbFillAlpha = nullptr;
  QSlider* trbFillAlpha = nullptr;
  QCheckBox* chbUseOutline = nullptr;
  TsColorPanel* sColorPanel1 = nullptr;
  QLabel* Label7 = nullptr;
  QDoubleSpinBox* edOutlineWidth = nullptr;
  QCheckBox* chbPreserveAspect = nullptr;
  // Private, so descendants read it through OwnControlsIndex() and cannot move it; it is 0 until
  // this class sets it.
  int32_t FOwnIndex = 0;
};

// Adds its edits to the inherited fill and outline controls, so code that takes a TfrPolygonShape
// also works with a line's frame.
class TfrLineShape : public TfrPolygonShape {
 public:
  TfrLineShape(IFrameHost& host, QWidget* parent = nullptr);

  QDoubleSpinBox& LineWidth() { return *edLineWidth; }
  // The arrow must be 0 or 1 here and in the two accessors below: the index is cast to size_t and
  // used unchecked, so -1 would become a huge index.
  QComboBox& ArrowStyle(int32_t arrow) { return *FStyle[static_cast<size_t>(arrow)]; }
  QDoubleSpinBox& ArrowWidth(int32_t arrow) { return *FWidth[static_cast<size_t>(arrow)]; }
  QDoubleSpinBox& ArrowLength(int32_t arrow) { return *FLength[static_cast<size_t>(arrow)]; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  TLineFrameRules FLineRules;
  QLabel* lbLineWidth = nullptr;
  QDoubleSpinBox* edLineWidth = nullptr;
  std::array<QLabel*, 2> FRowLabels{};
  // The empty braces null the pointers; without them a std::array of raw pointers would start with
  // indeterminate values.
  std::array<QLabel*, 4> FWLLabels{};
  std::array<QComboBox*, 2> FStyle{};
  std::array<QDoubleSpinBox*, 2> FWidth{}, FLength{};
};

// The rounded rectangle's and the star's frame: two whole-number edits.
class TfrCornerShape : public TfrPolygonShape {
 public:
  // The mode comes from the descendant's constructor and tells which of the two shapes the shared
  // pair of edits stands for.
  TfrCornerShape(IFrameHost& host, TCornerFrameRules::TMode mode, QWidget* parent = nullptr);

  // A QDoubleSpinBox reports a double even for whole numbers, so a caller that needs an integer
  // has to convert.
  QDoubleSpinBox& First() { return *spwidth; }
  QDoubleSpinBox& Second() { return *spheight; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void changed(bool first);

  TCornerFrameRules FCornerRules;
  TCornerFrameRules::TMode FMode;
  QLabel* lbFirst = nullptr;
  QLabel* lbSecond = nullptr;
  // What the numbers in these two edits mean follows from the mode, not from the field names: both
  // shapes use the same pair.
  QDoubleSpinBox* spwidth = nullptr;
  QDoubleSpinBox* spheight = nullptr;
};

// Fixes the mode to rrCorners and adds no state or overrides, so a change in behaviour belongs in
// TfrCornerShape, where it also reaches the star.
class TfrRoundRectShape : public TfrCornerShape {
 public:
  explicit TfrRoundRectShape(IFrameHost& host, QWidget* parent = nullptr)
      : TfrCornerShape(host, TCornerFrameRules::rrCorners, parent) {}
};

class TfrStarShape : public TfrCornerShape {
 public:
  explicit TfrStarShape(IFrameHost& host, QWidget* parent = nullptr)
      : TfrCornerShape(host, TCornerFrameRules::rrStar, parent) {}
};

// Derives straight from TfrShape, so it has no fill, outline or polygon rules. Its aspect check
// box is separate from the polygon frame's, and code written for TfrPolygonShape does not accept
// this frame.
class TfrExposedMetafile : public TfrShape {
 public:
  TfrExposedMetafile(IFrameHost& host, QWidget* parent = nullptr);
  QCheckBox& PreserveAspect() { return *chbPreserveAspect; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  QCheckBox* chbPreserveAspect = nullptr;
};

}  // namespace vistrel::editors
