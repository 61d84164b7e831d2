// TdtpProjectiveText: a transformed text whose outline is stretched onto a free quadrilateral of
// four corner handles (top-left, top-right, bottom-left, bottom-right). The box always equals the
// bounding box of the corners.
#pragma once

#include <cstdint>
#include <vector>

#include "shapes/text/dtpPolygonText.h"

namespace vistrel {

void RegisterProjectiveTextUnit();

class TdtpProjectiveText : public TdtpTransFormText {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpProjectiveText();
  ~TdtpProjectiveText() override;

  // (0, 0) outside 0..3.
  TFloatPoint GetPoints(int32_t index) const;
  // Ignored outside 0..3. Any place is taken: a corner across a side mirrors or crosses the text.
  void SetPoints(int32_t index, TFloatPoint value);
  // The box becomes the corners' bounding box, the corners move with it.
  virtual void UpdateBoundsFromPoints();

  float GetFontHeight() const override;
  void SetFontHeight(float value) override;
  void SetDocWidthHeight(float width, float height) override;
  void SetupRenderer(TdtpFontRenderer& renderer) override;
  void TransformPolygon(TFixed width, TFixed height) override;
  void CreateHandles() override;
  // A corner drag records the corners with the box it had, so the drag is undone as a whole.
  void AcceptDragBorder() override;
  // "Points": the box, the stored font height and the four corners, as a corner drag recorded them.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  std::string cornersText() const;
  std::vector<TFloatPoint> FPoints;
};

}  // namespace vistrel
