/*
 * Keeps one current colour and derives the values of the edit groups from it. An edit handler
 * stores what was typed, turns it into a colour and passes it to fromEdit, which marks the source
 * group and calls SetCurrentColor; that recomputes the other groups and reports them through the
 * callbacks. Two pieces of state prevent loops and overwriting: FUpdatingEdits silences the
 * handlers while edits are written, and FEditing protects the group being typed in.
 */
#include "editors/colour/ColorDialogRules.h"

#include <algorithm>
#include <cmath>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorValues.h"
#include "editors/colour/PaletteFile.h"

namespace vistrel::editors {
namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t roundEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

vcl::TColor colorOf(TRgbBytes rgb) { return RgbColor(rgb.R, rgb.G, rgb.B); }

}  // namespace

THsvHexcone RgbToHexcone(uint8_t r, uint8_t g, uint8_t b) {
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THsvHexcone hsv;
  hsv.Val = mx / 255.0;
  hsv.Sat = mx == 0 ? 0.0 : static_cast<double>(mx - mn) / mx;
  // A grey has no hue; leaving here keeps 0 and avoids dividing by zero below.
  if (mx == mn) return hsv;
  const double d = mx - mn;
  double hue;
  if (r == mx)
    hue = (g - b) / d;
  else if (g == mx)
    hue = 2.0 + (b - r) / d;
  else
    hue = 4.0 + (r - g) / d;
  hue *= 60.0;
  if (hue < 0) hue += 360.0;
  // Rounding can reach 360, which has to wrap: (255, 0, 1) gives about 359.76, rounded to 360,
  // stored as 0.
  hsv.Hue = roundEven(hue) % 360;
  return hsv;
}

TRgbBytes HexconeToRgb(int32_t hue, double sat, double val) {
  sat = std::clamp(sat, 0.0, 1.0);
  val = std::clamp(val, 0.0, 1.0);
  auto byte = [](double v) { return static_cast<uint8_t>(roundEven(v * 255.0)); };
  if (sat == 0.0) return {byte(val), byte(val), byte(val)};
  // The second modulo brings negative hues into range: -30 becomes 330.
  const int32_t h = ((hue % 360) + 360) % 360;
  const int32_t sector = h / 60;
  const double f = (h - sector * 60) / 60.0;
  // For hue 30 with full saturation and value, f is 0.5, p is 0 and t is 0.5, so sector 0 returns
  // (255, 128, 0).
  const double p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
  switch (sector) {
    case 0:
      return {byte(val), byte(t), byte(p)};
    case 1:
      return {byte(q), byte(val), byte(p)};
    case 2:
      return {byte(p), byte(val), byte(t)};
    case 3:
      return {byte(p), byte(q), byte(val)};
    case 4:
      return {byte(t), byte(p), byte(val)};
    default:
      return {byte(val), byte(p), byte(q)};
  }
}

int32_t CmykPercent(uint8_t byte, bool black) {
  const double percent = byte * 100.0 / 255.0;
  // Byte 2 is about 0.78 %: K shows 0, where C, M or Y would show 1.
  if (black && percent < 0.8) return 0;
  return roundEven(percent);
}

uint8_t CmykByte(double percent) {
  return static_cast<uint8_t>(roundEven(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0));
}

TColorDialogRules::TColorDialogRules(std::shared_ptr<IColorConverter> converter)
    : FConverter(std::move(converter)) {}

void TColorDialogRules::SetCurrentColor(vcl::TColor c) {
  TRestoringHold updating(FUpdatingEdits);
  FCurrent = vcl::ColorToRGB(c) & 0xFFFFFF;
  const uint8_t r = FCurrent & 0xFF, g = (FCurrent >> 8) & 0xFF, b = (FCurrent >> 16) & 0xFF;
  uint32_t groups = 0;
  // Without this test the typed values would be replaced by recomputed ones: a hue of 200 typed at
  // saturation 0 makes a grey and would jump back to 0.
  if (!(FEditing & egHsv)) {
    const THsvHexcone hsv = RgbToHexcone(r, g, b);
    FEdits.H = hsv.Hue;
    FEdits.S = roundEven(hsv.Sat * 100.0);
    FEdits.V = roundEven(hsv.Val * 100.0);
    groups |= egHsv;
  }
  if (!(FEditing & egRgb)) {
    FEdits.R = r, FEdits.G = g, FEdits.B = b;
    groups |= egRgb;
  }
  if (!(FEditing & egDecimal)) {
    FEdits.Decimal = FCurrent;
    groups |= egDecimal;
  }
  if (!(FEditing & egHex)) {
    FEdits.Hex = HexTextOf(FCurrent);
    groups |= egHex;
  }
  if (!(FEditing & egCmyk)) {
    FEdits.Cmyk = FConverter ? FConverter->RgbToCmyk({r, g, b}) : std::nullopt;
    groups |= egCmyk;
  }
  if (OnEditsChanged) OnEditsChanged(groups);
  if (OnDeselectUnless) OnDeselectUnless(FCurrent);
}

void TColorDialogRules::fromEdit(vcl::TColor c, uint32_t group) {
  if (FUpdatingEdits) return;
  const uint32_t old = FEditing;
  FEditing = group;
  const bool oldHex = DialogEditingHex();
  DialogEditingHex() = group == egHex;
  // Restores both marks however the function is left, also when a callback throws.
  struct TBack {
    uint32_t& Editing;
    uint32_t Old;
    bool OldHex;
    ~TBack() {
      Editing = Old;
      DialogEditingHex() = OldHex;
    }
  } back{FEditing, old, oldHex};
  SetCurrentColor(c);
  if (OnClearSwatches) OnClearSwatches();
  // FEditing is still set here, so a colour change started from this callback also leaves the
  // typed group alone.
  if (OnSetField) OnSetField(FCurrent);
}

void TColorDialogRules::HsvEdited(int32_t h, int32_t s, int32_t v) {
  if (FUpdatingEdits) return;
  FEdits.H = h, FEdits.S = s, FEdits.V = v;
  fromEdit(colorOf(HexconeToRgb(h, s / 100.0, v / 100.0)), egHsv);
}

void TColorDialogRules::RgbEdited(int64_t r, int64_t g, int64_t b) {
  if (FUpdatingEdits) return;
  // Values outside a byte wrap around instead of being clamped: 256 becomes 0, -1 becomes 255.
  auto byte = [](int64_t v) { return static_cast<uint8_t>(((v % 256) + 256) % 256); };
  FEdits.R = byte(r), FEdits.G = byte(g), FEdits.B = byte(b);
  fromEdit(colorOf({byte(r), byte(g), byte(b)}), egRgb);
}

void TColorDialogRules::CmykEdited(double c, double m, double y, double k) {
  // Without a conversion the edits are empty and their changes do nothing.
  if (FUpdatingEdits || !FConverter || !FEdits.Cmyk) return;
  const TCmykBytes cmyk{CmykByte(c), CmykByte(m), CmykByte(y), CmykByte(k)};
  const std::optional<TRgbBytes> rgb = FConverter->CmykToRgb(cmyk);
  // A failed conversion leaves the stored CMYK bytes and the current colour as they were.
  if (!rgb) return;
  FEdits.Cmyk = cmyk;
  fromEdit(colorOf(*rgb), egCmyk);
}

bool TColorDialogRules::HexEdited(const std::string& text) {
  // Text of another length is unfinished, not wrong, so it counts as accepted.
  if (FUpdatingEdits || text.size() != 6) return true;
  const std::optional<vcl::TColor> color = ParseHexText(text);
  if (!color) return false;
  FEdits.Hex = text;
  fromEdit(*color, egHex);
  return true;
}

void TColorDialogRules::DecimalEdited(int64_t value) {
  if (FUpdatingEdits) return;
  FEdits.Decimal = std::clamp<int64_t>(value, 0, 0xFFFFFF);
  fromEdit(static_cast<vcl::TColor>(FEdits.Decimal), egDecimal);
}

// The field is not set back, since it already shows the pick and a rounded colour could shift its
// marker.
void TColorDialogRules::FieldPicked(vcl::TColor c) { SetCurrentColor(c); }

void TColorDialogRules::SwatchChosen(vcl::TColor c) {
  SetCurrentColor(c);
  if (OnSetField) OnSetField(FCurrent);
}

}  // namespace vistrel::editors
