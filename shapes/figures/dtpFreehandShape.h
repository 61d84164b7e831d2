// TdtpFreehandShape: a drawing made with the mouse, one or more strokes recorded while the left
// button is held down during in-place editing. A polygon whose points are its own data, drawn as
// an open outline without fill; the box follows the points as they come.
#pragma once

#include <string>

#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {

void RegisterFreehandShapeUnit();

class TdtpFreehandShape : public TdtpPolygonShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpFreehandShape();

  bool GetAutoRestart() const { return FAutoRestart; }
  void SetAutoRestart(bool value) { FAutoRestart = value; }
  bool GetRecording() const { return FRecording; }
  void SetRecording(bool value) { FRecording = value; }
  TFloatPoint GetLastPos() const { return FLastPos; }

  // Appends a point (mm of the box) to the stroke and refits the box around the points.
  void AddPoint(TFloatPoint point);
  // The box shrinks or grows around the points, which keep their places on the page.
  void FitBoundsToPoints();

  void EditClose(bool accept) override;
  void PaintSelectionBorder(vcl::TCanvas& canvas) override;
  // Opens the undo group the whole drawing goes into.
  void Edit() override;
  void KeyDown(vcl::TKey& key, vcl::TShiftState shift) override;
  void MouseDown(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void MouseMove(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void MouseUp(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  void CreatePoints() override {}
  // Reuses a last line of fewer than 2 points, else starts a new one.
  void NewLine() override;

 private:
  bool FAutoRestart = true;
  TFloatPoint FLastPos{};
  bool FRecording = false;
};

// The strokes as undo text ("x,y;x,y|x,y;..." in mm of the box) and back.
std::string StrokesToText(const ArrayOfArrayOfFPoint& pts);
ArrayOfArrayOfFPoint TextToStrokes(const std::string& text);

}  // namespace vistrel
