// A picture's own ICC profile, as the decoders hand it over: applied to a small colour picture and to
// a grey one, and made into the CMYK rows' transform (inks plain and inverted).
#include <lcms2.h>

#include <fstream>
#include <iterator>

#include "fuzz/FuzzTarget.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> profile(data, data + size);
  imaging::TIEBitmap colour;
  colour.Allocate(7, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) colour.SetPixelRGB(x, y, uint32_t(x * 0x2A1F37 + y * 0x130D5B) & 0xFFFFFF);
  imaging::ApplyEmbeddedProfile(colour, profile);
  imaging::TIEBitmap grey;
  grey.Allocate(5, 2);
  for (int32_t x = 0; x < 5; ++x) grey.SetPixelRGB(x, 0, uint32_t(x * 0x333333));
  imaging::ApplyEmbeddedProfile(grey, profile);
  const uint8_t cmyk[4 * 3] = {0, 0, 0, 0, 255, 128, 0, 20, 255, 255, 255, 255};
  uint8_t bgr[3 * 3];
  for (bool inverted : {false, true}) {
    const imaging::TCmykToSrgb toSrgb(profile, inverted);
    if (toSrgb.Ready()) toSrgb.Row(cmyk, bgr, 3);
  }
}

std::string saved(cmsHPROFILE profile) {
  std::string bytes;
  cmsUInt32Number size = 0;
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile) cmsCloseProfile(profile);
  return bytes;
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  all.push_back(saved(cmsCreate_sRGBProfile()));
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  all.push_back(saved(cmsCreateGrayProfile(cmsD50_xyY(), gamma)));
  cmsFreeToneCurve(gamma);
  // A real printing profile, where the system has one.
  std::ifstream cmyk("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  if (cmyk) all.emplace_back(std::istreambuf_iterator<char>(cmyk), std::istreambuf_iterator<char>());
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
