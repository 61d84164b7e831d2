// The replacement effects, which repaint a shape's own pixels with new colours while keeping its
// silhouette: their base, the gradient fill with its 1024-entry palette and colour-stop lists, and
// the alpha-to-colour effect that turns the silhouette into a two-colour mask. The texture fill
// (dtpTextureEffect) is the other member of the family.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpGraphics.h"

namespace vistrel {

enum TdtpReplaceType : int32_t { rtReplaceRed, rtReplaceGreen, rtReplaceBlue, rtReplaceAlpha, rtReplaceAny };
enum TdtpPaletteMethodType : int32_t { pmTwoColors, pmPreset, pmColorStops, pmCustom };
// Entry 0 is the start of the gradient, entry 1023 its end.
using TdtpGradientPalette = std::array<TColor32, 1024>;

// Each of the four channels (1 - t) c1 + t c2, rounded.
TColor32 MixColor32(TColor32 c1, TColor32 c2, double t);

class TdtpReplacementEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpReplacementEffect();

  // Stored as its ordinal; a value outside the five replaces nothing.
  int32_t GetReplace() const { return FReplace; }
  void SetReplace(int32_t value);

  // The input named by Source: the running bitmap, the shape's bitmap before its first effect or
  // an earlier effect's kept result; nil when that copy does not exist or has another size.
  gr32::TBitmap32* GetSourceBitmap(gr32::TBitmap32& running) const;
  // Alpha and Strength (0 to 255) of a source pixel by Replace.
  static void GetReplaceValues(int32_t replace, TColor32 source, int32_t& alpha, int32_t& strength);
  // The pixel repainted in c as far as Strength says, its alpha alpha(c) x Alpha div 255; nothing
  // when either is 0.
  static void ReplacePixel(TColor32& pixel, TColor32 c, int32_t alpha, int32_t strength);

  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 protected:
  int32_t FReplace = rtReplaceAlpha;
};

class TdtpColorStop {
 public:
  TColor32 Color = 0;
  double Position = 0;  // 0 start, 1 end
};

class TdtpColorStopList {
 public:
  // Before the first stop whose position is greater, else at the end.
  void AddStop(TColor32 color, double position);
  // Nil out of range.
  TdtpColorStop* GetItems(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }

  // A missing node leaves the list as it is; otherwise one stop per child "Stop", in stored order.
  void LoadFromXml(const xml::TXmlNode* node);
  void SaveToXml(xml::TXmlNode* node) const;
  // Fills palette from the stops (fewer than two leave it untouched).
  void FillPalette(TdtpGradientPalette& palette) const;
  // Replaces only the alpha bytes, each stop standing for the opacity 255 - its red byte.
  void FillPaletteAlpha(TdtpGradientPalette& palette) const;

 private:
  // The walk over the stops shared by both fillers: f(entry, left stop, right stop, fraction).
  template <class F>
  void walk(F&& f) const;

  std::vector<std::unique_ptr<TdtpColorStop>> FItems;
};

// The 24 named presets.
int32_t GradientPresetCount();
// Stored name of a preset, direction or fill method; empty when the number has none.
std::string GradientPresetName(int32_t preset);
std::string GradientDirectionName(int32_t direction);
std::string GradientFillMethodName(int32_t fillMethod);
// The stops of a preset (none for "Rainbow" and for numbers outside the table).
void GradientPresetStops(int32_t preset, TdtpColorStopList& stops);
// The opaque colours of the visible spectrum from 380 nm (entry 0) up in steps of 0.390625 nm.
void FillSpectrumPalette(TdtpGradientPalette& palette);

class TdtpGradientEffect : public TdtpReplacementEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpGradientEffect();
  ~TdtpGradientEffect() override;

  TdtpPaletteMethodType GetPaletteMethod() const { return FPaletteMethod; }
  void SetPaletteMethod(TdtpPaletteMethodType value);
  TColor32 GetColor1() const { return FColor1; }
  void SetColor1(TColor32 value);
  TColor32 GetColor2() const { return FColor2; }
  void SetColor2(TColor32 value);
  int32_t GetPreset() const { return FPreset; }
  void SetPreset(int32_t value);
  // 0 "Horizontal" to 8 "FromCenter"; another value paints Color1.
  int32_t GetDirection() const { return FDirection; }
  void SetDirection(int32_t value);
  // 0 to 3; another value counts as 0.
  int32_t GetFillMethod() const { return FFillMethod; }
  void SetFillMethod(int32_t value);
  // Owned; whoever edits them follows with a property change (or BuildPalette).
  TdtpColorStopList& GetStops() { return *FStops; }
  TdtpColorStopList& GetStopsAlpha() { return *FStopsAlpha; }
  const TdtpGradientPalette& GetPalette() const { return FPalette; }
  // The palette of pmCustom; what the other methods build is overwritten by the next BuildPalette.
  TdtpGradientPalette& GetCustomPalette() { return FPalette; }
  bool GetHasPalette() const { return FHasPalette; }

  void BuildPalette();

  bool KeepsToRows() const override { return true; }
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void ApplyToRows(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows) override;
  void Update() override { FHasPalette = false; }
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

 private:
  TColor32 FColor1 = gr32::clWhite32;
  TColor32 FColor2 = gr32::clBlack32;
  int32_t FDirection = 0;
  int32_t FFillMethod = 0;
  bool FHasPalette = false;
  TdtpGradientPalette FPalette{};
  TdtpPaletteMethodType FPaletteMethod = pmTwoColors;
  int32_t FPreset = 0;
  std::unique_ptr<TdtpColorStopList> FStops;
  std::unique_ptr<TdtpColorStopList> FStopsAlpha;
};

class TdtpAlphaToColorEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpAlphaToColorEffect();
  TColor32 GetFgColor() const { return FFgColor; }
  void SetFgColor(TColor32 value) { FFgColor = value; }
  TColor32 GetBgColor() const { return FBgColor; }
  void SetBgColor(TColor32 value) { FBgColor = value; }

  // Every pixel becomes FgColor mixed with BgColor by its alpha.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;

 private:
  TColor32 FFgColor = gr32::clBlack32;
  TColor32 FBgColor = gr32::clWhite32;
};

void RegisterGradientEffectsUnit();

}  // namespace vistrel
