// The texture fill: the shape repainted with a picture, repeated as tiles at a chosen resolution or
// stretched once over the shape, keeping the shape's silhouette.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "docengine/resources/dtpBitmapResource.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel {

class TdtpTextureEffect : public TdtpReplacementEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpTextureEffect();
  ~TdtpTextureEffect() override;

  // Shift of the tiles, mm.
  float GetOffsetX() const { return FOffsetX; }
  void SetOffsetX(float value);
  float GetOffsetY() const { return FOffsetY; }
  void SetOffsetY(float value);
  // Dots per mm at which one texture pixel is laid on the shape when tiled; 0 or less paints
  // nothing.
  float GetRenderDpm() const { return FRenderDpm; }
  void SetRenderDpm(float value);
  // Owned by the effect.
  TdtpBitmapResource& GetTexture() { return *FTexture; }
  bool GetTiled() const { return FTiled; }
  void SetTiled(bool value);
  // The texture's OnAfterLoadFromFile.
  void TextureLoaded();

  // A tile that comes to no pixel, or to more than the bound below, leaves the shape as it is.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  // The offsets and resolution by name, through the setters.
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  void SetParent(TdtpEffectShape* value) override;

  // Tiles larger than this many pixels are not made (a tiny RenderDpm from a file).
  static constexpr int64_t kMaxTilePixels = int64_t(1) << 26;

 private:
  float FOffsetX = 0;
  float FOffsetY = 0;
  float FRenderDpm = 5.9055f;
  std::unique_ptr<TdtpBitmapResource> FTexture;
  bool FTiled = true;
};

void RegisterTextureEffectUnit();

}  // namespace vistrel
