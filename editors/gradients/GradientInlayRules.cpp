/*
 * Moves a gradient between the effect, the builder model and rendered pictures. For editing, stops
 * are loaded into a builder, a callback runs it, and its parts are written back only on OK; a
 * preset reaches the same model through a temporary effect. For pictures, the effect is copied
 * through its XML onto a scratch page, so it is not altered itself, and the cache compares that
 * XML to tell whether its pictures still hold.
 */
#include "editors/gradients/GradientInlayRules.h"

#include <optional>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/ScratchPage.h"
#include "editors/gradients/StyleFile.h"
#include "platform/xml/NativeXml.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel::editors {

void ModifyGradientStops(TdtpGradientEffect& effect, const TRunGradBuilder& run) {
  // The destructor does the rebuild, so it runs on OK, on cancel, without a callback and on a
  // throw, and on OK only after the new stops are in place.
  struct TRebuildPalette {
    TdtpGradientEffect& effect;
    ~TRebuildPalette() {
      effect.SetPaletteMethod(pmCustom);
      effect.SetPaletteMethod(pmColorStops);
    }
  } rebuild{effect};
  TGradBuilderRules builder;
  builder.LoadStops(effect.GetStops(), effect.GetStopsAlpha());
  builder.ReCalcData();
  builder.Reinit();
  if (!run || !run(builder)) return;
  TGradBuilderRules::PartsToStops(builder.ColorParts(), effect.GetStops());
  TGradBuilderRules::PartsToStops(builder.OpacityParts(), effect.GetStopsAlpha());
}

void UseCustomGradient(TdtpGradientEffect& effect, vcl::TColor color1, vcl::TColor color2, const TRunGradBuilder& run) {
  // Only colour stops count here. An effect that has some skips the builder and merely switches
  // method; the two stops added otherwise stay even if the builder is cancelled.
  if (effect.GetStops().GetCount() == 0) {
    effect.GetStops().AddStop(ColorToColor32(color1), 0);
    effect.GetStops().AddStop(ColorToColor32(color2), 1);
    ModifyGradientStops(effect, run);
  }
  effect.SetPaletteMethod(pmColorStops);
}

namespace {

std::string effectXml(TdtpGradientEffect& effect) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("");
  effect.SaveToXml(doc->GetRoot());
  return doc->GetRoot()->WriteToString();
}

}  // namespace

std::unique_ptr<gr32::TBitmap32> RenderGradientSample(TdtpGradientEffect& effect, TdtpDocument* document,
                                                      int32_t direction, int32_t fillMethod) {
  std::optional<TdtpDocument::TDisableUndoGuard> quiet;
  if (document) quiet.emplace(*document);
  TScratchPage scratch;
  auto owned = std::make_unique<TdtpRectangleShape>();
  // Ownership moves to the scratch document, so a plain pointer is kept for the settings below.
  TdtpRectangleShape* rect = owned.get();
  scratch.Document().ShapeAdd(std::move(owned));
  rect->SetDocRect({15, 15, 115, 115});
  rect->SetUseOutline(false);
  auto* copy = static_cast<TdtpGradientEffect*>(rect->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  std::unique_ptr<xml::TNativeXml> xml = NewXmlDocument("");
  effect.SaveToXml(xml->GetRoot());
  copy->LoadFromXml(xml->GetRoot());
  // Item 0 is a real choice, so only a negative number means keeping the copy's own value.
  if (direction >= 0) copy->SetDirection(direction);
  if (fillMethod >= 0) copy->SetFillMethod(fillMethod);
  return scratch.Export();
}

// Holds the pictures of one effect state: a change in the XML drops those of both lists. The cache
// owns the result, which lasts until a call with different XML, so callers that keep it must copy.
const gr32::TBitmap32* TGradientSampleCache::Sample(TdtpGradientEffect& effect, TdtpDocument* document, TList list,
                                                    int32_t item) {
  if (std::string xml = effectXml(effect); xml != FEffectXml) {
    FSamples.clear();
    FEffectXml = std::move(xml);
  }
  std::unique_ptr<gr32::TBitmap32>& sample = FSamples[{list, item}];
  if (!sample) {
    ++FRenders;
    sample = RenderGradientSample(effect, document, list == lDirection ? item : -1, list == lFillMethod ? item : -1);
  }
  return sample.get();
}

void SaveGradientPresetWithThumbnail(TdtpGradientEffect& effect, const std::string& fileName, TdtpDocument* document) {
  std::optional<TdtpDocument::TDisableUndoGuard> quiet;
  if (document) quiet.emplace(*document);
  // No document is passed, as the guard above already holds its recording off.
  const std::unique_ptr<gr32::TBitmap32> thumbnail = RenderGradientSample(effect, nullptr);
  SavePreviewJpeg(thumbnail.get(), 1, WithFileExtension(fileName, ".jpg"));
  SaveGradientPreset(effect, fileName);
}

}  // namespace vistrel::editors

namespace vistrel::editors {

void LoadPresetIntoBuilder(TGradBuilderRules& builder, const TGradientPreset& preset) {
  TdtpGradientEffect effect;
  ApplyGradientPreset(preset, effect);
  effect.BuildPalette();
  // Read before LoadStops can replace the handles; the builder must come with at least two colour
  // handles.
  const vcl::TColor first = builder.ColorHandles()[0].Color, last = builder.ColorHandles()[1].Color;
  builder.SetReady(true);
  builder.LoadStops(effect.GetStops(), effect.GetStopsAlpha());
  if (effect.GetStops().GetCount() == 0) {
    // Handle 1 is restored before handle 0, so the first handle is the one selected last.
    builder.Select(TGradStrip::gsColor, 1);
    builder.SetColor(last);
    builder.Select(TGradStrip::gsColor, 0);
    builder.SetColor(first);
  }
  builder.ReCalcData();
  builder.Reinit();
  builder.SetReady(true);
}

}  // namespace vistrel::editors
