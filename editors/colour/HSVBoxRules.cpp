/*
 * Holds the state of the HSV box and draws it into a 24-bit buffer without a toolkit. Hue,
 * saturation and value are the working state, from which colourFromHsv derives the RGB. The
 * markers are drawn by inverting pixels, so the buffer always carries them between calls: a change
 * first calls drawMarkers to remove them at the old state, then alters the state, repaints what
 * depends on it and draws them again. Setters only ask for a repaint; pick, reached from the mouse
 * methods, also raises OnChange.
 */
#include "editors/colour/HSVBoxRules.h"

#include <algorithm>
#include <cmath>

#include "editors/colour/ColorValues.h"

namespace vistrel::editors {
namespace {

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4.
int32_t roundEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

uint8_t levelByte(int32_t level) { return static_cast<uint8_t>(roundEven(level / 99.0 * 255.0)); }

}  // namespace

// Value comes before saturation in the parameters. Hue 30 with both at 99 gives f = 30, t = 99 -
// 49 = 50 and p = 0, so the levels 99, 50, 0 become the bytes 255, 129, 0.
vcl::TColor Hsv99ToColor(int32_t h, int32_t v, int32_t s) {
  if (h < 0)
    h += 360;
  else if (h >= 360)
    h -= 360;
  // One turn is all the model promises; anything further out is held at the ends so that the
  // sector stays 0..5.
  h = std::clamp(h, 0, 359);
  s = std::clamp(s, 0, 99);
  v = std::clamp(v, 0, 99);
  int32_t r = v, g = v, b = v;
  if (s != 0) {
    const int32_t f = h % 60;
    // 5940 is 99 * 60, the full saturation range times the width of a sector.
    const int32_t t = v - s * v * (60 - f) / 5940;
    const int32_t q = v - s * v * f / 5940;
    const int32_t p = v - s * v / 99;
    switch (h / 60) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  return RgbColor(levelByte(r), levelByte(g), levelByte(b));
}

THsv99 RgbToHsv99(uint8_t red, uint8_t green, uint8_t blue) {
  const int32_t r = roundEven(red / 255.0 * 99.0);
  const int32_t g = roundEven(green / 255.0 * 99.0);
  const int32_t b = roundEven(blue / 255.0 * 99.0);
  const int32_t mx = std::max({r, g, b});
  const int32_t mn = std::min({r, g, b});
  THsv99 hsv;
  hsv.Val = mx;
  // mx is at most 99, so even a difference of 1 gives a saturation of at least 1. Past the grey
  // check d is therefore not zero.
  hsv.Sat = mx == 0 ? 0 : (mx - mn) * 99 / mx;
  if (hsv.Sat == 0) return hsv;  // a grey forgets the hue
  const int32_t d = mx - mn;
  if (r == mx)
    hsv.Hue = (g - b) * 60 / d;
  else if (g == mx)
    hsv.Hue = (b - r) * 60 / d + 120;
  else
    hsv.Hue = (r - g) * 60 / d + 240;
  // Red as the largest with more blue than green gives a negative hue: levels 99, 0, 50 give -30,
  // which becomes 330.
  if (hsv.Hue < 0) hsv.Hue += 360;
  return hsv;
}

THSVBoxRules::THSVBoxRules() { SetSize(105, 105); }

void THSVBoxRules::SetHue(int32_t value) {
  drawMarkers();
  // Clamped, not wrapped: 360 is stored as 359, whereas Hsv99ToColor turns 360 into 0.
  FHue = std::clamp(value, 0, 359);
  colorFromHsv();
  paintField();
  drawMarkers();
  invalidate();
}

void THSVBoxRules::SetSat(int32_t value) {
  drawMarkers();
  FSat = std::clamp(value, 0, 99);
  // The field's pixels depend on the hue alone, so a new saturation or value only moves the
  // marker.
  colorFromHsv();
  drawMarkers();
  invalidate();
}

void THSVBoxRules::SetVal(int32_t value) {
  drawMarkers();
  FVal = std::clamp(value, 0, 99);
  colorFromHsv();
  drawMarkers();
  invalidate();
}

void THSVBoxRules::SetColor(vcl::TColor color) {
  const vcl::TColor rgb = vcl::ColorToRGB(color);
  SetRGB(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  // SetRGB stored the resolved RGB; this keeps the caller's own value, such as a system colour
  // constant.
  FColor = color;
}

void THSVBoxRules::SetRGB(uint8_t r, uint8_t g, uint8_t b) {
  drawMarkers();
  FRed = r, FGreen = g, FBlue = b;
  FColor = RgbColor(r, g, b);
  const THsv99 hsv = RgbToHsv99(r, g, b);
  FHue = hsv.Hue, FSat = hsv.Sat, FVal = hsv.Val;
  paintField();
  drawMarkers();
  invalidate();
}

void THSVBoxRules::SetBackground(vcl::TColor value) {
  FBackground = value;
  repaintAll();
}

void THSVBoxRules::SetHueBarWidth(int32_t value) {
  if (value < 0) return;
  FHueBarWidth = value;
  repaintAll();
}

void THSVBoxRules::SetBarsDistance(int32_t value) {
  if (value < 0) return;
  FBarsDistance = value;
  repaintAll();
}

void THSVBoxRules::SetSize(int32_t width, int32_t height) {
  FWidth = std::max(width, 0);
  FHeight = std::max(height, 0);
  // Rounds a row up to a multiple of 4 bytes: 105 pixels take 315 bytes and get a stride of 316.
  FStride = (FWidth * 3 + 3) & ~3;
  FPixels.assign(static_cast<size_t>(FStride) * FHeight, 0);
  repaintAll();
}

vcl::TColor THSVBoxRules::GetColorAt(int32_t x, int32_t y) const {
  const int32_t fw = FieldWidth();
  if (!HasField() || x >= fw) return FColor;
  return Hsv99ToColor(FHue, 99 - roundEven(static_cast<double>(y) / (FHeight - 1) * 99.0),
                      roundEven(static_cast<double>(x) / (fw - 1) * 99.0));
}

void THSVBoxRules::MouseDown(int32_t x, int32_t y) {
  const int32_t fw = FieldWidth();
  if (fw <= 0) return;
  if (x < fw)
    FPickMode = THSVPickMode::Field;
  else if (x >= FWidth - FHueBarWidth)
    FPickMode = THSVPickMode::Bar;
  else
    FPickMode = THSVPickMode::None;
  // A press in the gap between field and bar picks nothing, and later moves are ignored too.
  if (FPickMode != THSVPickMode::None) pick(x, y);
}

void THSVBoxRules::MouseMove(int32_t x, int32_t y) {
  if (FPickMode == THSVPickMode::None) return;
  const int32_t fw = FieldWidth();
  x = std::max(x, 0);
  y = std::clamp(y, 0, std::max(FHeight - 1, 0));
  // A drag stays with the part it began in, wherever the pointer goes.
  if (FPickMode == THSVPickMode::Field)
    x = std::min(x, fw - 1);
  else
    x = std::clamp(x, fw + FBarsDistance, std::max(FWidth - 1, fw + FBarsDistance));
  pick(x, y);
}

void THSVBoxRules::MouseUp() { FPickMode = THSVPickMode::None; }

uint32_t THSVBoxRules::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
  const uint8_t* p = FPixels.data() + static_cast<size_t>(y) * FStride + x * 3;
  // Gives 0xRRGGBB, with red in the high byte, unlike a TColor. Outside the box the result is 0.
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

void THSVBoxRules::pick(int32_t x, int32_t y) {
  // A box one pixel high has no field: Y / (H - 1) would divide by zero.
  if (!HasField()) return;
  const int32_t fw = FieldWidth();
  drawMarkers();
  if (x < fw) {
    FSat = roundEven(static_cast<double>(x) / (fw - 1) * 99.0);
    FVal = 99 - roundEven(static_cast<double>(y) / (FHeight - 1) * 99.0);
  } else if (x >= fw + FBarsDistance) {
    // The top row is hue 359 and the bottom row 0; in a box 70 high, y = 35 gives 359 - 182 = 177.
    FHue = 359 - roundEven(static_cast<double>(y) / (FHeight - 1) * 359.0);
    paintField();
  }
  colorFromHsv();
  drawMarkers();
  // The markers are back before the handler runs, so a handler that sets a colour can remove them
  // in the usual way.
  if (OnChange) OnChange();
  invalidate();
}

void THSVBoxRules::colorFromHsv() {
  FColor = Hsv99ToColor(FHue, FVal, FSat);
  FRed = FColor & 0xFF, FGreen = (FColor >> 8) & 0xFF, FBlue = (FColor >> 16) & 0xFF;
}

void THSVBoxRules::setPixel(int32_t x, int32_t y, vcl::TColor color) {
  // There is no bounds check here: callers must keep x and y inside the box.
  uint8_t* p = FPixels.data() + static_cast<size_t>(y) * FStride + x * 3;
  p[0] = color & 0xFF, p[1] = (color >> 8) & 0xFF, p[2] = (color >> 16) & 0xFF;
}

void THSVBoxRules::paintField() {
  if (!HasField()) return;
  const int32_t fw = FieldWidth();
  // Single precision, as the steps were always computed.
  const float valueStep = 100.0f / static_cast<float>(FHeight);
  const float satStep = 100.0f / static_cast<float>(fw);
  for (int32_t k = 0; k < FHeight; ++k) {
    const int32_t v = static_cast<int32_t>(static_cast<float>(k) * valueStep);
    // k counts from the bottom, so value 0, black, is in the last row.
    const int32_t y = FHeight - 1 - k;
    for (int32_t x = 0; x < fw; ++x)
      setPixel(x, y, Hsv99ToColor(FHue, v, static_cast<int32_t>(static_cast<float>(x) * satStep)));
  }
}

void THSVBoxRules::paintBar() {
  const int32_t fw = FieldWidth();
  if (fw < 1 || FHeight < 1) return;
  const vcl::TColor background = vcl::ColorToRGB(FBackground);
  const float hueStep = 360.0f / static_cast<float>(FHeight);
  // Limited to the width, so that in a narrow box the gap does not run on into the next row.
  const int32_t barLeft = std::min(fw + FBarsDistance, FWidth);
  for (int32_t k = 0; k < FHeight; ++k) {
    const int32_t y = FHeight - 1 - k;
    for (int32_t x = fw; x < barLeft; ++x) setPixel(x, y, background);
    const vcl::TColor hue = Hsv99ToColor(static_cast<int32_t>(static_cast<float>(k) * hueStep), 99, 99);
    for (int32_t x = barLeft; x < FWidth; ++x) setPixel(x, y, hue);
  }
}

void THSVBoxRules::repaintAll() {
  const vcl::TColor background = vcl::ColorToRGB(FBackground);
  // Overwrites every pixel, old markers included, so the callers need not remove them first.
  // drawMarkers has to come last, on top of the finished picture.
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x) setPixel(x, y, background);
  paintBar();
  paintField();
  drawMarkers();
  invalidate();
}

void THSVBoxRules::invertOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Right and bottom are exclusive; every outline pixel is inverted once, so a second drawing at
  // the same place gives the pixels back.
  auto invert = [this](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    uint8_t* p = FPixels.data() + static_cast<size_t>(y) * FStride + x * 3;
    p[0] = ~p[0], p[1] = ~p[1], p[2] = ~p[2];
  };
  if (right - left < 1 || bottom - top < 1) return;
  for (int32_t x = left; x < right; ++x) {
    invert(x, top);
    // A one-row outline has the same top and bottom; inverting it twice would make it vanish. The
    // sides below skip the first and last row for the same reason.
    if (bottom - 1 != top) invert(x, bottom - 1);
  }
  for (int32_t y = top + 1; y < bottom - 1; ++y) {
    invert(left, y);
    if (right - 1 != left) invert(right - 1, y);
  }
}

void THSVBoxRules::drawMarkers() {
  if (!HasField()) return;
  const int32_t fw = FieldWidth();
  const int32_t hueY = roundEven(static_cast<double>(FHeight - 1) * (359 - FHue) / 360.0);
  invertOutline(fw + FBarsDistance, hueY - 2, FWidth, hueY + 2);
  const int32_t x = roundEven(FSat / 99.0 * (fw - 1));
  // In a box 70 high, value 99 gives y = 1, so the outline spans rows -3 to 2 and invertOutline
  // clips it to rows 0 to 2.
  const int32_t y = FHeight - roundEven(static_cast<double>(FHeight - 1) * FVal / 99.0);
  invertOutline(x - 3, y - 4, x + 3, y + 2);
}

void THSVBoxRules::invalidate() {
  if (OnInvalidate) OnInvalidate();
}

}  // namespace vistrel::editors
