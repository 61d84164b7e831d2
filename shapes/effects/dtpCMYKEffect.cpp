#include "shapes/effects/dtpCMYKEffect.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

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

// One proofing transform per pair of profile files (as they are on disk), intent and flags, shared
// by every effect that proofs with them: a page of many shapes opens the profiles and builds the
// transform once. It lives while an effect holds it or while it is among the few used last (a run
// over a page passes every shape through the same in-between settings, one setter at a time).
// Little CMS's transforms may run on several threads at once.
struct TSharedProofing {
  std::atomic<bool> Error{false};  // set by the context's handler while the transform is built
  cmsContext Context = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  ~TSharedProofing() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Context) cmsDeleteContext(Context);
  }
};

namespace {

std::atomic<uint64_t> proofingTransformsBuilt{0};

// A profile file's identity: path, size and time of its last change, so an edited file is built anew.
using TFileKey = std::tuple<std::string, std::uintmax_t, int64_t>;
using TProofingKey = std::tuple<TFileKey, TFileKey, int32_t, uint32_t>;

TFileKey fileKey(const std::string& path) {
  std::error_code sizeError, timeError;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
  const auto time = std::filesystem::last_write_time(path, timeError);
  return {path, sizeError ? 0 : size, timeError ? 0 : int64_t(time.time_since_epoch().count())};
}

std::shared_ptr<TSharedProofing> buildProofing(const std::string& src, const std::string& dest,
                                               int32_t intent, uint32_t flags) {
  auto made = std::make_shared<TSharedProofing>();
  made->Context = cmsCreateContext(nullptr, &made->Error);
  if (!made->Context) return nullptr;
  cmsSetLogErrorHandlerTHR(made->Context, cmsErrorHandler);
  const TProfile input(made->Context, src);
  const TProfile output(made->Context, src);
  const TProfile proofing(made->Context, dest);
  // Little CMS reports most failures through the handler; a missing handle is one all the same.
  if (!input.Handle || !output.Handle || !proofing.Handle) return nullptr;
  made->Transform =
      cmsCreateProofingTransformTHR(made->Context, input.Handle, kCmsTypeBGRA8, output.Handle, kCmsTypeBGRA8,
                                    proofing.Handle, cmsUInt32Number(intent), INTENT_PERCEPTUAL, flags);
  proofingTransformsBuilt.fetch_add(1, std::memory_order_relaxed);
  if (!made->Transform || made->Error.load(std::memory_order_acquire)) return nullptr;
  return made;
}

// The shared transform of these settings, built when no effect holds one; nullptr when it cannot be
// built (a failure is not kept, so a profile installed later is found).
std::shared_ptr<TSharedProofing> sharedProofing(const std::string& src, const std::string& dest,
                                                int32_t intent, uint32_t flags) {
  constexpr size_t kRecent = 8;
  static std::mutex lock;
  static std::map<TProofingKey, std::weak_ptr<TSharedProofing>> transforms;
  static std::deque<std::shared_ptr<TSharedProofing>> recent;
  const TProofingKey key{fileKey(src), fileKey(dest), intent, flags};
  const std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<TSharedProofing> found = transforms[key].lock();
  if (!found) {
    for (auto it = transforms.begin(); it != transforms.end();)
      it = it->second.expired() ? transforms.erase(it) : std::next(it);
    found = buildProofing(src, dest, intent, flags);
    if (!found) return nullptr;
    transforms[key] = found;
  }
  recent.erase(std::remove(recent.begin(), recent.end(), found), recent.end());
  recent.push_front(found);
  if (recent.size() > kRecent) recent.pop_back();
  return found;
}

}  // namespace

uint64_t CmykProofingTransformsBuilt() { return proofingTransformsBuilt.load(std::memory_order_relaxed); }

struct TdtpCMYKEffect::TCms {
  std::shared_ptr<TSharedProofing> Shared;
  cmsHTRANSFORM Transform = nullptr;  // Shared's, while it is held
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
  FCms->Transform = nullptr;
  FCms->Shared.reset();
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
  releaseTransform();
  FTransformFlags = flags;
  if (intent < 0) {
    FError.store(true, std::memory_order_release);
    return;
  }
  FCms->Shared = sharedProofing(Fsrcprofile, Fdestprofile, intent, flags);
  if (!FCms->Shared) {
    FError.store(true, std::memory_order_release);
    return;
  }
  FCms->Transform = FCms->Shared->Transform;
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
