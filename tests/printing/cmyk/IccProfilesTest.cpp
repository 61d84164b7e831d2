// test-label: export
#include "printing/cmyk/IccProfiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printing/cmyk/CmykExport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

// The three constants are built at start-up in the order they stand, so the folder must stay above
// the two paths made from it.
const std::string kGhostscript = "/usr/share/color/icc/ghostscript/";
const std::string kSrgb = kGhostscript + "srgb.icc";
const std::string kCmyk = kGhostscript + "default_cmyk.icc";

bool haveProfiles() { return fs::exists(kSrgb) && fs::exists(kCmyk); }

// An sRGB profile claiming the output class: an RGB printer profile.
void writeRgbPrinterProfile(const std::string& path) {
  // Only the class is changed; the colour space stays RGB. That lets the listing test tell a
  // profile refused for its class from one refused for its colours. The text can be freed right
  // after cmsWriteTag, which stores its own copy.
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", "RGB printer");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsSaveProfileToFile(p, path.c_str());
  cmsCloseProfile(p);
}

// Sorted, so that the tests compare which files were found and do not depend on the order in which
// folders are read.
std::vector<std::string> paths(const std::vector<TProfileItem>& items) {
  std::vector<std::string> out;
  for (const TProfileItem& item : items) out.push_back(item.Path);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(IccProfiles, MasksAndFlags) {
  struct Case {
    uint32_t Class, Mask;
    bool Matches;
  };
  // Mask 7 is 1 + 2 + 4 and mask 12 is 4 + 8. The colour space class passes both, so it has the
  // shared bit 4, and the output class has 8. A link profile passes not even with 31, all five
  // bits set.
  const Case cases[] = {{cmsSigInputClass, 7, true},     {cmsSigDisplayClass, 7, true},  {cmsSigColorSpaceClass, 7, true},
                        {cmsSigOutputClass, 7, false},   {cmsSigOutputClass, 12, true},  {cmsSigDisplayClass, 12, false},
                        {cmsSigColorSpaceClass, 12, true}, {cmsSigAbstractClass, 16, true}, {cmsSigLinkClass, 31, false}};
  for (const Case& c : cases) EXPECT_EQ(ProfileClassMatches(c.Class, c.Mask), c.Matches) << std::hex << c.Class;
  // 0x100 is Little CMS's no-optimize flag and 0x2000 its black point compensation, so switching
  // the latter on gives 0x2100 and leaves the former in place.
  EXPECT_EQ(IccConversionFlags(true), 0x2100u);
  EXPECT_EQ(IccConversionFlags(false), 0x100u);
}

TEST(IccProfiles, TheListingSearchesSubFoldersAndSkipsWhatIsNoProfile) {
  if (!haveProfiles()) GTEST_SKIP() << "the ghostscript profiles are not installed";
  test::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(root / "zażółć");
  fs::copy_file(kSrgb, root / "sub" / "deeper" / "SCREEN.ICM");
  fs::copy_file(kSrgb, root / "zażółć" / "srgb.icc");  // a folder name beyond ASCII
  fs::copy_file(kSrgb, root / "twin.Icc");            // the same description twice
  fs::copy_file(kCmyk, root / "cmyk.icc");
  writeRgbPrinterProfile((root / "printer.icc").string());
  std::ofstream(root / "broken.icc") << "no profile at all";
  std::ofstream(root / "empty.icm");
  fs::copy_file(kSrgb, root / "notes.txt");  // a profile under another extension is not looked at
  fs::copy_file(kSrgb, root / "huge.icc");   // a profile grown past the bound (sparse) is skipped
  // The copy keeps a valid profile at its start and is only lengthened with zeros, so its size
  // alone can keep it out of the list.
  fs::resize_file(root / "huge.icc", MaxProfileFileSize + 1);

  // The second folder does not exist. It must add nothing and must not stop the search of the
  // first.
  const std::vector<std::string> folders{root.string(), (root / "missing").string()};
  const auto rgb = ListProfiles("srgbprofil", RgbProfileMask, folders);
  // Three copies with one description are all listed, as entries are told apart by path. Their
  // extensions differ in case (ICM, Icc, icc), so matching must ignore it.
  EXPECT_EQ(paths(rgb), (std::vector<std::string>{(root / "sub/deeper/SCREEN.ICM").string(),
                                                   (root / "twin.Icc").string(), (root / "zażółć/srgb.icc").string()}));
  // The whole description, as the library gives it.
  char description[256] = {};
  cmsHPROFILE srgb = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsGetProfileInfoASCII(srgb, cmsInfoDescription, "en", "US", description, sizeof description);
  cmsCloseProfile(srgb);
  // More than 31 characters, so that a description cut to a short fixed length would differ in the
  // comparison below.
  ASSERT_GT(std::string(description).size(), 31u);
  for (const TProfileItem& item : rgb) EXPECT_EQ(item.Description, description);
  EXPECT_EQ(ListProfiles("srgbprofilnew", RgbProfileMask, folders).size(), 3u);
  EXPECT_EQ(paths(ListProfiles("scmykprofil", CmykProfileMask, folders)),
            (std::vector<std::string>{(root / "cmyk.icc").string()}));
  // The output class admitted: now the RGB printer profile is listed too.
  EXPECT_EQ(ListProfiles("srgbprofil", 15, folders).size(), 4u);
  EXPECT_TRUE(ListProfiles("sintent", RgbProfileMask, folders).empty());

  // Its own name reaches the library: the non-ASCII path converts.
  uint8_t c = 0, m = 0, y = 0, k = 0;
  EXPECT_TRUE(RgbToCmykIcc((root / "zażółć/srgb.icc").string(), kCmyk, 0, true, 200, 30, 30, c, m, y, k));
}

TEST(IccProfiles, AnEmptyFolderGivesEmptyListsAndConversionsAnsweringFalse) {
  test::TempDir dir;
  EXPECT_TRUE(ListProfiles("srgbprofil", RgbProfileMask, {dir.path().string()}).empty());
  EXPECT_TRUE(ListProfiles("scmykprofil", CmykProfileMask, {dir.path().string()}).empty());
  // All seven values start at 7, so their sum is 49 at the end unless a refused conversion wrote
  // to one of them. A caller can thus keep its old colour when the answer is false.
  uint8_t c = 7, m = 7, y = 7, k = 7, r = 7, g = 7, b = 7;
  EXPECT_FALSE(RgbToCmykIcc("", "", 0, false, 200, 30, 30, c, m, y, k));
  EXPECT_FALSE(CmykToRgbIcc("", "", 0, false, 1, 2, 3, 4, r, g, b));
  EXPECT_FALSE(RgbToCmykIcc(dir.file("none.icc"), dir.file("none2.icc"), 0, false, 200, 30, 30, c, m, y, k));
  if (haveProfiles()) {
    EXPECT_FALSE(RgbToCmykIcc(kCmyk, kSrgb, 0, false, 200, 30, 30, c, m, y, k));  // the spaces the wrong way round
    EXPECT_FALSE(RgbToCmykIcc(kSrgb, kCmyk, 4, false, 200, 30, 30, c, m, y, k));
  }
  EXPECT_EQ(c + m + y + k + r + g + b, 7 * 7);  // never written
}

// A profile whose header names a class or colour space no profile has (from 0x80000000 up, which
// the library's enums cannot hold) is read as the integer it is and refused: left out of the lists,
// no conversion and no link made through it.
TEST(IccProfiles, AnUnknownClassOrColourSpaceIsRefused) {
  if (!haveProfiles()) GTEST_SKIP() << "the ghostscript profiles are not installed";
  test::TempDir dir;
  std::ifstream in(kCmyk, std::ios::binary);
  const std::vector<uint8_t> cmyk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(cmyk.size(), 128u);
  // In an ICC header the class stands at byte 12 and the colour space at byte 16, four bytes each
  // with the highest first. Writing 0x96, 0, 0, 0 gives 0x96000000, which is above 0x80000000.
  for (const size_t field : {12, 16}) {
    std::vector<uint8_t> odd = cmyk;
    odd[field] = 0x96, odd[field + 1] = odd[field + 2] = odd[field + 3] = 0;
    const std::string path = dir.file(field == 12 ? "class.icc" : "space.icc");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(odd.data()), std::streamsize(odd.size()));
    SCOPED_TRACE(path);
    // Adding 16 to the mask admits abstract profiles as well, so the odd class must be refused
    // even under a wider mask than the CMYK list uses.
    EXPECT_TRUE(ListProfiles("scmykprofil", CmykProfileMask | 16, {dir.path().string()}).empty());
    if (field == 16) {
      uint8_t c = 7, m = 7, y = 7, k = 7;
      EXPECT_FALSE(RgbToCmykIcc(kSrgb, path, 0, false, 200, 30, 30, c, m, y, k));
      EXPECT_FALSE(MakeBlackInkLink(kSrgb, path, 0, false, dir.file("link.icc")));
    }
    // Both rounds list the same folder, so the first file has to go before the second is judged
    // alone.
    fs::remove(path);
  }
}

// What a transform made here, outside the catalogue, gives.
std::vector<uint8_t> directTransform(const std::string& from, const std::string& to, cmsUInt32Number inFormat,
                                     cmsUInt32Number outFormat, uint32_t flags, std::vector<uint8_t> in) {
  cmsHPROFILE a = cmsOpenProfileFromFile(from.c_str(), "r");
  cmsHPROFILE b = cmsOpenProfileFromFile(to.c_str(), "r");
  cmsHTRANSFORM t = cmsCreateTransform(a, inFormat, b, outFormat, INTENT_PERCEPTUAL, flags);
  // The format itself tells how many bytes one pixel needs, 4 for TYPE_CMYK_8 and 3 for
  // TYPE_RGB_8. The buffer holds exactly the one pixel converted here.
  std::vector<uint8_t> out(T_CHANNELS(outFormat));
  cmsDoTransform(t, in.data(), out.data(), 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return out;
}

TEST(IccProfiles, OneColourConvertsAsLittleCmsDoes) {
  if (!haveProfiles()) GTEST_SKIP() << "the ghostscript profiles are not installed";
  uint8_t c = 0, m = 0, y = 0, k = 0;
  ASSERT_TRUE(RgbToCmykIcc(kSrgb, kCmyk, 0, true, 200, 30, 30, c, m, y, k));
  EXPECT_EQ((std::vector<int>{c, m, y, k}), (std::vector<int>{36, 255, 255, 12}));  // as tificc -b gives
  ASSERT_TRUE(RgbToCmykIcc(kSrgb, kCmyk, 0, false, 200, 30, 30, c, m, y, k));
  // The flag matches what IccConversionFlags(false) gives. An optimized transform may round
  // differently, and this comparison allows no tolerance.
  EXPECT_EQ((std::vector<uint8_t>{c, m, y, k}),
            directTransform(kSrgb, kCmyk, TYPE_RGB_8, TYPE_CMYK_8, cmsFLAGS_NOOPTIMIZE, {200, 30, 30}));
  uint8_t r = 0, g = 0, b = 0;
  ASSERT_TRUE(CmykToRgbIcc(kCmyk, kSrgb, 0, false, 36, 255, 255, 12, r, g, b));
  EXPECT_EQ((std::vector<uint8_t>{r, g, b}),
            directTransform(kCmyk, kSrgb, TYPE_CMYK_8, TYPE_RGB_8, cmsFLAGS_NOOPTIMIZE, {36, 255, 255, 12}));
}

}  // namespace
}  // namespace vistrel::printing
