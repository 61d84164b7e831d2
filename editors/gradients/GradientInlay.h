// TfrGradientInlay: the inlay of a gradient effect (scheme D, each change one undo step): the
// channel replaced, two colours with their alpha bars, a named preset, Custom stops edited in the
// gradient builder, the direction and fill-method lists drawn as the gradients they give, and the
// gallery of presets with Save. Built in code over GradientPresetFile and GradientInlayRules.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editors/geometry/EffectInlays.h"
#include "editors/gradients/GradientInlayRules.h"

class QComboBox;
class QPushButton;

namespace vistrel::editors {

class TGradientSampleCombo;

class TfrGradientInlay : public TEffectInlay {
 public:
  explicit TfrGradientInlay(QWidget* parent = nullptr);
  ~TfrGradientInlay() override;

  QRadioButton& Replace(int32_t channel) { return *FReplace[size_t(channel)]; }
  QRadioButton& UseColors() { return *rbUseColors; }
  QRadioButton& UsePreset() { return *rbUsePreset; }
  QRadioButton& Custom() { return *rbCustom1; }
  TsColorSelectEx& Color1() { return *cpbColor1; }
  TsColorSelectEx& Color2() { return *cpbColor2; }
  QSlider& Alpha1() { return *trbAlpha1; }
  QSlider& Alpha2() { return *trbAlpha2; }
  QComboBox& Preset() { return *cbbPreset; }
  QComboBox& Direction();
  QComboBox& FillMethod();
  QPushButton& Modify() { return *sBitBtn1; }
  QPushButton& Save() { return *sBitBtn2; }
  QListWidget& Gallery() { return *ImageEnMGrad2; }
  TGradientSampleCache& Samples() { return FSamples; }

  // Applies the preset of a thumbnail (its ".vsg"); a missing or damaged one is reported and
  // changes nothing.
  void ApplyPreset(const std::string& thumbnail);
  // "Save": the preset under a name from the save dialog, in the user's folder.
  void SavePreset();
  void FillGallery();

  // Runs the builder modally (tests replace it); true on OK.
  TRunGradBuilder RunBuilder;

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  void report(const std::string& message);
  void writeAlpha(int32_t which, int32_t alpha);
  void writeColor(int32_t which);

  std::vector<QRadioButton*> FReplace;
  QRadioButton* rbUseColors = nullptr;
  QRadioButton* rbUsePreset = nullptr;
  QRadioButton* rbCustom1 = nullptr;
  TsColorSelectEx* cpbColor1 = nullptr;
  TsColorSelectEx* cpbColor2 = nullptr;
  QSlider* trbAlpha1 = nullptr;
  QSlider* trbAlpha2 = nullptr;
  QComboBox* cbbPreset = nullptr;
  TGradientSampleCombo* cbbDirection = nullptr;
  TGradientSampleCombo* cbbFillMethod = nullptr;
  QPushButton* sBitBtn1 = nullptr;
  QPushButton* sBitBtn2 = nullptr;
  QListWidget* ImageEnMGrad2 = nullptr;
  TGradientSampleCache FSamples;
};

// Makes the effect stack editor show this inlay for gradient effects.
void InstallGradientInlay();

}  // namespace vistrel::editors
