// Polygon shapes: TdtpPolygonShape, a list of point lines in the shape's own mm, filled and
// outlined on its bitmap, and the figures that regenerate their points from the box (ellipse,
// rectangle, triangle, rounded rectangle, star). The unit also holds the point-list routines the
// frame effect, the polygon masks and the line's arrow heads share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpTransform.h"
#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

using ArrayOfFPoint = std::vector<TFloatPoint>;
using ArrayOfArrayOfFPoint = std::vector<ArrayOfFPoint>;

// The colours and advance of a dotted line: Step pattern entries per pixel of length, Counter the
// running position in the pattern.
struct TdtpStipple {
  std::vector<gr32::TColor32> Pattern;
  float Step = 1;
  float Counter = 0;
};

// Appends the four corners to the last line of pts.
void AddRectPoints(ArrayOfArrayOfFPoint& pts, float left, float top, float width, float height);
// Appends a rounded-rectangle outline, N + 1 points per corner (N by the radius in pixels,
// max(radiusX, radiusY) x scale). The caller clips the radii.
void AddRoundRectPoints(ArrayOfArrayOfFPoint& pts, float left, float top, float width, float height,
                        float radiusX, float radiusY, float scale);
// The n + 1 points of a unit quarter circle from (1, 0) to (0, 1); size is the radius in pixels
// that decides n.
void QuarterCirclePoints(ArrayOfFPoint& points, int32_t& n, float size);
// A new fixed-point polygon (alternate fill) with one contour per line, each point through the
// matrix (x' = A x + C y + E, y' = B x + D y + F).
void PointsToPolygon32(const ArrayOfArrayOfFPoint& pts, const TdtpMatrix& matrix, TPolygon32Ex& polygon,
                       bool closed);
// Anti-aliased dotted hairlines along the contours, coloured by the stipple pattern, which advances
// along the line. A contour of one point sets that sub-pixel spot to color when closed.
void DrawPolyline(gr32::TBitmap32& bitmap, const gr32::TArrayOfFixedPoint& points, gr32::TColor32 color,
                  bool closed, TdtpStipple& stipple);
void DrawPolyPolyline(gr32::TBitmap32& bitmap, const gr32::TArrayOfArrayOfFixedPoint& contours,
                      gr32::TColor32 color, bool closed, TdtpStipple& stipple);

void RegisterPolygonShapeUnit();

class TdtpPolygonShape : public TdtpEffectShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpPolygonShape();
  ~TdtpPolygonShape() override;

  uint32_t GetFillAlpha() const { return FFillAlpha; }
  void SetFillAlpha(uint32_t value);
  TColor GetFillColor() const { return FFillColor; }
  void SetFillColor(TColor value);
  bool GetIsClosed() const { return FIsClosed; }
  void SetIsClosed(bool value);
  int32_t GetLineCount() const { return static_cast<int32_t>(FPts.size()); }
  float GetOutlineWidth() const { return FOutlineWidth; }
  void SetOutlineWidth(float value);
  TColor GetOutlineColor() const { return FOutlineColor; }
  void SetOutlineColor(TColor value);
  bool GetStorePoints() const { return FStorePoints; }
  void SetStorePoints(bool value) { FStorePoints = value; }
  bool GetUseFill() const { return FUseFill; }
  void SetUseFill(bool value);
  bool GetUseOutline() const { return FUseOutline; }
  void SetUseOutline(bool value);
  bool GetUseStipple() const { return FUseStipple; }
  void SetUseStipple(bool value);
  float GetStippleSize() const { return FStippleSize; }
  void SetStippleSize(float value);
  bool GetMustUpdate() const { return FMustUpdate; }

  // The point lines in mm of the box.
  const ArrayOfArrayOfFPoint& GetPts() const { return FPts; }
  // Replaces every line (an empty list leaves one empty line).
  void SetPts(const ArrayOfArrayOfFPoint& pts);
  const TPolygon32Ex& GetDrawPolygon() const { return FDrawPolygon; }

  virtual TFloatRect GetPointsBounds() const;
  virtual void FitPointsToRect(const TFloatRect& r);
  // Regenerates the points from the box; nothing here, the figures' own.
  virtual void CreatePoints() {}
  virtual void OffsetPoints(float dx, float dy);
  virtual void ScalePoints(float sx, float sy);
  virtual void UpdateDrawPolygon();
  virtual void Add(TFloatPoint p);
  void Add(float x, float y) { Add(TFloatPoint{x, y}); }
  virtual void ClearPolygon();
  virtual void NewLine();

  // No line, or one line without points.
  bool IsEmpty() const;
  // Pixels per mm of the current rendering (the paint matrix's A); 1 before any.
  float GetRenderScale() const;

  void DoAnimate() override {}
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  bool CacheRowsIndependent() const override;
  void SetDocWidthHeight(float width, float height) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void SetTransformMatrix(const TdtpMatrix& matrix) override;
  vcl::TRegion HitTestRegion() override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  void Clear() override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  TPolygon32Ex FDrawPolygon;
  bool FIsClosed = true;
  float FOutlineWidth = 0.5f;
  bool FMustUpdate = false;
  uint32_t FFillAlpha = 255;
  TColor FFillColor = 0xFF0000;
  TColor FOutlineColor = 0;
  float FStippleSize = 2;
  bool FUseFill = true;
  bool FUseOutline = true;
  bool FUseStipple = false;
  ArrayOfArrayOfFPoint FPts;
  bool FStorePoints = false;
};

class TdtpEllipseShape : public TdtpPolygonShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpEllipseShape();
  void CreatePoints() override;
};

class TdtpRectangleShape : public TdtpPolygonShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpRectangleShape();
  void CreatePoints() override;
};

class TdtpTriangleShape : public TdtpPolygonShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpTriangleShape();
  void CreatePoints() override;
};

// The corner (round rectangle) or inner point (star) handle both figures add to their handles.
class TdtpAnchoredFigure : public TdtpPolygonShape {
 public:
  int32_t GetAnchorHandleIndex() const { return FAnchorHandleIndex; }
  TFloatPoint GetAnchorPosition() const { return TFloatPoint{FStarInnerX, FStarInnerY}; }
  void CreateHandles() override;
  void PaintSelectionBorder(vcl::TCanvas& canvas) override;
  void AcceptDragBorder() override;

 protected:
  virtual THitTestInfo anchorHitTest() const = 0;
  // The anchor handle dragged to (dx, dy), mm of the box.
  virtual void anchorDragged(float dx, float dy) = 0;

  int32_t FAnchorHandleIndex = -1;
  float FStarInnerX = 0;
  float FStarInnerY = 0;
};

class TdtpRoundRectShape : public TdtpAnchoredFigure {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpRoundRectShape();
  float GetCornerWidth() const { return FCornerWidth; }
  void SetCornerWidth(float value);
  float GetCornerHeight() const { return FCornerHeight; }
  void SetCornerHeight(float value);
  bool GetCornerPropertiesArePercentage() const { return FCornerPropertiesArePercentage; }
  void SetCornerPropertiesArePercentage(bool value);
  // The radii the outline uses, mm, clipped to half the box.
  float GetRadiusX() const;
  float GetRadiusY() const;

  void CreatePoints() override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  THitTestInfo anchorHitTest() const override { return htPoint; }
  void anchorDragged(float dx, float dy) override;

 private:
  float FCornerWidth = 10;
  float FCornerHeight = 7.5f;
  bool FCornerPropertiesArePercentage = false;
};

class TdtpStarShape : public TdtpAnchoredFigure {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpStarShape();
  float GetStarOuter() const { return FStarOuter; }
  void SetStarOuter(float value);
  float GetStarInner() const { return FStarInner; }
  void SetStarInner(float value);
  float GetStarRamiona() const { return FStarRamiona; }
  void SetStarRamiona(float value);

  void CreatePoints() override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;

 protected:
  THitTestInfo anchorHitTest() const override { return htBottom; }
  void anchorDragged(float dx, float dy) override;

 private:
  static constexpr float cNewOuter = 2, cNewInner = 50, cNewRamiona = 5;
  bool makesStar() const;

  float FStarOuter = cNewOuter;
  float FStarInner = cNewInner;
  float FStarRamiona = cNewRamiona;
};

}  // namespace vistrel
