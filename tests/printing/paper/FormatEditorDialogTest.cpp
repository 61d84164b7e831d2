// test-label: papereditor
#include "printing/paper/FormatEditorDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "platform/lang/LangManager.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::printing {
namespace {

// Runs the real dialog over the fixture's paper database with a host that gathers messages,
// answers yes to questions and counts refills. The tests press its widgets and then read back
// either the widgets, the model behind them or the database.
struct TDialogFixture : test::TPaperFixture {
  TPaperState state;
  std::vector<std::string> messages;
  // Declared after state and messages, so it is destroyed before them; the host's callbacks reach
  // into this fixture.
  std::unique_ptr<TAddFormat1> dialog;
  int refills = 0;

  void SetUp() override {
    TPaperFixture::SetUp();
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    state.SelectUnit(TDisplayUnit::duMillimetre);
    state.CurrentVendor = "Standard";
    state.CurrentPaperModel = "Standard 85x55";
    TFormatEditorHost host;
    host.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
    host.AskYesNo = [](const std::string&) { return true; };
    host.RefillVendors = [this] { ++refills; };
    dialog = std::make_unique<TAddFormat1>(state, data, std::move(host));
  }
  void TearDown() override { lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"); }
  // Saved for a look when VISTREL_SCREENSHOTS names a folder.
  void shot(QWidget* widget, const char* name) {
    if (qEnvironmentVariableIsEmpty("VISTREL_SCREENSHOTS")) return;
    widget->grab().toImage().save(qEnvironmentVariable("VISTREL_SCREENSHOTS") + "/" + name + ".png");
  }
  // Sends press and release straight to the target and returns once both are handled, so a check
  // can follow at once. The text is what a line edit inserts; Enter goes without it.
  void key(QWidget* target, int k, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
  }
};

TEST_F(TDialogFixture, TheMainWindowsButtonOpensTheEditorOnTheCurrentFormat) {
  TfrmMainPaper paper(state, data);
  TPaperSettingsPage page(paper, data, state);
  int opened = 0;
  page.OnChangeLayout = [&] { ++opened; };
  page.sBitBtn4->click();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(page.sBitBtn4->text(), "Change Layout");

  dialog->Prepare();
  dialog->resize(820, 560);
  dialog->show();
  EXPECT_EQ(dialog->svendor1->currentText(), "Standard");
  EXPECT_EQ(dialog->sLocname1->currentItem()->text(), "Standard 85x55");
  // isVisible() is true only once the dialog itself is shown, so these checks have to come after
  // show().
  EXPECT_TRUE(dialog->sPanel3->isVisible());
  EXPECT_FALSE(dialog->sPanel4->isVisible());
  EXPECT_EQ(dialog->sbuswidth1->text(), "85.00 mm x 55.00 mm");
  shot(dialog.get(), "format-editor-browse");
  dialog->sBitBtn4->click();
  EXPECT_TRUE(dialog->sPanel4->isVisible());
  EXPECT_FALSE(dialog->sBitBtn1->isVisible());
  shot(dialog.get(), "format-editor-edit");
  dialog->sBitBtn5->click();
  EXPECT_EQ(refills, 1);
}

TEST_F(TDialogFixture, TypingInTheHeightWaitsForEnter) {
  dialog->Prepare();
  dialog->show();
  dialog->sBitBtn4->click();
  const int64_t before = dialog->Model().Height1.Tag;
  // With the old number selected, the first digit replaces it instead of joining it.
  dialog->Height1->lineEdit()->selectAll();
  key(dialog->Height1, Qt::Key_4, "4");
  key(dialog->Height1, Qt::Key_0, "0");
  EXPECT_EQ(dialog->Height1->text(), "40");
  // The edit already reads 40, yet the tag, the length the model works with, has not moved until
  // Return arrives.
  EXPECT_EQ(dialog->Model().Height1.Tag, before);
  key(dialog->Height1, Qt::Key_Return);
  EXPECT_EQ(dialog->Model().Height1.Tag, 40 * EmuPerMillimetre);
  EXPECT_EQ(dialog->row1->value(), 7);  // 297 / 40
}

TEST_F(TDialogFixture, TheNewFormatDialogJudgesTheLayoutNameAndTakesANewVendor) {
  dialog->Prepare();
  dialog->show();
  dialog->sBitBtn4->click();
  bool disabled = false, enabledAgain = false;
  // Queued before the click because sBitBtn2 opens a modal dialog and does not return until that
  // closes. The timer fires inside the dialog's own event loop, and the OK click at its end lets
  // the test go on.
  QTimer::singleShot(0, [&] {
    TNewFormat1& d = dialog->NewFormat();
    EXPECT_EQ(d.sName1->text(), "A4, 10 per sheet - copy");
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.sName1->setText("A4, 10 per sheet");
    disabled = !d.OKBtn->isEnabled();
    // One character more than the copied name is enough to enable OK again, and this is the name
    // that gets saved.
    d.sName1->setText("A4, 10 per sheetx");
    enabledAgain = d.OKBtn->isEnabled();
    d.Catalog1->setCurrentText("Newcomer");
    shot(&d, "new-format");
    d.OKBtn->click();
  });
  dialog->sBitBtn2->click();
  EXPECT_TRUE(disabled);
  EXPECT_TRUE(enabledAgain);
  // Moves dbf12 to the saved names, so the record count tells whether exactly that layout was
  // written.
  data.FindLayout("Newcomer", "Standard 85x55", "A4, 10 per sheetx");
  EXPECT_EQ(data.dbf12->RecordCount(), 1);
  EXPECT_EQ(dialog->svendor1->currentText(), "Newcomer");
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace vistrel::printing
