// test-label: roundtrip
// The other files the program writes and reads back: written, read and written again, they are
// the same bytes.
#include <gtest/gtest.h>

#include <QMenu>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/AppState.h"
#include "app/files/HistoryFiles.h"
#include "app/settings/UserSettings.h"
#include "docengine/document/dtpDocument.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/StyleFile.h"
#include "editors/pictures/AdjustRecipe.h"
#include "platform/ini/IniFiles.h"
#include "platform/xml/NativeXml.h"
#include "printing/paper/PaperInfo.h"
#include "printing/paper/PaperTables.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

// Checks that what the program saves survives a round trip: style files, gradient presets,
// adjustment recipes, settings, paper formats and the recent designs. The tests share one pattern:
// fill a source with extreme or awkward values, write it, read it into a new object, write that
// again and compare the two results. Comparing the written form also covers fields that no test
// names, as long as the writer stores them. This helper reads a whole file in binary mode, so that
// line endings are compared unchanged, and gives an empty string when the file cannot be opened.
std::string bytesOf(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RoundTripFiles, ATextStyleWrittenReadAndWrittenAgainIsTheSameFile) {
  test::TempDir dir;
  TdtpRectangleShape source;
  auto* shadow = static_cast<TdtpShadowEffect*>(source.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  // Values far from zero, some of them negative, show up if a number is cut or loses its sign on
  // the way.
  shadow->SetDeltaS(TdtpShadowEffect::MaxScale);
  shadow->SetDeltaX(-50);
  shadow->SetBlur(50);
  auto* frame = static_cast<TdtpFrameEffect*>(source.EffectAddClass(TdtpFrameEffect::StaticClass(), true));
  frame->SetFrameWidth(100);
  frame->SetFrameSpacing(-100);
  static_cast<TdtpMotionBlurEffect*>(source.EffectAddClass(TdtpMotionBlurEffect::StaticClass(), true))
      ->SetBlur(cMaxStoredBlur);
  const std::string first = dir.file("first.vsy"), second = dir.file("second.vsy");
  editors::WriteStyleFile(editors::StyleTextOf(source), first);
  TdtpRectangleShape target;
  editors::ReplaceStyleEffects(target, editors::ReadStyleFile(first));
  editors::WriteStyleFile(editors::StyleTextOf(target), second);
  // Comparing the texts first tells a lost effect or value apart from a difference made only by
  // the file writing.
  EXPECT_EQ(editors::StyleTextOf(target), editors::StyleTextOf(source));
  EXPECT_EQ(bytesOf(second), bytesOf(first));
}

TEST(RoundTripFiles, AGradientPresetWrittenReadAndWrittenAgainIsTheSameFile) {
  test::TempDir dir;
  // Every pass writes to the same two names, so saving must also replace an existing file
  // completely.
  for (const TdtpPaletteMethodType method : {pmTwoColors, pmPreset, pmColorStops, pmCustom}) {
    TdtpGradientEffect source;
    source.SetColor1(0xFF102030);
    // The alpha byte 0x80 differs from the opaque first colour, so losing or swapping alpha would
    // change the bytes.
    source.SetColor2(0x80C0B0A0);
    source.SetPaletteMethod(method);
    const std::string first = dir.file("first.vsg"), second = dir.file("second.vsg");
    editors::SaveGradientPreset(source, first);
    TdtpGradientEffect target;
    editors::ApplyGradientPreset(editors::ReadGradientPresetFile(first), target);
    editors::SaveGradientPreset(target, second);
    EXPECT_EQ(bytesOf(second), bytesOf(first)) << int(method);
  }
}

TEST(RoundTripFiles, ARecipeTheDialogWritesReadsBackAsTheSameText) {
  editors::TAdjustRecipe recipe;
  recipe.Values.Contrast = -100;
  recipe.Values.Brightness = 255;
  recipe.Values.HsvHue = -180;
  recipe.Values.HslLightness = 100;
  recipe.Values.Red = -255;
  recipe.Values.Gamma = 5.0;
  recipe.Values.GammaGreen = false;
  recipe.Values.EqualizeLow = 10;
  recipe.Values.EqualizeHigh = 240;
  const std::string text = editors::AdjustRecipeText(recipe);
  // Two empty texts would compare equal and make the next check meaningless.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(editors::AdjustRecipeText(editors::ParseAdjustRecipe(text)), text);
  // The same through the recipe effect's own filing.
  TdtpImageEnEffect effect;
  effect.SetImageEnEffect(text);
  xml::TNativeXml doc("Effect");
  effect.SaveToXml(doc.GetRoot());
  xml::TNativeXml parsed;
  // The tree is turned into text and parsed again, so escaping in the XML is covered as well as
  // the effect's own fields.
  parsed.LoadFromString(doc.SaveToString());
  TdtpImageEnEffect read;
  read.LoadFromXml(parsed.GetRoot());
  EXPECT_EQ(read.GetImageEnEffect(), text);
}

TEST(RoundTripFiles, SettingsAndRecentFilesWrittenReadAndWrittenAgainAreTheSameText) {
  ini::TMemIniFile first;
  // The outer spaces must survive, although INI readers commonly trim values.
  first.WriteString("Folders", "KatalogBackgr", " /home/u/My backgrounds/ ");
  // These characters can act as separators or comment marks in an INI file, and here they belong
  // to the value.
  first.WriteString("Folders", "Odd", "a=b;c # d");
  first.WriteString("History", "File1", "/home/u/Wizytówki/karta [1].vsl");
  // The smallest 32-bit integer is written as a difference because 2147483648 does not fit an int
  // before the minus is applied.
  first.WriteInteger("Window", "Left", -2147483647 - 1);
  first.WriteBool("Window", "Maximized", true);
  first.WriteFloat("Paper", "Bleed", 0.1);
  // One third has no exact binary or decimal form, so it tests whether enough digits are written
  // to give the same text again.
  first.WriteSingle("Paper", "Zoom", 1.0f / 3);
  first.WriteString("Lines", "Broken", "one\r\ntwo\rthree\nfour");
  const std::string text = first.GetText();
  ini::TMemIniFile second;
  second.SetText(text);
  EXPECT_EQ(second.GetText(), text);
  // Each value read back is written into an empty file object and read once more. The two defaults
  // differ, \"?\" and \"!\", so a key missing on both sides fails instead of comparing equal.
  for (const auto& [section, key] : {std::pair{"Folders", "KatalogBackgr"}, std::pair{"Folders", "Odd"},
                                     std::pair{"History", "File1"}, std::pair{"Lines", "Broken"}}) {
    ini::TMemIniFile third;
    third.WriteString(section, key, second.ReadString(section, key, ""));
    EXPECT_EQ(third.ReadString(section, key, "?"), second.ReadString(section, key, "!")) << key;
  }
  EXPECT_EQ(second.ReadInteger("Window", "Left", 0), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(second.ReadFloat("Paper", "Bleed", 0), 0.1);
  EXPECT_EQ(second.ReadString("Folders", "KatalogBackgr", ""), " /home/u/My backgrounds/ ");
}

// The paper information a design carries for the format it names.
std::string paperInfoText(printing::Tdatamod& data, const printing::TPaperFormat& f) {
  // The lookup comes first because the paper information is then taken from the data set dbf12,
  // not from the format passed in.
  data.FindLayout(f.Vendor, f.LocName, f.Name);
  xml::TNativeXml design("Document");
  printing::SavePaperInfo(*design.GetRoot(), {true, f.Vendor, f.LocName}, *data.dbf12);
  // The filter is cleared so that one lookup does not narrow what later uses of the data set see.
  data.dbf12->ClearFilter();
  return design.SaveToString();
}

// Every format of the shipped database, and formats at the editor's and the reader's bounds, carried
// by a design into a database that lacks them: added, and written again as they were.
TEST(RoundTripFiles, EveryPaperFormatADesignCarriesIsAddedAndWrittenAgainAsItWas) {
  test::TempDir dir;
  printing::Tdatamod shipped, fresh;
  const std::string seed = VISTREL_BINARY_DIR "/resources/data/data2.ADB";
  ASSERT_EQ(printing::OpenUserPaperDatabase(shipped, dir.file("shipped"), seed), "");
  ASSERT_EQ(printing::OpenUserPaperDatabase(fresh, dir.file("fresh"), seed), "");
  // Both databases start from the same seed, so emptying this one keeps its table and removes only
  // the rows. Every format then has to arrive through a design.
  fresh.dbase1.Execute("DELETE FROM data2");
  fresh.dbf12->ClearFilter();

  std::vector<printing::TPaperFormat> formats;
  shipped.dbf12->ClearFilter();
  for (shipped.dbf12->First(); !shipped.dbf12->Eof(); shipped.dbf12->Next())
    formats.push_back(printing::ReadPaperFormat(*shipped.dbf12));
  // The loop below would pass without checking anything if the database came up empty.
  ASSERT_GT(formats.size(), 100u);
  // The editor's largest card on a sheet of its own, and what the reader takes at most.
  printing::TPaperFormat edge = formats.front();
  edge.Vendor = "Edge";
  edge.Paper = "Custom";
  // The fields are name, card size, sheet size, margin, gap and columns. Margin and gap are whole
  // millimetres and are multiplied by EmuPerMillimetre below, as 64-bit numbers; the card and
  // sheet sizes are stored as given.
  for (const auto& [name, card, sheet, margin, gap, columns] :
       {std::tuple{"editor", 300.0, 520.0, int64_t{-20}, int64_t{50}, 30.0},
        std::tuple{"reader", 1000.0, 5000.0, int64_t{-1000}, int64_t{1000}, 1000.0}}) {
    edge.LocName = edge.Name = name;
    edge.DocW = edge.DocH = card;
    edge.Width4 = edge.Height3 = sheet;
    edge.MLeft = edge.MTop = margin * printing::EmuPerMillimetre;
    edge.GX = edge.GY = gap * printing::EmuPerMillimetre;
    edge.NumAcross = edge.NumDown = columns;
    // The edge formats go into the shipped database as well, because paperInfoText looks each
    // format up there.
    shipped.dbf12->Insert(edge.Fields());
    formats.push_back(edge);
  }
  int32_t added = 0;
  for (const printing::TPaperFormat& f : formats) {
    const std::string first = paperInfoText(shipped, f);
    xml::TNativeXml parsed;
    parsed.LoadFromString(first);
    const printing::TPaperInfoRead read = printing::LoadPaperInfo(*parsed.GetRoot(), fresh);
    EXPECT_EQ(read.Refused, "") << f.LocName;
    // A format already present in the fresh database is not added again, so there is no new row to
    // compare.
    if (!read.Inserted) continue;
    ++added;
    EXPECT_EQ(paperInfoText(fresh, f), first) << f.Vendor << " " << f.LocName << " " << f.Name;
  }
  // Shipped formats that share vendor, name and layout are carried once.
  EXPECT_GT(added, 100);
}

// The program's own settings file, as the window saves it at its close and reads it at its start.
TEST(RoundTripFiles, TheSettingsFileSavedReadAndSavedAgainIsTheSameFile) {
  test::TempDir dir;
  // Resources come from the source tree, but the profile and documents folders lie in the
  // temporary directory, so the user's own settings are left alone.
  const app::TAppFolders folders{VISTREL_SOURCE_DIR "/resources/", dir.file("profile") + "/", dir.file("Documents")};
  app::TSettingsStartValues start;
  start.SkinThemeName = "Standard";
  start.LanguageCaption = "English";
  start.LanguageId = 1033;
  start.CurrentPaperPrint = "A4";
  // These outlive the block below, while its state and settings are destroyed before the second
  // start, as at a real restart.
  std::string fileName, first;
  {
    app::TAppState state;
    state.StartMainWindow(folders);
    app::TUserSettings settings(state);
    TdtpDocument doc;
    // Loading comes before the assignments; the other way round it could overwrite them.
    settings.LoadSettings(start, &doc);
    settings.FRenderDpi = 72.5f;
    settings.FPrintQuality = 0;
    settings.FRenderAtScreenRes = true;
    // The name mixes Polish letters, quotes, separators and brackets, so it needs whatever quoting
    // and encoding the file uses.
    state.CurrentVendor = "Zażółć \"gęślą\" = ; # [x]";
    state.GridSizeOption = 0.1f;
    state.CutMarkColor = 0x00FFFFFF;
    // This differs from the 1033 in the start values, so a second load that fell back on those
    // would save other bytes.
    state.LanguageId = 1045;
    // The braces hold what the window's controls show, in the order hue, saturation, database at
    // start, bleeds, inches and grid snapping.
    settings.SaveSettings({-180, 100, true, true, true, true}, &doc);
    fileName = settings.SettingsFileName();
    first = bytesOf(fileName);
  }
  ASSERT_FALSE(first.empty());
  app::TAppState state;
  state.StartMainWindow(folders);
  app::TUserSettings settings(state);
  TdtpDocument doc;
  settings.LoadSettings(start, &doc);
  // The controls show what was read, as the window's start sets them.
  settings.SaveSettings({state.SkinHue, state.SkinSaturation, state.ConnectDbAtStart, state.ShowBleedsOption,
                         state.UseInches, state.SnapGridOption},
                        &doc);
  // The second save goes to the same file, which is why the first bytes were kept in memory.
  EXPECT_EQ(bytesOf(fileName), first);
}

// The recent designs, as the window's File menu keeps them: read and written again by the next
// design opened that is already the newest, the file stays as it was.
TEST(RoundTripFiles, TheRecentFilesWrittenReadAndWrittenAgainAreTheSameFile) {
  test::TempDir dir;
  const std::string ini = dir.file("history.ini");
  const std::vector<std::string> designs = {dir.file("Wizytówki/karta [1].vsl"), dir.file("a=b; c # d.vsl"),
                                            dir.file("zwykła.vsl")};
  // Both histories are set up by the same code, so they differ only in what the file gives them. A
  // reported error fails the test.
  const auto history = [&ini](QMenu& menu, app::THistoryFiles& h) {
    h.SetMaxItems(10);
    h.SetIniKey("History");
    h.SetIniFile(ini);
    h.SetParentMenu(&menu);
    h.OnErrorBox = [](const std::string& m) { ADD_FAILURE() << m; };
  };
  // An output stream does not create missing folders, so this one must exist before the first
  // design is written.
  std::filesystem::create_directories(dir.file("Wizytówki"));
  for (const std::string& d : designs) std::ofstream(d) << "x";
  std::string first;
  {
    QMenu menu;
    app::THistoryFiles h;
    history(menu, h);
    // Each opened design goes to the front, so the last one in the list ends up as the newest.
    for (const std::string& d : designs) h.UpdateList(d);
    first = bytesOf(ini);
  }
  QMenu menu;
  app::THistoryFiles h;
  history(menu, h);
  // This history has opened nothing yet, so the items counted next can only come from the file.
  h.UpdateParentMenu();
  ASSERT_EQ(h.Items().size(), designs.size());
  EXPECT_EQ(h.Items().front(), designs.back());
  h.UpdateList(h.Items().front());
  EXPECT_EQ(bytesOf(ini), first);
}

}  // namespace
}  // namespace vistrel
