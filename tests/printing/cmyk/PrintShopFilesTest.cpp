// test-label: printfiles
// What a print shop gets: the profile catalogue on the installed profiles (ghostscript's, colord's
// and icc-profiles-free's), the proofing transforms shared among the shapes of a page, pictures'
// own profiles applied on loading, and the exported files as outside tools read them.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/gradients/StyleFile.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "printing/cmyk/CmykExport.h"
#include "printing/cmyk/CmykPage.h"
#include "printing/cmyk/CmykProofing.h"
#include "printing/cmyk/IccProfiles.h"
#include "printing/export/ExportImage.h"
#include "printing/sheets/CutMarks.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

// The two paths below are built from this one at start-up, so it has to stay first.
const std::string kIcc = "/usr/share/color/icc/";
const std::string kGhostscript = kIcc + "ghostscript/";
const std::string kAdobe = kIcc + "colord/AdobeRGB1998.icc";

bool haveProfiles() {
  return fs::exists(kGhostscript + "gray_to_k.icc") && fs::exists(kGhostscript + "default_cmyk.icc") &&
         fs::exists(kAdobe) && fs::exists(kIcc + "compatibleWithAdobeRGB1998.icc");
}

bool haveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null").c_str()) == 0;
}

// A word counts only when all of it is a number: "12abc" parses as 12 but uses 2 of 5 characters
// and is dropped. Words that are no number make stod throw and are passed over, so reading goes on
// behind them.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) try {
      size_t used = 0;
      const double v = std::stod(word, &used);
      if (used == word.size()) out.push_back(v);
    } catch (const std::exception&) {
    }
  return out;
}

// transicc's answer for one colour, as the numbers of its last line.
std::vector<double> transicc(const std::string& from, const std::string& to, const std::string& colour) {
  std::string out;
  EXPECT_TRUE(test::RunCommand(
      "echo " + colour + " | transicc -n -t0 -i '" + from + "' -o '" + to + "' 2>/dev/null", out));
  // Trailing newlines are skipped first, then the newline before the last line is looked for. When
  // the output is a single line there is none and the text is read from its start.
  const size_t end = out.find_last_not_of("\n");
  const size_t start = out.find_last_of('\n', end);
  return numbers(out.substr(start == std::string::npos ? 0 : start + 1));
}

// A profile of sRGB's colours under a description of our own.
void writeProfile(const std::string& path, const char* description) {
  // Colours and description are independent here: the text may say anything while the colours
  // remain those of sRGB. The tests use this to see whether the catalogue judges by colours or by
  // name.
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsSaveProfileToFile(p, path.c_str());
  cmsCloseProfile(p);
}

TEST(ProfileCatalogue, OnTheInstalledProfilesTheDefaultsKeepNavyNavy) {
  if (!haveProfiles() || !haveTool("transicc"))
    GTEST_SKIP() << "the profile packages or liblcms2-utils are missing";
  const std::vector<std::string> folders{kIcc};
  const std::vector<TProfileItem> cmyk = ListProfiles("scmykprofil", CmykProfileMask, folders);
  // ghostscript's grey-to-black profile calls itself CMYK but prints grey: it is not offered.
  for (const TProfileItem& item : cmyk) EXPECT_NE(fs::path(item.Path).filename(), "gray_to_k.icc");
  // A second CMYK profile must be on offer, so that the default checked next is a real choice
  // among several.
  ASSERT_NE(ProfileIndexOfPath(cmyk, kGhostscript + "ps_cmyk.icc"), -1);
  const int32_t cmykDefault = DefaultProfileIndex(cmyk);
  ASSERT_GE(cmykDefault, 0);
  EXPECT_EQ(cmyk[size_t(cmykDefault)].Path, kGhostscript + "default_cmyk.icc");

  const std::vector<TProfileItem> rgb = ListProfiles("srgbprofil", RgbProfileMask, folders);
  const int32_t rgbDefault = DefaultProfileIndex(rgb);
  ASSERT_GE(rgbDefault, 0);
  EXPECT_TRUE(rgb[size_t(rgbDefault)].Srgb);
  // The index is checked before it is used, as -1 stands for a path not in the list. The line
  // fails only when the Adobe profile is listed and marked as sRGB; not being listed passes.
  EXPECT_EQ(ProfileIndexOfPath(rgb, kAdobe) >= 0 && rgb[size_t(ProfileIndexOfPath(rgb, kAdobe))].Srgb, false);

  // Navy through the default pair: mostly cyan and magenta, and back in sRGB still a dark blue.
  const std::string from = rgb[size_t(rgbDefault)].Path, to = cmyk[size_t(cmykDefault)].Path;
  const std::vector<double> ink = transicc(from, to, "0 0 128");
  ASSERT_EQ(ink.size(), 4u);
  EXPECT_GT(ink[0], 80);  // C %
  EXPECT_GT(ink[1], 60);  // M %
  EXPECT_LT(ink[3], 60);  // K % (grey-to-black gave 97)
  std::ostringstream back;
  back << ink[0] << " " << ink[1] << " " << ink[2] << " " << ink[3];
  const std::vector<double> shown = transicc(to, from, back.str());
  ASSERT_EQ(shown.size(), 3u);
  // The way back gives red, green and blue from 0 to 255. Blue has to lead clearly over both
  // others, which a grey or nearly black result could not do.
  EXPECT_GT(shown[2], shown[0] + 40);
  EXPECT_GT(shown[2], shown[1] + 30);
  // The one-colour conversion the colour dialog shows agrees: pure blue is no 89 % black.
  uint8_t c = 0, m = 0, y = 0, k = 0;
  ASSERT_TRUE(RgbToCmykIcc(from, to, 0, false, 0, 0, 255, c, m, y, k));
  // These inks run from 0 to 255, unlike transicc's percentages above: 200 is about 78 % and 80
  // about 31 %.
  EXPECT_GT(c, 200);
  EXPECT_LT(k, 80);
}

TEST(ProfileCatalogue, SameNamesAreToldApartAndAnEqualsSignInANameWorks) {
  if (!haveProfiles()) GTEST_SKIP() << "the profile packages are missing";
  test::TempDir dir;
  fs::copy_file(kAdobe, dir.path() / "AdobeRGB1998.icc");
  fs::copy_file(kIcc + "compatibleWithAdobeRGB1998.icc", dir.path() / "compatibleWithAdobeRGB1998.icc");
  test::TempDir other;
  fs::create_directories(other.path() / "a");
  fs::create_directories(other.path() / "b");
  writeProfile(other.file("a/same.icc"), "Twin");
  writeProfile(other.file("b/same.icc"), "Twin");
  const std::vector<TProfileItem> twins =
      ListProfiles("srgbprofil", RgbProfileMask, {other.file("a"), other.file("b")});
  ASSERT_EQ(twins.size(), 2u);
  // Description and file name are both the same, so the caption needs the folder too. When the
  // file names differ, as with the two Adobe profiles further down, the file name is enough, and a
  // description that occurs once stands alone.
  EXPECT_EQ(ProfileCaption(twins, 0), "Twin (a/same.icc)");
  EXPECT_EQ(ProfileCaption(twins, 1), "Twin (b/same.icc)");
  const std::string equals = dir.file("proof=print.icc");
  writeProfile(equals, "Proof = print, a=b");
  fs::copy_file(kGhostscript + "default_cmyk.icc", dir.path() / "default_cmyk.icc");

  const std::vector<TProfileItem> rgb = ListProfiles("srgbprofilnew", RgbProfileMask, {dir.path().string()});
  // The folder holds four profiles, but the CMYK one does not belong in an RGB list.
  ASSERT_EQ(rgb.size(), 3u);
  std::vector<std::string> captions;
  for (size_t i = 0; i < rgb.size(); ++i) captions.push_back(ProfileCaption(rgb, i));
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions,
            (std::vector<std::string>{"Compatible with Adobe RGB (1998) (AdobeRGB1998.icc)",
                                      "Compatible with Adobe RGB (1998) (compatibleWithAdobeRGB1998.icc)",
                                      "Proof = print, a=b"}));
  const int32_t index = ProfileIndexOfPath(rgb, equals);
  ASSERT_GE(index, 0);
  EXPECT_EQ(rgb[size_t(index)].Description, "Proof = print, a=b");
  EXPECT_EQ(DefaultProfileIndex(rgb), index);  // the one of sRGB's colours

  // Through the combo the "=" profile converts like any other.
  TProfileCombo combo("srgbprofil", RgbProfileMask);
  combo.Fill({dir.path().string()});
  // Nothing was selected by hand: Fill has chosen the default, here the only profile with sRGB's
  // colours.
  EXPECT_EQ(combo.SelectedFile(), equals);
  // The shown text is the caption with a space before it, so a profile should be looked up by its
  // file and not by comparing this text with a caption.
  EXPECT_EQ(combo.currentText().toStdString(), " Proof = print, a=b");
  uint8_t c = 0, m = 0, y = 0, k = 0;
  EXPECT_TRUE(
      RgbToCmykIcc(combo.SelectedFile(), dir.file("default_cmyk.icc"), 0, false, 0, 0, 128, c, m, y, k));
  // A file that is not in the list gives false and leaves the selection where it was, which the
  // next line checks.
  EXPECT_FALSE(combo.SelectFile(dir.file("none.icc")));
  EXPECT_EQ(combo.SelectedFile(), equals);
}

TEST(ProfileCatalogue, TheCmykPageRemembersTheChoice) {
  if (!haveProfiles()) GTEST_SKIP() << "the profile packages are missing";
  test::TempDir dir;
  const std::string ini = dir.file(kProofingChoiceFile);
  TdtpDocument doc;
  std::string chosenRgb, chosenCmyk;
  {
    TCmykPage page(doc);
    // The choice file must be named before show, because showing the page fills the lists and
    // picks the remembered entries.
    page.RememberIn(ini);
    page.show();  // the lists are read when the page is first shown
    ASSERT_GT(page.scmykprofilnew->count(), 1);
    EXPECT_EQ(page.scmykprofilnew->SelectedFile(), kGhostscript + "default_cmyk.icc");
    page.scmykprofilnew->setCurrentIndex(
        page.scmykprofilnew->findData(QString::fromStdString(kGhostscript + "ps_cmyk.icc")));
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex. The signal is
    // sent by hand so that the page takes this for a user's choice and stores it.
    emit page.scmykprofilnew->activated(page.scmykprofilnew->currentIndex());
    page.srgbprofilnew->setCurrentIndex(page.srgbprofilnew->findData(QString::fromStdString(kAdobe)));
    emit page.srgbprofilnew->activated(page.srgbprofilnew->currentIndex());
    page.sintentnew->setCurrentIndex(1);
    emit page.sintentnew->activated(1);
    chosenRgb = page.srgbprofilnew->SelectedFile();
    chosenCmyk = page.scmykprofilnew->SelectedFile();
  }
  EXPECT_EQ(chosenCmyk, kGhostscript + "ps_cmyk.icc");
  // The first page is already gone, so what this one selects can only come from the file, not from
  // a widget still alive.
  TCmykPage again(doc);
  again.RememberIn(ini);
  again.show();
  EXPECT_EQ(again.srgbprofilnew->SelectedFile(), chosenRgb);
  EXPECT_EQ(again.scmykprofilnew->SelectedFile(), chosenCmyk);
  EXPECT_EQ(again.sintentnew->currentIndex(), 1);
  // A remembered profile that is gone leaves the default.
  std::ofstream(ini) << "[CMYK]\nCmykProfile=/nowhere/gone.icc\n";
  TCmykPage gone(doc);
  gone.RememberIn(ini);
  gone.show();
  EXPECT_EQ(gone.scmykprofilnew->SelectedFile(), kGhostscript + "default_cmyk.icc");
}

// --- proofing: one transform for a page of shapes ------------------------------------------------

TEST(SharedProofing, FiftyShapesBuildOneTransformAPairAndProofAlike) {
  if (!haveProfiles()) GTEST_SKIP() << "the profile packages are missing";
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(90);
  page.SetDocHeight(50);
  for (int i = 0; i < 50; ++i) {
    auto box = std::make_unique<TdtpRectangleShape>();
    // Ten columns and five rows: box 37 is in column 7 and row 3, so it starts at 63, 30. Boxes 8
    // by 9 on a grid of 9 by 10 do not touch.
    box->SetDocBounds(float(i % 10) * 9, float(i / 10) * 10, 8, 9);
    box->SetUseFill(true);
    box->SetFillColor(0x800000);  // navy
    page.ShapeAdd(std::move(box));
  }
  TProofingSettings s;
  s.Proofing = true;
  s.RgbProfile = kGhostscript + "srgb.icc";
  s.CmykProfile = kGhostscript + "default_cmyk.icc";
  // The count goes on over the whole run, so it is read anew before each step and only the growth
  // is compared. One transform for each shape would make it 50.
  uint64_t before = CmykProofingTransformsBuilt();
  ApplyProofing(doc, s, true);
  EXPECT_EQ(CmykProofingTransformsBuilt() - before, 1u);
  // Another printing profile for all of them: again one.
  s.CmykProfile = kGhostscript + "ps_cmyk.icc";
  before = CmykProofingTransformsBuilt();
  ApplyProofing(doc, s, true);
  EXPECT_EQ(CmykProofingTransformsBuilt() - before, 1u);
  // Another intent and black point: the in-between settings are shared too.
  s.Intent = 1;
  s.BlackPoint = true;
  before = CmykProofingTransformsBuilt();
  ApplyProofing(doc, s, false);
  // Intent and black point are two settings, so effects may pass through the new intent with the
  // old black point before both are set. That allows two transforms for the whole page, not two a
  // shape.
  EXPECT_LE(CmykProofingTransformsBuilt() - before, 2u);
  for (int i = 0; i < 50; ++i) {
    auto* shape = static_cast<TdtpEffectShape*>(page.GetShapes(i));
    // The last effect is taken because proofing was added at the end of each shape's list. The
    // casts are unchecked and hold only because this test put nothing but rectangles on the page.
    auto* effect = static_cast<TdtpCMYKEffect*>(shape->GetEffects(shape->GetEffectCount() - 1));
    ASSERT_EQ(effect->GetState(), TdtpCMYKState::csReady) << i;
  }
}

// --- pictures' own profiles ------------------------------------------------------------------------

imaging::TIEBitmap loadPicture(const std::string& fileName) {
  // Whether an embedded profile is applied depends on the colour management switch at the moment
  // of this call, so the same file can give different pixels before and after it is turned on.
  rtl::TFileStream in(fileName, rtl::fmOpenRead);
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  imaging::LoadImageFromStream(in, bitmap, params);
  return bitmap;
}

std::vector<int> rgbAt(const imaging::TIEBitmap& bitmap, int x, int y) {
  // Pixels take three bytes in the order blue, green, red, and are returned turned round. For x =
  // 4 the bytes are 12 to 14, with red in the last.
  const uint8_t* p = bitmap.ScanLine(y) + x * 3;
  return {p[2], p[1], p[0]};
}

// The switch is global, so it is undone in the destructor, which also runs when an ASSERT leaves
// the test early. It goes to off, not to its earlier value, so these objects should not be nested.
struct TColourManagementOn {
  TColourManagementOn() { imaging::SetColorManagement(true); }
  ~TColourManagementOn() { imaging::SetColorManagement(false); }
};

TEST(EmbeddedProfiles, PicturesInAdobeRgbLoadWithTheColoursLittleCmsGives) {
  const std::string python = test::PythonWith("PIL");
  if (!haveProfiles() || python.empty() || !haveTool("jpgicc") || !haveTool("transicc"))
    GTEST_SKIP() << "PIL, liblcms2-utils or the profile packages are missing";
  test::TempDir dir;
  const std::string jpeg = dir.file("adobe.jpg"), png = dir.file("adobe.png"), tiff = dir.file("adobe.tif");
  std::string out;
  // Full quality and no colour subsampling keep the JPEG near the exact numbers. The colours meet
  // at x = 16, and the samples at 4 and 24 keep well away from that edge.
  ASSERT_TRUE(test::RunCommand(python + " -c \"from PIL import Image; p = open('" + kAdobe +
                                   "', 'rb').read(); im = Image.new('RGB', (32, 16), (200, 30, 30)); "
                                   "im.paste((20, 90, 220), (16, 0, 32, 16)); "
                                   "im.save('" +
                                   jpeg + "', quality=100, subsampling=0, icc_profile=p); im.save('" + png +
                                   "', icc_profile=p); im.save('" + tiff + "', icc_profile=p)\" 2>&1",
                               out))
      << out;
  // jpgicc takes the file's own profile to sRGB.
  const std::string judged = dir.file("judged.jpg");
  ASSERT_TRUE(test::RunCommand(
      "jpgicc -q 100 -o '" + kGhostscript + "srgb.icc' '" + jpeg + "' '" + judged + "' 2>&1", out))
      << out;
  // Loaded while colour management is still off, so the judge's pixels are taken as they stand and
  // not converted a second time.
  const imaging::TIEBitmap reference = loadPicture(judged);

  // Switched off, the file's numbers as they stand.
  EXPECT_NEAR(rgbAt(loadPicture(jpeg), 4, 8)[1], 30, 2);
  // Everything above needs the switch off and everything below needs it on, so this object cannot
  // move up to the start of the test.
  TColourManagementOn on;
  for (const std::string& file : {jpeg, png, tiff}) {
    const imaging::TIEBitmap loaded = loadPicture(file);
    for (int x : {4, 24}) {
      const std::vector<int> got = rgbAt(loaded, x, 8), want = rgbAt(reference, x, 8);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 3) << file << " x " << x << " channel " << i;
    }
  }
  // And so does transicc: Adobe RGB's red is a redder sRGB one.
  const std::vector<double> red = transicc(kAdobe, "*sRGB", "200 30 30");
  ASSERT_EQ(red.size(), 3u);
  const std::vector<int> got = rgbAt(loadPicture(png), 4, 8);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], red[size_t(i)], 2) << i;
  // The file says 200 for red. A value above 210 shows that a conversion took place, which a
  // loader ignoring the profile would not reach.
  EXPECT_GT(got[0], 210);
}

// Two flat halves, navy and ochre, as a picture file of the given type.
void writeTwoColours(const std::string& fileName, imaging::TIOFileType type) {
  imaging::TIEBitmap bitmap(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = bitmap.ScanLine(y) + x * 3;
      const bool left = x < 16;
      // The bytes are blue, green, red: the left half is (30, 40, 120) and the right half (230,
      // 180, 40).
      p[0] = left ? 120 : 40, p[1] = left ? 40 : 180, p[2] = left ? 30 : 230;
    }
  imaging::TIOParams params;
  // Settings for both formats are filled in, so one function serves either type. Full quality
  // without subsampling and no compression keep the colours close to what was drawn.
  params.JpegQuality = 100;
  params.JpegSampling = imaging::TJpegSampling::js1x1;
  params.TiffCompression = imaging::TTiffCompression::tcNone;
  rtl::TFileStream out(fileName, rtl::fmCreate);
  imaging::SaveImageToStream(out, bitmap, type, params);
}

TEST(EmbeddedProfiles, CmykPicturesLoadThroughTheirOwnProfileAsLittleCmsToolsGiveThem) {
  if (!haveProfiles() || !haveTool("jpgicc") || !haveTool("tificc"))
    GTEST_SKIP() << "liblcms2-utils or the profile packages are missing";
  test::TempDir dir;
  // Back to Little CMS's own sRGB, as the loader converts.
  const std::string cmykProfile = kGhostscript + "default_cmyk.icc", srgb = "*sRGB";
  struct TCase {
    const char* Name;
    imaging::TIOFileType Type;
    const char* Tool;
    const char* Quality;
    int Near;  // the judge's own picture is a JPEG again for jpgicc
  };
  for (const TCase& c : {TCase{"jpg", imaging::TIOFileType::ioJPEG, "jpgicc", " -q 100", 2},
                         TCase{"tif", imaging::TIOFileType::ioTIFF, "tificc", "", 1}}) {
    const std::string rgb = dir.file(std::string("rgb.") + c.Name), cmyk = dir.file(std::string("cmyk.") + c.Name),
                      judged = dir.file(std::string("judged.") + c.Name);
    writeTwoColours(rgb, c.Type);
    std::string out;
    // The tool writes the CMYK picture with its profile (JPEG: Adobe's inverted inks), then takes
    // it back to sRGB through that same profile.
    ASSERT_TRUE(test::RunCommand(std::string(c.Tool) + c.Quality + " -e -o '" + cmykProfile + "' '" + rgb +
                                     "' '" + cmyk + "' 2>&1 && " + c.Tool + c.Quality + " -o '" + srgb + "' '" +
                                     cmyk + "' '" + judged + "' 2>&1",
                                 out))
        << out;
    const imaging::TIEBitmap reference = loadPicture(judged);
    // The same CMYK file is loaded once with the switch off and once with it on. This first one
    // must come before the object below is made.
    const imaging::TIEBitmap plain = loadPicture(cmyk);
    // It lives inside the loop, so the switch is off again before the next round loads its
    // reference and plain pictures.
    TColourManagementOn on;
    const imaging::TIEBitmap loaded = loadPicture(cmyk);
    int plainOff = 0;
    for (int x : {4, 24}) {
      const std::vector<int> got = rgbAt(loaded, x, 8), want = rgbAt(reference, x, 8), naive = rgbAt(plain, x, 8);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], c.Near) << c.Name << " x " << x << " channel " << i;
        // The greatest distance over both places and all channels is kept. It shows that ignoring
        // the profile is plainly visible in these colours, so the close match above means
        // something.
        plainOff = std::max(plainOff, std::abs(naive[size_t(i)] - want[size_t(i)]));
      }
    }
    // Without the profile the inks give other colours: the navy is far bluer plainly.
    EXPECT_GT(plainOff, 30) << c.Name;
  }
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
  // Each byte passes through uint8_t first: where char is signed, 0xE1 would turn negative and
  // fill the higher bits with ones.
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

std::string bigEndian32(size_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A JPEG 2000 file of one colour, coded by openjpeg's own encoder, with an ICC profile as its
// colour box. (openjpeg 2.5.0 cannot write a profile itself: its encoder never copies the image's
// icc_profile_buf and asserts, so the enumerated sRGB box it writes is replaced by a profile box.)
void writeJp2WithProfile(const std::string& fileName, const std::vector<uint8_t>& profile, uint8_t r, uint8_t g,
                         uint8_t b) {
  opj_image_cmptparm_t parts[3] = {};
  for (opj_image_cmptparm_t& part : parts) part.dx = part.dy = 1, part.w = 8, part.h = 8, part.prec = 8;
  opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
  ASSERT_NE(image, nullptr);
  // The components have their own sizes, and the extent of the image as a whole has to be set
  // apart from them.
  image->x1 = image->y1 = 8;
  for (int i = 0; i < 64; ++i) image->comps[0].data[i] = r, image->comps[1].data[i] = g, image->comps[2].data[i] = b;
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);  // lossless
  // Two resolutions mean one halving, from 8 to 4 pixels. openjpeg's default of six would need
  // five halvings, more than a picture of 8 by 8 offers.
  parameters.numresolution = 2;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  opj_stream_t* stream = opj_stream_create_default_file_stream(fileName.c_str(), OPJ_FALSE);
  const bool written = codec && stream && opj_setup_encoder(codec, &parameters, image) &&
                       opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                       opj_end_compress(codec, stream);
  // The stream is closed before the file is read back, so that all bytes are on disk. The clean-up
  // also stands before the assertion, which returns from the function when the encoding failed.
  if (stream) opj_stream_destroy(stream);
  if (codec) opj_destroy_codec(codec);
  opj_image_destroy(image);
  ASSERT_TRUE(written);

  std::ifstream in(fileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A box begins with a four-byte length followed by its four-letter type. The search finds the
  // type, so 4 is taken off to reach the length. A type not found ends in a huge position, which
  // the next line catches.
  const size_t header = bytes.find("jp2h") - 4, colour = bytes.find("colr", header) - 4;
  ASSERT_LT(colour, bytes.size());
  const uint32_t headerLength = bigEndian32(bytes, header), colourLength = bigEndian32(bytes, colour);
  // The first of the three bytes, 2, says that an ICC profile follows; the other two are the box's
  // precedence and approximation fields, both 0.
  const std::string box = "colr" + std::string{char(2), char(0), char(0)} +
                          std::string(profile.begin(), profile.end());
  bytes.replace(colour, colourLength, bigEndian32(box.size() + 4) + box);
  // The colour box lies inside the header box, whose length must follow. With a header of 45, an
  // old colour box of 15 and a new one of 571 it becomes 45 - 15 + 571 = 601. The header's start
  // has not moved, as the change came behind it.
  bytes.replace(header, 4, bigEndian32(headerLength - colourLength + box.size() + 4));
  std::ofstream(fileName, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(EmbeddedProfiles, AJpeg2000PictureLoadsThroughItsOwnProfile) {
  if (!haveProfiles() || !haveTool("transicc")) GTEST_SKIP() << "liblcms2-utils or the profile packages are missing";
  test::TempDir dir;
  std::ifstream in(kAdobe, std::ios::binary);
  const std::vector<uint8_t> adobe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string jp2 = dir.file("adobe.jp2");
  writeJp2WithProfile(jp2, adobe, 200, 30, 30);
  {
    rtl::TFileStream file(jp2, rtl::fmOpenRead);
    imaging::TIEBitmap bitmap;
    imaging::TIOParams params;
    imaging::LoadImageFromStream(file, bitmap, params);
    // The profile is handed out even with the switch off: reading it and applying it are separate,
    // and only the pixels depend on the switch.
    EXPECT_EQ(params.IccProfile, adobe);
    EXPECT_EQ(rgbAt(bitmap, 3, 3), (std::vector<int>{200, 30, 30}));  // switched off: the file's numbers
  }
  const std::vector<double> red = transicc(kAdobe, "*sRGB", "200 30 30");
  ASSERT_EQ(red.size(), 3u);
  TColourManagementOn on;
  const std::vector<int> got = rgbAt(loadPicture(jp2), 3, 3);
  // The file is lossless, so a single level is allowed for rounding, against 3 where JPEG pictures
  // are compared.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], red[size_t(i)], 1) << i;
}

TEST(EmbeddedProfiles, ADamagedOrUnsuitableProfileLeavesTheColours) {
  imaging::TIEBitmap bitmap(2, 1);
  bitmap.ScanLine(0)[0] = 10;
  EXPECT_FALSE(imaging::ApplyEmbeddedProfile(bitmap, {}));
  // Five hundred equal bytes are long enough to hold a header but are no profile. Like the empty
  // one before, they have to give false and leave the pixels alone.
  EXPECT_FALSE(imaging::ApplyEmbeddedProfile(bitmap, std::vector<uint8_t>(500, 7)));
  if (fs::exists(kGhostscript + "default_cmyk.icc")) {
    std::ifstream in(kGhostscript + "default_cmyk.icc", std::ios::binary);
    const std::vector<uint8_t> cmyk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(imaging::ApplyEmbeddedProfile(bitmap, cmyk));  // a CMYK profile on RGB pixels
  }
  EXPECT_EQ(bitmap.ScanLine(0)[0], 10);
}

// --- the files as tools read them ------------------------------------------------------------------

void makePage(TdtpDocument& doc, float w, float h) {
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(w);
  page.SetDocHeight(h);
  auto box = std::make_unique<TdtpRectangleShape>();
  box->SetDocBounds(0, 0, w / 2, h);
  box->SetUseFill(true);
  box->SetFillColor(0x1E1EC8);
  page.ShapeAdd(std::move(box));
}

TEST(ExportedFiles, JpegKeepsEveryColourSampleTiffHasStripsOfAbout64KiBAndA4Is2480Wide) {
  if (!haveTool("identify") || !haveTool("tiffinfo"))
    GTEST_SKIP() << "ImageMagick or libtiff-tools are missing";
  test::TempDir dir;
  TdtpDocument card;
  makePage(card, 90, 50);
  const std::string jpeg = dir.file("card.jpg"), tiff = dir.file("card.tif"), sheet = dir.file("sheet.png");
  ExportPageToFile(card, *card.GetCurrentPage(), 300, jpeg);
  ExportPageToFile(card, *card.GetCurrentPage(), 600, tiff);
  std::string out;
  ASSERT_TRUE(test::RunCommand("identify -format '%[jpeg:sampling-factor] %Q' '" + jpeg + "'", out)) << out;
  EXPECT_EQ(out, "1x1,1x1,1x1 100");
  ASSERT_TRUE(test::RunCommand("tiffinfo '" + tiff + "' 2>&1", out)) << out;
  const size_t rows = out.find("Rows/Strip:");
  ASSERT_NE(rows, std::string::npos) << out;
  // "Rows/Strip:" has 11 characters, so the number starts behind them, and stoi skips the spaces
  // in between.
  const int perStrip = std::stoi(out.substr(rows + 11));
  const int rowBytes = ExportPixels(90, 600) * 3;
  EXPECT_GT(perStrip, 1);
  EXPECT_LE(perStrip * rowBytes, 64 * 1024);
  // The two bounds ask for as many whole rows as 64 KiB can take. A row is 2126 * 3 = 6378 bytes,
  // so 10 rows with 63780 bytes fit and an eleventh would go over 65536.
  EXPECT_GT(perStrip * rowBytes, 64 * 1024 - rowBytes);

  TdtpDocument a4;
  makePage(a4, 210, 297);
  ExportPageToFile(a4, *a4.GetCurrentPage(), 300, sheet);
  ASSERT_TRUE(test::RunCommand("identify -format '%w %h' '" + sheet + "'", out)) << out;
  EXPECT_EQ(out, "2480 3508");
  // 210 mm at 300 dpi is 2480.3 and 297 mm is 3507.9, so the size is rounded to the nearest pixel:
  // always rounding up would give 2481, always rounding down 3507.
  EXPECT_EQ(ExportPixels(210, 300), 2480);
  EXPECT_EQ(ExportPixels(25.4 * 1000 / 600, 600), 1000);  // a whole number stays whole
}

// --- black ink alone for pure black ---------------------------------------------------------------

// The CMYK numbers (0 to 255) of one pixel, as ImageMagick reads the file.
std::vector<int> cmykAt(const std::string& file, int x, int y) {
  std::string out;
  // ImageMagick gives each ink from 0 to 1; times 255 plus 0.5 and cut to a whole number, this is
  // the nearest level. The crop leaves one pixel, so four numbers are expected back.
  EXPECT_TRUE(test::RunCommand("convert '" + file +
                                   "' -format '%[fx:int(255*u.c+0.5)] %[fx:int(255*u.m+0.5)] " +
                                   "%[fx:int(255*u.y+0.5)] %[fx:int(255*u.k+0.5)]' -crop 1x1+" +
                                   std::to_string(x) + "+" + std::to_string(y) + " info:",
                               out))
      << out;
  std::vector<int> v;
  for (double d : numbers(out)) v.push_back(int(d));
  return v;
}

// Every CMYK sample of an 8-bit CMYK TIFF, row after row; empty when it is none.
std::vector<uint8_t> cmykSamples(const std::string& fileName) {
  TIFF* t = TIFFOpen(fileName.c_str(), "r");
  if (!t) return {};
  uint32_t w = 0, h = 0;
  uint16_t samples = 0, photometric = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  // The defaulted call gives 1 when the file has no such tag, so a file without it fails the test
  // for four samples.
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  std::vector<uint8_t> all;
  if (samples == 4 && photometric == PHOTOMETRIC_SEPARATED) {
    // Widening the width first makes the product 64-bit. The card of 1063 by 591 needs 2512932
    // bytes, but a large sheet could pass what 32 bits hold.
    all.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
      if (TIFFReadScanline(t, all.data() + size_t(y) * w * 4, y, 0) != 1) all.clear();
  }
  TIFFClose(t);
  return all;
}

TEST(BlackInk, CutMarksAndPureBlackPrintWithBlackInkAloneAndTheProfileIsEmbedded) {
  if (!haveProfiles() || !haveTool("tificc") || !haveTool("jpgicc") || !haveTool("transicc") ||
      !haveTool("identify"))
    GTEST_SKIP() << "liblcms2-utils, ImageMagick or the profile packages are missing";
  const std::string rgb = kGhostscript + "srgb.icc", cmyk = kGhostscript + "default_cmyk.icc";
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(90);
  page.SetDocHeight(50);
  // Three strips of 30 mm meet near pixels 354 and 709 at 300 dpi. The samples below at x = 150,
  // 500 and 880 therefore fall into black, red and white, with the cut mark crossing the white.
  for (const auto& [x, colour] :
       {std::pair{0.0f, 0x000000u}, std::pair{30.0f, 0x1E1EC8u}, std::pair{60.0f, 0xFFFFFFu}}) {
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(x, 0, 30, 50);
    box->SetUseFill(true);
    box->SetUseOutline(false);
    box->SetFillColor(colour);
    page.ShapeAdd(std::move(box));
  }
  AddCutMark(page, {65, 25, 85, 25}, 0);  // across the white part
  test::TempDir dir;
  const std::string folder = MakeCmykWorkFolder(dir.path().string());
  const std::string link = folder + "link.icc";
  ASSERT_TRUE(MakeBlackInkLink(rgb, cmyk, 0, false, link));
  EXPECT_FALSE(MakeBlackInkLink(cmyk, rgb, 0, false, folder + "wrong.icc"));  // the spaces the wrong way
  EXPECT_FALSE(MakeBlackInkLink(rgb, dir.file("none.icc"), 0, false, folder + "none.icc"));
  for (const bool tiff : {true, false}) {
    RenderCmykInputs(doc, page, 300, folder, tiff, {});
    TCmykToolOptions o;
    o.Tiff = tiff;
    // Only the link is set here and both profile names stay empty, so the tool has to work from
    // the link alone, which already joins the two profiles.
    o.DeviceLink = link;
    const std::string out = dir.file(tiff ? "card.tif" : "card.jpg");
    std::string words;
    std::string line = CmykToolProgram(tiff);
    for (const std::string& a : CmykToolArguments(o, folder + (tiff ? CmykTempTiff : CmykTempJpeg), out))
      line += " '" + a + "'";
    ASSERT_TRUE(test::RunCommand(line + " 2>&1", words)) << words;
    ASSERT_TRUE(test::RunCommand("identify -format '%[colorspace]' '" + out + "'", words));
    EXPECT_EQ(words, "CMYK") << out;
    const int tolerance = tiff ? 1 : 3;
    const std::vector<int> black = cmykAt(out, 150, 295);
    ASSERT_EQ(black.size(), 4u) << out;
    // The three coloured inks are added up, so the limit is three times the tolerance: at most 3
    // levels together for TIFF and 9 for JPEG.
    EXPECT_LE(black[0] + black[1] + black[2], 3 * tolerance) << out;
    EXPECT_GE(black[3], 255 - tolerance) << out;
    // The mark, two pixels across the row at 25 mm.
    const int markY = ExportPixels(25, 300);
    int darkest = 0;
    for (int y = markY - 2; y <= markY + 2; ++y) {
      const std::vector<int> mark = cmykAt(out, 880, y);
      ASSERT_EQ(mark.size(), 4u);
      // Coloured inks are judged only on a row with more black than those before. White rows next
      // to the mark are passed over, and at the end at least one row must have been nearly full
      // black.
      if (mark[3] > darkest) {
        darkest = mark[3];
        EXPECT_LE(mark[0] + mark[1] + mark[2], 3 * tolerance) << out << " row " << y;
      }
    }
    EXPECT_GE(darkest, 255 - tolerance) << out;
    // Every other colour as the profiles give it.
    const std::vector<double> red = transicc(rgb, cmyk, "200 30 30");
    const std::vector<int> got = cmykAt(out, 500, 295);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], red[i] * 255 / 100, tolerance + 2) << out << " ink " << i;

    // In process, through the same link, the same inks as the tool's (rendered once, no temporary
    // RGB picture), with the profile in the file.
    o.CmykProfile = cmyk;
    // The profile is named only now, for the in-process export, which has to embed it in the file.
    // The link from the first part stays in use, so both ways convert alike.
    o.EmbedProfile = true;
    const std::string ours = dir.file(tiff ? "ours.tif" : "ours.jpg");
    const uint64_t renders = PageExportsRendered(), cmykRenders = CmykPagesRendered();
    ExportCmykPicture(doc, page, 300, o, link, ours);
    EXPECT_EQ(CmykPagesRendered() - cmykRenders, 1u);
    // This counter must not move: the in-process way renders straight for CMYK and counts
    // elsewhere, without first exporting an RGB page.
    EXPECT_EQ(PageExportsRendered(), renders);
    ASSERT_TRUE(
        test::RunCommand("identify -format '%[colorspace] %[icc:description] %w %h %x' '" + ours + "'", words));
    EXPECT_EQ(words, "CMYK Artifex CMYK SWOP Profile 1063 591 300") << ours;
    if (tiff) {
      const std::vector<uint8_t> theirs = cmykSamples(out), mine = cmykSamples(ours);
      ASSERT_EQ(mine.size(), theirs.size());
      // cmykSamples gives an empty list for a file it cannot use. Two such lists would have equal
      // sizes and no differences, so the comparison could pass without looking at a pixel.
      ASSERT_FALSE(mine.empty());
      int worst = 0;
      for (size_t i = 0; i < mine.size(); ++i) worst = std::max(worst, std::abs(int(mine[i]) - int(theirs[i])));
      EXPECT_LE(worst, 1);
    } else {
      // The tool's JPEG came from a JPEG: a few levels apart at most, as there.
      for (const auto& [x, y] : {std::pair{150, 295}, std::pair{500, 295}, std::pair{880, markY}, std::pair{1000, 100}}) {
        const std::vector<int> want = cmykAt(out, x, y), got = cmykAt(ours, x, y);
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 3) << x << "," << y << " ink " << i;
      }
    }
  }
}

// --- a picture's style previewed on the sample face ------------------------------------------------

void writeSolidJpeg(const std::string& file, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  imaging::TIEBitmap bitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bitmap.ScanLine(y) + x * 3;
      // Stored as blue, green, red, although the parameters come in the order red, green, blue.
      p[0] = b, p[1] = g, p[2] = r;
    }
  rtl::TFileStream out(file, rtl::fmCreate);
  imaging::TIOParams params;
  params.JpegQuality = 95;
  imaging::SaveImageToStream(out, bitmap, imaging::TIOFileType::ioJPEG, params);
}

TEST(StylePreview, ACroppedPictureIsPreviewedOnTheSampleFace) {
  test::TempDir dir;
  const std::string own = dir.file("own.jpg"), face = dir.file("face.jpg");
  writeSolidJpeg(own, 60, 40, 220, 20, 20);   // the user's picture: red
  writeSolidJpeg(face, 90, 90, 20, 180, 40);  // the sample: green
  TdtpDocument doc;
  auto crop = std::make_unique<TdtpCropBitmap>();
  crop->LoadPictureFile(own, 60, 40, 150);
  crop->SetCropRect({0, 0, 60, 40});
  crop->SetDocBounds(10, 10, 40, 27);
  // Taken before the move, as the pointer is empty afterwards while the shape itself lives on in
  // the document.
  TdtpCropBitmap& shape = *crop;
  doc.ShapeAdd(std::move(crop));
  // The middle pixel stands for the whole preview. That is enough here, because each source
  // picture has one flat colour.
  auto middle = [](const std::string& preview) {
    imaging::TIEBitmap b = loadPicture(preview);
    return rgbAt(b, b.GetWidth() / 2, b.GetHeight() / 2);
  };
  // The preview is written next to the style under the same name with the extension jpg, which is
  // where the next line looks for it.
  editors::SaveStyle(shape, dir.file("sample.vsy"), {}, face);
  const std::vector<int> sampled = middle(dir.file("sample.jpg"));
  EXPECT_GT(sampled[1], sampled[0] + 80) << "green, the face";
  // A sample file that does not exist is no failure: the style is still saved, with the shape's
  // own picture in the preview.
  editors::SaveStyle(shape, dir.file("none.vsy"), {}, dir.file("missing.jpg"));
  const std::vector<int> kept = middle(dir.file("none.jpg"));
  EXPECT_GT(kept[0], kept[1] + 80) << "red, the user's own when there is no sample";
}

}  // namespace
}  // namespace vistrel::printing
