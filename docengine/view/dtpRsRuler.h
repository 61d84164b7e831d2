// Rulers along the page view: a scale in centimetres, millimetres, inches or pixels with a
// hairline following the mouse, and the corner square where two rulers meet showing the unit.
// They paint onto their own surface; labels go through DrawLabel, which a host with fonts fills in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TextRender.h"

namespace vistrel {

enum class TRulerDir { rdTop, rdLeft, rdRight, rdBottom };
enum class TRulerUnit { ruCenti, ruMilli, ruInch, ruPixel, ruNone };
enum class TCornerPos { cpLeftTop, cpRightTop, cpLeftBottom, cpRightBottom };
enum class THairLineStyle { hlsLine, hlsRect };

// Every position on a ruler is shifted this far from its start edge.
inline constexpr int32_t cRulerShift = 16;

// Spacing of a ruler scale: a label every Value units, TicksPerLabel ticks per label step and
// every LongEvery-th tick a long one.
struct TRulerScaleStep {
  double Value = 1;
  int32_t TicksPerLabel = 10;
  int32_t LongEvery = 5;
};

// The spacing for pixPerUnit screen pixels per unit; false (nothing to draw) when pixPerUnit is
// not a positive finite number.
bool RulerScaleStep(TRulerUnit unit, double pixPerUnit, TRulerScaleStep& step);

// Trunc(x) + 1 when Frac(x) >= 0.5, else Trunc(x): -1.7 gives -1.
int32_t RulerRoundHalfUp(double x);

class TdtpRsBaseRuler : public vcl::TCustomControl {
 public:
  TdtpRsBaseRuler();

  bool GetFlat() const { return FFlat; }
  void SetFlat(bool value);
  vcl::TColor GetScaleColor() const { return FScaleColor; }
  void SetScaleColor(vcl::TColor value);
  vcl::TColor GetTickColor() const { return FTickColor; }
  void SetTickColor(vcl::TColor value);
  TRulerUnit GetUnits() const { return FUnits; }
  virtual void SetUnits(TRulerUnit value) { (void)value; }

  vcl::TColor GetFontColor() const { return FFontColor; }
  void SetFontColor(vcl::TColor value);
  const vcl::TFontSpec& GetFont() const { return FFont; }
  void SetFont(const vcl::TFontSpec& value);

 protected:
  // Text metrics and output of the label font through the installed text renderer. angle is 0,
  // 90 (counter-clockwise) or 270.
  virtual int32_t TextWidth(const std::string& text);
  virtual int32_t TextHeight(const std::string& text);
  virtual void DrawLabel(int32_t x, int32_t y, const std::string& text, int32_t angle);

  void PaintBase();
  void DrawRaisedEdge();
  void FillBand(int32_t l, int32_t t, int32_t r, int32_t b);
  void InvertRect(int32_t l, int32_t t, int32_t r, int32_t b);

  bool FFlat = false;
  vcl::TColor FScaleColor = vcl::clWindow;
  vcl::TColor FTickColor = vcl::clWindowText;
  TRulerUnit FUnits = TRulerUnit::ruCenti;
  vcl::TColor FFontColor = vcl::clWindowText;
  vcl::TFontSpec FFont;
};

class TdtpRsRuler : public TdtpRsBaseRuler {
 public:
  TdtpRsRuler();

  void SetUnits(TRulerUnit value) override;
  TRulerDir GetDirection() const { return FDirection; }
  void SetDirection(TRulerDir value);
  bool GetHairLine() const { return FHairLine; }
  void SetHairLine(bool value);
  int32_t GetHairLinePos() const { return FHairLinePos; }
  void SetHairLinePos(int32_t value);
  THairLineStyle GetHairLineStyle() const { return FHairLineStyle; }
  void SetHairLineStyle(THairLineStyle value);
  double GetOffset() const { return FOffset; }
  void SetOffset(double value);
  bool GetShowMinus() const { return FShowMinus; }
  void SetShowMinus(bool value);
  double GetScreenDpm() const { return FScreenDpm; }
  void SetScreenDpm(double value);
  double GetScale() const { return FScale; }
  void SetScale(double value);
  double GetPixPerUnit() const;

  // Mouse messages while the left button is down, and the button's release, for the page.
  std::function<void(TdtpRsRuler* sender, vcl::TMessage& msg)> OnRulerEvent;

  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(vcl::TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
  void WndProc(vcl::TMessage& msg) override;
  void PaintScale();
  void PaintHairLine();

 private:
  void ForwardMouse(uint32_t msgId, vcl::TShiftState shift, int32_t x, int32_t y);

  TRulerDir FDirection = TRulerDir::rdTop;
  bool FHairLine = false;
  int32_t FHairLinePos = -1;
  THairLineStyle FHairLineStyle = THairLineStyle::hlsLine;
  double FOffset = 0;
  bool FShowMinus = true;
  double FScreenDpm = 3.543307086614173;
  double FScale = 1.0;
};

class TdtpRsRulerCorner : public TdtpRsBaseRuler {
 public:
  TdtpRsRulerCorner();

  TCornerPos GetPosition() const { return FPosition; }
  void SetPosition(TCornerPos value);
  void SetUnits(TRulerUnit value) override;
  const std::string& GetUStr() const { return FUStr; }

 protected:
  void Paint() override;

 private:
  TCornerPos FPosition = TCornerPos::cpLeftTop;
  std::string FUStr = "cm";
};

}  // namespace vistrel
