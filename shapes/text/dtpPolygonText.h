// Texts drawn as glyph outlines: TdtpPolygonText (each line filled with the winding rule, outline
// under the fill), TdtpTransFormText (the whole text as one outline in mm, handed to a
// transformation), TdtpCurvedText (along an arc), TdtpWavyText (displaced by two sine waves), and
// TFixedTransform, the 16.16 matrix the curved text turns its glyphs with. They take their fonts
// from the document's font manager and need a document to measure or paint anything.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "shapes/text/dtpFontRenderer.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {

void RegisterPolygonTextUnit();

// A 16.16 sum kept to 32 bits the way fixed-point arithmetic wraps, never overflowing.
TFixed WrapFixed(int64_t value);

class TdtpPolygonText : public TdtpTextBaseShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpPolygonText();
  ~TdtpPolygonText() override;

  virtual void SetupRenderer(TdtpFontRenderer& renderer);

  // The font in use (one counted reference in the document's font manager); nil before any.
  TdtpFont* GetFont() const { return FFont; }
  // The working outline: the last line painted, or a transformed text's whole outline.
  const TPolygon32Ex& GetPolygon() const { return FPoly; }
  void AcquireFont();
  // AcquireFont when there is no font yet; whether there is one.
  bool AssureFont();

  void Loaded() override;
  void Deleting() override;
  void SetDocument(IdtpShapeDocument* value) override;
  void UpdateText() override;
  float GetLineSpacing() override;
  void MeasureText(int32_t pos, int32_t count, double& width, double& height) override;
  void CalcSpanCaretPositions(TdtpTextSpan& span, float dpm) override;
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;

 protected:
  // The outline fill and outline of one polygon in the shape's colours.
  void drawOutline(gr32::TBitmap32& bitmap, TPolygon32Ex& polygon, double scale) const;

  TdtpFont* FFont = nullptr;
  TPolygon32Ex FPoly;
};

enum TTransformMethod : int32_t { tmPoints = 0, tmGlyphs = 1 };

class TdtpTransFormText : public TdtpPolygonText {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpTransFormText();
  ~TdtpTransFormText() override;

  // Bends FPoly, the straight outline of W x H (16.16 mm) with its top-left at the origin.
  virtual void TransformPolygon(TFixed width, TFixed height) { (void)width, (void)height; }
  virtual void BuildTextPolygon();

  TTransformMethod GetTransformMethod() const { return FTransformMethod; }
  void SetTransformMethod(TTransformMethod value);
  bool GetBreakupPolygon() const { return FBreakupPolygon; }
  bool GetScaleToTransform() const { return FScaleToTransform; }
  double GetPolyWidth() const { return FPolyWidth; }
  double GetPolyHeight() const { return FPolyHeight; }
  const TdtpGlyphPlacementList& GetGlyphs() const { return FGlyphs; }

  void Loaded() override;
  void PrepareLayout() override;
  void MeasureText(int32_t pos, int32_t count, double& width, double& height) override;
  float GetLineSpacing() override;
  void SetupRenderer(TdtpFontRenderer& renderer) override;
  void CalcSpanCaretPositions(TdtpTextSpan& span, float dpm) override;
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  TTransformMethod FTransformMethod = tmPoints;
  bool FBreakupPolygon = false;
  bool FScaleToTransform = false;
  double FPolyWidth = 0, FPolyHeight = 0;
  TdtpGlyphPlacementList FGlyphs;
};

class TdtpCurvedText : public TdtpTransFormText {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpCurvedText();

  float GetCurveAngle() const { return FCurveAngle; }
  void SetCurveAngle(float value);

  void TransformPolygon(TFixed width, TFixed height) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  float FCurveAngle = 0;
};

// One sine wave of a wavy text, mm. Its setters record undo under the wave's name ("WaveX.WaveLength").
class TWaveTransform {
 public:
  TWaveTransform(TdtpPolygonText* parent, std::string name) : FParent(parent), FName(std::move(name)) {}
  virtual ~TWaveTransform() = default;

  float GetWaveLength() const { return FWaveLength; }
  void SetWaveLength(float value);
  float GetWaveShift() const { return FWaveShift; }
  void SetWaveShift(float value);
  float GetAmplitude() const { return FAmplitude; }
  void SetAmplitude(float value);
  // Whether the wave moves anything.
  bool IsActive() const { return FWaveLength > 0 && FAmplitude != 0; }
  // The displacement (16.16) at coordinate t (16.16) along the wave.
  TFixed Offset(TFixed t) const;

  virtual void LoadFromXml(xml::TXmlNode* node);
  virtual void SaveToXml(xml::TXmlNode* node);

 private:
  void changed();
  void recordUndo(const char* property, float old);

  TdtpPolygonText* FParent;
  std::string FName;
  float FWaveLength = 0;
  float FWaveShift = 0;
  float FAmplitude = 0;
};

class TdtpWavyText : public TdtpTransFormText {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpWavyText();
  ~TdtpWavyText() override;

  TWaveTransform& GetWaveY() const { return *FWaveY; }
  TWaveTransform& GetWaveX() const { return *FWaveX; }

  void TransformPolygon(TFixed width, TFixed height) override;
  // The waves may reach beyond the box: the curbs take in the whole outline.
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  std::unique_ptr<TWaveTransform> FWaveY;
  std::unique_ptr<TWaveTransform> FWaveX;
  // The waved outline's bounds in the shape's mm; empty while it holds no point.
  TFloatRect FOutlineBounds{};
};

// A 3 x 3 matrix of 16.16 values, row-major; new operations act after the existing ones.
using TFixedMatrix = std::array<std::array<TFixed, 3>, 3>;

class TFixedTransform {
 public:
  TFixedTransform() { Clear(); }
  virtual ~TFixedTransform() = default;

  // The identity.
  void Clear();
  void Translate(TFixed dx, TFixed dy);
  // About (cx, cy), angle in radians.
  void Rotate(TFixed cx, TFixed cy, double angle);
  virtual TFixedPoint TransformPoint(const TFixedPoint& p) const;

  const TFixedMatrix& GetMatrix() const { return FMatrix; }
  void SetMatrix(const TFixedMatrix& m) { FMatrix = m; }

 private:
  void multiplyBy(const TFixedMatrix& left);

  TFixedMatrix FMatrix{};
};

}  // namespace vistrel
