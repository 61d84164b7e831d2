// The catalogue of installed ICC profiles shown in the profile combos, and the conversion of one
// colour between RGB and CMYK through a pair of profiles, over Little CMS 2 in a context of our
// own (its errors are silenced there alone). Toolkit-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::printing {

// Device-class mask bits: 1 input ('scnr'), 2 display ('mntr'), 4 colour space ('spac'),
// 8 output ('prtr'), 16 abstract ('abst').
inline constexpr uint32_t RgbProfileMask = 7;
inline constexpr uint32_t CmykProfileMask = 12;
// A profile file above this size is no profile we list.
inline constexpr uintmax_t MaxProfileFileSize = uintmax_t(64) << 20;

// A profile file read whole; empty when it cannot be read, is shorter than a profile's header or
// larger than MaxProfileFileSize.
std::vector<uint8_t> ReadProfileFile(const std::string& path);

// True when the four-letter device class is one the mask admits; any other class is false.
bool ProfileClassMatches(uint32_t deviceClass, uint32_t signatures);
// The one-colour transform flags: 0x2100 with black point compensation (0x2000 with the library's
// no-optimisation flag 0x100), else 0x100.
uint32_t IccConversionFlags(bool blackPointCompensation);

// The folders searched for profiles, in this order: the system's (/usr/share/color/icc), the
// local one (/usr/local/share/color/icc) and the user's ($XDG_DATA_HOME/color/icc, by default
// ~/.local/share/color/icc).
std::vector<std::string> ColourFolders();

// One profile of a combo's list.
struct TProfileItem {
  std::string Description;  // the profile's description, as the library gives it
  std::string Path;         // the full path, kept apart so no text in the description can change it
  // A CMYK output profile that lays chromatic colours down in cyan, magenta and yellow and black
  // in black ink: what a print shop means by a CMYK profile.
  bool PrintingCmyk = false;
  // An RGB profile that gives sRGB's colours (within a small tolerance): the space pages render in.
  bool Srgb = false;
};

// FillCombo: the profiles that suit the combo of that name ("srgbprofil" and "srgbprofilnew" list
// RGB profiles, "scmykprofil" and "scmykprofilnew" CMYK ones) and whose class the mask admits.
// Every file ending in ".icc" or ".icm" in any case, in the folders and their sub-folders, in the
// order the file system gives them; not sorted, duplicates kept. A CMYK profile that turns every
// colour into black ink alone (a grey profile in CMYK's clothing) is no CMYK printing profile and
// is left out. A file that is no profile, cannot be opened or is oversized is left out and the
// listing goes on.
std::vector<TProfileItem> ListProfiles(const std::string& comboName, uint32_t signatures,
                                       const std::vector<std::string>& folders = ColourFolders());
// What the combo shows for item index: the description, with the file name beside it in
// parentheses when another item of the list has the same description (with its folder's name too
// when that item's file has the same name).
std::string ProfileCaption(const std::vector<TProfileItem>& items, size_t index);
// The item a list starts on: the first printing CMYK profile of a CMYK list, the first sRGB profile
// of an RGB list, else the first item; -1 for an empty list.
int32_t DefaultProfileIndex(const std::vector<TProfileItem>& items);
// The index of the item of that path, -1 when there is none.
int32_t ProfileIndexOfPath(const std::vector<TProfileItem>& items, const std::string& path);

// One colour through the two profiles with the ICC intent 0 to 3. Profiles and transform are made
// anew on every call. False, with the outputs unwritten, for an empty or missing path, a file that
// is no profile of the right colour space, an intent out of range or a transform that cannot be built.
bool RgbToCmykIcc(const std::string& rgbProfile, const std::string& cmykProfile, int32_t intent,
                  bool blackPointCompensation, uint8_t r, uint8_t g, uint8_t b, uint8_t& c, uint8_t& m, uint8_t& y,
                  uint8_t& k);
bool CmykToRgbIcc(const std::string& cmykProfile, const std::string& rgbProfile, int32_t intent,
                  bool blackPointCompensation, uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& r, uint8_t& g,
                  uint8_t& b);

}  // namespace vistrel::printing
