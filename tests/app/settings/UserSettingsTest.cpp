// test-label: shell
#include "app/settings/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "app/settings/AppLanguages.h"
#include "app/settings/OptionsManager.h"
#include "docengine/document/dtpDocument.h"
#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// The bytes come back unchanged, with no decoding and no line end conversion, so a test can check
// the exact start of a saved file.
std::string readText(const std::string& file) {
  const auto bytes = test::ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// The length is taken from the string, not from a terminator, so content with a zero byte inside,
// as the damaged file test writes, reaches the disk whole.
void writeText(const std::string& file, const std::string& text) {
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns what the command prints on standard output. If popen fails, the pipe is null, the loop
// is skipped and the result is empty. The exit status is dropped, so a caller can notice a failing
// command only by its text.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// The sections and keys of the file as configparser sees them, "section/key" (with "=value" when
// asked) a line, in file order.
std::string dumpKeys(const std::string& file, bool values = false) {
  // An independent parser reads the file, so a mistake shared by the program's own reader and
  // writer cannot hide. optionxform = str keeps the case of the keys, and strict=True turns a
  // repeated section or key into an error. 2>&1 puts such an error into the result, where the
  // comparison then shows it. The script and the path stand in single quotes for the shell, so
  // neither may contain one.
  return run(std::string("python3 -c 'import configparser, sys\n"
                         "p = configparser.ConfigParser(interpolation=None, strict=True)\n"
                         "p.optionxform = str\n"
                         "p.read(sys.argv[1], encoding=\"utf-8\")\n"
                         "for s in p.sections():\n"
                         "    for k in p[s]: print(s + \"/\" + k + (\"=\" + p[s][k] if sys.argv[2] == \"1\" "
                         "else \"\"))\n' '") +
             file + "' " + (values ? "1" : "0") + " 2>&1");
}

// The sections and keys of the settings file as a user's "Vistrel.ini" holds them, in file order.
std::vector<std::string> documentedKeys() {
  std::vector<std::string> keys;
  std::istringstream lines(dumpKeys(VISTREL_TEST_DATA_DIR "/settings/Vistrel.ini"));
  for (std::string line; std::getline(lines, line);) keys.push_back(line);
  return keys;
}

// Gives each test its own profile below a temporary folder, while the application folder is the
// source tree's resources. No settings file exists until a test calls writeIni or saves.
class UserSettings : public ::testing::Test {
 protected:
  UserSettings() {
    TAppFolders folders;
    folders.AppFolder = VISTREL_SOURCE_DIR "/resources/";
    // The trailing slash is needed: iniFile() appends the file name directly to LocalFolder.
    folders.LocalFolder = (FDir.path() / "profile").string() + "/";
    folders.DocumentsFolder = FDir.file("Documents");
    FState.StartMainWindow(folders);
    // These start values are what LoadSettings falls back on when the file has no such entry; the
    // empty profile test expects exactly these.
    FStart.SkinThemeName = "Standard";
    FStart.LanguageCaption = "English";
    FStart.LanguageId = 1033;
    FStart.CurrentPaperPrint = "A4";
  }

  std::string iniFile() const { return FState.LocalFolder + "Vistrel.ini"; }
  void writeIni(const std::string& text) {
    // The profile folder need not exist yet, and writing the file relies on it.
    std::filesystem::create_directories(FState.LocalFolder);
    writeText(iniFile(), text);
  }

  // Declared first, so it is made before the state and the document and destroyed after them.
  test::TempDir FDir;
  TAppState FState;
  TSettingsStartValues FStart;
  TdtpDocument FDocument;
};

TEST_F(UserSettings, AnEmptyProfileGivesTheDefaults) {
  TUserSettings settings(FState);
  settings.LoadSettings(FStart, &FDocument);

  EXPECT_EQ(settings.FPrintQuality, 2);
  EXPECT_EQ(settings.FRenderDpi, 300.0f);
  EXPECT_EQ(settings.FResampleMethod, 2);
  EXPECT_FALSE(settings.FAutoPageUpdate);
  EXPECT_EQ(settings.FMultiSelectMethod, 1);
  EXPECT_EQ(settings.FHotzoneScrolling, 0);
  EXPECT_FALSE(settings.FRenderAtScreenRes);
  EXPECT_EQ(settings.FPerformance, 0);
  EXPECT_EQ(FState.SkinThemeName, "Standard");
  EXPECT_EQ(FState.LanguageCaption, "English");
  EXPECT_EQ(FState.LanguageId, 1033);
  EXPECT_EQ(FState.SkinHue, 0);
  EXPECT_EQ(FState.SkinSaturation, -30);
  EXPECT_FALSE(FState.ConnectDbAtStart);
  EXPECT_FALSE(FState.UseInches);
  EXPECT_FALSE(FState.ShowGridOption);
  EXPECT_FALSE(FState.SnapGridOption);
  // The state keeps the plain 0 for a grid size that was not stored, while the document, checked
  // further down, gets 1.
  EXPECT_EQ(FState.GridSizeOption, 0.0f);
  EXPECT_EQ(FState.CutMarkType, 1);
  EXPECT_EQ(FState.CutMarkColor, 0);
  EXPECT_EQ(FState.CurrentPaperPrint, "A4");
  EXPECT_EQ(FState.TemplatesFolder, FDir.file("Documents") + "/Vistrel templates/");

  EXPECT_EQ(FDocument.GetPrintQuality(), pqHigh);
  EXPECT_FLOAT_EQ(FDocument.GetRenderDPI(), 300.0f);
  EXPECT_FALSE(FDocument.GetAutoPageUpdate());
  // The stored numbers follow the program's own order: 1 stands for msmSimple here, and the round
  // trip test shows 0 giving msmCtrl.
  EXPECT_EQ(FDocument.GetMultiSelectMethod(), msmSimple);
  EXPECT_EQ(FDocument.GetHotzoneScrolling(), TdtpHZScrollingType::hzsNoScroll);
  EXPECT_EQ(FDocument.GetPerformance(), dpMemoryOverSpeed);
  EXPECT_EQ(FDocument.GetHelperMethod(), TdtpHelperMethodType::hmNone);
  EXPECT_FALSE(FDocument.GetSnapToGrid());
  // The grid size edit's lower bound until the edit itself writes it back.
  EXPECT_EQ(FDocument.GetDefaultGridSize(), 1.0f);
  // Reading writes nothing.
  EXPECT_FALSE(std::filesystem::exists(iniFile()));
}

TEST_F(UserSettings, TheEntriesAreRegisteredAndWrittenInOrder) {
  TUserSettings settings(FState);
  settings.SaveSettings({}, &FDocument);  // before LoadSettings: nothing
  EXPECT_FALSE(std::filesystem::exists(iniFile()));

  // A comment and a section the program does not know; both must still be there after the save.
  writeIni("; mine\n[Other]\nKeep=1\n");
  settings.LoadSettings(FStart, &FDocument);
  const std::vector<std::string> documented = documentedKeys();
  // These two counts are assertions that stop the test, because the loop below indexes 28 entries
  // in both lists.
  ASSERT_EQ(documented.size(), 28u);
  ASSERT_EQ(settings.Options()->Count(), 28);
  std::vector<std::string> registered;
  for (int i = 0; i < 28; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(settings.Options()->GetItems(i)->Section, std::string(SettingsEntries()[i].Section));
    EXPECT_EQ(settings.Options()->GetItems(i)->Ident, std::string(SettingsEntries()[i].Key));
    registered.push_back(settings.Options()->GetItems(i)->Section + "/" + settings.Options()->GetItems(i)->Ident);
  }
  // The order of registration differs from the order of the documented file, so both lists are
  // sorted and compared as sets. The order in the file is checked separately after the save.
  std::sort(registered.begin(), registered.end());
  std::vector<std::string> sortedDocumented = documented;
  std::sort(sortedDocumented.begin(), sortedDocumented.end());
  EXPECT_EQ(registered, sortedDocumented);

  settings.SaveSettings({}, &FDocument);
  // A section holds its keys in the order they are registered, sections in the order they first
  // come: the file a user has.
  std::string expected = "Other/Keep\n";
  // Other comes first because it was in the file before the save; the program's sections are added
  // behind it.
  for (const std::string& key : documented) expected += key + "\n";
  EXPECT_EQ(dumpKeys(iniFile()), expected);
  // rfind with position 0 can match only at the very start, so this checks that the file still
  // begins with the user's comment.
  EXPECT_EQ(readText(iniFile()).rfind("; mine\n", 0), 0u);
}

// Values enter by three ways: the fields of TUserSettings, the application state and the controls
// handed to SaveSettings. Nearly all differ from the defaults, so a key that is not written or not
// read shows up as a default. The inner block ends the first settings object before the file is
// read again.
TEST_F(UserSettings, WhatIsSavedIsReadBack) {
  {
    TUserSettings settings(FState);
    settings.LoadSettings(FStart, &FDocument);
    settings.FPrintQuality = 1;
    settings.FRenderDpi = 150.5f;
    settings.FResampleMethod = 3;
    settings.FAutoPageUpdate = true;
    settings.FMultiSelectMethod = 0;
    settings.FHotzoneScrolling = 2;
    settings.FRenderAtScreenRes = true;
    settings.FPerformance = 1;
    FState.SkinThemeName = "Office 2007";
    FState.LanguageCaption = "Polski";
    FState.LanguageId = 1045;
    FState.ShowGridOption = true;
    FState.GridSizeOption = 2.5f;
    // Stored as a decimal number: 0x00123456 is 1193046, the ParserColor value looked for below.
    FState.CutMarkColor = 0x00123456;
    FState.CurrentVendor = "Zażółć \"gęślą\"";
    FState.CutMarkType = 3;
    TSettingsControls controls;
    controls.SkinHue = 200;
    controls.SkinSaturation = 40;
    controls.ConnectDbAtStart = true;
    controls.ShowBleeds = true;
    controls.UseInches = true;
    controls.SnapToGrid = true;
    settings.SaveSettings(controls, &FDocument);
  }
  // Each value under its own key.
  const std::string values = dumpKeys(iniFile(), true);
  // The line break at the end of each text matters: without it, PrintQuality=1 would also match
  // PrintQuality=10.
  for (const char* line :
       {"Render/PrintQuality=1\n", "Render/RenderDPI=150.5\n", "Render/ResampleMethod=3\n",
        "Selection/MultiSelectMethod=0\n", "View/HotzoneScrolling=2\n", "Render/Performance=1\n",
        "View/Themes=Office 2007\n", "View/Language=Polski\n", "View/Language2=1045\n", "View/HUE=200\n",
        "View/Saturation=40\n", "View/GridSize=2.5\n", "View/ParserColor=1193046\n",
        "Paper/Vendor=Zażółć \"gęślą\"\n", "Paper/PaperPrint=A4\n", "Paper/CutType=3\n"})
    EXPECT_NE(values.find(line), std::string::npos) << line << values;
  // A new state and a new document share only the folders with the first ones, so the values below
  // can come only from the file. FStart still says Standard and English, which would appear if the
  // skin or language were not read back.
  TAppState fresh;
  fresh.StartMainWindow({FState.AppFolder, FState.LocalFolder, FDir.file("Documents")});
  TUserSettings settings(fresh);
  TdtpDocument document;
  settings.LoadSettings(FStart, &document);
  EXPECT_EQ(settings.FPrintQuality, 1);
  EXPECT_EQ(settings.FRenderDpi, 150.5f);
  EXPECT_EQ(settings.FResampleMethod, 3);
  EXPECT_TRUE(settings.FAutoPageUpdate);
  EXPECT_EQ(settings.FMultiSelectMethod, 0);
  EXPECT_EQ(settings.FHotzoneScrolling, 2);
  EXPECT_TRUE(settings.FRenderAtScreenRes);
  EXPECT_EQ(settings.FPerformance, 1);
  EXPECT_EQ(fresh.SkinThemeName, "Office 2007");
  EXPECT_EQ(fresh.LanguageCaption, "Polski");
  EXPECT_EQ(fresh.LanguageId, 1045);
  EXPECT_EQ(fresh.SkinHue, 200);
  EXPECT_EQ(fresh.SkinSaturation, 40);
  EXPECT_TRUE(fresh.ConnectDbAtStart);
  EXPECT_TRUE(fresh.UseInches);
  EXPECT_TRUE(fresh.ShowBleedsOption);
  EXPECT_TRUE(fresh.ShowGridOption);
  EXPECT_EQ(fresh.GridSizeOption, 2.5f);
  EXPECT_TRUE(fresh.SnapGridOption);
  EXPECT_EQ(fresh.CutMarkColor, 0x00123456);
  EXPECT_EQ(fresh.CurrentVendor, "Zażółć \"gęślą\"");
  EXPECT_EQ(fresh.CutMarkType, 3);
  EXPECT_EQ(document.GetPrintQuality(), pqMedium);
  // Rendering at the screen's resolution overrides the render resolution.
  EXPECT_TRUE(document.GetRenderAtScreenRes());
  EXPECT_EQ(document.GetMultiSelectMethod(), msmCtrl);
  EXPECT_EQ(document.GetHotzoneScrolling(), TdtpHZScrollingType::hzsWhenMouseDown);
  EXPECT_EQ(document.GetPerformance(), dpSpeedOverMemory);
  // The grid helper follows from ShowGridOption, and the grid size now reaches the document
  // unchanged, as 2.5 lies above the lower bound of 1.
  EXPECT_EQ(document.GetHelperMethod(), TdtpHelperMethodType::hmGrid);
  EXPECT_TRUE(document.GetSnapToGrid());
  EXPECT_EQ(document.GetDefaultGridSize(), 2.5f);
}

// Numbers are held to 70 to 300, so 0 and -5 give 70 and 1e30 gives 300. Text that is no number,
// and an empty value, give the default 300 rather than counting as 0, which would end up as 70.
TEST_F(UserSettings, TheStoredRenderDpiIsClampedOnReading) {
  const struct {
    const char* Stored;
    float Read;
  } cases[] = {{"50", 70},   {"600", 300}, {"0", 70},     {"-5", 70},   {"69.9", 70},
               {"150", 150}, {"300", 300}, {"1e30", 300}, {"abc", 300}, {"", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    writeIni(std::string("[Render]\nRenderDPI=") + c.Stored + "\n");
    // New objects in each round, so a value from the case before cannot pass for the one just
    // read.
    TUserSettings settings(FState);
    TdtpDocument document;
    settings.LoadSettings(FStart, &document);
    EXPECT_EQ(settings.FRenderDpi, c.Read);
    EXPECT_FLOAT_EQ(document.GetRenderDPI(), c.Read);
  }
}

// Out of range numbers go to the nearest end: 99 becomes pqDevice, 7 becomes msmSimple, and -1 and
// -3 become the first choice. The grid size of 1e-30 is raised to 1, since the grid is switched on
// here. The checks look at the document, not at the fields of TUserSettings.
TEST_F(UserSettings, ADamagedFileCannotPutTheDocumentOutOfRange) {
  writeIni(
      "[Render]\nPrintQuality=99\nPerformance=-1\n[Selection]\nMultiSelectMethod=7\n"
      "[View]\nHotzoneScrolling=-3\nShowGrid=1\nGridSize=1e-30\n");
  TUserSettings settings(FState);
  settings.LoadSettings(FStart, &FDocument);
  EXPECT_EQ(FDocument.GetPrintQuality(), pqDevice);
  EXPECT_EQ(FDocument.GetPerformance(), dpMemoryOverSpeed);
  EXPECT_EQ(FDocument.GetMultiSelectMethod(), msmSimple);
  EXPECT_EQ(FDocument.GetHotzoneScrolling(), TdtpHZScrollingType::hzsNoScroll);
  EXPECT_EQ(FDocument.GetHelperMethod(), TdtpHelperMethodType::hmGrid);
  EXPECT_EQ(FDocument.GetDefaultGridSize(), 1.0f);

  // Binary rubbish reads as no file; the next save moves it aside rather than losing it.
  writeText(iniFile(), std::string("\x00\xff\x01garbage", 10));
  TUserSettings again(FState);
  again.LoadSettings(FStart, &FDocument);
  // The default shows that nothing was taken from the rubbish, and that loading it does not fail.
  EXPECT_EQ(again.FRenderDpi, 300.0f);
  again.SaveSettings({}, &FDocument);
  EXPECT_TRUE(std::filesystem::exists(iniFile() + ".damaged"));
  // Besides the copy put aside, the save must leave a new file under the usual name that parses
  // and holds the program's keys.
  EXPECT_NE(dumpKeys(iniFile()).find("Render/RenderDPI"), std::string::npos);
}

// Tests the clamp without a file. Both limits are kept as they are, the infinities go to the limit
// on their side, and NaN, which compares false with everything, must still come out as 300.
TEST(RenderDpi, IsHeldTo70To300) {
  const struct {
    double In;
    float Out;
  } cases[] = {{0, 70},
               {-1, 70},
               {-1e300, 70},
               {69.99, 70},
               {70, 70},
               {96, 96},
               {300, 300},
               {300.01, 300},
               {20000, 300},
               {std::numeric_limits<double>::infinity(), 300},
               {-std::numeric_limits<double>::infinity(), 70},
               {std::nan(""), 300}};
  for (const auto& c : cases) EXPECT_EQ(ClampRenderDpi(c.In), c.Out) << c.In;
}

// No save is involved: one call copies the six control values into the state and sets the
// document's grid. Whether the grid shows, and its size, are taken from the state, which is why
// the test sets them there first.
TEST_F(UserSettings, ReadingTheControlsFillsTheMirrorsAndTheDocumentGrid) {
  TUserSettings settings(FState);
  settings.LoadSettings(FStart, &FDocument);
  FState.ShowGridOption = true;
  FState.GridSizeOption = 4.5f;
  TSettingsControls controls;
  controls.SkinHue = 12;
  controls.SkinSaturation = -70;
  controls.ConnectDbAtStart = true;
  controls.ShowBleeds = true;
  controls.UseInches = true;
  controls.SnapToGrid = true;
  settings.ReadSettingsFromControls(controls, &FDocument);
  EXPECT_EQ(FState.SkinHue, 12);
  EXPECT_EQ(FState.SkinSaturation, -70);
  EXPECT_TRUE(FState.ConnectDbAtStart);
  EXPECT_TRUE(FState.ShowBleedsOption);
  EXPECT_TRUE(FState.UseInches);
  EXPECT_TRUE(FState.SnapGridOption);
  EXPECT_EQ(FDocument.GetHelperMethod(), TdtpHelperMethodType::hmGrid);
  EXPECT_TRUE(FDocument.GetSnapToGrid());
  EXPECT_EQ(FDocument.GetDefaultGridSize(), 4.5f);
}

// --- Languages ---

class AppLanguages : public ::testing::Test {
 protected:
  // Scan also makes index 0 the current language. The texts LangConstant returns belong to the
  // whole program, not to this object, so a switch made in one test would otherwise reach the
  // next.
  void SetUp() override { FLanguages.Scan(VISTREL_SOURCE_DIR "/resources/"); }
  // Back to English for the other tests of the program.
  void TearDown() override { FLanguages.Scan(VISTREL_SOURCE_DIR "/resources/"); }
  TAppLanguages FLanguages;
};

TEST_F(AppLanguages, IndexZeroIsBuiltInAndTheFilesFollowByName) {
  ASSERT_EQ(FLanguages.Count(), 3);
  EXPECT_EQ(FLanguages.Name(0), "English");
  EXPECT_EQ(FLanguages.Id(0), 1033);
  // A position in this list is not an index: English is listed once although there are three
  // languages, so Polski is second here but has index 2.
  EXPECT_EQ(FLanguages.ListedNames(), (std::vector<std::string>{"English", "Polski"}));
  EXPECT_EQ(FLanguages.CurrentIndex(), 0);
  // Outside 0 to Count() - 1 the name is empty and the id is 0, with no failure.
  EXPECT_EQ(FLanguages.Name(3), "");
  EXPECT_EQ(FLanguages.Id(-1), 0);

  ASSERT_TRUE(FLanguages.SwitchToId(1045));
  EXPECT_EQ(FLanguages.CurrentName(), "Polski");
  EXPECT_EQ(FLanguages.CurrentIndex(), 2);
  EXPECT_EQ(lang::LangConstant("best.Caption"), "Zapisz ustawienia");
  // A switch to an unknown id or index returns false and leaves the current language as it was,
  // here still 1045.
  EXPECT_FALSE(FLanguages.SwitchToId(4242));
  EXPECT_FALSE(FLanguages.SwitchToIndex(3));
  EXPECT_EQ(FLanguages.CurrentId(), 1045);
  ASSERT_TRUE(FLanguages.SwitchToIndex(0));
  EXPECT_EQ(lang::LangConstant("best.Caption"), "Save settings");
}

// Goes through the English constants and expects a different Polish text for each caption and list
// item. A new caption whose Polish text is rightly the same as the English would fail here.
TEST(LanguageFiles, TranslateEveryCaptionOfTheSettingsTab) {
  const ini::TMemIniFile english(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
  const ini::TMemIniFile polish(VISTREL_SOURCE_DIR "/resources/lang/polish.lng");
  int captions = 0;
  for (const auto& [key, text] : english.ReadSectionValues("Constants")) {
    if (key.find(".Caption") == std::string::npos && key.find(".Items.") == std::string::npos) continue;
    ++captions;
    const auto translated = polish.FindString("Constants", key);
    // Must stop the test, since the next line reads the optional's value.
    ASSERT_TRUE(translated) << key;
    EXPECT_NE(*translated, text) << key;
  }
  // Keeps the test from passing on an empty or unreadable English file, where the loop would check
  // nothing.
  EXPECT_GE(captions, 36);  // the settings tab's 26 and the property frames' 10
}

// No value means that there is no caption to give, which differs from an empty one; 1045 gives
// this both after a switch and otherwise. For 1048 the flag decides: the plain caption after a
// switch, the one marked english otherwise. Both 1033 and the id 0 get the marked one.
TEST(HelpContents, FollowsTheLanguage) {
  const struct {
    int32_t Id;
    bool AfterSwitch;
    std::optional<std::string> Caption;
  } cases[] = {{1045, false, std::nullopt},    {1045, true, std::nullopt},
               {1048, true, "Help"},           {1048, false, "Help (english)"},
               {1033, true, "Help (english)"}, {1033, false, "Help (english)"},
               {0, true, "Help (english)"}};
  for (const auto& c : cases) EXPECT_EQ(HelpContentsCaption(c.Id, "Help", c.AfterSwitch), c.Caption) << c.Id;
}

}  // namespace
}  // namespace vistrel::app
