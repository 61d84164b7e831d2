// test-label: settings
#include "app/AppState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// The returned function holds its own copy of the map, so it stays valid after the caller's table
// is gone. A name the map lacks gives an empty string, not an error, which is how a case leaves a
// variable unset.
TEnvironment envOf(std::map<std::string, std::string> values) {
  return [values](const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

// Before StartMainWindow both EMU scales are 1, and the start sets everything checked below.
// SelectUnit then changes the display unit on the same running state.
TEST(AppState, FreshProfileAndTheInchSwitch) {
  TAppState state;
  EXPECT_EQ(state.EmuPerUnit, 1.0f);
  EXPECT_EQ(state.EmuPerMm, 1.0f);
  // Set before the start to show that StartMainWindow overwrites what the field held.
  state.CurrentVendor = "svendor";
  state.StartMainWindow({"/opt/vistrel/", "/home/u/.local/share/Orvane/Vistrel/", "/home/u/Documents"});
  EXPECT_EQ(state.CurrentVendor, "Standard");
  EXPECT_EQ(state.CurrentPaperModel, "Standard 90x50");
  EXPECT_EQ(state.BleedMm, 0.0f);
  EXPECT_EQ(state.UnitFactor, 1.0f);
  EXPECT_EQ(state.UnitDecimals, 2);
  EXPECT_EQ(state.UnitStep, 1.0f);
  EXPECT_EQ(state.UnitLabel, "mm");
  // EmuPerUnit is 36000 times UnitFactor, so at factor 1 it equals EmuPerMm. In inches it becomes
  // 36000 * 25.4 = 914400.
  EXPECT_EQ(state.EmuPerUnit, 36000.0f);
  EXPECT_EQ(state.EmuPerMm, 36000.0f);
  EXPECT_EQ(state.CutMarkType, 1);
  EXPECT_EQ(state.ImageDpiDivisor, 2);
  EXPECT_EQ(state.CmykExportSource, 0);
  // The started state is already suspended, unlike a bare TAppState, whose handlers all run in the
  // suspension test below.
  EXPECT_TRUE(state.IsMainSuspended());
  // Lengths round as the decimals they are written as, halves to even, as the frames show them.
  EXPECT_EQ(state.ShowLength(12.345), "12.34");
  // The double nearest 2.675 lies slightly below it, so rounding the binary value would give 2.67.
  // Taken as the written decimal it is a tie, and the odd 7 goes up to 8.
  EXPECT_EQ(state.ShowLength(2.675), "2.68");

  state.SelectUnit(TDisplayUnit::duInch);
  EXPECT_FLOAT_EQ(state.UnitFactor, 25.4f);
  EXPECT_EQ(state.UnitDecimals, 3);
  EXPECT_FLOAT_EQ(state.UnitStep, 0.025f);
  EXPECT_EQ(state.UnitLabel, "in");
  EXPECT_FLOAT_EQ(state.EmuPerUnit, 36000.0f * 25.4f);
  EXPECT_EQ(state.ShowLength(25.4), "1.000");
  // ShowLength takes millimetres whatever the display unit: 90 / 25.4 = 3.5433, cut to the three
  // decimals of inches.
  EXPECT_EQ(state.ShowLength(90), "3.543");

  state.SelectUnit(TDisplayUnit::duCentimetre);
  EXPECT_EQ(state.UnitLabel, "cm");
  // The tie is judged after the conversion: 0.25 mm is 0.025 cm, which goes to the even 0.02.
  // Likewise 1.25 mm is 0.125 cm and shows 0.12, while 26.75 mm is 2.675 cm and shows 2.68.
  EXPECT_EQ(state.ShowLength(0.25), "0.02");
  EXPECT_EQ(state.ShowLength(1.25), "0.12");
  EXPECT_EQ(state.ShowLength(26.75), "2.68");
  EXPECT_EQ(state.ShowLength(25), "2.50");

  TAppState inches;
  // Must be set before StartMainWindow, which picks the unit from it.
  inches.UseInches = true;
  inches.StartMainWindow({"/a/", "/b/", "/c"});
  EXPECT_EQ(inches.UnitLabel, "in");
}

TEST(AppState, FoldersOfTheDesign) {
  TAppState state;
  // Given without closing slashes here and with them in the test above. AppFolder and LocalFolder
  // must end in exactly one either way, since the other paths are built on them.
  state.StartMainWindow({"/opt/vistrel", "/home/u/.local/share/Orvane/Vistrel", "/home/u/Documents"});
  EXPECT_EQ(state.AppFolder, "/opt/vistrel/");
  EXPECT_EQ(state.TemplatesFolder, "/home/u/Documents/Vistrel templates/");
  // The content folders carry no closing slash, while AppFolder, LocalFolder and TemplatesFolder
  // do, so code that appends a file name has to know which kind it holds.
  EXPECT_EQ(state.BackgroundsFolder, "/opt/vistrel/backgrounds");
  EXPECT_EQ(state.ClipartsFolder, "/opt/vistrel/cliparts");
  EXPECT_EQ(state.SkinsFolder, "/opt/vistrel/skins");
  EXPECT_EQ(state.ExportFolder, "/home/u/Documents");
  EXPECT_EQ(state.LocalFolder, "/home/u/.local/share/Orvane/Vistrel/");
  EXPECT_EQ(state.DataFolder, "/home/u/.local/share/Orvane/Vistrel/data");
  EXPECT_EQ(state.HistoryIniFile, "/home/u/.local/share/Orvane/Vistrel/history.ini");
}

TEST(AppState, FoldersFollowXdgAndTheOverrides) {
  test::TempDir dir;
  const std::string home = dir.path().string();
  fs::create_directories(home + "/cfg");
  // The file lies in cfg, so only the case that points XDG_CONFIG_HOME there gets Dokumenty. Its
  // $HOME is replaced by the HOME of that case.
  std::ofstream(home + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                              << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n";
  struct Case {
    std::map<std::string, std::string> Env;
    // App and Local are expected with a closing slash and Documents without one, however the
    // variables spell them. VISTREL_HOME names the whole profile folder, while XDG_DATA_HOME gets
    // Orvane/Vistrel added.
    std::string App, Local, Documents;
  } cases[] = {
      {{{"HOME", home}, {"VISTREL_DATA_DIR", "/d"}},
       "/d/",
       home + "/.local/share/Orvane/Vistrel/",
       home + "/Documents"},
      {{{"HOME", home},
        {"VISTREL_DATA_DIR", "/d"},
        {"XDG_DATA_HOME", "/x/data/"},
        {"XDG_CONFIG_HOME", home + "/cfg"}},
       "/d/",
       "/x/data/Orvane/Vistrel/",
       home + "/Dokumenty"},
      // Relative XDG paths are ignored, as the XDG rules say.
      {{{"HOME", home}, {"VISTREL_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "rel"}, {"XDG_DOCUMENTS_DIR", "docs"}},
       "/d/",
       home + "/.local/share/Orvane/Vistrel/",
       home + "/Documents"},
      {{{"HOME", home},
        {"VISTREL_DATA_DIR", "/d"},
        {"VISTREL_HOME", "/t/profile"},
        {"XDG_DOCUMENTS_DIR", "/docs/"}},
       "/d/",
       "/t/profile/",
       "/docs"},
  };
  for (const Case& c : cases) {
    const TAppFolders f = ResolveAppFolders(envOf(c.Env));
    EXPECT_EQ(f.AppFolder, c.App);
    EXPECT_EQ(f.LocalFolder, c.Local);
    EXPECT_EQ(f.DocumentsFolder, c.Documents);
  }
  // Run from the build tree, the content is the build's content tree.
  EXPECT_EQ(ResolveAppFolders(envOf({{"HOME", home}})).AppFolder, VISTREL_BINARY_DIR "/resources/");
}

// The suspended main window silences exactly the four document handlers.
TEST(AppState, SuspendedTagSilencesTheDocumentHandlers) {
  // Never started, so not suspended: MainTag is 0 and each handler in the table runs at first.
  TAppState state;
  const struct {
    TMainHandler Handler;
    bool RunsWhenSuspended;
  } table[] = {
      {TMainHandler::mhDocumentChanged, false},  {TMainHandler::mhDocumentShapeChanged, false},
      {TMainHandler::mhDocumentProgress, false}, {TMainHandler::mhDocumentSaveAdditionalInfo, false},
      {TMainHandler::mhDocumentMouseMove, true}, {TMainHandler::mhDocumentPaintForeground, true},
  };
  for (const auto& row : table) EXPECT_TRUE(state.MainHandlerRuns(row.Handler));
  {
    TMainSuspension preview(state);
    EXPECT_EQ(state.MainTag, MainSuspendedTag);
    { TMainSuspension inner(state); }
    // The inner guard has ended, yet the window stays suspended. Guards nest, and MainTag returns
    // to 0 only when the outer one goes.
    EXPECT_TRUE(state.IsMainSuspended());
    for (const auto& row : table) EXPECT_EQ(state.MainHandlerRuns(row.Handler), row.RunsWhenSuspended);
  }
  EXPECT_EQ(state.MainTag, 0);
  // The divisor is 4 minus the index, so 0 gives 4 and 3 gives 1. An index of -1, a combo box's
  // value for no selection, leaves the divisor as it was.
  state.SetResampleIndex(0);
  EXPECT_EQ(state.ImageDpiDivisor, 4);
  state.SetResampleIndex(-1);
  EXPECT_EQ(state.ImageDpiDivisor, 4);
  state.SetResampleIndex(3);
  EXPECT_EQ(state.ImageDpiDivisor, 1);
}

TEST(AppState, FindAllFilesListsFoldersOnly) {
  test::TempDir dir;
  for (const char* d : {"wood", "stone", ".hidden", "paper.d"}) fs::create_directory(dir.path() / d);
  std::ofstream(dir.file("file.jpg")) << "x";
  std::vector<std::string> list{"kept"};
  // The matches are sorted and added after what the list already holds. The mask *.* also takes
  // names without a dot, such as wood, but .hidden and the plain file stay out.
  FindAllFiles(dir.file("*.*"), faDirectory, list);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "paper.d", "stone", "wood"}));
  list.clear();
  FindAllFiles(dir.file("s*"), faDirectory, list);
  EXPECT_EQ(list, (std::vector<std::string>{"stone"}));
  list.clear();
  // With no attribute asked for, nothing is added. The call after it shows that a missing folder
  // adds nothing either and raises no error, so one check serves both.
  FindAllFiles(dir.file("*"), 0, list);
  FindAllFiles(dir.file("missing/*"), faDirectory, list);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vistrel::app
