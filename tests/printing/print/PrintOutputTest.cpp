// test-label: printoutput
// The main window's print preview on the project's CUPS queues, as a user printing a team's cards
// meets it: white letters on a dark card readable at the fitted zoom whatever the printer's
// resolution, the system's default printer first, cut marks only where the printer prints, the
// card's band reaching the bleed after a change of format, and a deleted format never switching
// the card silently.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtPrinterQueues.h"
#include "printing/paper/FormatEditor.h"
#include "printing/paper/FormatEditorDialog.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "printing/print/PreviewPrinting.h"
#include "printing/print/PrintPreview.h"
#include "printing/print/PrinterSetup.h"
#include "printing/sheets/CutMarks.h"
#include "printing/sheets/PreviewSheets.h"
#include "printing/sheets/SheetLayout.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/printing/print/CupsTestQueue.h"
#include "tests/printing/print/CurrentCardFormat.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

// The byte order puts red last, so this is red 0x1E, green 0x3A, blue 0x5F: the colour the zoom
// test writes as qRgb(0x1E, 0x3A, 0x5F), and the fill by which the bleed test finds the template's
// band.
constexpr vcl::TColor kNavy = 0x5F3A1E;  // 0x00BBGGRR

// A main window on a temporary home and print spool. Tests change the document or the format
// through the window, then hand inPreview a check that runs while the preview is open. Members are
// destroyed in reverse order, so the window goes before the data and state it was opened with.
struct PrintOutputWindow : ::testing::Test {
  vistrel::test::TempDir dir;
  // Optional because it needs a path under dir, and because TearDown must end it at a chosen
  // moment, after the window is closed.
  std::optional<vistrel::test::TCupsTestSpool> spool;
  app::TAppState state;
  app::TDataModule data;
  std::unique_ptr<app::TfrmMain> window;

  void SetUp() override {
    spool.emplace(dir.file("spool"));
    // Set before the window opens, so that whatever is read from VISTREL_HOME at start comes from
    // the temporary directory.
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = vistrel::test::OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then there may be no window to close.
    if (window) vistrel::test::CloseWindowUnsaved(window);
    spool.reset();
  }
  // True when both queues the tests name are installed. A test that gets false returns at once and
  // passes, unless VISTREL_REQUIRE_CUPS is set, to whatever value: then the missing queue is a
  // failure.
  bool haveQueues() {
    const std::vector<print::TPrinterQueue> queues = qt::InstalledPrinterQueues();
    for (const char* name : {"VistrelPDF", "VistrelOptions"})
      if (std::none_of(queues.begin(), queues.end(), [&](const print::TPrinterQueue& q) { return q.Name == name; })) {
        if (std::getenv("VISTREL_REQUIRE_CUPS")) ADD_FAILURE() << "no queue " << name << "; start scripts/cups_test_server";
        return false;
      }
    return true;
  }

  // Runs check inside the preview once its sheets are built, then closes it.
  void inPreview(const std::function<void(TfrmPrintPreview&, TPreviewPrinting&)>& check) {
    bool ran = false;
    // Queued before the action is triggered, because trigger() comes back only when the preview
    // closes. The timer therefore fires inside the preview's own event loop, and the locals it
    // holds by reference are still alive.
    QTimer::singleShot(0, window.get(), [&] {
      TfrmPrintPreview* preview = nullptr;
      vistrel::test::WaitForEvents([&] {
        for (QDialog* d : window->findChildren<QDialog*>("frmPrintPreview"))
          if (d->isVisible()) preview = static_cast<TfrmPrintPreview*>(d);
        // A visible window is not enough: the first sheet must hold something and the build must
        // have ended, or the check would read cells that are not there yet.
        return preview && preview->Sheets().ilepage[0] != 0 && !preview->Busy();
      });
      if (!preview) return;
      TPreviewPrinting* printing = nullptr;
      // The printing object is found among the preview's children by its type, so no name or
      // accessor is needed for it.
      for (QObject* o : preview->children())
        if (auto* p = dynamic_cast<TPreviewPrinting*>(o)) printing = p;
      if (printing) check(*preview, *printing);
      ran = true;
      // A failed ASSERT inside check returns from check alone, so this line is still reached and
      // trigger() can return. The call goes through QDialog, where reject() is public.
      static_cast<QDialog*>(preview)->reject();
    });
    window->findChild<QAction*>("acprintpreview")->trigger();
    EXPECT_TRUE(ran) << "the print preview never showed its sheets";
  }

  static void choosePrinter(TfrmPrintPreview& preview, const std::string& name) {
    QComboBox* list = preview.sPrinterList1;
    const int index = list->findText(QString::fromStdString(name));
    ASSERT_GE(index, 0) << name;
    list->setCurrentIndex(index);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so a slot tied to it
    // would miss the new printer without this.
    emit list->activated(index);
  }

  // The printer's resolution chosen in "Printer Settings", as the user chooses it.
  static void chooseResolution(TfrmPrintPreview& preview, TPreviewPrinting& printing, int32_t dpi) {
    // The hook is called with the dialog before it is answered. It stays set after this method
    // returns, so dpi is captured by value; the next call replaces the hook.
    printing.BeforePrinterSettings = [dpi](QDialog& dialog) {
      auto* resolution = dialog.findChild<QComboBox*>("Resolution");
      ASSERT_NE(resolution, nullptr);
      // Looked up by the item's data, the plain number, so the test does not depend on how the
      // list words a resolution.
      const int at = resolution->findData(dpi);
      ASSERT_GE(at, 0) << dpi;
      resolution->setCurrentIndex(at);
      // Accepting has to wait for the dialog's event loop, so it is queued. With the dialog as
      // context, the timer is dropped if the dialog goes first.
      QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    };
    preview.sBtnPrinterSettings->click();
    vistrel::test::WaitForEvents([&] { return !preview.Busy(); });
  }

  // The shape of that name on the first sheet, or null. It belongs to the preview's sheet, so the
  // margin test asks for it again after a change instead of keeping the pointer.
  static TdtpShape* cell(TfrmPrintPreview& preview, const std::string& name) {
    TdtpPage& sheet = *preview.Sheets().Sheets().GetPages(0);
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i)
      if (sheet.GetShapes(i)->GetName() == name) return sheet.GetShapes(i);
    return nullptr;
  }

  // Answers the next message box over the windows named in under with the button of that caption,
  // keeping the box's text in asked.
  void answerBox(std::vector<std::string>& asked, const std::string& button, const QString& under) {
    // Call this before the action that opens the box, since that action blocks until the box is
    // answered. One call answers one box. asked is held by reference and must outlive the timer;
    // button and under are copied.
    QTimer::singleShot(0, window.get(), [&asked, button, under] {
      QWidget* box = nullptr;
      vistrel::test::WaitForEvents([&] {
        box = QApplication::activeModalWidget();
        // The preview or the editor is itself the active modal window until the box appears over
        // it, so its name is excluded here.
        return box && box->objectName() != under;
      });
      if (!box || box->objectName() == under) return;
      if (auto* text = box->findChild<QLabel*>("Message")) asked.push_back(text->text().toStdString());
      for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text().remove('&') == QString::fromStdString(button)) {
          b->click();
          return;
        }
      // With no button of that caption the box is closed all the same, so the action waiting
      // behind it can return and the test can fail on its own checks.
      box->close();
    });
  }

  // The click takes no argument, so vendor, model and print layout must be in the state before it.
  void useFormat(const std::string& model) {
    state.CurrentVendor = "Standard";
    state.CurrentPaperModel = model;
    state.CurrentPaperPrint = "A4, 10 per sheet";
    window->Paper().sdblselectClick();
  }
};

// qGray weighs the channels as (11 R + 16 G + 5 B) / 32. Navy gives (330 + 928 + 475) / 32 = 54
// and white gives 255.
int luma(QRgb c) { return qGray(c); }

// --- the sheet image at the fitted zoom --------------------------------------------------------------

TEST_F(PrintOutputWindow, WhiteLettersOnANavyCardHoldAtTheFittedZoomAt300And1200Dpi) {
  if (!haveQueues()) return;
  TdtpDocument& doc = window->Document();
  TdtpPage& page = *doc.GetPages(0);
  const float w = page.GetPageWidth(), h = page.GetPageHeight();
  auto ground = std::make_unique<TdtpRectangleShape>();
  ground->SetDocBounds(0, 0, w, h);
  ground->SetFillColor(kNavy);
  ground->SetUseOutline(false);
  doc.ShapeAdd(std::move(ground));
  // The company line: 6 pt white capitals.
  constexpr float kLeft = 6, kTop = 30, kWidth = 78, kHeight = 4;
  auto line = std::make_unique<TdtpTextShape>();
  line->SetDocBounds(kLeft, kTop, kWidth, kHeight);
  line->SetFontName("DejaVu Sans");
  line->SetFontHeightPts(6);
  line->SetFontColor(0xFFFFFF);
  line->SetText(u"ORVANE PRINT HOUSE WARSZAWA");
  doc.ShapeAdd(std::move(line));

  inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting& printing) {
    choosePrinter(preview, "VistrelOptions");
    for (const int32_t dpi : {300, 1200}) {
      SCOPED_TRACE(dpi);
      chooseResolution(preview, printing, dpi);
      ASSERT_EQ(printing.Setup().Settings().Resolution, dpi);
      TSheetImageView& view = *preview.ImageEnView1;
      const QImage& full = view.Image();
      ASSERT_FALSE(full.isNull());
      const int zoom = view.Zoom();
      // The comparison is about a reduced image. At 100 or more there would be no averaging of
      // letters to measure against.
      ASSERT_LT(zoom, 100);
      // Whole pixels, rounded down. A sheet 2480 pixels wide at zoom 30 gives tw = 744.
      const int tw = full.width() * zoom / 100, th = full.height() * zoom / 100;
      const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
      // The image is expected centred in the view, so pixel x of the averaged copy is pixel x + ox
      // of the grab. A view 800 wide with tw = 744 gives ox = 28.
      const int ox = (view.width() - tw) / 2, oy = (view.height() - th) / 2;
      // What an averaging filter gives: every letter as light as its share of the pixel.
      const QImage averaged = full.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      // Pixels per millimetre in the reduced image: 744 over a 210 mm sheet is about 3.54.
      const double perMm = double(tw) / preview.Sheets().Sheets().GetPages(0)->GetPageWidth();
      const TdtpShape* card = cell(preview, "vlx1");
      ASSERT_NE(card, nullptr);
      // The text's strip in pixels, from the cell's place on the sheet plus the text's place on
      // the card. With the cell at 15 mm and 3.54 pixels per millimetre, x0 = 21 mm = 74 and x1 =
      // 99 mm = 350, plus 1 so the cut-off fraction is still covered.
      const int x0 = int((card->GetDocLeft() + kLeft) * perMm), x1 = int((card->GetDocLeft() + kLeft + kWidth) * perMm) + 1;
      const int y0 = int((card->GetDocTop() + kTop) * perMm), y1 = int((card->GetDocTop() + kTop + kHeight) * perMm) + 1;
      int64_t shownLight = 0, averagedLight = 0, letters = 0;
      const int navy = luma(qRgb(0x1E, 0x3A, 0x5F));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const int s = luma(shown.pixel(x + ox, y + oy)), a = luma(averaged.pixel(x, y));
          // Light counts only above the navy ground, so a darker pixel adds nothing and cannot
          // cancel a light one.
          shownLight += std::max(0, s - navy);
          averagedLight += std::max(0, a - navy);
          // More than 100 above navy is over 154, about halfway from 54 to white's 255. Pixels
          // that are merely tinted do not count as letters.
          letters += s > navy + 100;
        }
      // Without this, a strip that missed the text would give 0 on both sides and the next check
      // would pass.
      EXPECT_GT(averagedLight, 0);
      EXPECT_GE(shownLight, averagedLight) << "the preview darkens the white line";
      EXPECT_GE(letters, 20) << "the line's letters are not to be seen";
      if (dpi == 300 || dpi == 1200) {
        const std::string name = "preview-" + std::to_string(dpi) + ".png";
        view.grab().save(QString::fromStdString(vistrel::test::ArtefactFile("printoutput", name)));
      }
    }
  });
}

// --- the printer the preview starts on ----------------------------------------------------------------

TEST_F(PrintOutputWindow, ThePreviewStartsOnTheSystemsDefaultPrinter) {
  if (!haveQueues()) return;
  std::string defaultQueue;
  for (const print::TPrinterQueue& q : qt::InstalledPrinterQueues())
    if (q.IsDefault) defaultQueue = q.Name;
  if (defaultQueue.empty()) GTEST_SKIP() << "the test server names no default printer";
  std::string out;
  // CUPS is asked directly as well, so IsDefault is compared with the system's own answer and not
  // just with itself.
  vistrel::test::RunCommand("lpstat -d", out);
  ASSERT_NE(out.find(defaultQueue), std::string::npos) << out;
  // If the default queue came first in the list, a preview that simply took the first entry would
  // pass too.
  ASSERT_NE(qt::InstalledPrinterQueues().front().Name, defaultQueue) << "the test needs another queue first";
  inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting& printing) {
    // Both are checked because the printer in use and the name in the list are held in different
    // objects.
    EXPECT_EQ(printing.Setup().PrinterName(printing.Setup().PrinterIndex()), defaultQueue);
    EXPECT_EQ(preview.sPrinterList1->currentText().toStdString(), defaultQueue);
  });
}

// --- cut marks and the printable area --------------------------------------------------------------

TEST_F(PrintOutputWindow, CutMarksStayInsideThePrintableAreaTheQueueReports) {
  if (!haveQueues()) return;
  inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting& printing) {
    choosePrinter(preview, "VistrelPDF");
    preview.srd[0]->click();
    // A click toggles the box, so it is clicked only when it is off.
    if (!preview.chbDrawCutmarks->isChecked()) preview.chbDrawCutmarks->click();
    // A top margin of 4 mm: type 1 marks would begin 2 mm above the sheet.
    QDoubleSpinBox* top = preview.FEdits[size_t(TFormatLength::flMTop)];
    top->setValue(4);
    vistrel::test::WaitForEvents([&] { return !preview.Busy(); });
    const print::TPrinterMetrics m = printing.Setup().Metrics();
    // The metrics are in device dots, turned into millimetres as dots * 25.4 / dpi: an offset of
    // 50 dots at 360 dpi is 3.53 mm. The offset is the border the printer leaves, and the far
    // edges are the offset plus the printable size.
    const double left = m.PhysicalOffsetX * 25.4 / m.DpiX, topMm = m.PhysicalOffsetY * 25.4 / m.DpiY;
    const double right = left + m.PageWidth * 25.4 / m.DpiX, bottom = topMm + m.PageHeight * 25.4 / m.DpiY;
    TdtpPage& sheet = *preview.Sheets().Sheets().GetPages(0);
    int32_t marks = 0;
    // Starts beyond any sheet coordinate, so with no marks found the last check fails.
    double highest = 1e9;
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i) {
      auto* line = dynamic_cast<TdtpLineShape*>(sheet.GetShapes(i));
      if (!line || line->GetName() != "cutmarks") continue;
      ++marks;
      // The area is a rectangle, so a straight line with both ends inside lies wholly inside. The
      // 1e-3 allows for the points being floats.
      for (int32_t p = 0; p < 2; ++p) {
        const TFloatPoint at = line->GetPoints(p);
        EXPECT_GE(at.X, left - 1e-3);
        EXPECT_LE(at.X, right + 1e-3);
        EXPECT_GE(at.Y, topMm - 1e-3);
        EXPECT_LE(at.Y, bottom + 1e-3);
        highest = std::min(highest, double(at.Y));
      }
    }
    // The loop above would pass on a sheet without marks; this shows there was something to check.
    EXPECT_GT(marks, 20);
    // The top marks are there, shortened to the area's edge.
    EXPECT_NEAR(highest, topMm, 1e-3);
  });
}

TEST(PrintOutputMarks, AMarkPastThePrintableAreaIsShortenedOrLeftOut) {
  // The area a printer with a 3.53 mm border leaves on A4.
  const double l = 3.53, t = 3.53, r = 210 - 3.53, b = 297 - 3.53;
  // Marks are X0, Y0, X1, Y1 in millimetres, and an empty kept means the mark is dropped. The one
  // from -2 to 5.5 is cut at 3.53 and keeps 1.97 mm. The one from 2.44 to 4 would keep 0.47 mm,
  // under the one millimetre needed, so nothing is left of it.
  const struct {
    const char* what;
    TCutMark mark;
    std::vector<TCutMark> kept;
  } cases[] = {
      {"inside", {10, 10, 10, 15}, {{10, 10, 10, 15}}},
      {"from above the border", {10, -2, 10, 3.5f + 2}, {{10, float(t), 10, 5.5f}}},
      {"into the right border", {205, 40, 211, 40}, {{205, 40, float(r), 40}}},
      {"left with less than a millimetre", {10, 2.44f, 10, 4}, {}},
      {"wholly in the border", {1, 10, 3, 10}, {}},
      {"beside the area", {2, 10, 2, 20}, {}},
  };
  for (const auto& c : cases) {
    // r and b are the far edges, 206.47 and 293.47, not a width and a height.
    const std::vector<TCutMark> kept = MarksInPrintableArea({c.mark}, l, t, r, b);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(kept.size(), c.kept.size()) << c.what;
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_NEAR(kept[i].X0, c.kept[i].X0, 1e-4) << c.what;
      EXPECT_NEAR(kept[i].Y0, c.kept[i].Y0, 1e-4) << c.what;
      EXPECT_NEAR(kept[i].X1, c.kept[i].X1, 1e-4) << c.what;
      EXPECT_NEAR(kept[i].Y1, c.kept[i].Y1, 1e-4) << c.what;
    }
  }
}

// --- the bleed after a change of format --------------------------------------------------------------

TEST_F(PrintOutputWindow, TheTemplatesBandReachesTheBleedAfterATallerFormat) {
  if (!haveQueues()) return;
  const std::string contactCard = app::ShippedContent(state.AppFolder, "Vistrel templates") + "Business cards/Contact card.vsl";
  window->OpenForwardedFile(contactCard);
  // Shows that the template was really opened; otherwise the rest would measure whatever document
  // the window started with.
  ASSERT_EQ(window->Files().FileName(), contactCard);
  // The bleed is typed and then entered, and must be in the state before the format changes, since
  // the page heights expected below include it.
  window->PaperPage().spinbleed->OnTyped("3");
  window->PaperPage().spinbleed->OnEnter();
  ASSERT_FLOAT_EQ(state.BleedMm, 3);
  useFormat("Standard 85x55");
  TdtpPage& card = *window->Document().GetPages(0);
  // 55 mm plus a 3 mm bleed at the top and bottom.
  ASSERT_NEAR(card.GetPageHeight(), 61, 1e-3);
  inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting&) {
    const gr32::TBitmap32* image = preview.Sheets().SideImage(0);
    ASSERT_NE(image, nullptr);
    // The scale comes from the bitmap's own width over the sheet's width, so the test holds at any
    // image resolution.
    const double perMm = image->GetWidth() / double(preview.Sheets().Sheets().GetPages(0)->GetPageWidth());
    const TdtpShape* first = cell(preview, "vlx1");
    ASSERT_NE(first, nullptr);
    // The cell is as high as the page with its bleed, so its lower edge is the bleed edge the
    // distances below are measured from.
    ASSERT_NEAR(first->GetDocHeight(), 61, 1e-3);
    // Down the middle of the card, through the band to the bleed's edge: the band's colour.
    const int x = int((first->GetDocLeft() + 45) * perMm);
    // The first three heights lie within the 3 mm bleed, the last one above the cut line, so a
    // band that stopped at the cut would fail at the lower ones.
    for (const double fromBottom : {0.3, 1.5, 2.7, 4.5}) {
      const int y = int((first->GetDocTop() + first->GetDocHeight() - fromBottom) * perMm);
      const gr32::TColor32 c = image->GetPixel(x, y);
      // The three channels add up to less than 330. Navy adds up to 183 and white to 765, so bare
      // paper fails while a slightly blended navy passes.
      EXPECT_LT(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF), 3 * 110) << fromBottom << " mm above the bleed edge";
    }
  });
  // And back to the lower format: the band ends at the bleed edge again, not past it by more.
  useFormat("Standard 90x50");
  // 50 mm plus twice the 3 mm bleed. card still refers to the page taken before the format
  // changed.
  ASSERT_NEAR(card.GetPageHeight(), 56, 1e-3);
  for (int32_t i = 0; i < card.GetShapeCount(); ++i)
    if (auto* band = dynamic_cast<TdtpRectangleShape*>(card.GetShapes(i)); band && band->GetFillColor() == kNavy) {
      EXPECT_GE(band->GetDocTop() + band->GetDocHeight(), 56 - 1e-3);
    }
  window->Document().SetModified(false);
}

// --- the margins ------------------------------------------------------------------------------------

TEST_F(PrintOutputWindow, AMarginBelowNoughtIsRefusedWithTheProgramsMessageInTheUsersNumbers) {
  if (!haveQueues()) return;
  const struct {
    const char* language;
    const char* typed;
    double taken;
    const char* separator;
  } languages[] = {{"english.lng", "12.5", 12.5, "."}, {"polish.lng", "7,5", 7.5, ","}};
  // Each language gets a preview of its own, opened after the switch, so its messages and number
  // fields are made in that language.
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    ASSERT_TRUE(vistrel::test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/" + std::string(l.language)));
    inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting&) {
      QDoubleSpinBox& left = *preview.FEdits[size_t(TFormatLength::flMLeft)];
      db::TTable& format = *data.Paper.dbf12;
      // Kept for two uses: to show that the refused value was not written, and to put the margin
      // back before the next language's turn.
      const int64_t stored = format.AsInteger("MLEFT");
      const float cardLeft = cell(preview, "vlx1")->GetDocLeft();
      std::vector<std::string> asked;
      // Queued before the keys are sent, because the Return key opens a modal box. The preview is
      // modal too, hence its name as the window to pass over.
      answerBox(asked, "OK", "frmPrintPreview");
      left.selectAll();
      vistrel::test::TypeKeys(left, "-20");
      vistrel::test::PressKey(left, Qt::Key_Return);
      vistrel::test::WaitForEvents([&] { return !asked.empty() && !preview.Busy(); });
      ASSERT_EQ(asked.size(), 1u) << "refused without a word";
      // The range said as the language writes numbers: "0.0 and 120.0" or "0,0 and 120,0".
      EXPECT_NE(asked[0].find("-20"), std::string::npos) << asked[0];
      EXPECT_NE(asked[0].find(std::string("120") + l.separator), std::string::npos) << asked[0];
      // The other language's separator must be absent: no "120," in the English text and no "120."
      // in the Polish one.
      EXPECT_EQ(asked[0].find(std::string("120") + (l.separator[0] == '.' ? "," : ".")), std::string::npos) << asked[0];
      // A refusal leaves three things alone: the stored margin, the card's place on the sheet and
      // a field that shows no negative number.
      EXPECT_EQ(format.AsInteger("MLEFT"), stored);
      EXPECT_FLOAT_EQ(cell(preview, "vlx1")->GetDocLeft(), cardLeft);
      EXPECT_GE(left.value(), 0);
      // A margin written as the language writes it is taken.
      left.selectAll();
      vistrel::test::TypeKeys(left, l.typed);
      vistrel::test::PressKey(left, Qt::Key_Return);
      vistrel::test::WaitForEvents([&] { return !preview.Busy(); });
      EXPECT_EQ(asked.size(), 1u) << asked.back();
      // The table stores lengths as whole numbers, EmuPerMillimetre to the millimetre, so both
      // "12.5" and "7,5" must arrive as their full value and not lose the fraction.
      EXPECT_EQ(format.AsInteger("MLEFT"), int64_t(l.taken * EmuPerMillimetre));
      format.Update({{"MLEFT", db::TFieldValue{stored}}});
    });
  }
  // LangManager() is shared by the whole program, so the Polish of the last round would otherwise
  // stay in force.
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
}

// --- a deleted format ----------------------------------------------------------------------------------

TEST_F(PrintOutputWindow, OkAfterTheCardsFormatWasDeletedAsksBeforeTheCardTakesAnother) {
  const TPaperFormat f = test::MakeCardFormatCurrent(*window, data, state, "Drukarnia Test");
  ASSERT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 85, 1e-3);

  std::vector<std::string> asked;
  // The format editor is the modal window beneath these boxes. Each call must come right before
  // the click whose question it answers.
  auto answer = [&](const std::string& button) { answerBox(asked, button, "AddFormat1"); };
  // False until the timer has got as far as the second question, so an editor that did not open
  // cannot pass.
  bool stayed = false;
  float widthAfterNo = 0;
  QTimer::singleShot(0, window.get(), [&] {
    QDialog* editor = nullptr;
    vistrel::test::WaitForEvents([&] { return (editor = window->findChild<QDialog*>("AddFormat1")) && editor->isVisible(); });
    if (!editor || !editor->isVisible()) return;
    auto& d = *static_cast<TAddFormat1*>(editor);
    answer("Yes");
    d.sBitBtn7->click();  // Delete
    // Ok on the layout the list shows now: a question, and No keeps the card as it is.
    answer("No");
    d.sBitBtn1->click();
    // Read between the two answers: after No the editor must still be open and the card unchanged,
    // and after Yes neither need hold.
    stayed = d.isVisible();
    widthAfterNo = window->Document().GetPages(0)->GetPageWidth();
    // Yes: the card takes the layout shown.
    answer("Yes");
    d.sBitBtn1->click();
    // If Ok left the editor open, it is closed here so that the click on "Change Layout" can
    // return.
    if (d.isVisible()) d.reject();
  });
  window->PaperPage().sBitBtn4->click();  // "Change Layout"
  // Three boxes in order: the deletion, Ok answered No, Ok answered Yes. The count is asserted
  // first because asked[1] is read next.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[1].find("Karty 85x55"), std::string::npos) << asked[1];
  EXPECT_TRUE(stayed);
  EXPECT_NEAR(widthAfterNo, 85, 1e-3);
  // The deleted format's name must be gone from the state once another layout was accepted.
  EXPECT_NE(state.CurrentPaperModel, f.LocName);
  window->Document().SetModified(false);
}

}  // namespace
}  // namespace vistrel::printing
