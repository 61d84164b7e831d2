// test-label: export
#include "printing/cmyk/CmykExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "printing/cmyk/IccProfiles.h"
#include "printing/export/ExportImage.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Each case compares the whole argument list, so an added, missing or swapped element fails. Flags
// come first, then "-q" with its value for JPEG only, then intent, the two profiles, and last the
// input and the target.
TEST(CmykExport, ToolArgumentsStandInTheirOrderOneAnElement) {
  // The name holds a space, a quote, a dollar sign and double quotes, yet it is expected back
  // unchanged as one element. The builder must not quote anything; quoting belongs to whoever puts
  // the list on a shell line, as commandLine does below.
  const std::string target = "/home/ann/it's $HOME \"card\".tif";
  struct Case {
    bool Tiff, Bpc, Embed;
    Args Expected;
  };
  const Case cases[] = {
      {false, false, false,
       {"-q", "85", "-t", "1", "-i", "/p/rgb.icc", "-o", "/p/cmyk.icc", "/w/in", target}},
      {false, true, true,
       {"-b", "-e", "-q", "85", "-t", "1", "-i", "/p/rgb.icc", "-o", "/p/cmyk.icc", "/w/in", target}},
      {true, true, false, {"-b", "-t", "1", "-i", "/p/rgb.icc", "-o", "/p/cmyk.icc", "/w/in", target}},
      {true, false, true, {"-e", "-t", "1", "-i", "/p/rgb.icc", "-o", "/p/cmyk.icc", "/w/in", target}},
  };
  for (const Case& c : cases) {
    TCmykToolOptions o;
    o.Tiff = c.Tiff;
    o.BlackPoint = c.Bpc;
    o.EmbedProfile = c.Embed;
    // Quality is set for the TIFF cases too, whose expected lists hold no "-q": the builder has to
    // drop it there rather than rely on the caller leaving it unset.
    o.Quality = 85;
    o.Intent = 1;
    o.RgbProfile = "/p/rgb.icc";
    o.CmykProfile = "/p/cmyk.icc";
    EXPECT_EQ(CmykToolArguments(o, "/w/in", target), c.Expected);
  }
  EXPECT_EQ(CmykToolProgram(true), "tificc");
  EXPECT_EQ(CmykToolProgram(false), "jpgicc");
  // Empty profiles stay empty arguments: the tool then fails and says so.
  const Args empty = CmykToolArguments(TCmykToolOptions{}, "in", "out");
  // With default options the list starts with "-q", its value, "-t", its value and "-i", so index
  // 5 is the RGB profile and index 7 the CMYK one. A default that switched on "-b" or "-e" would
  // shift both.
  EXPECT_EQ(empty[5], "");
  EXPECT_EQ(empty[7], "");
}

// An empty answer means success and any text means failure. Success needs exit code 0, a false
// third argument and a true last one; the cases below break these conditions and expect words each
// time.
TEST(CmykExport, OutcomeNamesTheExitCodeAndTheToolsWords) {
  EXPECT_EQ(CmykToolOutcome("tificc", 0, false, "", true), "");
  const std::string failed = CmykToolOutcome("tificc", 1, false, "[tificc fatal error]: Unable to open 'x'\n", false);
  EXPECT_NE(failed.find("exit code 1"), std::string::npos);
  EXPECT_NE(failed.find("Unable to open 'x'"), std::string::npos);
  EXPECT_NE(CmykToolOutcome("jpgicc", 0, false, "", false), "");  // exit 0 but nothing written
  EXPECT_NE(CmykToolOutcome("jpgicc", 0, true, "", true), "");
}

TEST(CmykExport, WorkFoldersArePrivateAndRemoved) {
  test::TempDir dir;
  const std::string a = MakeCmykWorkFolder(dir.path().string());
  const std::string b = MakeCmykWorkFolder(dir.path().string());
  EXPECT_NE(a, b);
  // The mask leaves only the read, write and execute bits, and they must be exactly the owner's
  // three. One bit for group or others would make the comparison fail.
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_all);
  RemoveCmykWorkFolder(a);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(b));
  // What a killed program left goes at the next start; other folders stay.
  fs::create_directories(dir.path() / "cmyk-keep-this");
  // Folder b was made by this very process and is still removed. The clearing therefore belongs
  // before the first MakeCmykWorkFolder of a run, or it would take a folder still in use.
  RemoveStaleCmykWorkFolders(dir.path().string());
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(dir.path() / "cmyk-keep-this"));
}

// A 90 x 50 card: a left half of (200, 30, 30) and a right half of (20, 90, 220).
void makeCard(TdtpDocument& doc) {
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(90);
  page.SetDocHeight(50);
  // Colours are stored with red in the lowest byte: 0x1E1EC8 is red 0xC8 = 200, green 0x1E = 30,
  // blue 0x1E = 30. The halves start at 0 and 45 and are 45 wide, so they meet without a gap.
  for (const auto& [x, color] : {std::pair{0.0f, 0x1E1EC8u}, std::pair{45.0f, 0xDC5A14u}}) {
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(x, 0, 45, 50);
    box->SetUseFill(true);
    box->SetUseOutline(false);
    box->SetFillColor(color);
    page.ShapeAdd(std::move(box));
  }
}

imaging::TIEBitmap loadPicture(const std::string& fileName) {
  rtl::TFileStream in(fileName, rtl::fmOpenRead);
  imaging::TIEBitmap bitmap;
  imaging::TIOParams params;
  imaging::LoadImageFromStream(in, bitmap, params);
  return bitmap;
}

TEST(CmykExport, OnlyTheChosenFormatsPictureIsRenderedAtTheCardsSize) {
  TdtpDocument doc;
  makeCard(doc);
  test::TempDir dir;
  // Pixels are millimetres / 25.4 * dpi, rounded to the nearest: 90 mm at 300 dpi is 1062.99, so
  // 1063, and 50 mm is 590.55, so 591. At 600 dpi the same card gives 2126 by 1181.
  for (const auto& [dpi, w, h, tiff] :
       {std::tuple{300, 1063, 591, false}, std::tuple{600, 2126, 1181, true}}) {
    const std::string folder = MakeCmykWorkFolder(dir.path().string());
    std::vector<int32_t> seen;
    // The counter keeps running across exports, so only its growth over this one call is compared.
    // A second render for the format not chosen would make it 2.
    const uint64_t renders = PageExportsRendered();
    RenderCmykInputs(doc, *doc.GetCurrentPage(), dpi, folder, tiff, {3, 6, 9, 10},
                     [&](int32_t p) { seen.push_back(p); });
    EXPECT_EQ(PageExportsRendered() - renders, 1u);
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 6, 9, 10}));
    const char* name = tiff ? CmykTempTiff : CmykTempJpeg;
    EXPECT_FALSE(fs::exists(folder + (tiff ? CmykTempJpeg : CmykTempTiff)));
    const imaging::TIEBitmap picture = loadPicture(folder + name);
    EXPECT_EQ(picture.GetWidth(), w) << name;
    EXPECT_EQ(picture.GetHeight(), h) << name;
  }
  // The last round rendered at 600 dpi, so an export that left its own resolution in the document
  // would be caught here.
  EXPECT_FLOAT_EQ(doc.GetRenderDPI(), 300);
}

// --- the tools as outside judges ---------------------------------------------------------------------

const std::string kSrgb = "/usr/share/color/icc/ghostscript/srgb.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Within single quotes the shell expands nothing, but a single quote cannot be escaped there. Each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string commandLine(const std::string& program, const Args& args) {
  std::string line = program;
  for (const std::string& a : args) line += " " + shellQuoted(a);
  return line + " 2>&1";
}

std::vector<int> numbers(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  double v;
  while (in >> v) out.push_back(int(std::lround(v)));
  return out;
}

class CmykToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python = test::PythonWith("PIL");
    // A skip in SetUp returns at once and keeps the test body from running, so nothing is rendered
    // and no test meets an empty folder name.
    if (std::system("command -v tificc > /dev/null && command -v jpgicc > /dev/null && command -v transicc > "
                    "/dev/null && command -v identify > /dev/null") != 0 ||
        !fs::exists(kSrgb) || !fs::exists(kCmyk) || python.empty())
      GTEST_SKIP() << "liblcms2-utils, ImageMagick, PIL or the ghostscript profiles are missing";
    makeCard(doc);
    folder = MakeCmykWorkFolder(dir.path().string());
    RenderCmykInputs(doc, *doc.GetCurrentPage(), 300, folder, false, {});
    RenderCmykInputs(doc, *doc.GetCurrentPage(), 300, folder, true, {});
  }

  // The CMYK pixel of the converted file at (x, y), through PIL.
  std::vector<int> pixel(const std::string& file, int x, int y) {
    // The Python code stands in double quotes for the shell, so it may hold neither double quotes
    // nor dollar signs. The file name goes in as a separate quoted argument, which lets names with
    // such characters through.
    std::string out;
    EXPECT_TRUE(test::RunCommand(python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                     "print(im.mode, *im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) +
                                     ")))\" " + shellQuoted(file),
                                 out))
        << out;
    EXPECT_EQ(out.substr(0, 4), "CMYK") << out;
    return numbers(out.substr(4));
  }

  std::vector<int> transicc(const std::vector<int>& rgb, int intent, bool bpc) {
    std::string out;
    EXPECT_TRUE(test::RunCommand("echo " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
                                     std::to_string(rgb[2]) + " | transicc -n -t" + std::to_string(intent) +
                                     (bpc ? " -b" : "") + " -i " + kSrgb + " -o " + kCmyk + " 2>/dev/null",
                                 out));
    std::vector<int> percent;
    // The answer is the last line. Searching from size - 2 steps over the final newline to the one
    // before it; when there is none, npos + 1 wraps to 0 and the whole text is read.
    std::istringstream in(out.substr(out.find_last_of('\n', out.size() - 2) + 1));
    double v;
    while (in >> v) percent.push_back(int(std::lround(v * 255 / 100)));
    return percent;
  }

  std::string python;
  TdtpDocument doc;
  test::TempDir dir;
  std::string folder;
};

TEST_F(CmykToolsTest, TheToolsWriteCmykOfTheColoursTransiccGives) {
  const std::string jpegTarget = dir.file("it's $HOME.jpg");  // a quote and "$" stay in the name
  const std::string tiffTarget = dir.file("card \"cmyk\".tif");
  for (const auto& [tiff, bpc, intent, target] :
       {std::tuple{false, false, 0, jpegTarget}, std::tuple{true, true, 1, tiffTarget}}) {
    TCmykToolOptions o;
    o.Tiff = tiff;
    o.BlackPoint = bpc;
    o.EmbedProfile = true;
    o.Intent = intent;
    o.RgbProfile = kSrgb;
    o.CmykProfile = kCmyk;
    std::string out;
    ASSERT_TRUE(test::RunCommand(
        commandLine(CmykToolProgram(tiff), CmykToolArguments(o, folder + (tiff ? CmykTempTiff : CmykTempJpeg), target)),
        out))
        << out;
    ASSERT_TRUE(fs::exists(target)) << out;
    ASSERT_TRUE(test::RunCommand("identify -format '%[colorspace] %[channels] %x %y %w %h|%[icc:description]' " +
                                     shellQuoted(target),
                                 out))
        << out;
    EXPECT_EQ(out.substr(0, 9), "CMYK cmyk") << out;
    EXPECT_NE(out.find(" 300 300 1063 591|"), std::string::npos) << out;
    // The description is the last thing printed, so a bar as the final character means there was
    // none. The check before has already made sure that a bar is there.
    EXPECT_NE(out.find('|'), out.size() - 1) << "no embedded profile: " << out;
    const int tolerance = 3;
    // The halves meet near pixel 531 of 1063, so x = 200 and x = 800 lie well inside the left and
    // the right colour, away from blurring at the edge.
    for (const auto& [x, rgb] : {std::pair{200, std::vector<int>{200, 30, 30}}, std::pair{800, std::vector<int>{20, 90, 220}}}) {
      const std::vector<int> expected = transicc(rgb, intent, bpc);
      const std::vector<int> got = pixel(target, x, 300);
      ASSERT_EQ(got.size(), 4u);
      for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << target << " channel " << i;
    }
  }
}

// Turned back to sRGB, the CMYK file shows what the one-colour proof gives.
TEST_F(CmykToolsTest, BackToRgbTheFileShowsTheProof) {
  TCmykToolOptions o;
  o.Tiff = true;
  o.RgbProfile = kSrgb;
  o.CmykProfile = kCmyk;
  const std::string cmyk = dir.file("card.tif"), back = dir.file("back.tif");
  std::string out;
  ASSERT_TRUE(test::RunCommand(commandLine("tificc", CmykToolArguments(o, folder + CmykTempTiff, cmyk)), out)) << out;
  // The arguments are written out here because the direction is reversed: CmykToolArguments puts
  // the RGB profile after "-i", while now the CMYK one describes the input.
  ASSERT_TRUE(test::RunCommand(commandLine("tificc", {"-i", kCmyk, "-o", kSrgb, cmyk, back}), out)) << out;
  ASSERT_TRUE(test::RunCommand(python + " -c \"from PIL import Image; im = Image.open(" + shellQuoted(back) +
                                   ").convert('RGB'); print(*im.getpixel((200, 300)))\"",
                               out))
      << out;
  const std::vector<int> shown = numbers(out);
  uint8_t c = 0, m = 0, y = 0, k = 0, r = 0, g = 0, b = 0;
  ASSERT_TRUE(RgbToCmykIcc(kSrgb, kCmyk, 0, false, 200, 30, 30, c, m, y, k));
  ASSERT_TRUE(CmykToRgbIcc(kCmyk, kSrgb, 0, false, c, m, y, k, r, g, b));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NEAR(shown[0], r, 4);
  EXPECT_NEAR(shown[1], g, 4);
  EXPECT_NEAR(shown[2], b, 4);
}

}  // namespace
}  // namespace vistrel::printing
