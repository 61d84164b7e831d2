// test-label: welcome
#include "app/wizard/CreatorState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "app/window/MainSeams.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperInfo.h"
#include "printing/paper/PaperTables.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Drives the creator's TCreatorState without a real window: fakes play the wizard's pages and
// buttons, the proofing settings and the main window, and keep what they are told. The fixture
// opens a paper database in a temporary folder, attaches the fakes and runs FormCreate and then
// FormShow, so a test starts on step 1. Tests press the buttons through the stored handlers or
// call the form's handlers, then compare the creator's fields, the preview document and the fake
// host. The creator and the host share one TAppState, which lets the host note the mode in force
// at the moment of a call. The CreatorRules tests need no fixture and check the plain functions
// for captions, names and sizes.
struct TFakePages : IWizardPages {
  int32_t PageCount() const override { return 4; }
  int32_t ActivePageIndex() const override { return Index; }
  void SetActivePageIndex(int32_t index) override {
    // An index outside 0 to 3 is ignored and the page stays where it was, so Index remains valid
    // for the four pages.
    if (index >= 0 && index < 4) Index = index;
  }
  void SetTabsVisible(bool) override {}
  int32_t Index = 0;
};

// Click holds the handler given to SetOnClick, and the tests call it as a user's press. It does
// not look at FEnabled, so a test that cares whether the button can be pressed has to check
// Enabled itself.
struct TFakeButton : IWizardButton {
  explicit TFakeButton(std::string name) : FName(std::move(name)) {}
  std::string Name() const override { return FName; }
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool enabled) override { FEnabled = enabled; }
  void SetGlyph(const std::string&) override {}
  void SetDefault(bool) override {}
  void SetOnClick(std::function<void()> handler) override { Click = std::move(handler); }
  std::function<void()> Click;
  std::string FName, FCaption;
  bool FEnabled = true;
};

// Fixed answers with recognisable values: the blank design test looks for intent 2, the CMYK
// profile and the black point flag in the effect of the preview's text.
struct TFakeProofing : IProofingSettings {
  bool TabVisible() const override { return true; }
  bool Proofing() const override { return true; }
  int32_t IntentIndex() const override { return 2; }
  std::string RgbProfile() const override { return "/profiles/srgb.icc"; }
  std::string CmykProfile() const override { return "/profiles/fogra.icc"; }
  bool BlackPointCompensation() const override { return true; }
};

// Plays the main window. State has to point at the fixture's state before the creator asks for a
// design, loads one or applies the paper, because those three methods read through it.
struct TFakeMain : ICreatorHost {
  void SetMainEnabled(bool enabled) override { Enabled = enabled; }
  std::string MainVendorLabel() const override { return "Standard"; }
  std::string MainFormatLabel() const override { return "Standard 90x50"; }
  void RestoreVendorFilter() override { ++VendorFilterRestored; }
  std::string ChooseDesign() override {
    // Noted at the call, so the test proves that the mode was set before the browser was asked,
    // not some time after.
    Modes.push_back(State->BrowserMode);
    return Chosen;
  }
  void ShowInformation(const std::string& text) override { Infos.push_back(text); }
  void ShowError(const std::string& text) override { Errors.push_back(text); }
  std::string OpenHint() const override { return "Open a document"; }
  bool LoadTemplates(const std::string& fileName) override {
    Loaded = fileName;
    // Kept apart from Modes, since Finish loads under a mode of its own, which the state may no
    // longer hold when the test looks.
    ModeAtLoad = State->BrowserMode;
    ReadDesignFile(Main, fileName);
    return true;
  }
  void ApplyMainPaper() override {
    // Copies the three values as they are at this call; later changes to the state do not reach
    // the check.
    PaperApplied = {State->CurrentVendor, State->CurrentPaperModel, State->CurrentPaperPrint};
  }
  TdtpDocument& MainDocument() override { return Main; }
  void ShowFinishedDesign() override { ++Shown; }
  int32_t ContactCount() const override { return static_cast<int32_t>(Contacts.size()); }
  void MoveToContact(int32_t recNo) override { Record = recNo; }
  std::string ContactFieldText(int32_t edit) const override {
    // Contact records count from 1 and the vector from 0: record 2 reads Contacts[1]. With no such
    // record, at() throws instead of reading past the end.
    const auto& fields = Contacts.at(static_cast<size_t>(Record - 1));
    const auto found = fields.find(edit);
    // A field the contact does not have reads as an empty text.
    return found == fields.end() ? std::string() : found->second;
  }
  // Null unless the test sets ProofingShown, so by default the creator finds no proofing settings
  // to take over.
  const IProofingSettings* Proofing() const override { return ProofingShown ? &Proofs : nullptr; }

  TAppState* State = nullptr;
  TdtpDocument Main;
  TFakeProofing Proofs;
  bool ProofingShown = false;
  bool Enabled = true;
  std::string Chosen, Loaded, ModeAtLoad;
  std::vector<std::string> Modes, Infos, Errors;
  std::vector<std::string> PaperApplied;
  std::vector<std::map<int32_t, std::string>> Contacts;
  int32_t Record = 1, Shown = 0, VendorFilterRestored = 0;
};

// A text of 40 x 8 at 5, 5. In these tests a text bound to a contact field has tag 1 and the name
// of its edit, such as sDBEdit6; the unbound motto has tag 0. The value is given in UTF-8 and
// stored as UTF-16.
std::unique_ptr<TdtpPolygonText> text(const std::string& name, int32_t tag, const std::string& value,
                                      const std::string& font = "Liberation Sans") {
  auto t = std::make_unique<TdtpPolygonText>();
  t->SetDocBounds(5, 5, 40, 8);
  t->SetName(name);
  t->SetTag(tag);
  t->SetFontName(font);
  t->SetText(rtl::Utf8ToUtf16(value));
  return t;
}

// The captions are compared with English words, so this language has to be loaded before any of
// them is built.
void english() {
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng"));
}

class CreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    english();
    // The folders come from this lookup and not from the process environment: the home lies in the
    // test's own temporary folder, so tests share no user data, while the resources are those of
    // the build.
    State.StartMainWindow(ResolveAppFolders([this](const std::string& name) {
      if (name == "VISTREL_HOME") return Dir.file("home");
      if (name == "VISTREL_DATA_DIR") return std::string(VISTREL_BINARY_DIR "/resources");
      return std::string();
    }));
    State.MainTag = 0;
    ASSERT_EQ(
        printing::OpenUserPaperDatabase(Paper, State.DataFolder, printing::PaperSeedFile(State.AppFolder)),
        "");
    // Set before the creator is built and its form shown, so that the host never reads through a
    // null State.
    Host.State = &State;
    Host.Main.SetBounds(0, 0, 640, 480);
    Host.Main.New();
    Creator = std::make_unique<TCreatorState>(State, Paper, Preview, Host);
    // The wizard gets its pages and buttons before FormCreate and FormShow, so both run with the
    // controls in place.
    Creator->Wizard().SetPageCtrl(&Pages);
    Creator->Wizard().SetPrior(&Back);
    Creator->Wizard().SetNext(&Next);
    Creator->Wizard().SetFinish(&Finish);
    Creator->FormCreate();
    Creator->FormShow();
  }
  void TearDown() override {
    // The wizard holds plain pointers to the fakes, which it does not own; they are taken back
    // while both sides still exist.
    Creator->Wizard().SetPageCtrl(nullptr);
    Creator->Wizard().SetPrior(nullptr);
    Creator->Wizard().SetNext(nullptr);
    Creator->Wizard().SetFinish(nullptr);
  }

  // A card of w x h mm holding the shapes; with a format, its paper information names it.
  std::string design(const std::string& name, std::vector<std::unique_ptr<TdtpShape>> shapes, float w = 90,
                     float h = 50, const printing::TPaperFormat* format = nullptr) {
    TdtpDocument doc;
    doc.New();
    doc.SetPageWidth(w);
    doc.SetPageHeight(h);
    for (auto& shape : shapes) doc.ShapeAdd(std::move(shape));
    printing::Tdatamod maker;
    if (format) {
      // The format goes into a second database in a folder of its own. Put into Paper, it would
      // already be known to the creator, and a test could not see a missing format being added.
      printing::OpenUserPaperDatabase(maker, Dir.file("maker"), printing::PaperSeedFile(State.AppFolder));
      maker.dbf12->Insert(format->Fields());
      maker.FindLayout(format->Vendor, format->LocName, format->Name);
      // Runs inside WriteDesignFile below. It captures maker and format by reference, which holds
      // only because the document is written before this method returns.
      doc.OnSaveAdditionalInfo = [&](TdtpDocument*, xml::TXmlNode* node) {
        printing::SavePaperInfo(*node, {false, format->Vendor, format->LocName}, *maker.dbf12);
      };
    }
    const std::string file = Dir.file(name);
    WriteDesignFile(doc, file);
    return file;
  }
  // The order of the shapes matters: the Finish test reads the main document by position, with the
  // two bound texts at 1 and 2, the logo at 3 and the motto at 4. The outline "obwd" comes last,
  // so leaving it out of the preview shifts none of the others.
  std::string contactCard() {
    std::vector<std::unique_ptr<TdtpShape>> shapes;
    shapes.push_back(test::box(0, 0, 90, 50, "tlo"));
    shapes.push_back(text("sDBEdit6", 1, "Your name"));
    shapes.push_back(text("sDBEdit7", 1, "Position"));
    auto logo = std::make_unique<TdtpBitmapShape>();
    logo->SetName("sDBEdit15");
    logo->SetTag(1);
    logo->SetDocBounds(60, 5, 20, 20);
    shapes.push_back(std::move(logo));
    shapes.push_back(text("motto", 0, "Since 1990", "DejaVu Serif"));
    shapes.push_back(test::box(0, 0, 90, 50, "obwd"));
    return design("card.vsl", std::move(shapes));
  }
  // Null when there is no shape of that name or when it is not a text, since the cast gives null
  // in both cases.
  TdtpPolygonText* previewText(const std::string& name) {
    return dynamic_cast<TdtpPolygonText*>(Preview.ShapeByName(name));
  }
  int32_t layouts() {
    // Without this a vendor filter left by the creator would shorten the count. The filter stays
    // cleared afterwards.
    Paper.dbf12->ClearFilter();
    return Paper.dbf12->RecordCount();
  }

  test::TempDir Dir;
  TAppState State;
  printing::Tdatamod Paper;
  TdtpDocument Preview;
  TFakeMain Host;
  TFakePages Pages;
  TFakeButton Back{"sBitBtn1"}, Next{"sBitBtn2"}, Finish{"sBitBtn8"};
  // Declared last, so it is destroyed first, while the state, the tables, the documents and the
  // fakes it was given are still there.
  std::unique_ptr<TCreatorState> Creator;
};

// Sizes come in as millimetres: 90 / 25.4 = 3.5433 shows as 3.543 inches and 50 / 25.4 = 1.9685 as
// 1.969. The sheet in brackets is added for the Standard vendor only. In the last case 90.125 goes
// down to 90.12 and 50.135 up to 50.14, each to the even digit.
TEST(CreatorRules, SizeTextByUnitsAndVendor) {
  struct TCase {
    double W, H;
    const char* Units;
    const char* Vendor;
    char Separator;
    const char* Expected;
  } cases[] = {
      {90, 50, "mm", "Avery", '.', "90.00mm x 50.00mm"},
      {90, 50, "mm", "Standard", '.', "90.00mm x 50.00mm  ( A4 )"},
      {90, 50, "in", "Avery", '.', "3.543\" x 1.969\""},
      {90, 50, "in", "Avery", ',', "3,543\" x 1,969\""},
      {90.125, 50.135, "mm", "Avery", '.', "90.12mm x 50.14mm"},  // halves to even
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CreatorSizeText(c.W, c.H, c.Units, c.Vendor, "A4", c.Separator), c.Expected) << c.Expected;
}

// The last argument is the number of decimals: with 2, 90.5 becomes 90,50 and 50.8 becomes 50,80;
// with 0 there is no fraction and no comma.
TEST(CreatorRules, DefaultFormatNameReplacesEveryPoint) {
  EXPECT_EQ(StandardFormatName(90.5, 50.8, 2), "Standard 90,50x50,80");
  EXPECT_EQ(StandardFormatName(90, 50, 0), "Standard 90x50");
}

TEST(CreatorRules, StepCaptionAndPreviewFrame) {
  english();
  // Both arguments count from 0: index 1 is step 2, and the last index 3 makes 4 steps.
  EXPECT_EQ(CreatorStepCaption(1, 3), "Step 2 of 4  ");
  // 400 px for 100 mm: a pen of 200 px whose centre line runs 100 px outside the page.
  const TPreviewFrame frame = CreatorPreviewFrame({50, 20, 450, 220}, 100);
  EXPECT_EQ(frame.Pen, 200);
  // Each side moves out by half the pen, 100: 50 - 100 = -50, 20 - 100 = -80, 450 + 100 = 550, 220
  // + 100 = 320. The pen's inner edge thus falls exactly on the page's edge and covers none of the
  // page.
  EXPECT_EQ(frame.Line, (gr32::TRect{-50, -80, 550, 320}));
  // A page of no width gives no pen instead of a division by zero.
  EXPECT_EQ(CreatorPreviewFrame({0, 0, 10, 10}, 0).Pen, 0);
}

TEST_F(CreatorTest, NextWithoutADesignShowsOpensHintAndStays) {
  // Showing the form has disabled the main window; FormCloseQuery at the end of this test enables
  // it again.
  EXPECT_FALSE(Host.Enabled);
  EXPECT_EQ(Creator->lblCaption, "Step 1 of 4  ");
  Next.Click();
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 0);
  EXPECT_EQ(Host.Infos, std::vector<std::string>{"Open a document"});
  // A cancelled browser stays on step 1 as well.
  Creator->sBitBtn4Click();
  EXPECT_EQ(Host.Modes, std::vector<std::string>{"creator"});
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 0);
  EXPECT_FALSE(Creator->PreviewVisible);
  EXPECT_TRUE(Creator->FormCloseQuery());
  EXPECT_TRUE(Host.Enabled);
}

TEST_F(CreatorTest, UnreadableTemplateKeepsItsNameWithTheReadersErrorAndLetsTheUserGoOn) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // creator reads it.
  std::ofstream(Dir.file("broken.vsl")) << "STOR but not really a design";
  Host.Chosen = Dir.file("broken.vsl");
  Creator->sBitBtn4Click();
  ASSERT_EQ(Host.Errors.size(), 1u);
  EXPECT_NE(Host.Errors[0].find("broken.vsl"), std::string::npos);
  EXPECT_TRUE(Host.Infos.empty());
  // The name is kept although the read failed. Next asks only for a chosen design, which is why it
  // goes on to step 2 below without the hint.
  EXPECT_EQ(Creator->CreatorDesignFile, Dir.file("broken.vsl"));
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 0);
  EXPECT_FALSE(Creator->PreviewVisible);
  Next.Click();
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 1);
  EXPECT_TRUE(Host.Infos.empty());
}

TEST_F(CreatorTest, TemplateGoesToStepTwoWithoutOutlinesAndBackHidesThePreview) {
  Host.Chosen = contactCard();
  Creator->sBitBtn4Click();
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 1);
  EXPECT_TRUE(Creator->PreviewVisible);
  EXPECT_EQ(Creator->PreviewPlace.Width, 371);
  EXPECT_EQ(Creator->lblCaption, "Step 2 of 4  ");
  EXPECT_EQ(Preview.ShapeByName("obwd"), nullptr);
  // The bound texts use Liberation Sans and only the motto, which comes after them, uses DejaVu
  // Serif, so this value shows which text was taken.
  EXPECT_EQ(Creator->FontName, "DejaVu Serif");  // the last text's font
  EXPECT_EQ(previewText("motto")->GetBHandleEdgeColor(), previewText("motto")->GetFontColor());
  EXPECT_TRUE(Preview.GetReadOnly());
  EXPECT_FALSE(Preview.GetUndoEnabled());
  EXPECT_EQ(Creator->spaper, "Standard 90x50");
  // Compares only the beginning, as rfind from position 0 finds a match there or nowhere. The
  // sheet's name after the bracket comes from the paper tables and is left open.
  EXPECT_EQ(Creator->edDefaultPageWidth.rfind("90.00mm x 50.00mm  ( ", 0), 0u) << Creator->edDefaultPageWidth;
  Back.Click();
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 0);
  EXPECT_FALSE(Creator->PreviewVisible);
  // Going back hid the preview but kept the design, so Next passes step 1 without the browser and
  // without the hint.
  Next.Click();
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 1);
  EXPECT_TRUE(Host.Infos.empty());
}

TEST_F(CreatorTest, TextsFontsAndContactsReachThePreviewAndFinishHandsThemOverByPosition) {
  const std::string card = contactCard();
  Host.Chosen = card;
  // Each contact maps a field number to its text: 6 is the name and 7 the position, matching
  // sDBEdit6 and sDBEdit7 on the card.
  Host.Contacts = {{{6, "Anna Nowak"}, {7, "Designer"}}, {{6, "Piotr Lis"}, {7, "Engineer"}}};
  bool closed = false;
  Creator->OnClose = [&] { closed = true; };
  Creator->sBitBtn4Click();
  Next.Click();
  ASSERT_EQ(Creator->Wizard().CurrIndex(), 2);
  // Edits for the bound texts only: none for the logo (field 15), none for the unbound motto.
  std::array<bool, kCreatorEditCount> shown{};
  // The arrays count from 0 and the fields from 1, so sDBEdit6 is at 5 and sDBEdit7 at 6.
  shown[5] = shown[6] = true;
  EXPECT_EQ(Creator->sDBEditShown, shown);
  EXPECT_EQ(Creator->sDBEdits[5], "Your name");
  EXPECT_TRUE(Creator->datafromtableEnabled);

  // Takes the field's number, 7, and not its place in the array, 6.
  Creator->sDBEdit1Change(7, "Owner");
  EXPECT_EQ(previewText("sDBEdit7")->GetText(), u"Owner");
  // The grid copies the clicked contact only while "Data from table" is down.
  Creator->DBGrid1CellClick(2);
  // The click on record 2 changed nothing, because the button was not down yet.
  EXPECT_EQ(Creator->sDBEdits[5], "Your name");
  Creator->datafromtableClick();
  Creator->DBGrid1CellClick(2);
  EXPECT_EQ(Host.Record, 2);
  EXPECT_EQ(Creator->sDBEdits[5], "Piotr Lis");
  // Copying a contact replaces what was typed: "Owner" gives way to the contact's "Engineer".
  EXPECT_EQ(previewText("sDBEdit7")->GetText(), u"Engineer");
  Creator->cbbFontNameChange("DejaVu Sans");
  EXPECT_EQ(previewText("motto")->GetFontName(), "DejaVu Sans");

  Next.Click();
  ASSERT_EQ(Creator->Wizard().CurrIndex(), 3);
  EXPECT_EQ(Creator->PreviewPlace.Width, 470);
  EXPECT_TRUE(Finish.Enabled());
  EXPECT_FALSE(Next.Enabled());
  // With index -1 the sheet handed over is empty, the third value in PaperApplied below.
  Creator->spapernam1.Index = -1;  // no sheet chosen
  Finish.Click();
  // The main document reads the card from its file again, with "Your name" still in it, so the
  // contact's texts found there below can only have been handed over from the preview.
  EXPECT_EQ(Host.Loaded, card);
  EXPECT_EQ(Host.ModeAtLoad, "nowy");
  EXPECT_EQ(Host.PaperApplied, (std::vector<std::string>{"Standard", "Standard 90x50", ""}));
  TdtpDocument& main = Host.Main;
  // Stops here if shapes are missing, since position 4 is read below.
  ASSERT_GE(main.GetShapeCount(), 5);
  auto mainText = [&](int32_t i) { return dynamic_cast<TdtpPolygonText*>(main.GetShapes(i)); };
  EXPECT_EQ(mainText(1)->GetText(), u"Piotr Lis");
  EXPECT_EQ(mainText(2)->GetText(), u"Engineer");
  EXPECT_EQ(mainText(2)->GetFontName(), "DejaVu Sans");
  // The unbound text takes the font but keeps its own text.
  EXPECT_EQ(mainText(4)->GetText(), u"Since 1990");
  EXPECT_EQ(mainText(4)->GetFontName(), "DejaVu Sans");
  EXPECT_EQ(Host.Shown, 1);
  EXPECT_EQ(Preview.GetShapeCount(), 0);
  EXPECT_TRUE(closed);
  Creator->FormCloseQuery();
  EXPECT_EQ(Creator->CreatorDesignFile, "");
}

TEST_F(CreatorTest, ADesignsMissingFormatIsAddedOnceCancelledOrNot) {
  printing::TPaperFormat f;
  f.Vendor = "Drukarnia Łódź";
  f.LocName = "Wizytówki 85x55";
  f.Name = "A4, 2 x 5";
  f.Paper = "A4";
  f.Units = "mm";
  f.DocW = 85;
  f.DocH = 55;
  f.MLeft = 15 * printing::EmuPerMillimetre;
  f.MTop = 10 * printing::EmuPerMillimetre;
  f.NumAcross = 2;
  f.NumDown = 5;
  f.LayoutGroup = "Business Cards";
  std::vector<std::unique_ptr<TdtpShape>> shapes;
  shapes.push_back(text("sDBEdit6", 1, "Name"));
  Host.Chosen = design("own.vsl", std::move(shapes), 85, 55, &f);
  // Counted before the design is chosen, so the difference is what loading it added to the shipped
  // layouts.
  const int32_t shipped = layouts();
  Creator->sBitBtn4Click();
  EXPECT_EQ(layouts(), shipped + 1);
  EXPECT_EQ(State.CurrentVendor, "Drukarnia Łódź");
  EXPECT_EQ(Creator->cbbDefaultPageSize.Selected(), "Drukarnia Łódź");
  EXPECT_EQ(Creator->spaper, "Wizytówki 85x55");
  EXPECT_EQ(Creator->edDefaultPageWidth, "85.00mm x 55.00mm");  // no sheet part for other vendors
  EXPECT_EQ(Creator->spapernam1.Items, std::vector<std::string>{"A4, 2 x 5"});
  EXPECT_FLOAT_EQ(Preview.GetPageWidth(), 85);
  // The second load finds the format stored by the first one, so the count must stay at one more
  // than shipped.
  ASSERT_TRUE(Creator->LoadDocument(Host.Chosen));
  EXPECT_EQ(layouts(), shipped + 1);
  // Cancelling restores the main window's vendor filter and empties the preview, but the layout
  // already added stays in the table.
  Creator->sBitBtn3Click();
  EXPECT_EQ(Host.VendorFilterRestored, 1);
  EXPECT_EQ(layouts(), shipped + 1);
  EXPECT_EQ(Preview.GetShapeCount(), 0);
}

TEST_F(CreatorTest, ADesignWithoutFormatGetsTheMainWindowsName) {
  // The main window named and stored this card's format so: every "." made ",".
  printing::TPaperFormat f;
  f.Vendor = printing::StandardVendor;
  // Gives "Standard 90,50x50,80". The creator has to arrive at the same text from the page size,
  // or it would not find the row stored here.
  f.LocName = StandardFormatName(90.5, 50.8, 2);
  f.Name = "Single";
  f.Paper = "Single";
  f.Units = "mm";
  f.DocW = 90.5;
  f.DocH = 50.8;
  f.LayoutGroup = "Business Cards";
  Paper.dbf12->Insert(f.Fields());
  Paper.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  std::vector<std::unique_ptr<TdtpShape>> shapes;
  shapes.push_back(test::box(0, 0, 90.5f, 50.8f, "tlo"));
  // No format is passed, so the file names none and only its page of 90.5 x 50.8 mm can lead to
  // the stored layout.
  ASSERT_TRUE(Creator->LoadDocument(design("plain.vsl", std::move(shapes), 90.5f, 50.8f)));
  EXPECT_EQ(Creator->svendor, "Standard");
  EXPECT_EQ(Creator->spaper, "Standard 90,50x50,80");
  EXPECT_EQ(Creator->sdblselect.Selected(), "Standard 90,50x50,80");
  EXPECT_EQ(Creator->edDefaultPageWidth, "90.50mm x 50.80mm  ( Single )");
}

TEST_F(CreatorTest, ABlankDesignKeepsThePreviewsShapesAndTakesTheMainWindowsProofing) {
  std::vector<std::unique_ptr<TdtpShape>> shapes;
  auto t = text("sDBEdit6", 1, "Name");
  auto* cmyk = static_cast<TdtpCMYKEffect*>(t->EffectAddClass(TdtpCMYKEffect::StaticClass(), true));
  // Saved switched off and with no profile set here, so the values checked at the end must come
  // from the main window's proofing.
  cmyk->SetEnabled(false);
  shapes.push_back(std::move(t));
  Host.Chosen = design("blank.vsl", std::move(shapes));
  // Has to be set before the click, or the host answers null and there is nothing to take over.
  Host.ProofingShown = true;
  Creator->sBitBtn5Click();
  // This button opens the browser in a mode of its own, where sBitBtn4 uses "creator".
  EXPECT_EQ(Host.Modes, std::vector<std::string>{"creatornew"});
  EXPECT_EQ(Creator->Wizard().CurrIndex(), 1);
  auto* effect = dynamic_cast<TdtpCMYKEffect*>(previewText("sDBEdit6")->GetEffects(0));
  ASSERT_TRUE(effect);
  EXPECT_TRUE(effect->GetEnabled());
  // The effect keeps the intent as text, so index 2 arrives as "2".
  EXPECT_EQ(effect->GetIntentProfile(), "2");
  EXPECT_EQ(effect->GetDestProfile(), "/profiles/fogra.icc");
  EXPECT_TRUE(effect->GetBlackComp());
}

}  // namespace
}  // namespace vistrel::app
