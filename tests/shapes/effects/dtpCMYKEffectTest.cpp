// test-label: colour
// The CMYK proofing effect: its flags and format against Little CMS's own, its states, the error
// flag of each effect alone, and its pixels against Little CMS's proofing transform made directly
// and against the transicc tool.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "tests/shapes/effects/ColourTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;

// One default device serves every Apply here: the tests vary the settings and the pixels, and the
// device stays the same.
const TDeviceContext kDevice;

// An effect set up through its setters, with the sRGB profile file it names. The members are
// destroyed in reverse order, so the file object outlives the effect; keep srgb declared first.
struct Proofing {
  test::TSrgbProfileFile srgb;
  TdtpCMYKEffect effect;
  explicit Proofing(const std::string& intent = "0", bool blackComp = false,
                    const std::string& dest = test::kCmykProfile) {
    // The destination goes last. With a source alone the effect is still incomplete and opens
    // nothing, so the first build already sees the intent, the black compensation and both
    // profiles.
    effect.SetIntentProfile(intent);
    effect.SetBlackComp(blackComp);
    effect.SetSrcProfile(srgb.Name());
    effect.SetDestProfile(dest);
  }
};

// Saturated and mixed colours with assorted alpha, then random ones.
std::vector<TColor32> sampleColours() {
  // Opaque blue must stay first, because a later test reads pixel 0 as the blue one. The list also
  // holds half, faint and zero alpha, which the alpha checks need.
  std::vector<TColor32> c{0xFF0000FF, 0x800000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF, 0xFF000000,
                          0x10808080, 0xFF00FFFF, 0xFFFF00FF, 0x00FFFF00, 0xFF336699};
  // With these 53 the row is 64 colours long. The seed is constant, so a failure repeats on the
  // next run.
  TBitmap32 r(53, 1);
  test::FillRandom(r, 99);
  for (int32_t x = 0; x < r.GetWidth(); ++x) c.push_back(r.GetPixel(x, 0));
  return c;
}

TEST(CMYKEffect, FlagsAndFormatAreTheLibrarys) {
  // The effect has its own constants for these three values; they must equal what lcms2.h defines,
  // or the transform would be asked for something else.
  EXPECT_EQ(kCmsFlagSoftProofing, uint32_t(cmsFLAGS_SOFTPROOFING));
  EXPECT_EQ(kCmsFlagBlackPointCompensation, uint32_t(cmsFLAGS_BLACKPOINTCOMPENSATION));
  EXPECT_EQ(kCmsTypeBGRA8, uint32_t(TYPE_BGRA_8));
  Proofing p;
  // Soft proofing alone is 0x4000 and black point compensation adds 0x2000, hence 0x6000 below.
  // The first call works the flags out from the settings, the second reports those of the
  // transform; both must follow SetBlackComp with no Apply in between.
  EXPECT_EQ(CmsProofingFlags(p.effect), 0x4000u);
  EXPECT_EQ(p.effect.GetTransformFlags(), 0x4000u);
  p.effect.SetBlackComp(true);  // rebuilds
  EXPECT_EQ(CmsProofingFlags(p.effect), 0x6000u);
  EXPECT_EQ(p.effect.GetTransformFlags(), 0x6000u);
  p.effect.SetBlackComp(false);
  EXPECT_EQ(p.effect.GetTransformFlags(), 0x4000u);
  EXPECT_EQ(p.effect.GetState(), TdtpCMYKState::csReady);
}

TEST(CMYKEffect, WithoutProfilesNothingChanges) {
  TdtpCMYKEffect e;
  // Intent "0" is there from the start, so the two profiles are all that a new effect lacks.
  EXPECT_EQ(e.GetIntentProfile(), "0");
  TBitmap32 b(19, 7);
  test::FillRandom(b, 4);
  const auto before = test::Pixels(b);
  e.Apply(b, kDevice);
  EXPECT_EQ(test::Pixels(b), before);
  EXPECT_EQ(e.GetState(), TdtpCMYKState::csIncomplete);
  // The path does not exist, so an attempt to open it would raise the error flag.
  e.SetSrcProfile("/only/a/source.icc");  // still incomplete: nothing is opened
  EXPECT_FALSE(e.GetErrorFlag());
}

TEST(CMYKEffect, ARealProfileChangesSaturatedBlueAndKeepsAlpha) {
  Proofing p;
  const std::vector<TColor32> colours = sampleColours();
  TBitmap32 b;
  // One row with one pixel per colour, so GetBits()[i] is the result for colours[i].
  test::SetPixels(b, int32_t(colours.size()), 1, colours);
  p.effect.Apply(b, kDevice);
  EXPECT_EQ(p.effect.GetState(), TdtpCMYKState::csReady);
  const TColor32 blue = b.GetPixel(0, 0);
  // Pure blue starts with red and green at 0 and blue at 255. Proofing has to lift the first two
  // to more than 60 together and bring blue below 235, so a transform that does nothing fails
  // here.
  EXPECT_GT(test::Channel(blue, 16) + test::Channel(blue, 8), 60)
      << std::hex << blue;  // printed blue is duller
  EXPECT_LT(test::Channel(blue, 0), 235);
  for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(b.GetBits()[i] >> 24, colours[i] >> 24);
}

TEST(CMYKEffect, EqualsLittleCMSsOwnProofingTransform) {
  const std::vector<TColor32> colours = sampleColours();
  // Four intents, each with and without black point compensation: eight transforms compared pixel
  // for pixel.
  for (const char* intent : {"0", "1", "2", "3"})
    for (bool bpc : {false, true}) {
      Proofing p(intent, bpc);
      TBitmap32 b;
      test::SetPixels(b, int32_t(colours.size()), 1, colours);
      p.effect.Apply(b, kDevice);

      cmsHPROFILE srgb = cmsOpenProfileFromFile(p.srgb.Name().c_str(), "r");
      cmsHPROFILE cmyk = cmsOpenProfileFromFile(test::kCmykProfile, "r");
      ASSERT_TRUE(srgb && cmyk);
      // The same sRGB profile is input and output, and the CMYK one is only simulated in between.
      // The intent under test is the main rendering intent; the proofing intent after it stays
      // perceptual throughout.
      cmsHTRANSFORM t = cmsCreateProofingTransform(
          srgb, TYPE_BGRA_8, srgb, TYPE_BGRA_8, cmyk, cmsUInt32Number(std::stoi(intent)), INTENT_PERCEPTUAL,
          cmsFLAGS_SOFTPROOFING | (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0));
      ASSERT_NE(t, nullptr);
      // Transformed in place on a copy of the source. Little CMS leaves the extra channel of the
      // output alone unless told to copy it, so the source alpha remains in want and whole pixels
      // can be compared.
      std::vector<TColor32> want = colours;
      cmsDoTransform(t, want.data(), want.data(), cmsUInt32Number(want.size()));
      cmsDeleteTransform(t);
      cmsCloseProfile(srgb);
      cmsCloseProfile(cmyk);
      EXPECT_EQ(test::FirstDifference(test::Pixels(b), want, b.GetWidth()), "") << intent << " " << bpc;
    }
}

// transicc reads one "R G B" line per colour and answers in floating point; our 8-bit transform
// interpolates precomputed tables, so a few levels of difference are expected.
TEST(CMYKEffect, AgreesWithTransicc) {
  const std::vector<TColor32> colours{0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFF336699, 0xFFC08040, 0xFF808080};
  for (const char* intent : {"0", "1"}) {
    // Black compensation is on to match the -b given to transicc below; the intent goes to its -t.
    Proofing p(intent, true);
    TBitmap32 b;
    test::SetPixels(b, int32_t(colours.size()), 1, colours);
    p.effect.Apply(b, kDevice);

    const std::string in = rtl::CreateTempFile(rtl::GetTempFolder(), "rgbin");
    const std::string out = rtl::CreateTempFile(rtl::GetTempFolder(), "rgbout");
    {
      // The stream closes at the end of this block, which flushes the file before transicc reads
      // it.
      std::ofstream f(in);
      for (TColor32 c : colours)
        f << test::Channel(c, 16) << ' ' << test::Channel(c, 8) << ' ' << test::Channel(c, 0) << '\n';
    }
    // Built like the effect's own transform: sRGB in and out, the CMYK profile as the soft proof
    // (-p), a perceptual proofing intent (-m0) and terse output (-n), so that plain numbers come
    // back.
    const std::string command = "transicc -n -i'" + p.srgb.Name() + "' -o'" + p.srgb.Name() + "' -p'" +
                                test::kCmykProfile + "' -t" + intent + " -m0 -b <'" + in + "' >'" + out +
                                "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "transicc (liblcms2-utils) must be on PATH";
    std::ifstream f(out);
    std::string line;
    std::vector<double> values;
    // Numbers are taken from each line until a word that is not one, and gathered in a single
    // list.
    while (std::getline(f, line)) {
      std::istringstream words(line);
      double v;
      while (words >> v) values.push_back(v);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    // Three values per colour, in the order red, green, blue. The count is asserted first because
    // the loop below indexes up to 3 * i + 2.
    ASSERT_EQ(values.size(), colours.size() * 3);
    for (size_t i = 0; i < colours.size(); ++i) {
      const TColor32 got = b.GetBits()[i];
      EXPECT_NEAR(test::Channel(got, 16), values[3 * i], 3) << i << " intent " << intent;
      EXPECT_NEAR(test::Channel(got, 8), values[3 * i + 1], 3) << i << " intent " << intent;
      EXPECT_NEAR(test::Channel(got, 0), values[3 * i + 2], 3) << i << " intent " << intent;
    }
  }
}

TEST(CMYKEffect, AMissingFileSetsOnlyThatEffectsFlag) {
  // The build runs inside the setters, so the failure is known before anything is painted.
  Proofing broken("0", false, "/no/such/profile.icc");
  EXPECT_TRUE(broken.effect.GetErrorFlag());
  EXPECT_EQ(broken.effect.GetState(), TdtpCMYKState::csFailed);
  Proofing good;
  EXPECT_FALSE(good.effect.GetErrorFlag());
  EXPECT_TRUE(broken.effect.GetErrorFlag());  // the good one's build cleared only its own

  TBitmap32 b(8, 3);
  b.Clear(0xFF0000FF);
  // A failed effect leaves the pixels as they were, so blue is still blue here and the good effect
  // then has something to change.
  broken.effect.Apply(b, kDevice);
  EXPECT_EQ(b.GetPixel(4, 1), 0xFF0000FFu);
  good.effect.Apply(b, kDevice);
  EXPECT_NE(b.GetPixel(4, 1), 0xFF0000FFu);
  broken.effect.Apply(b, kDevice);  // and the good one's result stays as it is
  // Failure is not final: a usable path set on the same effect builds it again.
  broken.effect.SetDestProfile(test::kCmykProfile);
  EXPECT_EQ(broken.effect.GetState(), TdtpCMYKState::csReady);

  // A profile that is no profile at all, and an intent Little CMS does not know.
  const std::string junk = rtl::CreateTempFile(rtl::GetTempFolder(), "junk");
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before the effect opens it.
  std::ofstream(junk) << "not an ICC profile";
  Proofing damaged("0", false, junk);
  EXPECT_EQ(damaged.effect.GetState(), TdtpCMYKState::csFailed);
  std::remove(junk.c_str());
  // "77" reads as a number, so it gets past the parsing and is refused at the build: csFailed, not
  // the csBadIntent of text that is no number.
  Proofing unknownIntent("77");
  EXPECT_EQ(unknownIntent.effect.GetState(), TdtpCMYKState::csFailed);
}

// A design may name anything as its profile: a pipe nobody writes to would block the painting,
// a device would pour bytes into it. Neither is opened.
TEST(CMYKEffect, AProfilePathThatIsNoFileIsNotOpened) {
  vistrel::test::TempDir dir;
  const std::string pipe = dir.file("profile.icc");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe, a device and a directory all exist, so a mere test for existence would let them
  // through. If the pipe were opened for reading, this test would hang rather than fail.
  for (const std::string& path : {pipe, std::string("/dev/zero"), dir.path().string()}) {
    Proofing p("0", false, path);
    EXPECT_EQ(p.effect.GetState(), TdtpCMYKState::csFailed) << path;
  }
}

TEST(CMYKEffect, ANonNumericIntentFromAFileDrawsUnproofedAndIsKept) {
  test::TSrgbProfileFile srgb;
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  xml::TXmlNode* root = doc->GetRoot();
  root->WriteBool("Enabled", true);
  root->WriteString("srcprofile", srgb.Name());
  root->WriteString("destprofile", test::kCmykProfile);
  // Written straight into the element, since the setter throws on such text. Both profiles are
  // good, so the intent alone stops the proofing.
  root->WriteString("intentprofile", "perceptual");
  TdtpCMYKEffect e;
  e.LoadFromXml(root);
  TBitmap32 b(5, 5);
  b.Clear(0xFF0000FF);
  EXPECT_NO_THROW(e.Apply(b, kDevice));
  EXPECT_EQ(b.GetPixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(e.GetState(), TdtpCMYKState::csBadIntent);
  EXPECT_EQ(e.GetIntentProfile(), "perceptual");
  // Saving again must give back the unusable text, so that opening and saving a design does not
  // lose it.
  std::unique_ptr<xml::TNativeXml> again = NewXmlDocument("effect");
  e.SaveToXml(again->GetRoot());
  EXPECT_EQ(again->GetRoot()->ReadString("intentprofile"), "perceptual");
  // Through a writer the caller hears of it.
  EXPECT_THROW(e.SetIntentProfile("x1"), rtl::EConvertError);
  // The profiles read from the element are still set, so a numeric intent is all it takes to
  // become ready.
  e.SetIntentProfile("2");
  EXPECT_EQ(e.GetState(), TdtpCMYKState::csReady);
}

TEST(CMYKEffect, ReadingDropsATransformBuiltFromOldSettings) {
  Proofing p;
  // Asserted first: without a built transform there would be nothing for the reading to drop.
  ASSERT_EQ(p.effect.GetState(), TdtpCMYKState::csReady);
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  // The element names no profiles, so reading it clears both. A transform left over from before
  // would still dull the blue below.
  doc->GetRoot()->WriteString("intentprofile", "0");
  p.effect.LoadFromXml(doc->GetRoot());  // no profiles any more
  TBitmap32 b(3, 3);
  b.Clear(0xFF0000FF);
  p.effect.Apply(b, kDevice);
  EXPECT_EQ(b.GetPixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(p.effect.GetState(), TdtpCMYKState::csIncomplete);
}

}  // namespace
}  // namespace vistrel
