// The whole-number HSV model of the colour field and its hue bar: hue 0..359, saturation and value
// 0..99, the field and bar painted per pixel into a 24-bit buffer, the two markers drawn by
// inversion, and picking with the mouse. No toolkit: THSVBoxEx shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

struct THsv99 {
  int32_t Hue = 0;  // 0..359
  int32_t Sat = 0;  // 0..99
  int32_t Val = 0;  // 0..99
};

// Hue h (brought into 0..359 by one turn, then clamped), value v and saturation s (clamped to
// 0..99) to 0x00BBGGRR.
vcl::TColor Hsv99ToColor(int32_t h, int32_t v, int32_t s);
// Bytes to the whole-number model; a grey gives hue 0.
THsv99 RgbToHsv99(uint8_t r, uint8_t g, uint8_t b);

enum class THSVPickMode { None, Field, Bar };

class THSVBoxRules {
 public:
  THSVBoxRules();

  int32_t GetHue() const { return FHue; }
  int32_t GetSat() const { return FSat; }
  int32_t GetVal() const { return FVal; }
  // Clamped; none of them raises OnChange.
  void SetHue(int32_t value);
  void SetSat(int32_t value);
  void SetVal(int32_t value);
  uint8_t GetRed() const { return FRed; }
  uint8_t GetGreen() const { return FGreen; }
  uint8_t GetBlue() const { return FBlue; }
  // As set: a system colour stays unresolved here, its components are resolved.
  vcl::TColor GetColor() const { return FColor; }
  void SetColor(vcl::TColor color);
  void SetRGB(uint8_t r, uint8_t g, uint8_t b);

  vcl::TColor GetBackground() const { return FBackground; }
  void SetBackground(vcl::TColor value);
  int32_t GetHueBarWidth() const { return FHueBarWidth; }
  void SetHueBarWidth(int32_t value);  // negative values are ignored
  int32_t GetBarsDistance() const { return FBarsDistance; }
  void SetBarsDistance(int32_t value);  // negative values are ignored

  // The buffer's size in pixels (the control's); negative sizes count as 0.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Field width: the width less the gap and the bar (may be 0 or negative).
  int32_t FieldWidth() const { return FWidth - FBarsDistance - FHueBarWidth; }
  // A field needs two columns and two rows: the pick formulas divide by FW - 1 and H - 1.
  bool HasField() const { return FieldWidth() >= 2 && FHeight >= 2; }

  // The colour the field shows at (x, y) for the current hue; Color where there is no field.
  vcl::TColor GetColorAt(int32_t x, int32_t y) const;

  // Left button only; x, y in pixels of the control.
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);  // only while the button is held (the mouse captured)
  void MouseUp();
  THSVPickMode PickMode() const { return FPickMode; }

  // 24-bit rows, red first, each row Stride() bytes (a multiple of 4).
  const uint8_t* Bits() const { return FPixels.data(); }
  int32_t Stride() const { return FStride; }
  // 0x00RRGGBB of one pixel of the buffer.
  uint32_t PixelAt(int32_t x, int32_t y) const;

  // The user picked a colour.
  std::function<void()> OnChange;
  // The buffer changed and the control should be painted.
  std::function<void()> OnInvalidate;

 private:
  void pick(int32_t x, int32_t y);
  void colorFromHsv();
  void paintField();
  void paintBar();
  void drawMarkers();
  void invertOutline(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void setPixel(int32_t x, int32_t y, vcl::TColor color);
  void repaintAll();
  void invalidate();

  int32_t FHue = 0, FSat = 0, FVal = 0;
  uint8_t FRed = 0, FGreen = 0, FBlue = 0;
  vcl::TColor FColor = vcl::clBlack;
  vcl::TColor FBackground = vcl::clBtnFace;
  int32_t FHueBarWidth = 20;
  int32_t FBarsDistance = 5;
  int32_t FWidth = 0, FHeight = 0, FStride = 0;
  std::vector<uint8_t> FPixels;
  THSVPickMode FPickMode = THSVPickMode::None;
};

}  // namespace vistrel::editors
