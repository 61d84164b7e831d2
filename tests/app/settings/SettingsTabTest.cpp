// test-label: shell
#include "app/settings/SettingsTab.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <filesystem>

#include "app/settings/SkinManager.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// The program's own resources from the source tree. The language and skin counts, captions and
// colours expected below depend on what is in this folder.
const std::string kResources = VISTREL_SOURCE_DIR "/resources/";

// Writes the exact bytes, including zeros, which the binary skin below needs.
void writeText(const std::string& file, const std::string& text) {
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

// A tab over its own state, languages and skins; the skins go to the tab alone.
class SettingsTab : public ::testing::Test {
 protected:
  // The order matters. StartMainWindow sets the folders that the language scan and the skin
  // manager read, the target is set before Activate, and the two boxes are filled only when there
  // are languages and skins to list.
  SettingsTab() {
    TAppFolders folders{kResources, (FDir.path() / "profile").string() + "/", FDir.file("Documents")};
    FState.StartMainWindow(folders);
    FLanguages.Scan(FState.AppFolder);
    FSkins.SetSkinDirectory(FState.SkinsFolder);
    FSkins.SetTarget(&FTab);
    FSkins.Activate();
    FTab.SetDocument(&FDocument);
    // Errors are collected here so that a test can count them and read their text.
    FTab.OnError = [this](const std::string& message) { FErrors.push_back(message); };
    FTab.FillLanguages();
    FTab.FillSkins();
  }
  // Captions are looked up through free functions such as lang::LangConstant, so the chosen
  // language is not the tab's alone. The languages are scanned again here, while FState still
  // exists to give the folder.
  ~SettingsTab() override { FLanguages.Scan(FState.AppFolder); }

  // Only moves the selection. For the language and skin boxes the caller must then call the change
  // handler itself, as a new index alone does not switch anything. A failed assertion leaves this
  // helper but not the test that called it.
  void choose(QComboBox* box, const char* text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text;
    box->setCurrentIndex(index);
  }

  test::TempDir FDir;
  TAppState FState;
  TUserSettings FSettings{FState};
  TAppLanguages FLanguages;
  TSkinManager FSkins;
  TdtpDocument FDocument;
  std::vector<std::string> FErrors;
  // Declared last because it takes references to the settings, skins and languages, and its error
  // handler writes to FErrors. Members are destroyed in reverse order, so the tab goes before all
  // of them.
  TSettingsTab FTab{FSettings, FSkins, FLanguages};
};

TEST_F(SettingsTab, TheLanguageSwitchChangesTheCaptions) {
  TSettingsTab& tab = FTab;
  ASSERT_EQ(tab.cbLanguage->count(), 2);
  EXPECT_EQ(tab.best->text(), "Save settings");
  EXPECT_EQ(tab.cbbResampleMethod->itemText(3), "Superhigh (slow)");
  EXPECT_EQ(tab.rgMultiSelectMethod->title(), "Select multiple shapes by...");
  EXPECT_EQ(SettingsTabCaption(), " Settings ");

  int before = 0, after = 0;
  std::string seenAfter;
  // The counters show that one switch sends each of the two signals exactly once.
  QObject::connect(&tab, &TSettingsTab::languageAboutToChange, [&] { ++before; });
  QObject::connect(&tab, &TSettingsTab::languageChanged, [&] {
    ++after;
    // Read inside the handler, since a look after the call could not tell whether the new language
    // was already in force when the signal came.
    seenAfter = lang::LangConstant("best.Caption");
  });
  choose(tab.cbLanguage, "Polski");
  tab.cbLanguageChange();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  // The window's part runs in the new language.
  EXPECT_EQ(seenAfter, "Zapisz ustawienia");
  EXPECT_EQ(tab.best->text(), "Zapisz ustawienia");
  EXPECT_EQ(tab.rgPerformance->title(), "Wydajność");
  EXPECT_EQ(tab.rgPerformanceItems->button(1)->text(), "Szybkość kosztem pamięci (dużo pamięci!)");
  EXPECT_EQ(tab.cbbResampleMethod->itemText(0), "Szybko, niska jakość");
  EXPECT_EQ(tab.sLabel18->text(), "Język:");
  EXPECT_EQ(SettingsTabCaption(), " Ustawienia ");
  EXPECT_EQ(FState.LanguageCaption, "Polski");
  EXPECT_EQ(FState.LanguageId, 1045);

  // Switching back shows that the captions are looked up afresh each time and that the id follows
  // the language.
  choose(tab.cbLanguage, "English");
  tab.cbLanguageChange();
  EXPECT_EQ(tab.best->text(), "Save settings");
  EXPECT_EQ(FState.LanguageId, 1033);
}

TEST_F(SettingsTab, TheSkinSwitchChangesThePalette) {
  TSettingsTab& tab = FTab;
  EXPECT_EQ(tab.swgl->currentText(), "Standard");
  ASSERT_EQ(tab.swgl->count(), 3);
  EXPECT_EQ(tab.swgl->itemText(1), "Graphite");
  EXPECT_EQ(tab.swgl->itemText(2), "Office 2007");
  // Nothing has set a saturation yet, so this is the value the skin manager starts with. It shifts
  // every skin colour checked below.
  EXPECT_EQ(FSkins.GetSaturation(), -30);

  int switched = 0;
  QObject::connect(&tab, &TSettingsTab::skinChanged, [&] { ++switched; });
  choose(tab.swgl, "Graphite");
  tab.swglChange();
  EXPECT_EQ(switched, 1);
  EXPECT_EQ(FState.SkinThemeName, "Graphite");
  const QColor window = tab.palette().color(QPalette::Window);
  // The palette holds the skin's colour after the hue and saturation shift, not the colour as the
  // skin file gives it, so the expected value goes through the same function.
  EXPECT_EQ(window, AdjustSkinColor(QColor(0x2E, 0x32, 0x38), 0, -30));
  EXPECT_NE(tab.styleSheet().indexOf(AdjustSkinColor(QColor(0x2A, 0x6D, 0xB0), 0, -30).name()), -1);
  // A skin's style sheet names colours as @Role@. An '@' left in the result would be a placeholder
  // that was not replaced.
  EXPECT_EQ(tab.styleSheet().indexOf('@'), -1);

  // The hue track bar turns every colour of the skin.
  tab.sTrackBar1->setValue(180);
  EXPECT_EQ(FSkins.GetHueOffset(), 180);
  EXPECT_EQ(tab.palette().color(QPalette::Highlight), AdjustSkinColor(QColor(0x2A, 0x6D, 0xB0), 180, -30));
  // The two shifts are independent: the hue of 180 stays while the saturation goes to 0.
  tab.sTrackBar2->setValue(0);
  EXPECT_EQ(tab.palette().color(QPalette::Highlight), AdjustSkinColor(QColor(0x2A, 0x6D, 0xB0), 180, 0));

  choose(tab.swgl, "Office 2007");
  tab.swglChange();
  // This skin brings a saturation of its own, which replaces the 0 set by the track bar. The hue
  // of 180 outlives the change of skin, as the next check shows.
  EXPECT_EQ(FSkins.GetSaturation(), -120);
  EXPECT_EQ(tab.palette().color(QPalette::Window), AdjustSkinColor(QColor(0xD5, 0xE4, 0xF2), 180, -120));
  // The track bar keeps what it showed.
  EXPECT_EQ(tab.sTrackBar2->value(), 0);
}

TEST_F(SettingsTab, TheTypedRenderDpiIsClamped) {
  TSettingsTab& tab = FTab;
  // Loaded first so that FRenderDpi holds its 300. The checks in the loop then show that typing
  // changes the document only.
  FSettings.LoadSettings(tab.StartValues(), &FDocument);
  // The accepted range is 70 to 300. The edit is rewritten only when the value had to be clamped,
  // so " 120 " keeps its spaces while "0" turns into "70".
  const struct {
    const char* Typed;
    float Applied;
    const char* Shown;
  } cases[] = {{"0", 70, "70"},     {"-5", 70, "70"},        {"20000", 300, "300"},
               {"150", 150, "150"}, {"96.5", 96.5f, "96.5"}, {" 120 ", 120, " 120 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    // No case expects 200, so a value left from the case before cannot pass for the applied one.
    FDocument.SetRenderDPI(200);
    tab.edRenderDPI->setText(c.Typed);
    tab.edRenderDPIExit();
    EXPECT_FLOAT_EQ(FDocument.GetRenderDPI(), c.Applied);
    EXPECT_EQ(tab.edRenderDPI->text(), c.Shown);
    // The stored resolution is not the typed one.
    EXPECT_EQ(FSettings.FRenderDpi, 300.0f);
  }
  EXPECT_TRUE(FErrors.empty());

  // Each of these is refused outright and not clamped: the document keeps its 200 and one error is
  // reported. That includes "inf" and "nan", which many parsers accept, and "1e400", which is
  // beyond the range of a double.
  for (const char* typed : {"abc", "", "inf", "nan", "1e400"}) {
    FDocument.SetRenderDPI(200);
    tab.edRenderDPI->setText(typed);
    tab.edRenderDPIExit();
    EXPECT_FLOAT_EQ(FDocument.GetRenderDPI(), 200) << typed;
  }
  ASSERT_EQ(FErrors.size(), 5u);
  EXPECT_EQ(FErrors[0], "'abc' is not a valid floating point value");

  // The user's decimal separator.
  QLocale::setDefault(QLocale(QLocale::Polish));
  tab.edRenderDPI->setText("100,5");
  tab.edRenderDPIExit();
  // The default locale belongs to the whole process, so it is put back before the check and before
  // any other test runs.
  QLocale::setDefault(QLocale::c());
  EXPECT_FLOAT_EQ(FDocument.GetRenderDPI(), 100.5f);
}

TEST_F(SettingsTab, TheControlsWriteTheSettingsUnlessTheyAreBeingLoaded) {
  TSettingsTab& tab = FTab;
  FSettings.LoadSettings(tab.StartValues(), &FDocument);
  // These values go straight into the settings and the document, past the controls, so that
  // LoadControls has something to carry over.
  FSettings.FResampleMethod = 1;
  FSettings.FPerformance = 1;
  FDocument.SetDefaultGridSize(7.5f);
  FDocument.SetRenderDPI(150);
  int updates = 0;
  QObject::connect(&tab, &TSettingsTab::framesNeedUpdate, [&] { ++updates; });

  tab.LoadControls();
  EXPECT_EQ(tab.cbbResampleMethod->currentIndex(), 1);
  // Loading does apply the resample method to the state: index 1 gives 4 - 1 = 3, where a fresh
  // start had 2.
  EXPECT_EQ(FState.ImageDpiDivisor, 3);
  // Had the edit's handler run during loading, it would have copied this 7.5 into GridSizeOption,
  // which is still 0 below.
  EXPECT_EQ(tab.edDefaultGridSize->value(), 7.5);
  EXPECT_EQ(tab.edRenderDPI->text(), "150");
  EXPECT_TRUE(tab.rgPerformanceItems->button(1)->isChecked());
  EXPECT_TRUE(tab.rgMultiSelectMethodItems->button(1)->isChecked());
  // Loading ran no handler.
  EXPECT_EQ(FState.GridSizeOption, 0.0f);
  EXPECT_EQ(updates, 0);

  // Unlike the language and skin boxes, this one acts as soon as its index changes, and writes
  // both the state and the settings.
  tab.cbbResampleMethod->setCurrentIndex(0);
  EXPECT_EQ(FState.ImageDpiDivisor, 4);
  EXPECT_EQ(FSettings.FResampleMethod, 0);
  tab.rgMultiSelectMethodItems->button(0)->click();
  EXPECT_EQ(FDocument.GetMultiSelectMethod(), msmCtrl);
  EXPECT_EQ(FSettings.FMultiSelectMethod, 0);
  tab.rgPerformanceItems->button(0)->click();
  EXPECT_EQ(FDocument.GetPerformance(), dpMemoryOverSpeed);
  EXPECT_EQ(FSettings.FPerformance, 0);
  // Three controls have been changed since loading, but the count is 2, so not every change asks
  // the frames to update.
  EXPECT_EQ(updates, 2);
  tab.edDefaultGridSize->setValue(2.5);
  // A new grid size goes to the document and to the state alike.
  EXPECT_EQ(FDocument.GetDefaultGridSize(), 2.5f);
  EXPECT_EQ(FState.GridSizeOption, 2.5f);

  // At start the edit holds a missing grid size to its range and writes it back.
  tab.ShowGridSize(0.0f);
  EXPECT_EQ(tab.edDefaultGridSize->value(), 1.0);
  EXPECT_EQ(FState.GridSizeOption, 1.0f);
  EXPECT_EQ(FDocument.GetDefaultGridSize(), 1.0f);
  // The upper end of the range works the same way: 99 is held to 15, and 15 is what the state
  // receives.
  tab.ShowGridSize(99.0f);
  EXPECT_EQ(FState.GridSizeOption, 15.0f);
}

TEST_F(SettingsTab, GridCheckBoxesStandForTheWindowsActions) {
  TSettingsTab& tab = FTab;
  QAction grid("Show Grid"), snap("Snap To Grid");
  // QAction ignores check state unless it is checkable, so this comes before the actions are
  // handed to the tab.
  grid.setCheckable(true);
  snap.setCheckable(true);
  int triggered = 0;
  QObject::connect(&grid, &QAction::triggered, [&] { ++triggered; });
  // The check boxes take their captions from the actions, not from the language files.
  tab.SetGridActions(&grid, &snap);
  EXPECT_EQ(tab.sCheckBox1->text(), "Show Grid");
  EXPECT_EQ(tab.sCheckBox2->text(), "Snap To Grid");
  tab.sCheckBox1->click();
  // One click triggers the action once. The box following the action's new state must not trigger
  // it a second time.
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(grid.isChecked());
  EXPECT_TRUE(tab.sCheckBox1->isChecked());
  // The other direction: setChecked changes the action without sending triggered, so the box has
  // to follow the check state itself. Controls() then reports what the box shows.
  snap.setChecked(true);
  EXPECT_TRUE(tab.sCheckBox2->isChecked());
  EXPECT_TRUE(tab.Controls().SnapToGrid);
}

TEST_F(SettingsTab, SaveSettingsAndAStartWithThem) {
  TSettingsTab& tab = FTab;
  // The profile has no settings file yet, so the defaults come back: standard skin and English.
  tab.LoadSettings(tab.StartValues());
  EXPECT_EQ(FState.SkinThemeName, "Standard");
  EXPECT_EQ(FState.LanguageCaption, "English");
  EXPECT_EQ(FState.LanguageId, 1033);
  // UseInches has no control on this tab. The window adds such values through this callback when
  // the settings are saved.
  tab.OnFillWindowControls = [](TSettingsControls& c) { c.UseInches = true; };
  choose(tab.cbLanguage, "Polski");
  tab.cbLanguageChange();
  choose(tab.swgl, "Graphite");
  tab.swglChange();
  // The track bars are moved after the skin is chosen, because a skin may set a saturation of its
  // own and would undo an earlier move.
  tab.sTrackBar1->setValue(90);
  tab.sTrackBar2->setValue(-60);
  tab.sCheckBox3->setChecked(true);
  tab.best->click();
  ASSERT_TRUE(std::filesystem::exists(FState.LocalFolder + "Vistrel.ini"));

  // A later start over the same profile.
  TAppState state;
  // Everything is built anew and shares only LocalFolder with the first tab, so what is found
  // below came through the saved file.
  state.StartMainWindow({kResources, FState.LocalFolder, FDir.file("Documents")});
  TUserSettings settings(state);
  TAppLanguages languages;
  languages.Scan(state.AppFolder);
  TSkinManager skins;
  skins.SetSkinDirectory(state.SkinsFolder);
  TSettingsTab next(settings, skins, languages);
  skins.SetTarget(&next);
  skins.Activate();
  // The boxes need their entries before ApplyStartSettings, which has to select "Polski" and
  // "Graphite" in them.
  next.FillLanguages();
  next.FillSkins();
  bool connected = false;
  // Connected early, because the signal comes from within ApplyStartSettings when the saved
  // sCheckBox3 is found checked.
  QObject::connect(&next, &TSettingsTab::connectDatabaseClicked, [&](bool on) { connected = on; });
  // The start has two steps. This one reads the file into the state, as the next checks show;
  // ApplyStartSettings then carries the values to the controls, the language and the skin.
  next.LoadSettings(next.StartValues());
  EXPECT_EQ(state.SkinHue, 90);
  EXPECT_EQ(state.SkinSaturation, -60);
  EXPECT_TRUE(state.UseInches);
  next.ApplyStartSettings();
  EXPECT_TRUE(next.sCheckBox3->isChecked());
  EXPECT_TRUE(connected);
  EXPECT_EQ(next.cbLanguage->currentText(), "Polski");
  EXPECT_EQ(next.best->text(), "Zapisz ustawienia");
  EXPECT_EQ(state.LanguageCaption, "Polski");
  EXPECT_EQ(next.swgl->currentText(), "Graphite");
  EXPECT_EQ(skins.GetSkinName(), "Graphite");
  EXPECT_EQ(skins.GetHueOffset(), 90);
  // A start begins at the engine's saturation whatever was stored.
  EXPECT_EQ(skins.GetSaturation(), -30);
  EXPECT_EQ(next.sTrackBar1->value(), 90);
  // The bar follows the engine's -30 and not the stored -60, while the hue bar does get its stored
  // 90.
  EXPECT_EQ(next.sTrackBar2->value(), -30);
}

TEST_F(SettingsTab, ASettingsFileThatCannotBeWrittenIsReported) {
  writeText(FDir.file("plain"), "not a folder");
  // The profile path now runs through a plain file, so no folder can be made there and the write
  // must fail. Reading from it reports nothing, as the single error below shows.
  FState.LocalFolder = FDir.file("plain") + "/";
  FTab.LoadSettings(FTab.StartValues());
  FTab.best->click();
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_NE(FErrors[0].find("Vistrel.ini"), std::string::npos) << FErrors[0];
}

// --- The skin engine alone ---

TEST(SkinColour, HueTurnsAndSaturationScales) {
  // Hue is in degrees and wraps, so 480 turns red as far as 120 does. Saturation is multiplied by
  // 2^(value/100) and held at full, with lightness unchanged: -100 leaves half of it, and red
  // becomes 255 * 0.75 = 191 and 255 * 0.25 = 64. A huge negative value ends in mid grey.
  const struct {
    QColor In;
    int Hue, Saturation;
    QColor Out;
  } cases[] = {
      {QColor(255, 0, 0), 0, 0, QColor(255, 0, 0)},
      {QColor(255, 0, 0), 120, 0, QColor(0, 255, 0)},
      {QColor(255, 0, 0), 480, 0, QColor(0, 255, 0)},
      {QColor(255, 0, 0), -120, 0, QColor(0, 0, 255)},
      {QColor(255, 0, 0), 360, 0, QColor(255, 0, 0)},
      {QColor(255, 0, 0), 0, -100, QColor(191, 64, 64)},  // halved
      {QColor(255, 0, 0), 0, -120, QColor(183, 72, 72)},  // 2^-1.2 = 0.435
      {QColor(255, 0, 0), 0, -100000, QColor(128, 128, 128)},
      {QColor(191, 64, 64), 0, 100, QColor(255, 0, 0)},   // saturation 0.5 doubled
      {QColor(255, 0, 0), 0, 100, QColor(255, 0, 0)},     // already full
      {QColor(90, 90, 90), 77, 100, QColor(90, 90, 90)},  // grey has no hue
  };
  for (const auto& c : cases) {
    const QColor out = AdjustSkinColor(c.In, c.Hue, c.Saturation);
    SCOPED_TRACE(c.In.name().toStdString() + " " + std::to_string(c.Hue) + " " +
                 std::to_string(c.Saturation));
    // One step of tolerance per channel allows for rounding in the conversion to hue and
    // saturation and back.
    EXPECT_NEAR(out.red(), c.Out.red(), 1);
    EXPECT_NEAR(out.green(), c.Out.green(), 1);
    EXPECT_NEAR(out.blue(), c.Out.blue(), 1);
  }
  // Transparency passes through the adjustment.
  EXPECT_EQ(AdjustSkinColor(QColor(10, 20, 30, 40), 0, 0).alpha(), 40);
}

TEST(SkinFiles, ADamagedSkinIsLeftOut) {
  test::TempDir dir;
  // The one valid skin. Each file after it breaks a single rule and must drop out without
  // disturbing this one.
  const std::string good = "[Skin]\nName=Good\nStyleSheet=good.qss\n[Palette]\nWindow=#102030\n";
  writeText(dir.file("good.skin"), good);
  writeText(dir.file("good.qss"), "QWidget { background: @Window@; }");
  // Names are compared without regard to case, so this repeats Good, and the next file repeats the
  // built-in Standard.
  writeText(dir.file("twice.skin"), "[Skin]\nName=good\n");
  writeText(dir.file("standard.skin"), "[Skin]\nName=STANDARD\n");
  writeText(dir.file("noname.skin"), "[Palette]\nWindow=#102030\n");
  // A colour must be written as #rrggbb. One bad colour rejects the whole skin, not just that
  // role.
  writeText(dir.file("colour.skin"), "[Skin]\nName=Colour\n[Palette]\nWindow=red\n");
  // A style sheet has to lie inside the skin folder, so a path that climbs out of it is refused.
  writeText(dir.file("outside.skin"), "[Skin]\nName=Outside\nStyleSheet=../x.qss\n");
  writeText(dir.file("missing.skin"), "[Skin]\nName=Missing\nStyleSheet=none.qss\n");
  // The length is given because the text starts with a zero byte and would otherwise be taken as
  // empty.
  writeText(dir.file("binary.skin"), std::string("\0\1\2\3", 4));
  // 300 * 1024 = 307200 bytes, more than a style sheet may have; the skin that names it is dropped
  // as a whole.
  writeText(dir.file("huge.qss"), std::string(300 * 1024, ' '));
  writeText(dir.file("huge.skin"), "[Skin]\nName=Huge\nStyleSheet=huge.qss\n");
  writeText(dir.file("plain.txt"), "[Skin]\nName=Plain\n");

  QWidget target;
  TSkinManager skins;
  skins.SetSkinDirectory(dir.path().string());
  skins.SetTarget(&target);
  skins.Activate();
  EXPECT_EQ(skins.GetSkinNames(), (std::vector<std::string>{"Standard", "Good"}));
  // A name not in the list returns false and leaves the current skin in place.
  EXPECT_FALSE(skins.SetSkinName("Colour"));
  EXPECT_EQ(skins.GetSkinName(), "Standard");
  // The lookup ignores case, but GetSkinName gives the spelling from the skin file.
  ASSERT_TRUE(skins.SetSkinName("GOOD"));
  EXPECT_EQ(skins.GetSkinName(), "Good");
  // With the starting saturation of -30 the colours would be shifted; at 0 they can be compared
  // with the file's own #102030.
  skins.SetSaturation(0);
  EXPECT_EQ(target.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(target.styleSheet(), "QWidget { background: #102030; }");
  // A role the file leaves out keeps the standard colour.
  EXPECT_EQ(target.palette().color(QPalette::Highlight),
            TSkinManager().CurrentPalette().color(QPalette::Highlight));
}

}  // namespace
}  // namespace vistrel::app

namespace vistrel::app {
namespace {

// The tab as a person sees it, once per skin, kept in the build tree.
TEST_F(SettingsTab, EachSkinLooksItsOwn) {
  const std::filesystem::path folder = std::filesystem::path(VISTREL_BINARY_DIR) / "tests" / "artefacts";
  // Succeeds when the folder is already there, so repeated runs simply replace the pictures.
  std::filesystem::create_directories(folder);
  QAction grid("Show Grid"), snap("Snap To Grid");
  grid.setCheckable(true);
  snap.setCheckable(true);
  FTab.SetGridActions(&grid, &snap);
  FSettings.LoadSettings(FTab.StartValues(), &FDocument);
  FTab.LoadControls();
  FTab.ShowGridSize(FState.GridSizeOption);
  FTab.resize(900, 480);
  FTab.show();
  std::vector<QRgb> backgrounds;
  for (int i = 0; i < FTab.swgl->count(); ++i) {
    FTab.swgl->setCurrentIndex(i);
    FTab.swglChange();
    // Lets Qt deal with pending style and layout events, so that the picture shows the new skin
    // and not the one before.
    QCoreApplication::processEvents();
    const QImage shot = FTab.grab().toImage();
    std::string name = FTab.swgl->currentText().toStdString();
    // Spaces become hyphens in the file name: "Office 2007" is saved as
    // settings-tab-Office-2007.png.
    std::replace(name.begin(), name.end(), ' ', '-');
    ASSERT_TRUE(shot.save(QString::fromStdString((folder / ("settings-tab-" + name + ".png")).string())));
    // A corner of the tab is the skin's window colour.
    backgrounds.push_back(shot.pixel(2, shot.height() - 2));
    EXPECT_EQ(backgrounds.back(), FTab.palette().color(QPalette::Window).rgb()) << name;
  }
  // Asserted, not just expected, because the lines below index up to 2 and would read past the end
  // of a shorter list.
  ASSERT_EQ(backgrounds.size(), 3u);
  EXPECT_NE(backgrounds[0], backgrounds[1]);
  EXPECT_NE(backgrounds[1], backgrounds[2]);
  FTab.hide();
}

}  // namespace
}  // namespace vistrel::app
