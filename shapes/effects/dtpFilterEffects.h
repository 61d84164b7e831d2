// The filter effects over a shape's whole rendered bitmap: blur, white balance, noise, bevel,
// motion blur and sharpen. None paints outside the shape, so none enlarges the curbs.
//
// Blur and motion blur treat text shapes (a parent of class "TdtpTextBaseShape" or a descendant)
// apart: text is blurred whole, alpha included, for a glowing edge; any other shape keeps its
// silhouette: only the colours inside its box are blurred, white bleeding in from transparent
// surroundings, and every pixel keeps its alpha (a fully transparent one keeps its whole word).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpPixelFilters.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

// The blur radius and motion-blur length a file or a style gives are held to ten times the
// editor's largest (20): each pixel of a motion blur sums twice its length in samples, and a blur
// works on the shape's box grown by its radius. A negative value still changes nothing.
inline constexpr int32_t cMaxStoredBlur = 200;

class TdtpSharpenEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpSharpenEffect();
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Strength; the sharpen operation gets 5 x Sharpen over 8 neighbours. Default 3.
  int32_t GetSharpen() const { return FSharpen; }
  void SetSharpen(int32_t value);

 private:
  int32_t FSharpen = 3;
};

class TdtpBlurEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpBlurEffect();
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Stack blur radius in pixels of the rendered bitmap (not mm); 0 or less changes nothing.
  int32_t GetBlur() const { return FBlur; }
  void SetBlur(int32_t value);

 private:
  int32_t FBlur = 3;
};

class TdtpBevelEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpBevelEffect();
  // BevelBitmap with Azimuth, Elevation, Depth and Blur; Blur 0 changes nothing.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Filed and recorded for undo; painting does not use them.
  int32_t GetChannel() const { return FChannel; }
  void SetChannel(int32_t value);
  int32_t GetEmbossP() const { return FEmbossP; }
  void SetEmbossP(int32_t value);
  bool GetPreview() const { return FPreview; }
  void SetPreview(bool value);
  // Direction of the light in degrees; default 30.
  float GetAzimuth() const { return FAzimuth; }
  void SetAzimuth(float value);
  // Radius of a last blur over the result (pixels, rounded; 0 none).
  float GetElevation() const { return FElevation; }
  void SetElevation(float value);
  // Steepness of the bevel; default 2.
  int32_t GetDepth() const { return FDepth; }
  void SetDepth(int32_t value);
  // Smoothness of the edge and strength of the light; default 3.
  int32_t GetBlur() const { return FBlur; }
  void SetBlur(int32_t value);

 private:
  int32_t FChannel = 3;
  int32_t FEmbossP = 0;
  float FAzimuth = 30.0f;
  float FElevation = 0;
  int32_t FDepth = 2;
  bool FPreview = true;
  int32_t FBlur = 3;
};

class TdtpWhiteBalanceEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpWhiteBalanceEffect();
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // The reference white; default white.
  vcl::TColor GetColor() const { return FColor; }
  void SetColor(vcl::TColor value);
  // Mode: 1 balances towards Color, anything else automatically.
  int32_t GetBlur() const { return FBlur; }
  void SetBlur(int32_t value);

 private:
  vcl::TColor FColor = vcl::clWhite;
  int32_t FBlur = 0;
};

class TdtpNoiseEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpNoiseEffect();
  // Every visible pixel gets an offset in [-Amount / 2, Amount / 2), one per channel when
  // TypeNoise is 1, else one for all three; Amount 0 changes nothing.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  int32_t GetAmount() const { return FAmount; }
  void SetAmount(int32_t value);
  int32_t GetTypeNoise() const { return FTypeNoise; }
  void SetTypeNoise(int32_t value);
  // Where the offsets come from; empty (the default) is the kit's own generator.
  void SetRandomSource(TNoiseRandom random) { FRandom = std::move(random); }

 private:
  int32_t FAmount = 100;
  int32_t FTypeNoise = 0;
  TNoiseRandom FRandom;
};

class TdtpMotionBlurEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  // Each pixel sums twice the length in samples: a length of 4 costs about another filter's pass.
  double GetWorkPasses() const override { return 1 + std::max(FBlur, 0) / 4.0; }
  TdtpMotionBlurEffect();
  // MotionBlurBitmap in place with length Blur and angle Azimuth; an Azimuth outside -90 to 90
  // or a negative Blur changes nothing.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  void SetPropertyByName(const std::string& name, const std::string& value) override;
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Length in pixels; default 5.
  int32_t GetBlur() const { return FBlur; }
  void SetBlur(int32_t value);
  // Direction in degrees, -90 to 90.
  int32_t GetAzimuth() const { return FAzimuth; }
  void SetAzimuth(int32_t value);
  // The editor's dial position; filed and recorded, not used in painting. Default 90.
  int32_t GetAzimuthK() const { return FAzimuthK; }
  void SetAzimuthK(int32_t value);

 private:
  int32_t FBlur = 5;
  int32_t FAzimuth = 0;
  int32_t FAzimuthK = 90;
};

void RegisterFilterEffectsUnit();

}  // namespace vistrel
