// TdtpLineShape: a straight line of a design, two end points, a thickness in mm and an arrow end
// at each point. Its outline (the thick line with both heads) is one closed polygon filled with
// the line colour. The points are kept relative to the box, and the box always fits them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {

class TdtpLineShape;

enum class TdtpArrowStyle {
  asNoArrow,
  asArrow,
  asOpenArrow,
  asStealthArrow,
  asDiamondArrow,
  asOvalArrow,
  asRectangleArrow
};
using enum TdtpArrowStyle;

// The stored names of the styles, in the order of TdtpArrowStyle.
const std::array<const char*, 7>& ArrowStyleNames();

class TdtpArrow {
 public:
  explicit TdtpArrow(TdtpLineShape* parent);
  virtual ~TdtpArrow() = default;
  TdtpArrow(const TdtpArrow&) = delete;
  TdtpArrow& operator=(const TdtpArrow&) = delete;

  TdtpArrowStyle GetStyle() const { return FStyle; }
  void SetStyle(TdtpArrowStyle value);
  float GetWidth() const { return FWidth; }
  void SetWidth(float value);
  float GetLength() const { return FLength; }
  void SetLength(float value);
  TdtpLineShape* GetParent() const { return FParent; }

  virtual void LoadFromXml(xml::TXmlNode* node);
  virtual void SaveToXml(xml::TXmlNode* node);
  // Appends this end's outline (tip, the other end other; mm of the parent) to the parent's last
  // point line: from one edge of the line round the head to the other edge.
  void AddArrowPoints(TFloatPoint tip, TFloatPoint other);

 private:
  void changed();
  // The parent's undo record name of a property: "Arrow0.<prop>" or "Arrow1.<prop>".
  std::string undoName(const char* prop) const;

  TdtpArrowStyle FStyle = asNoArrow;
  float FWidth = 5;
  float FLength = 7;
  TdtpLineShape* FParent;
};

void RegisterLineShapeUnit();

class TdtpLineShape : public TdtpPolygonShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpLineShape();
  ~TdtpLineShape() override;

  // Arrow 0 or 1; nil for any other index.
  TdtpArrow* GetArrows(int32_t index) const;
  float GetLineWidth() const { return FLineWidth; }
  void SetLineWidth(float value);
  virtual int32_t GetPointCount() const { return static_cast<int32_t>(FPoints.size()); }
  // The absolute point in the parent's mm; (0, 0) out of range.
  TFloatPoint GetPoints(int32_t index) const;
  // Places a point (absolute), refits the box and records the former points for undo.
  void SetPoints(int32_t index, TFloatPoint value);
  void PointAdd(TFloatPoint point);
  // Refits the box to the points (a horizontal or vertical line gets a box 1 mm deep).
  void UpdateBounds();
  // The points relative to the box.
  const std::vector<TFloatPoint>& GetRelativePoints() const { return FPoints; }

  void CreatePoints() override;
  void CreateHandles() override;
  void PaintInsertBorder(vcl::TCanvas& canvas, const TRect& rect, TColor color) override;
  // Turns the points by value degrees about the box's top-left corner; the angle stays 0.
  void SetDocAngle(float value) override;
  // Refuses a box whose far corner, where a point lies, passes what a design holds.
  void SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) override;
  void AcceptDragBorder() override;
  void AcceptInsertBorder(const TFloatRect& rect) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  // Places every point (absolute) at once and refits the box, recording the former points.
  void placeAbsolute(const std::vector<TFloatPoint>& absolute);
  void recordPoints();

  std::array<std::unique_ptr<TdtpArrow>, 2> FArrows;
  std::vector<TFloatPoint> FPoints;
  float FLineWidth = 1;
};

}  // namespace vistrel
