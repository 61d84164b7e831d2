// TfrShape: the frame of what every shape has (position, size, rotation angle, master alpha),
// shown on the shape tab for shapes without a frame of their own and under every shape frame.
// Built in code over TShapeFrameRules.
#pragma once

#include <array>

#include "editors/DecimalSpinEdit.h"
#include "editors/FrameBase.h"
#include "editors/ShapeFrameRules.h"

class QFrame;
class QGroupBox;
class QLabel;
class QSlider;

namespace vistrel::editors {

class TfrShape : public TfrBase {
 public:
  TfrShape(IFrameHost& host, QWidget* parent = nullptr);

  TShapeFrameRules& Rules() { return FRules; }
  TDecimalSpinEdit& Edit(TShapeEdit edit) { return *FEdits[static_cast<size_t>(edit)]; }
  QSlider& AlphaBar() { return *trbAlpha; }
  QLabel& AlphaLabel() { return *lbAlpha; }
  QGroupBox& PositionGroup() { return *sGroupBox1; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void editKeyDown(TShapeEdit edit, int32_t key);
  void editSpin(TShapeEdit edit, bool up);
  void showAfterWrite(TShapeEdit edit, std::optional<double> shows);

  TShapeFrameRules FRules;
  QLabel* Label1 = nullptr;  // "Master Alpha"
  QSlider* trbAlpha = nullptr;
  QLabel* lbAlpha = nullptr;
  QGroupBox* sGroupBox1 = nullptr;
  std::array<QLabel*, kShapeEditCount> FLabels{};  // Label3..Label6, Label2
  std::array<TDecimalSpinEdit*, kShapeEditCount> FEdits{};
  QFrame* sBevel1pion = nullptr;
};

}  // namespace vistrel::editors
