// Gradient presets (".vsg"): the XML text of one gradient effect under a root without a name,
// UTF-8 with neither byte-order mark nor declaration, and a 100 x 100 JPEG thumbnail beside it
// ("<name>.jpg"), which the galleries show. No toolkit.
//
// Reading accepts the unnamed root, a root named "Gradient", and any other root, which is then
// wrapped in a "Gradient" element (so its values are not found and take their defaults). A preset
// is read and checked whole before anything of an effect changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel::xml {
class TNativeXml;
}

namespace vistrel::editors {

class EGradientPresetError : public EVistrelError {
 public:
  explicit EGradientPresetError(const std::string& message) : EVistrelError(message) {}
};

// A custom palette's text is about 20 KiB; nothing a preset holds comes near these.
constexpr size_t MaxGradientPresetBytes = 1u << 20;
constexpr int32_t MaxGradientPresetStops = 1024;

// The preset's text: the effect's elements under "<>" ... "</>".
std::string GradientPresetText(TdtpGradientEffect& effect);
// Through a temporary file renamed over the target; EFCreateError when the folder refuses it.
void SaveGradientPreset(TdtpGradientEffect& effect, const std::string& fileName);

// What applying a preset gives an effect. A name the tables lack is left empty, so the effect keeps
// its own value.
struct TGradientPreset {
  TColor32 Color1 = 0;
  TColor32 Color2 = 0;
  std::optional<int32_t> Direction;
  std::optional<int32_t> FillMethod;
  std::optional<int32_t> Preset;
  TdtpPaletteMethodType PaletteMethod = pmTwoColors;
  // The read text (root "Gradient"), whose "ColorStops" and "AlphaStops" give palette method 2
  // its stops in stored order.
  std::shared_ptr<const xml::TNativeXml> Document;
  // The 1024 entries of palette method 3.
  std::optional<TdtpGradientPalette> Palette;
};

// EGradientPresetError "Damaged gradient preset" for text that is no preset.
TGradientPreset ParseGradientPreset(std::string_view text);
// At most MaxGradientPresetBytes are read; EGradientPresetError naming the file when it is
// missing, too large or damaged.
TGradientPreset ReadGradientPresetFile(const std::string& fileName);

// Clears the stops, then sets colours, names, stops or palette and the palette method (through 3,
// so the effect rebuilds its palette). Replace, Enabled and Source stay.
void ApplyGradientPreset(const TGradientPreset& preset, TdtpGradientEffect& effect);

// The file's name with its last four characters replaced by extension (".vsg", ".jpg").
std::string WithFileExtension(const std::string& fileName, std::string_view extension);

}  // namespace vistrel::editors
