// test-label: printjob
#include "printing/print/PreviewPrinting.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <fstream>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "printing/print/PrintDialogEx.h"
#include "printing/print/PrintPreview.h"
#include "printing/print/PrintProgress.h"
#include "printing/print/PrinterSetup.h"
#include "platform/print/Printers.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::printing {
namespace {

// The name holds three two-byte letters, so it is 43 bytes but 40 characters, and the cut has to
// count characters. The first 36 end with the space after "floor,", which still counts in the
// measured width.
TEST(PrintDialogEx, TheFirst36CharactersOfTheNameShowInBoldAtTheirOwnWidthPlus4) {
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
  TPrintDialogEx dialog;
  TPrintRequest request;
  request.PrinterName = "Ółówek laser printer, second floor, room";  // 40 characters
  ASSERT_EQ(QString::fromStdString(request.PrinterName).size(), 40);
  dialog.Load(request);
  const QString shown = dialog.FComboBox->text();
  EXPECT_EQ(shown, QString::fromStdString(request.PrinterName).left(36));
  EXPECT_EQ(dialog.FComboBox->objectName(), "ComboBox16");
  // The expected width is measured here with the dialog's own font at 9 points bold, so the test
  // holds with whatever font the machine supplies; only the place, the height and the 4 extra
  // pixels are fixed numbers.
  QFont bold = dialog.font();
  bold.setPointSize(9);
  bold.setBold(true);
  EXPECT_EQ(dialog.FComboBox->geometry(), QRect(70, 22, QFontMetrics(bold).horizontalAdvance(shown) + 4, 21));
  EXPECT_TRUE(dialog.FComboBox->font().bold());
  EXPECT_EQ(dialog.FComboBox->font().pointSize(), 9);
  // Seven bytes, five characters: a, b, two letters of two bytes each, and x. Four characters are
  // therefore the first six bytes.
  EXPECT_EQ(FirstCharacters("ab\xC5\x82\xC3\xB3x", 4), "ab\xC5\x82\xC3\xB3");  // never half a character
}

// One loaded dialog is taken three times: without a file it refuses and tells why, with an
// existing file it asks and refuses on No, and on Yes it fills the request.
TEST(PrintDialogEx, RangeCopiesAndTheFileReachTheRequestAndAReplacedFileIsAskedFor) {
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
  vistrel::test::TempDir dir;
  TPrintDialogEx dialog;
  std::vector<std::string> asked, told;
  bool replace = false;
  // replace is captured by reference, so setting it to true further down changes the answer
  // without a new callback.
  dialog.Confirm = [&](const std::string& q) {
    asked.push_back(q);
    return replace;
  };
  dialog.Inform = [&](const std::string& t) { told.push_back(t); };
  TPrintRequest request;
  request.MaxPage = request.ToPage = 2;
  request.ToFile = true;
  dialog.Load(request);
  EXPECT_FALSE(dialog.FFileName->isHidden());
  EXPECT_EQ(dialog.FToPage->maximum(), 2);
  dialog.FFromPage->setValue(2);
  dialog.FCopies->setValue(3);
  EXPECT_TRUE(dialog.FPages->isChecked());  // editing the range chooses it
  // Take writes into this copy; request itself stays as it was loaded and is used again for the
  // second Load below.
  TPrintRequest answer = request;
  EXPECT_FALSE(dialog.Take(answer));  // no file yet
  EXPECT_EQ(told.size(), 1u);
  const std::string file = dir.file("sheets.pdf");
  // The file must already exist on disk, or Take would have nothing to ask about replacing.
  std::ofstream(file) << "x";
  dialog.FFileName->setText(QString::fromStdString(file));
  EXPECT_FALSE(dialog.Take(answer));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(file), std::string::npos);
  replace = true;
  ASSERT_TRUE(dialog.Take(answer));
  EXPECT_TRUE(answer.PageRange);
  EXPECT_EQ(answer.FromPage, 2);
  EXPECT_EQ(answer.ToPage, 2);
  EXPECT_EQ(answer.Copies, 3);
  EXPECT_EQ(answer.FileName, file);
  // A queue's dialog has no file to ask for.
  request.ToFile = false;
  // The same dialog is loaded again after it has shown the file field, so Load has to hide the
  // field as well as show it.
  dialog.Load(request);
  EXPECT_TRUE(dialog.FFileName->isHidden());
}

// A two-page document, two A4 queues and a setup whose jobs go to a fake printer. The tests run
// inside the preview's modal loop through run(), which is why their expectations sit in a lambda.
struct TPreviewPrintingFixture : test::TPaperFixture {
  TPaperState state;
  TdtpDocument main;
  std::unique_ptr<TPrinterSetup> setup;
  // Written by the job's printer as it is destroyed, so it tells about a job only after that job
  // has let its printer go.
  bool delivered = false;
  // Kept here until run() inserts it into the paper tables, so a test can change its fields first.
  TPaperFormat sheet;

  void SetUp() override {
    test::TPaperFixture::SetUp();
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    sheet = format("Test", "Window test", "Ten");
    state.SelectUnit(TDisplayUnit::duMillimetre);
    state.CurrentPaperModel = "Window test";
    main.New();
    main.SetPageCount(2);
    for (int32_t p = 0; p < 2; ++p) {
      main.GetPages(p)->SetPageWidth(90);
      main.GetPages(p)->SetPageHeight(50);
      auto box = std::make_unique<TdtpRectangleShape>();
      box->SetDocBounds(5, 5, 40, 20);
      main.GetPages(p)->ShapeAdd(std::move(box));
    }
    print::TPrinterQueue a, b;
    a.Name = "Office";
    b.Name = "Studio";
    // The loop goes over pointers because the elements of a braced list are const copies; this way
    // a and b themselves are filled before they are copied into the setup.
    for (print::TPrinterQueue* q : {&a, &b}) {
      q->Papers = {{"A4", 210, 297}};
      q->DefaultPaper = "A4";
      q->DefaultResolution = 150;
    }
    setup = std::make_unique<TPrinterSetup>(std::vector<print::TPrinterQueue>{a, b}, dir.file("printers.ini"));
    setup->LoadCurrentPrinter();
    setup->JobPrinterFactory = [this](const TPrinterSetup& s) {
      struct TLogging : print::TFakePrinter {
        bool& Delivered;
        TLogging(const print::TPrinterMetrics& m, bool& d) : TFakePrinter(m), Delivered(d) { KeepPages = false; }
        // The base part is still whole while this destructor runs, so the fake can be asked for
        // its result at the last moment before it goes.
        ~TLogging() override { Delivered = GetDelivered(); }
      };
      return std::make_unique<TLogging>(s.Metrics(), delivered);
    };
  }

  // Runs the window with printing attached and `check` once its sheets are built.
  void run(const std::function<void(TfrmPrintPreview&, TPreviewPrinting&)>& check) {
    insert(sheet);
    TfrmPrintPreview window(state, data, *setup, {});
    window.Sheets().RenderImages = false;
    auto* printing = new TPreviewPrinting(window, *setup);
    bool checked = false;
    auto* poll = new QTimer(&window);
    // Execute does not return until the window closes, so the check has to come from a timer
    // within its event loop. It waits for a first build of the sheets and for the close button to
    // be enabled.
    QObject::connect(poll, &QTimer::timeout, &window, [&] {
      if (window.Sheets().BuildCount() == 0 || !window.sclose1->isEnabled()) return;
      // Stopped before the check, since a check that prints lets events run, and the timer would
      // then start the same check again inside itself.
      poll->stop();
      check(window, *printing);
      checked = true;
      window.close();
    });
    poll->start(10);
    window.Execute(main);
    // Without this, a window that closed too early would pass with none of the check's
    // expectations ever reached.
    EXPECT_TRUE(checked);
  }
};

TEST_F(TPreviewPrintingFixture, TheListEndsWithThePdfFilePrinterAndAChoiceIsRemembered) {
  run([&](TfrmPrintPreview& w, TPreviewPrinting&) {
    ASSERT_EQ(w.sPrinterList1->count(), 3);
    EXPECT_EQ(w.sPrinterList1->itemText(0), "Office");
    EXPECT_EQ(w.sPrinterList1->itemText(2).toStdString(), lang::LangConstant("ppPdfFilePrinter"));
    EXPECT_TRUE(w.sBtnPrint->isVisible());
    EXPECT_TRUE(w.sBtnPrinterSettings->isVisible());
    const int32_t builds = w.Sheets().BuildCount();
    // Emitted by hand as if the user had picked the second entry; Qt does not send activated for a
    // change made in code.
    w.sPrinterList1->activated(1);
    EXPECT_EQ(setup->PrinterIndex(), 1);
    EXPECT_GT(w.Sheets().BuildCount(), builds);  // the sheets follow the printer
  });
  // A new setup on the same printers.ini has only the file to learn the choice from, so index 1
  // here shows that it was stored.
  TPrinterSetup again(std::vector<print::TPrinterQueue>(2), dir.file("printers.ini"));
  again.LoadCurrentPrinter();
  EXPECT_EQ(again.PrinterIndex(), 1);
}

TEST_F(TPreviewPrintingFixture, ASheetOfItsOwnWithoutASizeKeepsThePrintersPaperAndSaysSo) {
  // Set before run(), which inserts the format. The height is given but the width is 0, so the
  // sheet has no usable size of its own.
  sheet.Paper = "Single";
  sheet.Width4 = 0;
  sheet.Height3 = 297;
  run([&](TfrmPrintPreview& w, TPreviewPrinting&) {
    EXPECT_EQ(setup->Settings().Paper, "A4");
    EXPECT_NE(w.sLabel10->text().toStdString().find(lang::LangConstant("ppPaperKept")), std::string::npos)
        << w.sLabel10->text().toStdString();
    EXPECT_GT(w.Sheets().ilepage[0], 0);  // laid out on the printer's A4
  });
}

TEST_F(TPreviewPrintingFixture, WhileAJobRunsThePreviewIsDisabledAndStaysOpenAndAbortEndsTheJob) {
  run([&](TfrmPrintPreview& w, TPreviewPrinting& p) {
    bool seenDuringJob = false;
    // Stands in for the user accepting the print dialog with the request unchanged.
    p.RunPrintDialog = [](TPrintDialogEx&, TPrintRequest&) { return true; };
    // Abort is pressed while the sheets render, from the events the gauge lets run.
    auto* press = new QTimer(&w);
    QObject::connect(press, &QTimer::timeout, &w, [&] {
      if (!print::Printer().GetPrinting()) return;
      // Stopped at the first hit, or it would also press Abort in the second job below, which has
      // to run to its end.
      press->stop();
      seenDuringJob = p.Printing();
      EXPECT_FALSE(w.sclose1->isEnabled());
      EXPECT_FALSE(w.sPrinterList1->isEnabled());
      EXPECT_TRUE(p.Stats().isVisible());
      EXPECT_TRUE(p.Stats().sBitBtn1->isEnabled());
      EXPECT_EQ(p.Stats().sBitBtn1->text().toStdString(), lang::LangConstant("dlgabort"));
      EXPECT_EQ(p.Stats().windowTitle().toStdString(), lang::LangConstant("psCaption"));
      w.close();  // refused while the job runs
      EXPECT_TRUE(w.isVisible());
      p.Stats().sBitBtn1->click();
    });
    press->start(0);
    EXPECT_EQ(p.btnPrintClick(), poAborted);
    EXPECT_TRUE(seenDuringJob);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(p.Stats().isVisible());
    EXPECT_TRUE(w.sclose1->isEnabled());
    // The next job runs to its end.
    EXPECT_EQ(p.btnPrintClick(), poPrinted);
    EXPECT_TRUE(delivered);
  });
}

}  // namespace
}  // namespace vistrel::printing
