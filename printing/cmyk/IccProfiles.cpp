/*
 * Finds the installed ICC profiles, judges what each is good for, and converts single colours
 * between two of them with Little CMS. ListProfiles walks the folders and asks scan about each
 * file; scan opens the profile, sends a few test colours through it and keeps the verdict for the
 * next list. The caption and default functions then work on the finished list alone. The two
 * colour conversions share convert, which opens both profiles anew on each call and uses none of
 * the kept verdicts.
 */
#include "printing/cmyk/IccProfiles.h"

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>

#include "platform/imaging/IccHeader.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::printing {

namespace {

namespace fs = std::filesystem;

void ignoreCmsError(cmsContext, cmsUInt32Number, const char*) {}

// The catalogue's own context: its handler silences the catalogue's errors and nobody else's (the
// proofing effects keep theirs).
cmsContext catalogueContext() {
  // Made once, on first use, and kept until the program ends. It may be null, in which case
  // TProfile opens nothing and the lists stay empty.
  static const cmsContext context = [] {
    cmsContext c = cmsCreateContext(nullptr, nullptr);
    if (c) cmsSetLogErrorHandlerTHR(c, ignoreCmsError);
    return c;
  }();
  return context;
}

// A profile file read whole, its header's class and colour space taken from the same bytes the
// library opens.
struct TProfile {
  // Null after any failure: an empty path, an unreadable file, a bad header or a refusal by the
  // library. Callers need to test only this.
  cmsHPROFILE Handle = nullptr;
  imaging::TIccHeader Header;
  explicit TProfile(const std::string& path) {
    if (path.empty() || !catalogueContext()) return;
    const std::vector<uint8_t> bytes = ReadProfileFile(path);
    Header = imaging::ReadIccHeader(bytes);
    if (Header.ColourSpace == 0) return;
    // The library copies the block when it opens it for reading, so the bytes may go at the end of
    // the constructor.
    Handle = cmsOpenProfileFromMemTHR(catalogueContext(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  }
  ~TProfile() {
    if (Handle) cmsCloseProfile(Handle);
  }
  // A copy would close the same handle twice.
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

struct TTransform {
  cmsHTRANSFORM Handle = nullptr;
  ~TTransform() {
    if (Handle) cmsDeleteTransform(Handle);
  }
};

std::string description(cmsHPROFILE profile) {
  wchar_t buffer[128] = {};
  // The size is in bytes: 127 characters and the end.
  if (cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer) == 0) return {};
  buffer[127] = 0;
  std::u16string text;
  for (const wchar_t* p = buffer; *p; ++p) {
    // Where wchar_t has 32 bits, a character above 0xFFFF must be split into two UTF-16 units. For
    // 0x1F600 the rest is 0xF600, which gives 0xD83D and 0xDE00. A value beyond 0x10FFFF becomes
    // the replacement character 0xFFFD.
    const uint32_t u = static_cast<uint32_t>(*p);
    if (u >= 0x10000 && u <= 0x10FFFF) {
      text.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(u > 0xFFFF ? 0xFFFD : u));
    }
  }
  return rtl::Utf16ToUtf8(text);
}

// Converts exactly one pixel. Every check comes before cmsDoTransform, so on false nothing has
// been written to out.
bool convert(const std::string& from, const std::string& to, int32_t intent, bool bpc, uint32_t fromSpace,
             uint32_t toSpace, cmsUInt32Number inFormat, cmsUInt32Number outFormat, const uint8_t* in,
             uint8_t* out) {
  if (intent < 0 || intent > 3) return false;
  TProfile source(from), target(to);
  if (!source.Handle || !target.Handle) return false;
  // The formats and the callers' buffers are fixed at three or four channels, so a profile of
  // another colour space is refused here, as is a pair given the wrong way round.
  if (source.Header.ColourSpace != fromSpace || target.Header.ColourSpace != toSpace) return false;
  TTransform transform;
  transform.Handle = cmsCreateTransformTHR(catalogueContext(), source.Handle, inFormat, target.Handle, outFormat,
                                           static_cast<cmsUInt32Number>(intent), IccConversionFlags(bpc));
  if (!transform.Handle) return false;
  cmsDoTransform(transform.Handle, in, out, 1);
  return true;
}

bool isProfileFile(const fs::path& path) {
  // The extension is compared in lower case, so "X.ICM" counts too.
  const std::string ext = rtl::LowerCase(path.extension().string());
  return ext == ".icc" || ext == ".icm";
}

// A few colours of sRGB through a profile, relative colorimetric; empty when no transform is made.
// Unoptimised: sampling the pipeline into a grid would cost thousands of evaluations for the five
// colours looked at (and every start lists the profiles).
std::vector<uint8_t> throughProfile(cmsHPROFILE from, cmsUInt32Number inFormat, cmsHPROFILE to,
                                    cmsUInt32Number outFormat, const std::vector<uint8_t>& in, size_t count) {
  cmsHTRANSFORM t = cmsCreateTransformTHR(catalogueContext(), from, inFormat, to, outFormat,
                                          INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  if (!t) return {};
  // One byte per channel: four colours to CMYK give 16 bytes, five to Lab give 15.
  std::vector<uint8_t> out(count * T_CHANNELS(outFormat));
  cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(t);
  return out;
}

struct TInkUse {
  bool Colour = false;    // red, green or blue put down cyan, magenta or yellow ink
  bool BlackInk = false;  // black is printed with black ink, not with the three colours alone
};

// Sends red, green, blue and black of sRGB through the profile. Both answers stay false when no
// transform can be made, so such a profile drops out of the CMYK list.
TInkUse inkUse(cmsHPROFILE cmyk) {
  TInkUse use;
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(catalogueContext());
  if (!srgb) return use;
  const std::vector<uint8_t> in{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  const std::vector<uint8_t> out = throughProfile(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, in, 4);
  cmsCloseProfile(srgb);
  if (out.empty()) return use;
  for (size_t i = 0; i < 3; ++i)
    if (out[i * 4] > 64 || out[i * 4 + 1] > 64 || out[i * 4 + 2] > 64) use.Colour = true;
  // Byte 15 is the black channel of the fourth colour (3 * 4 + 3), black itself; at least half ink
  // is asked for.
  use.BlackInk = out[15] >= 128;
  return use;
}

// Compares by result and not by name: the primaries, a mid grey and white go to Lab through this
// profile and through the library's own sRGB.
bool givesSrgb(cmsHPROFILE rgb) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(catalogueContext());
  cmsHPROFILE lab = cmsCreateLab4ProfileTHR(catalogueContext(), nullptr);
  bool same = false;
  if (srgb && lab) {
    const std::vector<uint8_t> in{255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 255, 255, 255};
    std::vector<uint8_t> a = throughProfile(rgb, TYPE_RGB_8, lab, TYPE_Lab_8, in, 5);
    std::vector<uint8_t> b = throughProfile(srgb, TYPE_RGB_8, lab, TYPE_Lab_8, in, 5);
    // Two failed transforms would both be empty and so equal; the test for empty keeps them from
    // passing as sRGB.
    same = !a.empty() && a.size() == b.size();
    // Each 8-bit Lab value may differ by 3, about 1.2 units of lightness on its scale of 100. 54
    // against 57 passes, 54 against 58 does not.
    for (size_t i = 0; same && i < a.size(); ++i) same = std::abs(int(a[i]) - int(b[i])) <= 3;
  }
  if (lab) cmsCloseProfile(lab);
  if (srgb) cmsCloseProfile(srgb);
  return same;
}

// What the listing needs of one profile file. The four combos list the same folders, so each
// file is opened once while it stays as it is (its size and time of change kept).
struct TScanned {
  // False leaves the other fields at their defaults. That result is kept as well, so a file that
  // cannot be opened is not tried again until it changes.
  bool Opened = false;
  uint32_t Space = 0;
  uint32_t Class = 0;
  std::string Description;
  bool Srgb = false;
  TInkUse Inks;
};

TScanned scan(const std::string& path) {
  std::error_code sizeError, timeError;
  const uintmax_t size = fs::file_size(path, sizeError);
  const auto time = fs::last_write_time(path, timeError);
  // A file replaced under the same path has another size or time and so another key, and is
  // scanned afresh. When either cannot be read, 0 stands in for it.
  const auto key = std::make_tuple(path, sizeError ? 0 : size,
                                   timeError ? int64_t(0) : int64_t(time.time_since_epoch().count()));
  static std::mutex lock;
  static std::map<decltype(key), TScanned> scanned;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (const auto found = scanned.find(key); found != scanned.end()) return found->second;
  }
  TScanned s;
  TProfile profile(path);
  if (profile.Handle) {
    s.Opened = true;
    s.Space = profile.Header.ColourSpace;
    s.Class = profile.Header.DeviceClass;
    s.Description = description(profile.Handle);
    if (s.Space == cmsSigRgbData) s.Srgb = givesSrgb(profile.Handle);
    if (s.Space == cmsSigCmykData) s.Inks = inkUse(profile.Handle);
  }
  const std::lock_guard<std::mutex> hold(lock);
  scanned[key] = s;
  return s;
}

}  // namespace

std::vector<uint8_t> ReadProfileFile(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(fs::path(path), ec);
  // An ICC header alone takes 128 bytes, so anything shorter cannot be a profile. The upper bound
  // is tested before the file is read into memory.
  if (ec || size < 128 || size > MaxProfileFileSize) return {};
  // The file system's own name as it is: no code page in between.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Also catches a file that could not be opened (0 bytes read) or whose length changed after the
  // size was taken.
  return bytes.size() == size ? bytes : std::vector<uint8_t>();
}

// Each accepted class has its own bit: signatures 10 (2 + 8) takes display and output profiles.
// Classes without a bit, such as device links and named colours, are refused whatever the mask.
bool ProfileClassMatches(uint32_t deviceClass, uint32_t signatures) {
  switch (deviceClass) {
    case cmsSigInputClass: return (signatures & 1) != 0;
    case cmsSigDisplayClass: return (signatures & 2) != 0;
    case cmsSigColorSpaceClass: return (signatures & 4) != 0;
    case cmsSigOutputClass: return (signatures & 8) != 0;
    case cmsSigAbstractClass: return (signatures & 16) != 0;
    default: return false;
  }
}

uint32_t IccConversionFlags(bool blackPointCompensation) {
  // Optimisation is off either way: the library would otherwise resample the conversion into a
  // grid, which costs more than the single colour converted here and only approximates it.
  return blackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE : cmsFLAGS_NOOPTIMIZE;
}

std::vector<std::string> ColourFolders() {
  std::vector<std::string> folders{"/usr/share/color/icc", "/usr/local/share/color/icc"};
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is ignored as if unset. With HOME=/h the last folder is then
  // /h/.local/share/color/icc; with neither usable only the two system folders remain. None of
  // them is checked for existence here.
  if (dataHome && *dataHome == '/')
    folders.push_back(std::string(dataHome) + "/color/icc");
  else if (home && *home)
    folders.push_back(std::string(home) + "/.local/share/color/icc");
  return folders;
}

// The combo's name picks the colour space and signatures the device classes; a file must satisfy
// both. Items keep the order of the folders and, within one, that of the directory walk, which is
// not sorted.
std::vector<TProfileItem> ListProfiles(const std::string& comboName, uint32_t signatures,
                                       const std::vector<std::string>& folders) {
  const bool rgbList = comboName == "srgbprofil" || comboName == "srgbprofilnew";
  const bool cmykList = comboName == "scmykprofil" || comboName == "scmykprofilnew";
  std::vector<TProfileItem> items;
  if (!rgbList && !cmykList) return items;
  for (const std::string& folder : folders) {
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    // A missing folder sets ec at once and the loop is skipped; an error during the walk ends this
    // folder only. Items found before it stay, and the next folder follows.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code fileError;
      if (!it->is_regular_file(fileError) || !isProfileFile(it->path())) continue;
      const std::string path = it->path().string();
      const TScanned scanned = scan(path);
      if (!scanned.Opened || !ProfileClassMatches(scanned.Class, signatures)) continue;
      TProfileItem item{scanned.Description, path};
      if (scanned.Space == cmsSigRgbData && rgbList) {
        item.Srgb = scanned.Srgb;
      } else if (scanned.Space == cmsSigCmykData && cmykList) {
        // A CMYK profile that puts down none of the three coloured inks is left out of the list
        // altogether.
        if (!scanned.Inks.Colour) continue;
        // Without black ink or the output class the profile is still listed, but is not preferred
        // as the default.
        item.PrintingCmyk = scanned.Class == cmsSigOutputClass && scanned.Inks.BlackInk;
      } else {
        continue;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

// With "Coated" in /a/x.icc and /a/y.icc the first becomes "Coated (x.icc)"; with /a/x.icc and
// /b/x.icc it becomes "Coated (a/x.icc)". The description is compared exactly, and an index out of
// range gives an empty caption.
std::string ProfileCaption(const std::vector<TProfileItem>& items, size_t index) {
  if (index >= items.size()) return {};
  const TProfileItem& item = items[index];
  const fs::path path(item.Path);
  bool twin = false, sameFileName = false;
  for (size_t i = 0; i < items.size(); ++i)
    if (i != index && items[i].Description == item.Description) {
      twin = true;
      sameFileName |= fs::path(items[i].Path).filename() == path.filename();
    }
  if (!twin) return item.Description;
  // Two files of one name in different folders: the folder's name as well.
  const fs::path shown = sameFileName ? path.parent_path().filename() / path.filename() : path.filename();
  return item.Description + " (" + shown.string() + ")";
}

// ListProfiles sets Srgb only in RGB lists and PrintingCmyk only in CMYK lists, so one test serves
// both. The first match in list order wins; -1 means an empty list.
int32_t DefaultProfileIndex(const std::vector<TProfileItem>& items) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].PrintingCmyk || items[i].Srgb) return static_cast<int32_t>(i);
  return items.empty() ? -1 : 0;
}

// The paths are compared as text, so another spelling of the same file is not found.
int32_t ProfileIndexOfPath(const std::vector<TProfileItem>& items, const std::string& path) {
  if (path.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Path == path) return static_cast<int32_t>(i);
  return -1;
}

bool RgbToCmykIcc(const std::string& rgbProfile, const std::string& cmykProfile, int32_t intent,
                  bool blackPointCompensation, uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m, uint8_t& y,
                  uint8_t& k) {
  const uint8_t in[3] = {r, g, b};
  // The result goes into a local array first, so the caller's values stay as they were when the
  // conversion fails.
  uint8_t out[4] = {};
  if (!convert(rgbProfile, cmykProfile, intent, blackPointCompensation, cmsSigRgbData, cmsSigCmykData, TYPE_RGB_8,
               TYPE_CMYK_8, in, out))
    return false;
  c = out[0], m = out[1], y = out[2], k = out[3];
  return true;
}

bool CmykToRgbIcc(const std::string& cmykProfile, const std::string& rgbProfile, int32_t intent,
                  bool blackPointCompensation, uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& r, uint8_t& g,
                  uint8_t& b) {
  // The four inks go in with 0 as none and 255 as full, the same scale RgbToCmykIcc returns.
  const uint8_t in[4] = {c, m, y, k};
  uint8_t out[3] = {};
  if (!convert(cmykProfile, rgbProfile, intent, blackPointCompensation, cmsSigCmykData, cmsSigRgbData, TYPE_CMYK_8,
               TYPE_RGB_8, in, out))
    return false;
  r = out[0], g = out[1], b = out[2];
  return true;
}

}  // namespace vistrel::printing
