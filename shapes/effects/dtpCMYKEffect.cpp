#include "shapes/effects/dtpCMYKEffect.h"

#include <lcms2.h>

#include <filesystem>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

static_assert(kCmsFlagSoftProofing == cmsFLAGS_SOFTPROOFING);
static_assert(kCmsFlagBlackPointCompensation == cmsFLAGS_BLACKPOINTCOMPENSATION);
static_assert(kCmsTypeBGRA8 == TYPE_BGRA_8);

namespace {

// The context's user data is the flag of the effect that owns it.
void cmsErrorHandler(cmsContext context, cmsUInt32Number code, const char* text) {
  (void)code, (void)text;
  if (auto* flag = static_cast<std::atomic<bool>*>(cmsGetContextUserData(context)))
    flag->store(true, std::memory_order_release);
}

// The largest profile file read; real ones stay well below a megabyte.
constexpr std::uintmax_t kMaxProfileBytes = 64u << 20;

// A path from a design is outside input: only a regular file of sane size is opened, so that a
// device or a pipe named there can neither block the painting nor pour endless bytes into it.
cmsHPROFILE openProfile(cmsContext context, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxProfileBytes) return nullptr;
  return cmsOpenProfileFromFileTHR(context, path.c_str(), "r");
}

// Profiles are only needed while the transform is built.
struct TProfile {
  cmsHPROFILE Handle;
  TProfile(cmsContext context, const std::string& path) : Handle(openProfile(context, path)) {}
  ~TProfile() {
    if (Handle) cmsCloseProfile(Handle);
  }
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

}  // namespace

struct TdtpCMYKEffect::TCms {
  cmsContext Context = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  ~TCms() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Context) cmsDeleteContext(Context);
  }
};

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpCmykFunctionEffect, TdtpEffect)

void TdtpCmykFunctionEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  if (bitmap.Empty() || !BeginLines()) return;
  TLineRasterizerData data;
  RunRowWorkers(data, 0, bitmap.GetHeight(), [&](int32_t y) { ApplyToLine(bitmap, y); });
}

// ---------------------------------------------------------------------------------------------

VISTREL_EFFECT_CLASS_IMPL(TdtpCMYKEffect, TdtpCmykFunctionEffect)

TdtpCMYKEffect::TdtpCMYKEffect() : FCms(std::make_unique<TCms>()) {}

TdtpCMYKEffect::~TdtpCMYKEffect() = default;

uint32_t CmsProofingFlags(const TdtpCMYKEffect& effect) {
  return kCmsFlagSoftProofing | (effect.GetBlackComp() ? kCmsFlagBlackPointCompensation : 0);
}

bool TdtpCMYKEffect::settingsComplete() const {
  return !Fsrcprofile.empty() && !Fdestprofile.empty() && !Fintentprofile.empty();
}

void TdtpCMYKEffect::releaseTransform() {
  if (FCms->Transform) cmsDeleteTransform(FCms->Transform);
  FCms->Transform = nullptr;
}

void TdtpCMYKEffect::CreateTransform() {
  FError.store(false, std::memory_order_release);
  FBadIntent = false;
  const uint32_t flags = CmsProofingFlags(*this);
  if (!settingsComplete()) return;
  int32_t intent;
  try {
    intent = rtl::StrToInt(Fintentprofile);
  } catch (const rtl::EConvertError&) {
    FBadIntent = true;
    throw;
  }
  if (!FCms->Context) {
    FCms->Context = cmsCreateContext(nullptr, &FError);
    if (!FCms->Context) {
      FError.store(true, std::memory_order_release);
      return;
    }
    cmsSetLogErrorHandlerTHR(FCms->Context, cmsErrorHandler);
  }
  releaseTransform();
  const TProfile input(FCms->Context, Fsrcprofile);
  const TProfile output(FCms->Context, Fsrcprofile);
  const TProfile proofing(FCms->Context, Fdestprofile);
  FTransformFlags = flags;
  // Little CMS reports most failures through the handler; a missing handle is one all the same.
  if (!input.Handle || !output.Handle || !proofing.Handle || intent < 0) {
    FError.store(true, std::memory_order_release);
    return;
  }
  cmsHTRANSFORM made =
      cmsCreateProofingTransformTHR(FCms->Context, input.Handle, kCmsTypeBGRA8, output.Handle, kCmsTypeBGRA8,
                                    proofing.Handle, cmsUInt32Number(intent), INTENT_PERCEPTUAL, flags);
  if (!made || GetErrorFlag()) {
    if (made) cmsDeleteTransform(made);
    FError.store(true, std::memory_order_release);
    return;
  }
  FCms->Transform = made;
}

bool TdtpCMYKEffect::BeginLines() {
  if (GetErrorFlag()) return false;
  if (!FCms->Transform) {
    try {
      CreateTransform();
    } catch (const rtl::EConvertError&) {
      // A damaged intent in a file: the shape is drawn unproofed and the text kept as it is.
      return false;
    }
  }
  return FCms->Transform && !GetErrorFlag() && settingsComplete();
}

void TdtpCMYKEffect::ApplyToLine(gr32::TBitmap32& bitmap, int32_t y) {
  if (!FCms->Transform || GetErrorFlag() || y < 0 || y >= bitmap.GetHeight()) return;
  gr32::TColor32* row = bitmap.GetScanLine(y);
  cmsDoTransform(FCms->Transform, row, row, cmsUInt32Number(bitmap.GetWidth()));
}

TdtpCMYKState TdtpCMYKEffect::GetState() const {
  if (FBadIntent) return TdtpCMYKState::csBadIntent;
  if (GetErrorFlag()) return TdtpCMYKState::csFailed;
  if (FCms->Transform && settingsComplete()) return TdtpCMYKState::csReady;
  return TdtpCMYKState::csIncomplete;
}

void TdtpCMYKEffect::SetIntentProfile(const std::string& value) {
  if (value == Fintentprofile) return;
  Fintentprofile = value;
  Changed();
  CreateTransform();
}

void TdtpCMYKEffect::SetBlackComp(bool value) {
  if (value == Fblackcomp) return;
  Fblackcomp = value;
  Changed();
  CreateTransform();
}

void TdtpCMYKEffect::SetSrcProfile(const std::string& value) {
  if (value == Fsrcprofile) return;
  Fsrcprofile = value;
  CreateTransform();
  Changed();
}

void TdtpCMYKEffect::SetDestProfile(const std::string& value) {
  if (value == Fdestprofile) return;
  Fdestprofile = value;
  CreateTransform();
  Changed();
}

void TdtpCMYKEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  Fsrcprofile = node->ReadString("srcprofile");
  Fdestprofile = node->ReadString("destprofile");
  Fintentprofile = node->ReadString("intentprofile");
  Fblackcomp = node->ReadBool("blackcomp", false);
  releaseTransform();
  FError.store(false, std::memory_order_release);
  FBadIntent = false;
}

void TdtpCMYKEffect::SaveToXml(xml::TXmlNode* node) {
  TdtpEffect::SaveToXml(node);
  if (!node) return;
  node->WriteString("srcprofile", Fsrcprofile);
  node->WriteString("destprofile", Fdestprofile);
  node->WriteString("intentprofile", Fintentprofile);
  node->WriteBool("blackcomp", Fblackcomp);
}

}  // namespace vistrel
