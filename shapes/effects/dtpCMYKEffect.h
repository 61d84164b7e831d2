// The CMYK proofing effect: every row of the shape's bitmap goes through a Little CMS proofing
// transform from the source (RGB) profile through the destination (CMYK printing) profile and back
// to the source profile, so the screen shows how the shape will print.
//
// Effects with the same profiles, intent and flags share one transform, built in a Little CMS
// context of its own; a transform that cannot be built sets the error flag of the effect that
// asked alone: one failing effect never stops proofing in another.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "docengine/model/dtpEffectShape.h"

namespace vistrel {

// The Little CMS values the effect works with: the soft-proofing and black-point compensation
// flags and the 8-bit BGRA pixel format (the byte order of a TColor32 in memory).
inline constexpr uint32_t kCmsFlagSoftProofing = 0x4000;
inline constexpr uint32_t kCmsFlagBlackPointCompensation = 0x2000;
inline constexpr uint32_t kCmsTypeBGRA8 = 0x44499;

// A row-by-row effect: Apply prepares once on the calling thread, then gives every row of the
// bitmap to ApplyToLine, the rows shared among the row workers.
class TdtpCmykFunctionEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();

 public:
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) override;
  // Changes row y (0 to height - 1) in place; may run on several workers at once, one row each.
  virtual void ApplyToLine(gr32::TBitmap32& bitmap, int32_t y) { (void)bitmap, (void)y; }

 protected:
  // Before the rows, on the calling thread; false leaves the bitmap as it is.
  virtual bool BeginLines() { return true; }
};

// What the effect can do right now.
enum class TdtpCMYKState {
  csIncomplete,  // a profile or the intent is missing: nothing to proof with
  csReady,       // a transform is built
  csFailed,      // Little CMS reported an error (a profile that cannot be opened, no transform)
  csBadIntent,   // the stored intent is no decimal number
};

class TdtpCMYKEffect : public TdtpCmykFunctionEffect {
  VISTREL_EFFECT_CLASS();

 public:
  TdtpCMYKEffect();
  ~TdtpCMYKEffect() override;

  void ApplyToLine(gr32::TBitmap32& bitmap, int32_t y) override;
  // Reading sets the fields and drops a transform built from the old ones; the next run builds
  // from what was read.
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;

  // Clears this effect's error flag, then, when both profiles and the intent are given, opens the
  // profiles and builds the proofing transform (input and output the source profile, proofing the
  // destination, the intent, proofing intent 0, CmsProofingFlags). A profile that cannot be opened
  // or a transform that cannot be built sets the error flag and leaves no transform. An intent
  // that is no decimal number raises EConvertError before anything is opened.
  void CreateTransform();

  // The rendering intent as decimal text (the ICC intents 0 to 3); default "0".
  const std::string& GetIntentProfile() const { return Fintentprofile; }
  void SetIntentProfile(const std::string& value);
  // Paths of the source (RGB) and destination (CMYK) ICC profiles.
  const std::string& GetSrcProfile() const { return Fsrcprofile; }
  void SetSrcProfile(const std::string& value);
  const std::string& GetDestProfile() const { return Fdestprofile; }
  void SetDestProfile(const std::string& value);
  bool GetBlackComp() const { return Fblackcomp; }
  void SetBlackComp(bool value);

  // Set by this effect's Little CMS error handler, cleared by CreateTransform. While it is set,
  // rows stay unchanged.
  bool GetErrorFlag() const { return FError.load(std::memory_order_acquire); }
  TdtpCMYKState GetState() const;
  // The flags of the transform built last (0 before the first build).
  uint32_t GetTransformFlags() const { return FTransformFlags; }

 protected:
  bool BeginLines() override;

 private:
  struct TCms;
  void releaseTransform();
  bool settingsComplete() const;

  std::unique_ptr<TCms> FCms;  // the shared transform held
  std::string Fintentprofile = "0";
  std::string Fsrcprofile;
  std::string Fdestprofile;
  bool Fblackcomp = false;
  std::atomic<bool> FError{false};
  bool FBadIntent = false;
  uint32_t FTransformFlags = 0;
};

// How many proofing transforms have been built since the program started (shared ones once).
uint64_t CmykProofingTransformsBuilt();

// kCmsFlagSoftProofing, with kCmsFlagBlackPointCompensation added when blackcomp is set.
uint32_t CmsProofingFlags(const TdtpCMYKEffect& effect);

}  // namespace vistrel
