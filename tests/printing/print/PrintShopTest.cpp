// test-label: printshop
// Printing cards as a print shop expects, on the real main window, its print preview and the
// project's own CUPS queues (scripts/cups_test_server): per-card changes kept over a printer
// change, a loaded template to the bleed, ten cards with bleed on A4, the backs behind their
// fronts, a design's own paper format, the printer's resolution and the queue's own options.
// pdftoppm, pdfimages and pdfinfo judge the PDF files cups-pdf writes.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtPrinterQueues.h"
#include "printing/paper/LayoutPreview.h"
#include "printing/paper/FormatEditor.h"
#include "printing/paper/FormatEditorDialog.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "printing/print/PreviewPrinting.h"
#include "printing/print/PrintDialogEx.h"
#include "printing/print/PrintPreview.h"
#include "printing/print/PrinterSettingsDialog.h"
#include "printing/print/PrinterSetup.h"
#include "printing/sheets/SheetLayout.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/printing/print/CupsTestQueue.h"
#include "tests/printing/print/CurrentCardFormat.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string out;
  if (!vistrel::test::RunCommand(command, out)) out += "(exit)";
  return out;
}

// The project's cupsd, our spool files in a folder of our own and the job's title.
struct TCupsFixture : ::testing::Test {
  vistrel::test::TempDir dir;
  std::string title;
  std::optional<vistrel::test::TCupsTestSpool> FSpool;

  void SetUp() override {
    FSpool.emplace(dir.file("spool"));
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    static int jobs = 0;
    title = "PrintShop" + std::to_string(::getpid()) + "x" + std::to_string(++jobs);
  }
  void TearDown() override { FSpool.reset(); }

  // The queue of that name, or a failure (a skip without VISTREL_REQUIRE_CUPS).
  bool needQueue(const std::vector<print::TPrinterQueue>& queues, const std::string& name) {
    for (const print::TPrinterQueue& q : queues)
      if (q.Name == name) return true;
    const std::string why = "no queue \"" + name + "\" at CUPS_SERVER=" + std::getenv("CUPS_SERVER") +
                            "; start it with scripts/cups_test_server";
    if (std::getenv("VISTREL_REQUIRE_CUPS")) ADD_FAILURE() << why;
    else GTEST_LOG_(INFO) << why;
    return false;
  }

  int32_t jobOfTitle(ipp_jstate_t* state = nullptr) { return vistrel::test::CupsJobOfTitle(title, state); }

  // The job's file once cups-pdf has written it; empty when it never came.
  std::string waitForFile() { return vistrel::test::WaitForCupsJobFile(title); }

  // A text attribute of a job as cupsd keeps it.
  static std::string jobAttribute(int32_t job, const std::string& name) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string value;
    if (response) {
      if (ipp_attribute_t* a = ippFindAttribute(response, name.c_str(), IPP_TAG_ZERO)) {
        char text[256];
        ippAttributeString(a, text, sizeof text);
        value = text;
      }
      ippDelete(response);
    }
    return value;
  }
};

// --- the main window's print preview on the test queue -------------------------------------------

struct PrintShopWindow : TCupsFixture {
  app::TAppState state;
  app::TDataModule data;
  std::unique_ptr<app::TfrmMain> window;

  void SetUp() override {
    TCupsFixture::SetUp();
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = vistrel::test::OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  void TearDown() override {
    if (window) vistrel::test::CloseWindowUnsaved(window);
    TCupsFixture::TearDown();
  }

  QAction* action(const char* name) { return window->findChild<QAction*>(name); }

  // Runs check inside the preview once its sheets are built, then closes it.
  void inPreview(const std::function<void(TfrmPrintPreview&, TPreviewPrinting&)>& check) {
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] {
      TfrmPrintPreview* preview = nullptr;
      vistrel::test::WaitForEvents([&] {
        for (QDialog* d : window->findChildren<QDialog*>("frmPrintPreview"))
          if (d->isVisible()) preview = static_cast<TfrmPrintPreview*>(d);
        return preview && preview->Sheets().ilepage[0] != 0 && !preview->Busy();
      });
      if (preview) {
        TPreviewPrinting* printing = nullptr;
        for (QObject* o : preview->children())
          if (auto* p = dynamic_cast<TPreviewPrinting*>(o)) printing = p;
        if (printing) check(*preview, *printing);
        ran = true;
        static_cast<QDialog*>(preview)->reject();
      }
    });
    action("acprintpreview")->trigger();
    EXPECT_TRUE(ran) << "the print preview never showed its sheets";
  }

  static TdtpShape* cell(TfrmPrintPreview& preview, int32_t side, const std::string& name) {
    TdtpPage& sheet = *preview.Sheets().Sheets().GetPages(side);
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i)
      if (sheet.GetShapes(i)->GetName() == name) return sheet.GetShapes(i);
    return nullptr;
  }

  // A left click on a card of the layout map.
  static void clickMapCell(TfrmPrintPreview& preview, const std::string& name) {
    const TMapCell* c = preview.Sheets().Map().CellByName(name);
    ASSERT_NE(c, nullptr) << name;
    const QPointF at = QPointF(preview.scpanelvl->Origin() + QPoint(c->Left + c->Width / 2, c->Top + c->Height / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, preview.scpanelvl->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview.scpanelvl, &press);
  }

  static void choosePrinter(TfrmPrintPreview& preview, const std::string& name) {
    QComboBox* list = preview.sPrinterList1;
    const int index = list->findText(QString::fromStdString(name));
    ASSERT_GE(index, 0) << name;
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
};

TEST_F(PrintShopWindow, CardsKeepTheirChangesOverAPrinterChangeAndPrintToTheBleedBehindTheirFronts) {
  const std::vector<print::TPrinterQueue> queues = qt::InstalledPrinterQueues();
  if (!needQueue(queues, "VistrelPDF")) return;
  const std::string contactCard =
      app::ShippedContent(state.AppFolder, "Vistrel templates") + "/Business cards/Contact card.vsl";
  ASSERT_TRUE(fs::exists(contactCard)) << contactCard;

  // "Standard 90x50" on "A4, 10 per sheet" with a 3 mm bleed: a grey front to the bleed edges and
  // a back with a black block near its top left.
  ASSERT_EQ(state.CurrentPaperModel, StandardPaperModel);
  window->PaperPage().spinbleed->OnTyped("3");
  window->PaperPage().spinbleed->OnEnter();
  ASSERT_FLOAT_EQ(state.BleedMm, 3);
  TdtpDocument& doc = window->Document();
  ASSERT_NEAR(doc.GetPages(0)->GetPageWidth(), 96, 1e-3);
  for (int32_t side = 0; side < 2; ++side) {
    auto r = std::make_unique<TdtpRectangleShape>();
    r->SetFillColor(side == 0 ? 0x808080 : 0x000000);
    r->SetUseOutline(false);
    TdtpShape* shape = r.get();
    doc.GetPages(side)->ShapeAdd(std::move(r));
    if (side == 0) shape->SetDocBounds(0, 0, 96, 56);
    else shape->SetDocBounds(10, 10, 20, 20);
  }
  // The main window's layout picture shows ten cards.
  ASSERT_TRUE(window->PaperPage().sLayout1->GetPreview());
  EXPECT_EQ(window->PaperPage().sLayout1->GetPreview()->CellCount(), 10);
  window->setWindowTitle(QString::fromStdString(title));

  bool busySeen = false, printed = false;
  std::vector<std::string> told;
  inPreview([&](TfrmPrintPreview& preview, TPreviewPrinting& printing) {
    TPreviewSheets& sheets = preview.Sheets();
    ASSERT_EQ(sheets.SheetPageCount(), 2);
    EXPECT_EQ(sheets.ilepage[0], 10);
    EXPECT_EQ(sheets.ilepage[1], 10);
    EXPECT_EQ(sheets.Map().Cells.size(), 10u);
    // Each back lies behind its front once the sheet is turned over its long edge.
    for (int32_t n = 1; n <= 10; ++n) {
      const TdtpShape* front = cell(preview, 0, CellName(n));
      const TdtpShape* back = cell(preview, 1, CellName(n));
      ASSERT_TRUE(front && back) << n;
      EXPECT_NEAR(back->GetDocLeft(), 210 - front->GetDocLeft() - front->GetDocWidth(), 1e-3) << n;
      EXPECT_NEAR(back->GetDocTop(), front->GetDocTop(), 1e-3) << n;
    }
    // The whole page in view: the cut marks, a device pixel thin, stay black; the cards are grey.
    EXPECT_LT(preview.ImageEnView1->Zoom(), 100);
    {
      const QImage shown = preview.ImageEnView1->grab().toImage();
      int64_t black = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) black += qGray(shown.pixel(x, y)) < 40;
      EXPECT_GT(black, 40) << "no cut mark to be seen at " << preview.ImageEnView1->Zoom() << " %";
    }
    // Card 2 off, the Contact card into card 3.
    clickMapCell(preview, "vlx2");
    EXPECT_FALSE(cell(preview, 0, "vlx2")->GetVisible());
    EXPECT_FALSE(cell(preview, 1, "vlx2")->GetVisible());
    sheets.LoadTemplate("vlx3", contactCard);
    EXPECT_EQ(cell(preview, 0, "vlx3")->GetTag(), OwnContentCellTag);

    // While the sheets are built again the window is busy.
    const auto shown = sheets.OnBusy;
    sheets.OnBusy = [&, shown](bool on) {
      if (shown) shown(on);
      if (on)
        busySeen = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor &&
                   !preview.sBtnExportAsImage->isEnabled() && !preview.scombdpi->isEnabled() &&
                   !preview.sBtnPrint->isEnabled() && preview.sGaugeBuild->isVisible();
    };
    // Another printer and back: nothing the user did to single cards is lost.
    choosePrinter(preview, lang::LangConstant("ppPdfFilePrinter"));
    choosePrinter(preview, "VistrelPDF");
    sheets.OnBusy = shown;
    EXPECT_EQ(printing.Setup().PrinterName(printing.Setup().PrinterIndex()), "VistrelPDF");
    EXPECT_FALSE(cell(preview, 0, "vlx2")->GetVisible());
    EXPECT_FALSE(cell(preview, 1, "vlx2")->GetVisible());
    EXPECT_EQ(cell(preview, 0, "vlx3")->GetTag(), OwnContentCellTag);
    EXPECT_FALSE(sheets.Map().CellByName("vlx2")->Printed);
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(preview.sBtnExportAsImage->isEnabled());
    EXPECT_FALSE(preview.sGaugeBuild->isVisible());

    printing.RunPrintDialog = [](TPrintDialogEx&, TPrintRequest&) { return true; };
    preview.sBtnPrint->click();
    printed = !printing.Setup().LastJobAborted();
  });
  EXPECT_TRUE(busySeen);
  ASSERT_TRUE(printed);

  const std::string file = waitForFile();
  ASSERT_FALSE(file.empty()) << run("lpstat -W all -o");
  EXPECT_TRUE(std::regex_search(run("pdfinfo '" + file + "'"), std::regex(R"(Pages:\s+2\n)")));
  constexpr int32_t dpi = 600;
  run("pdftoppm -r " + std::to_string(dpi) + " -gray '" + file + "' '" + dir.file("sheet") + "'");
  const vistrel::test::TGrey front = vistrel::test::ReadPgm(dir.file("sheet-1.pgm"), dpi), back = vistrel::test::ReadPgm(dir.file("sheet-2.pgm"), dpi);
  ASSERT_GT(front.Width, 0);
  ASSERT_GT(back.Width, 0);
  // The grid: trimmed cards from 15 / 23.5 mm, zero gaps, so the bled cards lie side by side
  // from (9, 8.5) mm, 96 x 56 mm each.
  auto cellX = [](int32_t column) { return 9.0 + 96 * column; };
  auto cellY = [](int32_t row) { return 8.5 + 56 * row; };
  auto grey = [](uint8_t v) { return v > 100 && v < 160; };
  // Ten cards: the last row is printed; card 2 is not.
  EXPECT_TRUE(grey(front.atMm(cellX(0) + 48, cellY(4) + 28)));
  EXPECT_TRUE(grey(front.atMm(cellX(1) + 48, cellY(4) + 28)));
  EXPECT_GT(front.atMm(cellX(1) + 48, cellY(0) + 28), 240);
  EXPECT_TRUE(grey(front.atMm(cellX(0) + 48, cellY(0) + 28)));

  // The Contact card's dark band in card 3 (row 1, column 0) reaches the cell's bleed edges.
  auto dark = [](uint8_t v) { return v < 90; };
  const double bandY = cellY(1) + 54;
  double firstDark = -1, lastDark = -1;
  for (int32_t x = int32_t((cellX(0) - 5) * front.PerMm); x < int32_t((cellX(1) + 5) * front.PerMm); ++x)
    if (dark(front.at(x, int32_t(bandY * front.PerMm)))) {
      if (firstDark < 0) firstDark = x / front.PerMm;
      lastDark = (x + 1) / front.PerMm;
    }
  EXPECT_NEAR(firstDark, cellX(0), 0.1);
  EXPECT_NEAR(lastDark, cellX(1), 0.1);
  double bottom = -1;
  for (int32_t y = int32_t((cellY(1) + 45) * front.PerMm); y < int32_t((cellY(2) + 5) * front.PerMm); ++y)
    if (dark(front.at(int32_t((cellX(0) + 4) * front.PerMm), y))) bottom = (y + 1) / front.PerMm;
  EXPECT_NEAR(bottom, cellY(2), 0.1);

  // The back: card k's back behind card k's front, mirrored across the sheet; card 2 left out.
  EXPECT_LT(back.atMm(cellX(1) + 3 + 20, cellY(0) + 3 + 20), 60) << "card 1's back";
  EXPECT_GT(back.atMm(cellX(0) + 3 + 20, cellY(0) + 3 + 20), 240) << "card 2's back is off";
  EXPECT_LT(back.atMm(cellX(1) + 3 + 20, cellY(4) + 3 + 20), 60) << "card 9's back";
}

TEST_F(PrintShopWindow, AnSra3DesignWithAWideMarginKeepsItsFormatAndPageSize) {
  // A layout beyond the format editor's limits: SRA3, 70 mm margins, 85 x 55 mm cards.
  TPaperFormat f;
  f.Vendor = "Print Shop";
  f.LocName = "Shop 85x55";
  f.Name = "SRA3, wide margins";
  f.Paper = "SRA3";
  f.Units = "mm";
  f.DocW = 85;
  f.DocH = 55;
  f.MLeft = f.BLeft = 70 * EmuPerMillimetre;
  f.MTop = f.BTop = 70 * EmuPerMillimetre;
  f.NumAcross = 2;
  f.NumDown = 5;
  f.Cut = true;
  f.LayoutGroup = "Business Cards";
  Tdatamod& paper = data.Paper;
  paper.dbf12->Insert(f.Fields());
  paper.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
  paper.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  state.CurrentVendor = f.Vendor;
  state.CurrentPaperModel = f.LocName;
  state.CurrentPaperPrint = f.Name;
  window->Paper().sdblselectClick();
  ASSERT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 85, 1e-3);
  const std::string design = dir.file("sra3.vsl");
  window->Files().SaveDocument(design);
  // A profile without the layout, as on another computer.
  paper.FindLayout(f.Vendor, f.LocName, f.Name);
  while (!paper.dbf12->IsEmpty()) paper.dbf12->Delete();
  paper.dbf12->ClearFilter();
  state.CurrentVendor = StandardVendor;
  state.CurrentPaperModel = StandardPaperModel;
  state.CurrentPaperPrint.clear();
  window->Paper().sdblselectClick();
  ASSERT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 90, 1e-3);

  window->Document().SetModified(false);
  ASSERT_TRUE(window->LoadTemplates(design));
  vistrel::test::SettleFor(50);
  EXPECT_EQ(state.CurrentPaperModel, f.LocName);
  EXPECT_EQ(state.CurrentPaperPrint, f.Name);
  EXPECT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 85, 1e-3);
  EXPECT_NEAR(window->Document().GetPages(0)->GetPageHeight(), 55, 1e-3);
  paper.FindLayout(f.Vendor, f.LocName, f.Name);
  ASSERT_FALSE(paper.dbf12->IsEmpty());
  EXPECT_EQ(paper.dbf12->AsInteger("MLEFT"), 70 * EmuPerMillimetre);
  paper.dbf12->ClearFilter();
  EXPECT_TRUE(window->Paper().LastMessage.empty()) << window->Paper().LastMessage;
}

TEST_F(PrintShopWindow, TheFormatEditorRefusesAValueOutOfRangeOrNoNumberWithItsMessage) {
  struct TCase {
    const char* language;
    const char* edit;
    const char* typed;
    const char* says;  // the start of the message
  } cases[] = {
      {"english.lng", "LMargin1", "-30", "-30 is not allowed here: the value must be between -20.00 and 50.00."},
      {"english.lng", "Width1", "99999", "99999 is not allowed here"},
      {"english.lng", "HSpace1", "abc", "\"abc\" is not a number"},
      {"polish.lng", "LMargin1", "-30", "-30 nie jest tu dozwolone"},
      {"polish.lng", "HSpace1", "x1", "\u201ex1\u201d nie jest liczb\u0105"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.edit + " " + c.typed);
    ASSERT_TRUE(lang::LangManager().LoadLanguage(std::string(VISTREL_SOURCE_DIR "/resources/lang/") + c.language));
    std::vector<std::string> told;
    int64_t before = -1, after = -2;
    QString shownBefore, shownAfter;
    QTimer::singleShot(0, window.get(), [&] {
      QDialog* editor = nullptr;
      vistrel::test::WaitForEvents([&] {
        editor = window->findChild<QDialog*>("AddFormat1");
        return editor && editor->isVisible();
      });
      ASSERT_TRUE(editor && editor->isVisible());
      auto* dialog = static_cast<TAddFormat1*>(editor);
      dialog->sBitBtn4->click();  // Modify
      auto* box = dialog->findChild<TEditorSpinBox*>(c.edit);
      ASSERT_NE(box, nullptr);
      const TEditorEdit which = box == dialog->LMargin1 ? TEditorEdit::LMargin1
                                : box == dialog->Width1  ? TEditorEdit::Width1
                                                         : TEditorEdit::HSpace1;
      before = dialog->Model().Length(which).Tag;
      shownBefore = box->text();
      box->setFocus();
      box->lineEdit()->selectAll();
      for (const char ch : std::string(c.typed)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
        QApplication::sendEvent(box, &press);
      }
      // The message box of the program: read, then closed.
      QTimer::singleShot(0, window.get(), [&] {
        vistrel::test::WaitForEvents([] { return QApplication::activeModalWidget() &&
                                                 QApplication::activeModalWidget()->objectName() != "AddFormat1"; });
        if (QWidget* box = QApplication::activeModalWidget(); box && box->objectName() != "AddFormat1") {
          for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty()) told.push_back(label->text().toStdString());
          if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
          else box->close();
        }
      });
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &enter);
      after = dialog->Model().Length(which).Tag;
      shownAfter = box->text();
      dialog->sBitBtn6->click();  // Close
      dialog->sBitBtn5->click();  // Cancel
    });
    window->PaperPage().sBitBtn4->click();  // "Change Layout"
    EXPECT_EQ(after, before);
    EXPECT_EQ(shownAfter, shownBefore);
    bool said = false;
    for (const std::string& t : told) said |= t.rfind(c.says, 0) == 0;
    EXPECT_TRUE(said) << ::testing::PrintToString(told);
  }
  lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
}

TEST_F(PrintShopWindow, TheFormatEditorKeepsItsSizeForgetsUnsavedEditsAndLetsADeletedFormatGo) {
  // A format of a vendor with a long name, current in the main window.
  const TPaperFormat f = test::MakeCardFormatCurrent(*window, data, state, "Drukarnia \u0141\u00f3d\u017a Sp\u00f3\u0142ka");
  Tdatamod& paper = data.Paper;
  ASSERT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 85, 1e-3);

  auto inEditor = [&](const std::function<void(TAddFormat1&)>& step) {
    bool ran = false;
    QTimer::singleShot(0, window.get(), [&] {
      QDialog* editor = nullptr;
      vistrel::test::WaitForEvents([&] {
        editor = window->findChild<QDialog*>("AddFormat1");
        return editor && editor->isVisible();
      });
      if (!editor || !editor->isVisible()) return;
      step(*static_cast<TAddFormat1*>(editor));
      ran = true;
      if (editor->isVisible()) editor->reject();
    });
    window->PaperPage().sBitBtn4->click();  // "Change Layout"
    EXPECT_TRUE(ran);
  };
  int widths[3] = {};
  for (int& width : widths)
    inEditor([&](TAddFormat1& d) {
      width = d.width();
      d.sBitBtn4->click();  // Modify, and back by leaving
      vistrel::test::SettleFor(20);
      // The vendor's whole name shows.
      EXPECT_GE(d.Catalog1->width(), d.Catalog1->fontMetrics().horizontalAdvance(d.Catalog1->currentText()));
      d.sBitBtn6->click();
    });
  EXPECT_EQ(widths[1], widths[0]);
  EXPECT_EQ(widths[2], widths[0]);

  // Close in edit mode forgets what was not saved.
  inEditor([&](TAddFormat1& d) {
    d.sBitBtn4->click();
    const int64_t stored = d.Model().Width1.Tag;
    d.Width1->setFocus();
    d.Width1->lineEdit()->selectAll();
    for (const char ch : std::string("70")) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
      QApplication::sendEvent(d.Width1, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d.Width1, &enter);
    EXPECT_EQ(d.Model().Width1.Tag, 70 * EmuPerMillimetre);
    d.sBitBtn6->click();  // Close
    EXPECT_EQ(d.Model().Width1.Tag, stored);
    EXPECT_EQ(d.sbuswidth1->text().toStdString().rfind("85.00", 0), 0u) << d.sbuswidth1->text().toStdString();
  });

  // The current format deleted: the main window goes over to the standard one.
  inEditor([&](TAddFormat1& d) {
    QTimer::singleShot(0, window.get(), [] {
      vistrel::test::WaitForEvents([] { return QApplication::activeModalWidget() &&
                                               QApplication::activeModalWidget()->objectName() != "AddFormat1"; });
      // Yes to "delete?"
      if (QWidget* box = QApplication::activeModalWidget())
        for (QPushButton* b : box->findChildren<QPushButton*>())
          if (b->text().remove('&') == QString::fromStdString(lang::LangConstant("dlgYes")) || b->text() == "&Yes" ||
              b->text() == "Yes") {
            b->click();
            break;
          }
    });
    d.sBitBtn7->click();  // Delete
  });
  paper.FindLayout(f.Vendor, f.LocName, f.Name);
  EXPECT_TRUE(paper.dbf12->IsEmpty());
  paper.dbf12->ClearFilter();
  EXPECT_EQ(state.CurrentPaperModel, StandardPaperModel);
  EXPECT_NEAR(window->Document().GetPages(0)->GetPageWidth(), 90, 1e-3);

  // The copy's name in the user's language.
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  TNewFormatModel copy;
  copy.Fill({"Standard"}, "Standard", "Standard 90x50", "A4, 10 per sheet");
  EXPECT_EQ(copy.sName1, "A4, 10 per sheet - kopia");
  lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
}

// --- the queue's resolution and its own options ----------------------------------------------------

struct PrintShopQueue : TCupsFixture {
  TdtpDocument sheets;
  // One sheet of 100 x 70 mm with a grey card.
  void oneSheet() {
    sheets.New();
    sheets.SetPageCount(1);
    TdtpPage& page = *sheets.GetPages(0);
    page.SetPageWidth(100);
    page.SetPageHeight(70);
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetFillColor(0x606060);
    box->SetUseOutline(false);
    box->SetDocBounds(10, 10, 50, 30);
    page.ShapeAdd(std::move(box));
  }
  TPaperFormat customSheet() {
    TPaperFormat f;
    f.Paper = "Custom";
    f.Width4 = 70;
    f.Height3 = 100;
    return f;
  }
};

TEST_F(PrintShopQueue, A1200DpiPrinterPrintsItsJobAt1200Dpi) {
  // The queue whose backend keeps the pictures as they come.
  const std::vector<print::TPrinterQueue> queues = qt::InstalledPrinterQueues();
  if (!needQueue(queues, "VistrelOptions")) return;
  TPrinterSetup setup(queues, dir.file("printers.ini"));
  setup.LoadCurrentPrinter();
  for (int32_t i = 0; i < setup.PrinterCount(); ++i)
    if (setup.PrinterName(i) == "VistrelOptions") setup.ChoosePrinter(i);
  ASSERT_EQ(setup.PrinterName(setup.PrinterIndex()), "VistrelOptions");
  // The queue's own default, not its highest.
  EXPECT_EQ(setup.Settings().Resolution, 300);
  TPrinterRecord r = setup.Settings();
  r.Resolution = 1200;
  setup.SetSettings(r);
  EXPECT_EQ(setup.Settings().Resolution, 1200);
  setup.SetPrinterOptions(customSheet());
  EXPECT_EQ(setup.Metrics().DpiY, 1200);
  setup.SavePrinterSettings();
  TPrinterSetup again(queues, dir.file("printers.ini"));
  again.LoadCurrentPrinter();
  again.LoadPrinterSettings();
  EXPECT_EQ(again.Settings().Resolution, 1200);

  oneSheet();
  setup.JobTitle = title;
  setup.PrintSheets(sheets, 0, 1);
  ASSERT_FALSE(setup.LastJobAborted());
  const std::string file = waitForFile();
  ASSERT_FALSE(file.empty()) << run("lpstat -W all -o");
  const std::string images = run("pdfimages -list '" + file + "'");
  std::istringstream lines(images);
  std::string line;
  int32_t seen = 0;
  const std::regex row(R"(^\s*\d+\s+\d+\s+\w+\s+(\d+)\s+(\d+)\s+\S+\s+\d+\s+\d+\s+\S+\s+\S+\s+\d+\s+\d+\s+(\d+)\s+(\d+))");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    ++seen;
    EXPECT_NEAR(std::stoi(m[3]), 1200, 2) << line;
    EXPECT_NEAR(std::stoi(m[4]), 1200, 2) << line;
  }
  EXPECT_GT(seen, 0) << images;
}

TEST_F(PrintShopQueue, AQueuesOwnOptionIsOfferedRememberedAndReachesTheJob) {
  const std::vector<print::TPrinterQueue> queues = qt::InstalledPrinterQueues();
  if (!needQueue(queues, "VistrelOptions")) return;
  const print::TPrinterQueue* queue = nullptr;
  for (const print::TPrinterQueue& q : queues)
    if (q.Name == "VistrelOptions") queue = &q;
  // cups-pdf's PPD: its PDF version is the queue's own; paper and resolution are the settings'.
  ASSERT_NE(queue->Option("PDFVer"), nullptr);
  EXPECT_TRUE(queue->Option("PDFVer")->Offers("1.5"));
  EXPECT_EQ(queue->Option("PageSize"), nullptr);
  EXPECT_EQ(queue->Option("Resolution"), nullptr);

  TPrinterSetup setup(queues, dir.file("printers.ini"));
  setup.LoadCurrentPrinter();
  for (int32_t i = 0; i < setup.PrinterCount(); ++i)
    if (setup.PrinterName(i) == "VistrelOptions") setup.ChoosePrinter(i);
  ASSERT_EQ(setup.PrinterName(setup.PrinterIndex()), "VistrelOptions");
  // Printer Settings shows it among the queue's settings; the user takes 1.5.
  bool offered = false;
  ASSERT_TRUE(ExecutePrinterSettings(nullptr, setup, [&](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>("QueueOption.PDFVer");
    offered = combo != nullptr;
    if (combo) combo->setCurrentIndex(combo->findData("1.5"));
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
  }));
  ASSERT_TRUE(offered);
  const std::vector<std::pair<std::string, std::string>> chosen = {{"PDFVer", "1.5"}};
  EXPECT_EQ(setup.Settings().Options, chosen);
  // Remembered per printer; a choice the queue does not offer is never read back.
  {
    ini::TMemIniFile file(dir.file("printers.ini"));
    bool found = false;
    // The printer's own record, not the note of which printer is current.
    for (const std::string& section : file.ReadSections())
      if (section != "CurrentPrinter" && file.FindString(section, "Name") == std::optional<std::string>("VistrelOptions")) {
        EXPECT_EQ(file.FindString(section, "Option.PDFVer"), std::optional<std::string>("1.5"));
        file.WriteString(section, "Option.Label", "x; rm -rf");
        found = true;
      }
    EXPECT_TRUE(found);
    file.UpdateFile();
  }
  TPrinterSetup again(queues, dir.file("printers.ini"));
  again.LoadCurrentPrinter();
  again.LoadPrinterSettings();
  EXPECT_EQ(again.Settings().Options, chosen);

  oneSheet();
  again.SetPrinterOptions(customSheet());
  again.JobTitle = title;
  again.PrintSheets(sheets, 0, 1);
  ASSERT_FALSE(again.LastJobAborted());
  const std::string file = waitForFile();
  ASSERT_FALSE(file.empty()) << run("lpstat -W all -o");
  EXPECT_EQ(jobAttribute(jobOfTitle(), "PDFVer"), "1.5");
  EXPECT_TRUE(std::regex_search(run("pdfinfo '" + file + "'"), std::regex(R"(PDF version:\s+1\.5)")))
      << run("pdfinfo '" + file + "'");
}

TEST(PrintShopPreview, AThinLineStaysDarkInTheScaledDownSheet) {
  QImage sheet(400, 300, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  for (int y = 0; y < 300; ++y) sheet.setPixel(201, y, qRgb(0, 0, 0));
  for (int y = 100; y < 200; ++y)
    for (int x = 20; x < 120; ++x) sheet.setPixel(x, y, qRgb(128, 128, 128));
  const QImage small = ScaleKeepingThinLines(sheet, QSize(100, 75));
  ASSERT_EQ(small.size(), QSize(100, 75));
  EXPECT_LT(qGray(small.pixel(50, 30)), 40);    // the line
  EXPECT_GT(qGray(small.pixel(80, 30)), 250);   // paper stays paper
  EXPECT_NEAR(qGray(small.pixel(15, 37)), 128, 3);  // a flat area as it was
}

// --- the grid ---------------------------------------------------------------------------------------

TEST(PrintShopGrid, CardsWithTheirBleedFillTheSheetAsTheMainWindowsPictureShows) {
  struct TCase {
    const char* what;
    double card, margin, gap, bleed;
    int32_t count;
    bool asThePicture;  // the main window's picture, which knows no bleed, shows as many
  } cases[] = {
      {"rows of 50 mm, no gap, 3 mm bleed", 50, 23.5, 0, 3, 5, true},
      {"rows of 50 mm, no gap, no bleed", 50, 23.5, 0, 0, 5, true},
      {"a 5 mm gap, 3 mm bleed", 50, 23.5, 5, 3, 5, true},
      {"from the sheet's edge", 50, 0, 0, 3, 5, true},
      {"five bled cards of 55 mm would leave the sheet", 55, 11, 0, 3, 4, false},
  };
  for (const TCase& c : cases) {
    TPaperFormat f;
    f.Paper = "A4";
    f.DocW = 90;
    f.DocH = c.card;
    f.MTop = int64_t(std::llround(c.margin * EmuPerMillimetre));
    f.MLeft = 15 * EmuPerMillimetre;
    f.GY = f.GX = int64_t(std::llround(c.gap * EmuPerMillimetre));
    const TSheetGrid g = ComputeSheetGrid(f, 0, 90 + 2 * c.bleed, c.card + 2 * c.bleed, 210, 297, c.bleed);
    EXPECT_EQ(g.Rows, c.count) << c.what;
    EXPECT_EQ(g.Columns, 2) << c.what;
    // The last trimmed card ends on the sheet.
    EXPECT_LE(g.CellY(g.Rows - 1) + g.CardHeight - c.bleed, 297 + 1e-9) << c.what;
    if (c.asThePicture) {
      EXPECT_EQ(MakeLayoutPreview(f, 230, 170).Rows, c.count) << c.what;
    }
    // With the format's count the sheet holds exactly that many.
    f.NumDown = 5;
    if (c.asThePicture) {
      EXPECT_EQ(ComputeSheetGrid(f, 0, 90 + 2 * c.bleed, c.card + 2 * c.bleed, 210, 297, c.bleed).Rows, 5);
    }
  }
}

}  // namespace
}  // namespace vistrel::printing
