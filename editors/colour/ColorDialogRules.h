// The rules of the colour dialog, without a toolkit: one current colour kept in step with the
// H/S/B, R/G/B, C/M/Y/K, hex and decimal edits, the group that is the source of a change left as
// the user typed it, and the floating hexcone model the H/S/B edits use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editors/colour/ColorConverter.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// The standard hexcone model: hue in whole degrees 0..359 (0 for a grey), saturation and value
// 0..1.
struct THsvHexcone {
  int32_t Hue = 0;
  double Sat = 0.0;
  double Val = 0.0;
};
THsvHexcone RgbToHexcone(uint8_t r, uint8_t g, uint8_t b);
// Hue in degrees (any whole number, taken modulo 360), saturation and value 0..1 (clamped).
TRgbBytes HexconeToRgb(int32_t hue, double sat, double val);

// The CMYK percentages a converted colour shows: round(byte x 100 / 255), K under 0.8 % shown as 0.
int32_t CmykPercent(uint8_t byte, bool black);
// A typed percentage (clamped to 0..100) as the converter's byte.
uint8_t CmykByte(double percent);

// The edits' values; a group whose values are empty shows nothing (C/M/Y/K without a converter).
struct TColorDialogEdits {
  int32_t H = 0, S = 0, V = 0;
  int32_t R = 0, G = 0, B = 0;
  std::optional<TCmykBytes> Cmyk;  // the bytes; shown through CmykPercent
  std::string Hex;
  int64_t Decimal = 0;
};

enum TEditGroup : uint32_t {
  egHsv = 1,
  egRgb = 2,
  egCmyk = 4,
  egHex = 8,
  egDecimal = 16,
  egAll = 31,
};

class TColorDialogRules {
 public:
  explicit TColorDialogRules(std::shared_ptr<IColorConverter> converter);

  // The preview's colour (resolved): the dialog's result.
  vcl::TColor Current() const { return FCurrent; }
  const TColorDialogEdits& Edits() const { return FEdits; }
  // True while the rules write the edits: the edits' change handlers then do nothing.
  bool UpdatingEdits() const { return FUpdatingEdits; }
  // Whether C, M, Y, K can show anything (a converter that converts).
  bool CmykAvailable() const { return FEdits.Cmyk.has_value(); }

  // Makes c current and rewrites every edit group but the one that is the source.
  void SetCurrentColor(vcl::TColor c);

  // The user changed an edit of a group: the group's colour becomes current (nothing while the
  // rules write the edits). The hex text is taken only at exactly six characters; six that are
  // not hexadecimal are refused (false) and the colour stays.
  void HsvEdited(int32_t h, int32_t s, int32_t v);
  void RgbEdited(int64_t r, int64_t g, int64_t b);
  void CmykEdited(double c, double m, double y, double k);
  bool HexEdited(const std::string& text);
  void DecimalEdited(int64_t value);
  // The user picked in the HSV field (not set back) or chose a swatch (the field follows).
  void FieldPicked(vcl::TColor c);
  void SwatchChosen(vcl::TColor c);

  // The edit groups to show again (a set of TEditGroup), with UpdatingEdits set.
  std::function<void(uint32_t groups)> OnEditsChanged;
  // The HSV field is to show c.
  std::function<void(vcl::TColor c)> OnSetField;
  // The swatch selection is to be cleared (all), or kept only when its colour is the current one.
  std::function<void()> OnClearSwatches;
  std::function<void(vcl::TColor c)> OnDeselectUnless;

 private:
  void fromEdit(vcl::TColor c, uint32_t group);

  std::shared_ptr<IColorConverter> FConverter;
  vcl::TColor FCurrent = vcl::clBlack;
  TColorDialogEdits FEdits;
  uint32_t FEditing = 0;  // the source group of the running change
  bool FUpdatingEdits = false;
};

}  // namespace vistrel::editors
