// test-label: sheet
#include "printing/print/PrintPreview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtMessages.h"
#include "printing/paper/FormatEditorDialog.h"
#include "printing/print/EditData.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/printing/print/FilePrinter.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::printing {
namespace {

constexpr int64_t mm = EmuPerMillimetre;

// A two-page card, one format and a printer that writes to a file, with the preview opened
// directly and no main window. Each test passes run a check that is carried out while the window
// is open.
struct TWindowFixture : test::TPaperFixture {
  TPaperState state;
  TdtpDocument main;
  std::unique_ptr<TPrinterSetup> printer;
  // Goes up on suspend and down on release, so 1 while the window is open and 0 afterwards shows
  // that the calls come in pairs.
  int32_t suspended = 0;

  void SetUp() override {
    test::TPaperFixture::SetUp();
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    TPaperFormat f = format("Test", "Window test", "Ten");
    f.Cut = true;
    insert(f);
    state.SelectUnit(TDisplayUnit::duMillimetre);
    state.CurrentPaperModel = "Window test";
    printer = test::FilePrinter(dir.file("w.pdf"));
    main.New();
    main.SetPageCount(2);
    for (int32_t p = 0; p < 2; ++p) {
      main.GetPages(p)->SetPageWidth(90);
      main.GetPages(p)->SetPageHeight(50);
      for (int32_t t = 0; t < (p == 0 ? 3 : 1); ++t) {
        auto text = std::make_unique<TdtpPolygonText>();
        text->SetDocBounds(5, 5 + 12.0f * t, 60, 8);
        text->SetText(u"Line " + std::u16string(1, char16_t(u'1' + t)));
        main.GetPages(p)->ShapeAdd(std::move(text));
      }
    }
  }

  // Runs the window modally and `check` once its sheets are built; then closes it.
  void run(const std::function<void(TfrmPrintPreview&)>& check) {
    // Only the suspend hook is set. The test of a refused value needs the host to have no error
    // hook.
    TPrintPreviewHost host;
    host.SuspendMainWindow = [this](bool on) { suspended += on ? 1 : -1; };
    TfrmPrintPreview window(state, data, *printer, host);
    // Must be set before Execute starts the build. The tests read shapes and fields, not bitmaps.
    window.Sheets().RenderImages = false;
    bool checked = false;
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&] {
      // Execute blocks, so the timer looks in every 10 ms until a build is counted and the close
      // button is enabled.
      if (window.Sheets().BuildCount() == 0 || !window.sclose1->isEnabled()) return;
      // Stopped before check, which may run an event loop of its own; a timer still running would
      // then enter check a second time.
      poll->stop();
      EXPECT_EQ(suspended, 1);
      check(window);
      checked = true;
      window.close();
    });
    poll->start(10);
    window.Execute(main);
    EXPECT_TRUE(checked);
    EXPECT_EQ(suspended, 0);
  }
};

TEST_F(TWindowFixture, ItOpensOnTheFormatsSheetWithItsValuesAndSwitchesSides) {
  run([&](TfrmPrintPreview& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), lang::LangConstant("ppPrintPreview"));
    // The label counts sides, so a two-page document starts at 1 of 2, and with no side before it
    // the first page button is off.
    EXPECT_EQ(w.sLabel4->text().toStdString(), lang::LangConstant("ppFront") + " ( 1/2 )");
    EXPECT_EQ(w.sclist1->count(), 1);
    EXPECT_EQ(w.sclist1->currentText(), "Ten");
    EXPECT_EQ(w.sPrinterList1->currentText().toStdString(), lang::LangConstant("ppPdfFilePrinter"));
    EXPECT_DOUBLE_EQ(w.FEdits[0]->value(), 15.0);
    EXPECT_DOUBLE_EQ(w.FEdits[1]->value(), 10.0);
    EXPECT_DOUBLE_EQ(w.FEdits[0]->minimum(), 0.0);  // no card put off the sheet
    EXPECT_TRUE(w.chbDrawCutmarks->isChecked());
    EXPECT_TRUE(w.sPageControl1->isTabVisible(1));
    EXPECT_FALSE(w.sBtnPage1->isEnabled());
    EXPECT_TRUE(w.sBtnPage2->isEnabled());
    w.sBtnPage2->click();
    EXPECT_EQ(w.Sheets().CurrentSide(), 1);
    EXPECT_EQ(w.sPageControl1->currentIndex(), 1);
    EXPECT_TRUE(w.sBtnPage1->isEnabled());
    EXPECT_FALSE(w.sBtnPage2->isEnabled());
    // The side can be changed by button or by tab, and both must move the same current side.
    w.sPageControl1->setCurrentIndex(0);
    EXPECT_EQ(w.Sheets().CurrentSide(), 0);
    // A typed margin writes the format and moves the cells.
    w.FEdits[0]->setValue(16.0);
    EXPECT_EQ(data.dbf12->AsInteger("MLEFT"), 16 * mm);
  });
}

TEST_F(TWindowFixture, ItsCaptionsComeFromTheLanguage) {
  // Loaded before run, which creates the window, so the captions are Polish from the start.
  // English is put back at the end because the language manager is shared.
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  run([&](TfrmPrintPreview& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Podgląd wydruku");
    EXPECT_EQ(w.sLabel4->text().toStdString(), "Przód ( 1/2 )");
    EXPECT_EQ(w.chbDrawCutmarks->text().toStdString(), "Rysuj znaczniki cięcia");
    EXPECT_EQ(w.L1->text().toStdString(), "Wczytaj szablon");
  });
  lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
}

TEST_F(TWindowFixture, WithNoErrorHookARefusedValueGoesToTheProgramsBox) {
  std::vector<std::string> shown;
  // The replacement box holds the local shown by reference, so it has to be removed before this
  // test ends.
  qt::SetProgramMessageBox([&shown](QWidget*, qt::TMessageKind kind, qt::TMessageButtons, const std::string& text) {
    EXPECT_EQ(kind, qt::TMessageKind::mkWarning);
    shown.push_back(text);
    return true;
  });
  // Qt's own box, were it shown, would be closed at once and leave nothing in shown.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });
  closer.start(10);
  run([&](TfrmPrintPreview& w) {
    auto& margin = *static_cast<TEditorSpinBox*>(w.FEdits[0]);
    // The text goes into the line edit, past setValue, which would bring -5 up to the field's
    // minimum of 0 and leave nothing to refuse.
    margin.lineEdit()->setText("-5");
    EXPECT_FALSE(margin.Commit());
  });
  qt::SetProgramMessageBox(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
}

TEST_F(TWindowFixture, TheZoomStepsByTwoAndStopsAt99) {
  EXPECT_EQ(ZoomInStep(50), 52);
  // 98 still takes a full step to 100, while from 99 upwards zooming in changes nothing. Going
  // out, 2 stops at 1 so that the zoom does not reach 0.
  EXPECT_EQ(ZoomInStep(98), 100);
  EXPECT_EQ(ZoomInStep(99), 99);
  EXPECT_EQ(ZoomInStep(140), 140);
  EXPECT_EQ(ZoomOutStep(50), 48);
  EXPECT_EQ(ZoomOutStep(2), 1);
}

TEST_F(TWindowFixture, EditTextsHasOneEditPerTextBottomUpTabOrderAndWritesTwoBlanksForAnEmptyOne) {
  run([&](TfrmPrintPreview& w) {
    TEditData& dialog = *w.EditData;
    dialog.SetCell("vlx3");
    // The card by its number, not the cell's own name.
    EXPECT_EQ(dialog.sLabel1->text(), "Card 3");
    // The edits are made for the cell set just before, so SetCell has to come first.
    dialog.Refresh1Click();
    QLineEdit* edits[] = {dialog.EditOf(0), dialog.EditOf(1), dialog.EditOf(2)};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(edits[i], nullptr);
      EXPECT_EQ(edits[i]->objectName().toStdString(), "Edit1" + std::to_string(i));
      EXPECT_EQ(edits[i]->geometry(), QRect(20, 16 + 30 * i, 300, 21));
    }
    EXPECT_EQ(edits[1]->text(), "Line 2");
    EXPECT_EQ(dialog.sPanelEdit->objectName(), "sPanelEdit");
    EXPECT_EQ(dialog.sPanelEdit->geometry(), QRect(16, 16, 345, 380));
    // Tab goes from the lowest edit up: 2, 1, 0.
    EXPECT_EQ(edits[2]->nextInFocusChain(), edits[1]);
    EXPECT_EQ(edits[1]->nextInFocusChain(), edits[0]);
    edits[0]->setText("Anna Nowak");
    edits[1]->clear();
    // Accepting writes edit i into text i of the sheet's cell. The emptied second edit becomes two
    // blanks, and the untouched third keeps its text.
    dialog.Accept1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TdtpPage& sheet = *w.Sheets().Sheets().GetPages(0);
    TdtpShape* cell = nullptr;
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i)
      if (sheet.GetShapes(i)->GetName() == "vlx3") cell = sheet.GetShapes(i);
    ASSERT_NE(cell, nullptr);
    // The cast is to a reference, so a shape that is not a text throws and fails the test.
    EXPECT_EQ(dynamic_cast<TdtpTextBaseShape&>(*cell->GetShapes(0)).GetText(), u"Anna Nowak");
    EXPECT_EQ(dynamic_cast<TdtpTextBaseShape&>(*cell->GetShapes(1)).GetText(), u"  ");
    EXPECT_EQ(dynamic_cast<TdtpTextBaseShape&>(*cell->GetShapes(2)).GetText(), u"Line 3");
  });
}

}  // namespace
}  // namespace vistrel::printing
