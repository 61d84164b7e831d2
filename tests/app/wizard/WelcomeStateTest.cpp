// test-label: welcome
#include "app/wizard/WelcomeState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/AppState.h"
#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "tests/app/browser/BrowserFixtures.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Drives TWelcomeState against an in-memory host and real files in a temporary directory. A test
// fills the host's recent list, FormShow turns it into thumbnails, and the results are read back
// from the state object and from what the host recorded. Suspension is spread over two places,
// State.MainTag and the host's Enabled flag: showing sets both and FormCloseQuery releases both.
// The language and skin tests count host calls, so a skipped change can be told from a repeated
// one.
struct TFakeMain : IWelcomeHost {
  void SetMainEnabled(bool enabled) override { Enabled = enabled; }
  std::vector<std::string> RecentFiles() const override { return Recent; }
  // Erasing shifts the later entries down by one, so a caller walking forwards must look at the
  // same index again. The index has to be in range; nothing checks it here.
  void RemoveRecent(int32_t index) override { Recent.erase(Recent.begin() + index); }
  int32_t MainLanguageIndex() const override { return Language; }
  void SetMainLanguage(int32_t index) override {
    Language = index;
    ++LanguageSwitches;
  }
  int32_t MainSkinIndex() const override { return Skin; }
  int32_t SkinCount() const override { return Skins; }
  void SetMainSkin(int32_t index) override {
    Skin = index;
    ++SkinApplies;
  }
  bool CurrentSkinIsPacked() const override { return Packed; }
  bool SkinningOn() const override { return Skinning; }
  void SetSkinningOn() override { Skinning = true; }
  bool Enabled = true, Packed = false, Skinning = false;
  std::vector<std::string> Recent;
  int32_t Language = 0, LanguageSwitches = 0, Skin = 0, Skins = 2, SkinApplies = 0;
};

// Gives each card its own shade: grey(0) is 0x141414 and grey(9) is 0xc8c8c8. The step of 20 is
// wider than the tolerance of near(), so neighbouring cards can't be mistaken for one another.
// From i = 12 the value passes 255 and would spill into the next channel.
uint32_t grey(int32_t i) { return static_cast<uint32_t>(20 + 20 * i) * 0x010101u; }

// Compares channel by channel and accepts a difference of up to 8, because JPEG is lossy and an
// exact match can't be expected.
bool near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8) return false;
  return true;
}

class WelcomeStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    Dir = fs::temp_directory_path() / ("vistrel_welcome_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Placeholder = (Dir / "noimage.jpg").string();
    // Pure red, which no grey card comes near, so a placeholder is recognisable by its colour.
    write(Placeholder, test::JpegOf(16, 16, 0xff0000));
  }
  void TearDown() override { fs::remove_all(Dir); }
  static void write(const std::string& file, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  }
  std::string design(int32_t i) { return (Dir / ("card" + std::to_string(i) + ".vsl")).string(); }

  fs::path Dir;
  std::string Placeholder;
  TAppState State;
  TFakeMain Main;
  TsdStorage Storage;
};

// Ten entries go in: card 1 has no file, card 4 holds plain text and the others carry a thumbnail.
// Nine stay in the list and eight are shown, so card 9 remains listed without a thumbnail.
TEST_F(WelcomeStateTest, OneThumbnailPerRemainingEntryUpToEight) {
  for (int32_t i = 0; i < 10; ++i) {
    Main.Recent.push_back(design(i));
    if (i == 1) continue;  // deleted
    if (i == 4)
      write(design(i), {'n', 'o', 't', ' ', 'a', ' ', 'd', 'e', 's', 'i', 'g', 'n'});
    else
      test::WriteContainer(design(i), {{"thumb", test::JpegOf(20, 12, grey(i))}});
  }
  TWelcomeState welcome(State, Main);
  welcome.FormShow(Storage, Placeholder);
  EXPECT_EQ(State.MainTag, MainSuspendedTag);
  EXPECT_FALSE(Main.Enabled);
  ASSERT_EQ(Main.Recent.size(), 9u);  // the deleted one is gone from the list
  const auto& thumbs = welcome.Thumbs();
  ASSERT_EQ(thumbs.size(), 8u);
  for (size_t t = 0; t < thumbs.size(); ++t) {
    EXPECT_EQ(thumbs[t].FileName, Main.Recent[t]) << t;
    // Maps a thumbnail position to its card number, with the missing card 1 skipped: position 0 is
    // card 0, position 1 is card 2 and position 7 is card 8.
    const int32_t file = t == 0 ? 0 : static_cast<int32_t>(t) + 1;
    EXPECT_EQ(thumbs[t].Caption, "card" + std::to_string(file));
    ASSERT_FALSE(thumbs[t].Picture.Bitmap.IsEmpty()) << t;
    const uint32_t expected = file == 4 ? 0xff0000 : grey(file);
    EXPECT_TRUE(near(thumbs[t].Picture.Bitmap.GetPixelRGB(1, 1), expected)) << t;
    EXPECT_EQ(thumbs[t].Picture.Source,
              file == 4 ? TTilePictureSource::tpPlaceholder : TTilePictureSource::tpThumb) << t;
  }
  EXPECT_EQ(welcome.ThumbEntry(2), Main.Recent[2]);
  // Index 8 exists in the recent list of nine but has no thumbnail, so it yields nothing, just
  // like a negative index.
  EXPECT_EQ(welcome.ThumbEntry(8), std::nullopt);
  EXPECT_EQ(welcome.ThumbEntry(-1), std::nullopt);
  // Showing again builds the list afresh rather than adding to it.
  welcome.FormShow(Storage, Placeholder);
  EXPECT_EQ(welcome.Thumbs().size(), 8u);
  EXPECT_TRUE(welcome.FormCloseQuery());
  EXPECT_EQ(State.MainTag, 0);
  EXPECT_TRUE(Main.Enabled);
}

// The design can't be read, but a picture with the same base name lies next to it. That picture
// wins over the placeholder.
TEST_F(WelcomeStateTest, SideCarPictureBesideAnUnreadableDesign) {
  write(design(0), {'x'});
  write((Dir / "card0.jpg").string(), test::JpegOf(20, 12, 0x00ff00));
  Main.Recent = {design(0)};
  TWelcomeState welcome(State, Main);
  welcome.FormShow(Storage, Placeholder);
  ASSERT_EQ(welcome.Thumbs().size(), 1u);
  EXPECT_EQ(welcome.Thumbs()[0].Picture.Source, TTilePictureSource::tpSideCar);
  EXPECT_TRUE(near(welcome.Thumbs()[0].Picture.Bitmap.GetPixelRGB(1, 1), 0x00ff00));
}

// The start skin is index 9. A list of 9 ends at index 8 and leaves the skin alone, a list of 10
// has it, and a packed current skin prevents the change even with 12.
TEST_F(WelcomeStateTest, StartSkinOnlyWhenTheListHasIt) {
  struct TCase {
    bool packed;
    int32_t skins;
    int32_t skinAfter;
  } cases[] = {{false, 2, 0}, {false, 9, 0}, {false, 10, 9}, {true, 12, 0}};
  for (const TCase& c : cases) {
    TFakeMain main;
    main.Packed = c.packed;
    main.Skins = c.skins;
    // Starts disabled so that the check below proves FormCreate switches the main window on,
    // although the tag already says suspended.
    main.Enabled = false;
    TWelcomeState welcome(State, main);
    welcome.FormCreate();
    EXPECT_EQ(main.Skin, c.skinAfter) << c.skins;
    EXPECT_EQ(main.Skinning, c.skinAfter == 9) << c.skins;
    EXPECT_TRUE(main.Enabled);
    EXPECT_EQ(State.MainTag, MainSuspendedTag);
  }
}

TEST_F(WelcomeStateTest, LanguageAndSkinLists) {
  Main.Language = 1;
  TWelcomeState welcome(State, Main);
  EXPECT_FALSE(welcome.LanguageChange(1));  // the same language does nothing
  EXPECT_EQ(Main.LanguageSwitches, 0);
  EXPECT_TRUE(welcome.LanguageChange(0));
  EXPECT_EQ(Main.Language, 0);
  EXPECT_EQ(Main.LanguageSwitches, 1);
  // An index outside the list is not passed to the host, yet skinning is still turned on.
  welcome.SkinChange(5);  // not in a list of two
  EXPECT_EQ(Main.SkinApplies, 0);
  EXPECT_TRUE(Main.Skinning);  // switched on in any case
  welcome.SkinChange(1);
  EXPECT_EQ(Main.Skin, 1);
  EXPECT_EQ(Main.SkinApplies, 1);
}

TEST_F(WelcomeStateTest, HomePageOnlyWhenAWebAddress) {
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  EXPECT_EQ(TWelcomeState::HomePage(), lang::LangConstant("homepage"));
  const std::string file = (Dir / "bad.lng").string();
  {
    std::ofstream out(file);
    out << "[Language]\nName=Bad\nId=2\n[Constants]\nhomepage=file:///etc/passwd\n";
  }
  ASSERT_TRUE(lang::LangManager().LoadLanguage(file));
  // The loaded constant has a file: address, which is not a web address, so there is no home page
  // to offer.
  EXPECT_EQ(TWelcomeState::HomePage(), std::nullopt);
  // The language manager is shared by the whole process; reopening the shipped languages keeps the
  // bad constant from later tests.
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/");
}

}  // namespace
}  // namespace vistrel::app
