// The CMYK proofing settings of the main window's "CMYK" page and its two commands, which give
// every top-level shape of the current page (but "obwdnow") the settings in its CMYK proofing
// effects: tocmykClick adds an effect where a shape has none, tocmykClick2 only updates. The same
// settings convert one colour for the colour dialog's CMYK fields. Toolkit-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::printing {

struct TProofingSettings {
  bool Proofing = false;        // the "CMYK" check: the effects' Enabled
  int32_t Intent = 0;           // ICC intent 0 to 3 (the "Intent:" item index)
  std::string RgbProfile;       // path of the "from RGB:" profile, empty when none
  std::string CmykProfile;      // path of the "to CMYK:" profile
  bool BlackPoint = false;      // "Use Black Point Compensation"
};

// Progress of a run: (position, maximum), maximum 3 x the top-level shape count; position -1 ends it.
using TProofingProgress = std::function<void(int32_t position, int32_t maximum)>;

// tocmykClick (addMissing) and tocmykClick2: with undo recording off, so no step is recorded.
void ApplyProofing(TdtpDocument& doc, const TProofingSettings& settings, bool addMissing,
                   const TProofingProgress& progress = {});

// What a change on the CMYK page runs: tocmykClick when proofing is on or the check itself was
// clicked (togglingProofing), else nothing.
void ProofingSettingChanged(TdtpDocument& doc, const TProofingSettings& settings, bool togglingProofing,
                            const TProofingProgress& progress = {});
// After a design has been loaded: tocmykClick when proofing is on, else tocmykClick2.
void ProofingAfterLoad(TdtpDocument& doc, const TProofingSettings& settings, const TProofingProgress& progress = {});

// One colour through the settings' profiles, intent and black point compensation, for the colour
// dialog; false (outputs unwritten) when the settings lack a profile or the conversion fails.
bool ProofRgbToCmyk(const TProofingSettings& settings, uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m,
                    uint8_t& y, uint8_t& k);
bool ProofCmykToRgb(const TProofingSettings& settings, uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& r,
                    uint8_t& g, uint8_t& b);

}  // namespace vistrel::printing
