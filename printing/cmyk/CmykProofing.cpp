/*
 * Writes one set of proofing settings into the CMYK effects of the current page's top-level
 * shapes. Both commands end in ApplyProofing and differ only in whether a shape without such an
 * effect gets one. The single-colour conversions touch no document and hand the same settings to
 * the ICC functions.
 */
#include "printing/cmyk/CmykProofing.h"

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "printing/cmyk/IccProfiles.h"
#include "shapes/effects/dtpCMYKEffect.h"

namespace vistrel::printing {

namespace {

void writeSettings(TdtpCMYKEffect& effect, const TProofingSettings& s) {
  effect.SetIntentProfile(std::to_string(s.Intent));
  effect.SetSrcProfile(s.RgbProfile);
  effect.SetDestProfile(s.CmykProfile);
  effect.SetBlackComp(s.BlackPoint);
  effect.SetEnabled(s.Proofing);
}

}  // namespace

void ApplyProofing(TdtpDocument& doc, const TProofingSettings& settings, bool addMissing,
                   const TProofingProgress& progress) {
  TdtpPage* page = doc.GetCurrentPage();
  if (!page) return;
  // Lives until the function returns, so it covers the effects added as well as those changed.
  TdtpDocument::TDisableUndoGuard noUndo(doc);
  const int32_t count = page->GetShapeCount();
  // Three steps a shape: two ordinary shapes report 0, then 1 to 6, then -1. An "obwdnow" shape
  // takes only two, so the position may end below the maximum; -1 is what marks the end.
  const int32_t maximum = 3 * count;
  int32_t position = 0;
  struct TEnd {
    const TProofingProgress& Progress;
    int32_t Maximum;
    // As a destructor this runs on every way out, an exception included, so a receiver that set a
    // wait cursor at 0 can take it back.
    ~TEnd() {
      if (Progress) Progress(-1, Maximum);
    }
  } end{progress, maximum};
  auto step = [&] {
    ++position;
    if (progress) progress(position, maximum);
  };
  if (progress) progress(0, maximum);
  for (int32_t i = 0; i < count; ++i) {
    TdtpShape* shape = page->GetShapes(i);
    step();
    if (shape->GetName() == "obwdnow") {
      step();
      continue;
    }
    auto* effects = dynamic_cast<TdtpEffectShape*>(shape);
    bool found = false;
    if (effects)
      for (int32_t e = 0; e < effects->GetEffectCount(); ++e)
        if (auto* cmyk = dynamic_cast<TdtpCMYKEffect*>(effects->GetEffects(e))) {
          writeSettings(*cmyk, settings);
          found = true;
        }
    step();
    // A shape that is no TdtpEffectShape cannot carry an effect and is passed over. The settings
    // written after the adding include Enabled, so it ends up as settings.Proofing says.
    if (addMissing && !found && effects) {
      auto proof = std::make_unique<TdtpCMYKEffect>();
      proof->SetEnabled(true);
      // A shape at its bound of effects goes unproofed rather than become one its reader refuses.
      if (auto* added = static_cast<TdtpCMYKEffect*>(effects->EffectAddIfRoom(std::move(proof))))
        writeSettings(*added, settings);
    }
    step();
  }
}

void ProofingSettingChanged(TdtpDocument& doc, const TProofingSettings& settings, bool togglingProofing,
                            const TProofingProgress& progress) {
  // Switching the check off must run as well, since only that run disables the effects already
  // there.
  if (togglingProofing || settings.Proofing) ApplyProofing(doc, settings, true, progress);
}

void ProofingAfterLoad(TdtpDocument& doc, const TProofingSettings& settings, const TProofingProgress& progress) {
  // Runs with proofing off too, so effects that came with the design take over the page's state.
  ApplyProofing(doc, settings, settings.Proofing, progress);
}

bool ProofRgbToCmyk(const TProofingSettings& s, uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m, uint8_t& y,
                    uint8_t& k) {
  return RgbToCmykIcc(s.RgbProfile, s.CmykProfile, s.Intent, s.BlackPoint, r, g, b, c, m, y, k);
}

bool ProofCmykToRgb(const TProofingSettings& s, uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& r, uint8_t& g,
                    uint8_t& b) {
  // The profiles change places here: the CMYK one is now the source.
  return CmykToRgbIcc(s.CmykProfile, s.RgbProfile, s.Intent, s.BlackPoint, c, m, y, k, r, g, b);
}

}  // namespace vistrel::printing
