#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IccHeader.h"
#include "platform/imaging/ImageIO.h"

namespace vistrel::imaging {

namespace {

std::atomic<bool> colorManagement{false};

// A profile larger than this is no input profile of a picture.
constexpr size_t kMaxEmbeddedProfile = size_t(16) << 20;

void ignoreCmsError(cmsContext, cmsUInt32Number, const char*) {}

// The pictures' own context: a damaged profile in a file says nothing to anyone.
cmsContext pictureContext() {
  static const cmsContext context = [] {
    cmsContext c = cmsCreateContext(nullptr, nullptr);
    if (c) cmsSetLogErrorHandlerTHR(c, ignoreCmsError);
    return c;
  }();
  return context;
}

struct TProfiles {
  cmsHPROFILE Source = nullptr, Srgb = nullptr;
  cmsHTRANSFORM Transform = nullptr;
  ~TProfiles() {
    if (Transform) cmsDeleteTransform(Transform);
    if (Srgb) cmsCloseProfile(Srgb);
    if (Source) cmsCloseProfile(Source);
  }
};

bool isGrey(const TIEBitmap& bitmap) {
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    const uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

// A picture's own profile, opened when its size is sane, it describes a device's colours (not a
// link, abstract or named-colour profile) and its colour space is one of wanted; null otherwise.
cmsHPROFILE openPictureProfile(const std::vector<uint8_t>& profile, std::initializer_list<uint32_t> wanted) {
  if (profile.size() < 128 || profile.size() > kMaxEmbeddedProfile || !pictureContext()) return nullptr;
  const TIccHeader header = ReadIccHeader(profile);
  const uint32_t deviceClass = header.DeviceClass;
  if (deviceClass == cmsSigLinkClass || deviceClass == cmsSigAbstractClass || deviceClass == cmsSigNamedColorClass)
    return nullptr;
  if (std::find(wanted.begin(), wanted.end(), header.ColourSpace) == wanted.end()) return nullptr;
  return cmsOpenProfileFromMemTHR(pictureContext(), profile.data(), static_cast<cmsUInt32Number>(profile.size()));
}

}  // namespace

void SetColorManagement(bool on) { colorManagement.store(on, std::memory_order_relaxed); }
bool ColorManagement() { return colorManagement.load(std::memory_order_relaxed); }

bool ApplyEmbeddedProfile(TIEBitmap& bitmap, const std::vector<uint8_t>& profile) {
  if (bitmap.IsEmpty()) return false;
  TProfiles p;
  p.Source = openPictureProfile(profile, {cmsSigRgbData, cmsSigGrayData});
  if (!p.Source) return false;
  p.Srgb = cmsCreate_sRGBProfileTHR(pictureContext());
  if (!p.Srgb) return false;
  if (ReadIccHeader(profile).ColourSpace == cmsSigRgbData) {
    p.Transform = cmsCreateTransformTHR(pictureContext(), p.Source, TYPE_BGR_8, p.Srgb, TYPE_BGR_8,
                                        INTENT_PERCEPTUAL, 0);
    if (!p.Transform) return false;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
      cmsDoTransform(p.Transform, bitmap.ScanLine(y), bitmap.ScanLine(y), cmsUInt32Number(bitmap.GetWidth()));
    return true;
  }
  // A grey profile only suits a picture that the decoder gave as grey.
  if (!isGrey(bitmap)) return false;
  p.Transform = cmsCreateTransformTHR(pictureContext(), p.Source, TYPE_GRAY_8, p.Srgb, TYPE_BGR_8,
                                      INTENT_PERCEPTUAL, 0);
  if (!p.Transform) return false;
  uint8_t grey[256], bgr[256 * 3];
  for (int i = 0; i < 256; ++i) grey[i] = static_cast<uint8_t>(i);
  cmsDoTransform(p.Transform, grey, bgr, 256);
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    uint8_t* px = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x, px += 3) {
      const uint8_t* to = bgr + px[1] * 3;
      px[0] = to[0], px[1] = to[1], px[2] = to[2];
    }
  }
  return true;
}

TCmykToSrgb::TCmykToSrgb(const std::vector<uint8_t>& profile, bool inverted) {
  TProfiles p;
  p.Source = openPictureProfile(profile, {cmsSigCmykData});
  if (!p.Source) return;
  p.Srgb = cmsCreate_sRGBProfileTHR(pictureContext());
  if (!p.Srgb) return;
  // The transform keeps what it needs of the profiles, which close with p.
  FTransform = cmsCreateTransformTHR(pictureContext(), p.Source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                     p.Srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
}

TCmykToSrgb::~TCmykToSrgb() {
  if (FTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(FTransform));
}

void TCmykToSrgb::Row(const uint8_t* cmyk, uint8_t* bgr, uint32_t width) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(FTransform), cmyk, bgr, width);
}

}  // namespace vistrel::imaging
