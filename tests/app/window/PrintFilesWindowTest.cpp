// test-label: printfiles
// The main window offscreen as a user sending a CMYK file to a print shop meets it: the CMYK page
// starting on an sRGB profile and a real CMYK printing profile and keeping the choice for the next
// start, the export entries in the Side menu too, the CMYK export's button naming what it saves,
// and pictures in Adobe RGB and in CMYK chosen through the picture frame shown in the colours Little CMS's
// jpgicc gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <string>

#include "app/AppState.h"
#include "app/contacts/DataModule.h"
#include "app/window/MainActions.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/pictures/PictureFrame.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "printing/cmyk/CmykExportDialog.h"
#include "printing/cmyk/CmykPage.h"
#include "shapes/dtpAppServices.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// These tests drive the main window with real ICC profiles and judge the results with outside
// tools, skipping themselves where a profile or tool is missing. Two follow the choice of profile,
// through the CMYK page and through the export dialog opened from the Side menu. The other two
// follow pixels: pictures loaded through the picture frame are compared with jpgicc's output, and
// an exported TIFF is read back with ImageMagick. Each test points VISTREL_HOME at its own
// temporary folder before it opens a window, so no settings come in from elsewhere. Modal dialogs
// are worked from a timer set before the action that opens them.
const std::string kIcc = "/usr/share/color/icc/";
const std::string kCmyk = kIcc + "ghostscript/default_cmyk.icc";
const std::string kPsCmyk = kIcc + "ghostscript/ps_cmyk.icc";
const std::string kAdobe = kIcc + "colord/AdobeRGB1998.icc";

// True only when all four files are installed, as a single missing one would make some check below
// fail for a reason outside the program. gray_to_k.icc is among them because its absence from a
// list proves something only if the file is there to be found.
bool haveProfiles() {
  return fs::exists(kCmyk) && fs::exists(kPsCmyk) && fs::exists(kAdobe) &&
         fs::exists(kIcc + "ghostscript/gray_to_k.icc");
}

// Finds the page by its object name at any depth, whether or not its tab is showing, and gives
// null when there is none.
printing::TCmykPage* cmykPage(TfrmMain& window) { return window.findChild<printing::TCmykPage*>("stscmyk"); }

// The CMYK page as the user reaches it: its tab, and each tab that holds that one, brought up.
printing::TCmykPage* shownCmykPage(TfrmMain& window) {
  printing::TCmykPage* page = cmykPage(window);
  // Climbs from the page to the window. A QTabWidget keeps its pages in an inner stack, so the tab
  // widget is the grandparent of a page, not its parent; at each level where that holds, w is the
  // page to bring up. Levels without tabs are passed over.
  for (QWidget* w = page; w && w != &window; w = w->parentWidget())
    if (QWidget* stack = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(w);
  return page;
}

TEST(PrintFilesWindow, TheCmykPageStartsOnRealProfilesAndKeepsTheChoice) {
  if (!haveProfiles()) GTEST_SKIP() << "the profile packages are missing";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  TDataModule data;
  {
    // The inner block ends the first run, window and TAppState both, before the second starts. The
    // choice checked at the end therefore cannot come from the first run's TAppState.
    TAppState state;
    auto window = test::OpenMainWindow({}, data, state);
    ASSERT_NE(cmykPage(*window), nullptr);
    // The start lists no profile: that is the page's work when it is first shown.
    EXPECT_EQ(cmykPage(*window)->scmykprofilnew->count(), 0);
    printing::TCmykPage* page = shownCmykPage(*window);
    EXPECT_EQ(page->scmykprofilnew->SelectedFile(), kCmyk);
    // This profile lies in the same folder as the two CMYK ones and is known to exist, yet the
    // CMYK list must not offer it.
    EXPECT_EQ(page->scmykprofilnew->findData(QString::fromStdString(kIcc + "ghostscript/gray_to_k.icc")), -1);
    // Only the word is looked for, in either case, because the description of the sRGB profile
    // that is picked depends on what is installed.
    EXPECT_NE(page->srgbprofilnew->currentText().toLower().indexOf("srgb"), -1)
        << page->srgbprofilnew->currentText().toStdString();
    // Two profiles of one description show their file names.
    const int adobe = page->srgbprofilnew->findData(QString::fromStdString(kAdobe));
    // findData gives -1 for a file that is not listed, so the index is checked before it is used.
    ASSERT_GE(adobe, 0);
    EXPECT_TRUE(page->srgbprofilnew->itemText(adobe).endsWith("(AdobeRGB1998.icc)"))
        << page->srgbprofilnew->itemText(adobe).toStdString();
    const int other = page->scmykprofilnew->findData(QString::fromStdString(kPsCmyk));
    ASSERT_GE(other, 0);
    page->scmykprofilnew->setCurrentIndex(other);
    // Qt sends activated only when a user picks an entry, not from setCurrentIndex, so the test
    // sends it by hand to have the choice taken as a user's.
    emit page->scmykprofilnew->activated(other);
    window->close();
  }
  TAppState state;
  auto window = test::OpenMainWindow({}, data, state);
  // default_cmyk.icc was the first run's starting choice, so finding ps_cmyk.icc here shows that
  // the pick was kept and not merely the default made again.
  EXPECT_EQ(shownCmykPage(*window)->scmykprofilnew->SelectedFile(), kPsCmyk);
}

TEST(PrintFilesWindow, TheSideMenuHoldsTheExportsAndTheCmykButtonNamesItsFormat) {
  if (!haveProfiles()) GTEST_SKIP() << "the profile packages are missing";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  TDataModule data;
  TAppState state;
  auto window = test::OpenMainWindow({}, data, state);
  QMenu* side = MainMenu(*window, TMainMenu::mmSide);
  ASSERT_NE(side, nullptr);
  QMenu* exports = side->findChild<QMenu*>("ExportAsImage2");
  ASSERT_NE(exports, nullptr);
  EXPECT_EQ(exports->title(), "Export as Image...");
  QStringList entries;
  for (QAction* a : exports->actions()) entries << a->text();
  // The comparison covers order as well as wording, and an extra entry fails it too.
  EXPECT_EQ(entries, (QStringList{"300 DPI", "600 DPI", "1200 DPI"}));
  QAction* cmyk = nullptr;
  for (QAction* a : side->actions())
    if (a->objectName() == "CMYKExport2") cmyk = a;
  ASSERT_NE(cmyk, nullptr);
  EXPECT_EQ(cmyk->text(), "CMYK Export");

  // Filled while the dialog is open and checked after trigger returns, when the dialog is closed
  // and its widgets should no longer be read. A string left empty means that its step was not
  // reached or its widget not found.
  std::string shown, onTiff, rgbChosen, cmykChosen;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    shown = dialog->objectName().toStdString();
    auto* button = dialog->findChild<QPushButton*>("sButton1");
    auto* combo = dialog->findChild<printing::TProfileCombo*>("scmykprofil");
    rgbChosen = dialog->findChild<printing::TProfileCombo*>("srgbprofil")->SelectedFile();
    cmykChosen = combo ? combo->SelectedFile() : std::string();
    // The button's text is read only after the TIFF click, since the text follows the chosen
    // format.
    for (QRadioButton* r : dialog->findChildren<QRadioButton*>())
      if (r->text() == "TIFF") r->click();
    onTiff = button ? button->text().toStdString() : std::string();
    dialog->close();
  });
  cmyk->trigger();
  EXPECT_EQ(shown, "ExportCMYK");
  EXPECT_EQ(onTiff, "Save as TIFF (CMYK)");
  EXPECT_EQ(cmykChosen, kCmyk);
  // The dialog must start on the same RGB profile as the page has, whichever one that is on this
  // machine.
  EXPECT_EQ(rgbChosen, cmykPage(*window)->srgbprofilnew->SelectedFile());
}

TEST(PrintFilesWindow, AdobeRgbAndCmykPicturesShowTheColoursJpgiccGives) {
  // PIL makes the test pictures and jpgicc both writes the CMYK one and judges the results. The
  // shell's command -v ends with 0 only when the program is found.
  const std::string python = test::PythonWith("PIL");
  if (!haveProfiles() || python.empty() || std::system("command -v jpgicc > /dev/null") != 0)
    GTEST_SKIP() << "PIL, liblcms2-utils or the profile packages are missing";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string adobe = dir.file("adobe.jpg"), plain = dir.file("plain.jpg"), cmyk = dir.file("cmyk.jpg");
  std::string out;
  // Both files get the same numbers, (200, 30, 30) on the left half and (20, 90, 220) on the
  // right, but only one carries the Adobe RGB profile, under which they mean other colours than in
  // sRGB. Full quality without subsampling keeps the halves flat and the edge at x = 20 sharp. The
  // plain file serves only as the source of the CMYK one.
  ASSERT_TRUE(test::RunCommand(
      python +
          " -c \"from PIL import Image; im = Image.new('RGB', (40, 20), (200, 30, 30)); "
          "im.paste((20, 90, 220), (20, 0, 40, 20)); im.save('" +
          adobe + "', quality=100, subsampling=0, icc_profile=open('" + kAdobe + "', 'rb').read()); im.save('" +
          plain + "', quality=100, subsampling=0)\" 2>&1",
      out))
      << out;
  // A CMYK JPEG with its printing profile, as jpgicc writes one.
  ASSERT_TRUE(test::RunCommand("jpgicc -q 100 -e -o '" + kCmyk + "' '" + plain + "' '" + cmyk + "' 2>&1", out))
      << out;

  // A card with a picture, which the user changes through the picture frame.
  const std::string design = dir.file("picture.vsl");
  test::MakePictureCard(design, 40, 20, 12, 30, 40, 20);
  TDataModule data;
  TAppState state;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  std::string chosen;
  TdtpAppServices services;
  services.Document = [&doc] { return static_cast<IdtpPageDocument*>(&doc); };
  // Takes chosen by reference, so each round of the loop below only has to set it before clicking
  // Change.
  services.OpenPicture = [&](const std::string&) -> std::optional<std::string> { return chosen; };
  TdtpAppServicesScope scope(services);
  // jpgicc takes each file's own profile to sRGB (ghostscript's and Little CMS's agree on Adobe RGB's
  // colours; a CMYK profile's tables are judged against Little CMS's own sRGB, as the picture loads).
  for (const auto& [file, srgb] : {std::pair{adobe, kIcc + "ghostscript/srgb.icc"}, std::pair{cmyk, std::string("*sRGB")}}) {
    const std::string judged = dir.file("judged.jpg");
    ASSERT_TRUE(test::RunCommand("jpgicc -q 100 -o '" + srgb + "' '" + file + "' '" + judged + "' 2>&1", out)) << out;
    imaging::TIEBitmap reference;
    {
      // The block closes the stream before the next round writes judged.jpg anew under the same
      // name.
      rtl::TFileStream in(judged, rtl::fmOpenRead);
      imaging::TIOParams params;
      imaging::LoadImageFromStream(in, reference, params);
    }
    chosen = file;
    test::SelectOnly(doc, 0);
    // Looked up in each round, after the selection, instead of keeping a pointer from before the
    // last change.
    editors::TfrBitmapShape* frame = test::PictureFrameOf(*window);
    ASSERT_NE(frame, nullptr);
    frame->ChangeButton().click();
    auto* crop = dynamic_cast<TdtpCropBitmap*>(doc.GetShapes(0));
    ASSERT_NE(crop, nullptr);
    const std::unique_ptr<gr32::TBitmap32> picture = test::PictureOf(*crop);
    ASSERT_EQ(picture->GetWidth(), 40);
    // One column well inside each half, away from the edge at 20 where JPEG could mix the two
    // colours; row 10 is the middle of the height.
    for (int x : {5, 30}) {
      const gr32::TColor32 got = picture->GetPixel(x, 10);
      // The reference has three bytes a pixel with blue first, so x = 30 starts at byte 90 and
      // want[2] is its red. The picture's pixel is one number with red in bits 16 to 23. A
      // difference of up to 3 is allowed because the reference has itself been through a lossy
      // JPEG.
      const uint8_t* want = reference.ScanLine(10) + x * 3;
      EXPECT_NEAR(int((got >> 16) & 0xFF), want[2], 3) << file << " " << x;
      EXPECT_NEAR(int((got >> 8) & 0xFF), want[1], 3) << file << " " << x;
      EXPECT_NEAR(int(got & 0xFF), want[0], 3) << file << " " << x;
    }
  }
}

TEST(PrintFilesWindow, ACmykTiffFromTheSideMenuPrintsBlackWithBlackInkAndCarriesItsProfile) {
  // Only convert is looked for, as identify comes with it in ImageMagick.
  if (!haveProfiles() || std::system("command -v tificc > /dev/null && command -v convert > /dev/null") != 0)
    GTEST_SKIP() << "liblcms2-utils, ImageMagick or the profile packages are missing";
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  TDataModule data;
  TAppState state;
  auto window = test::OpenMainWindow({}, data, state);
  TdtpDocument& doc = window->Document();
  TdtpPage& page = *doc.GetCurrentPage();
  auto box = std::make_unique<TdtpRectangleShape>();
  // A black box without outline over the left half of the page, at its full height; the pixel read
  // at the end must fall inside it.
  box->SetDocBounds(page.GetDocLeft(), page.GetDocTop(), page.GetDocWidth() / 2, page.GetDocHeight());
  box->SetUseFill(true);
  box->SetUseOutline(false);
  box->SetFillColor(0);
  doc.ShapeAdd(std::move(box));
  QAction* cmyk = nullptr;
  for (QAction* a : MainMenu(*window, TMainMenu::mmSide)->actions())
    if (a->objectName() == "CMYKExport2") cmyk = a;
  ASSERT_NE(cmyk, nullptr);
  const std::string target = dir.file("card.tif");
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<printing::TExportCMYK*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Answers the question for a file name with target, so no save dialog opens on top of this one
    // and waits for a user.
    dialog->Host().AskSaveFile = [&](bool, const std::string&) { return target; };
    // The format and semprof are set before sButton1 is clicked, because that click starts the
    // export.
    dialog->FTiff->click();
    dialog->semprof->setChecked(true);
    dialog->sButton1->click();
    // The export's tool must have ended before the dialog closes, as the file is looked for right
    // after trigger returns.
    dialog->WaitForTool();
    dialog->close();
  });
  cmyk->trigger();
  ASSERT_TRUE(fs::exists(target));
  std::string out;
  // Prints the colour space and the description of the embedded profile with a space between, so
  // one comparison proves both; a file without a profile could not give the second part.
  ASSERT_TRUE(test::RunCommand("identify -format '%[colorspace] %[icc:description]' '" + target + "'", out));
  EXPECT_EQ(out, "CMYK Artifex CMYK SWOP Profile");
  // Reads the single pixel 20 across and 20 down. ImageMagick gives each ink as 0 to 1, and
  // int(255*v+0.5) rounds it to a byte: 1 becomes 255.5 and then 255, 0 becomes 0.5 and then 0.
  ASSERT_TRUE(test::RunCommand("convert '" + target +
                                   "' -crop 1x1+20+20 -format '%[fx:int(255*u.c+0.5)] %[fx:int(255*u.m+0.5)] "
                                   "%[fx:int(255*u.y+0.5)] %[fx:int(255*u.k+0.5)]' info:",
                               out));
  // Black must be full black ink and nothing else; a black mixed from several inks would show
  // values above 0 in the first three places.
  EXPECT_EQ(out, "0 0 0 255");
}

}  // namespace
}  // namespace vistrel::app
