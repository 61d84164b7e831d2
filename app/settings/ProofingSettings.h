// The CMYK tab's proofing choices as the canvas events and the card creator read them. No
// toolkit.
#pragma once

#include <cstdint>
#include <string>

namespace vistrel::app {

class IProofingSettings {
 public:
  virtual ~IProofingSettings() = default;
  virtual bool TabVisible() const = 0;
  virtual bool Proofing() const = 0;
  // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
  virtual int32_t IntentIndex() const = 0;
  virtual std::string RgbProfile() const = 0;
  virtual std::string CmykProfile() const = 0;
  virtual bool BlackPointCompensation() const = 0;
};

// A stand-in until the CMYK tab is there.
class TNoProofing final : public IProofingSettings {
 public:
  bool TabVisible() const override { return false; }
  bool Proofing() const override { return false; }
  int32_t IntentIndex() const override { return 0; }
  std::string RgbProfile() const override { return {}; }
  std::string CmykProfile() const override { return {}; }
  bool BlackPointCompensation() const override { return false; }
};

}  // namespace vistrel::app
