// test-label: exchange
#include "app/contacts/ExchangeDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <fstream>
#include <set>

#include "app/contacts/ExchangeSteps.h"
#include "tests/app/contacts/ExchangeFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app::test {
namespace {

// Drives the export dialog and the import wizard from code: the tests fill the widgets, call the
// click handlers directly and read back the step, the labels and the contacts. Messages pass
// through a hook that records them in Shown and takes the reply from Answers, so replies must be
// queued before the click that asks. Most wizard tests start the same way, with SetFormat, Next, a
// file name and Next again. Two tests deal with the language tables, which must hold the keys the
// dialogs ask for.
struct TShown {
  std::string Text;
  TMsgDlgType Type;
  bool Plain;
};

// Records the messages and answers them from a queue (Yes when it runs dry).
struct TDialogsFixture : TExchangeFixture {
  std::vector<TShown> Shown;
  // Used up from the front, one for each message, errors and summaries included. A reply left over
  // would go to the next message.
  std::vector<int32_t> Answers;
  void SetUp() override {
    TExchangeFixture::SetUp();
    // The hook captures this fixture, so TearDown has to remove it before the object goes away.
    SetExchangeMessageHook([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons, bool plain) {
      Shown.push_back({text, type, plain});
      if (Answers.empty()) return mrYes;
      const int32_t a = Answers.front();
      Answers.erase(Answers.begin());
      return a;
    });
  }
  void TearDown() override {
    // Taken out before the base class cleans up, in the reverse order of SetUp.
    SetExchangeMessageHook(nullptr);
    TExchangeFixture::TearDown();
  }
};

void writeText(const std::string& file, const std::string& bytes) {
  // Binary mode keeps "\r\n" and the byte order mark exactly as given on every platform. The
  // stream closes on return, so the file is complete when a dialog reads it.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST_F(TDialogsFixture, TheOverwriteQuestionsNoKeepsTheExportDialogOpen) {
  TExportDialog dialog;
  EXPECT_EQ(dialog.cbFormat->currentText(), "Microsoft Excel");  // Excel first
  EXPECT_FALSE(dialog.cbTitles->isChecked());
  // No file name has been entered yet, so this click must end in an error and not in the overwrite
  // question.
  dialog.btnOkClick();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "Missing: file name");
  const std::string file = File("there.xlsx");
  // The content does not matter; the file only has to exist for the question to be asked.
  writeText(file, "x");
  dialog.edFile->setText(QString::fromStdString(file));
  Answers = {mrNo};
  dialog.btnOkClick();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[1].Text, "The file " + file + " exists. Do you want to replace it?");
  EXPECT_EQ(Shown[1].Type, mtWarning);
  // A fresh QDialog also holds Rejected, so this shows that the dialog was not accepted.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  Answers = {mrYes};
  dialog.btnOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The file's extension follows the format.
  dialog.cbFormat->setCurrentIndex(2);
  // Only the extension is exchanged, there.xlsx becoming there.ods; folder and base name stay.
  EXPECT_EQ(dialog.edFile->text().toStdString(), File("there.ods"));
}

TEST_F(TDialogsFixture, PolishTranslatesBothWizards) {
  // The language is loaded before the dialogs are built, as nothing here asks them to translate
  // themselves again.
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  TExportDialog exportDialog;
  TImportWizard importWizard(Data);
  EXPECT_EQ(exportDialog.btnNext->text(), "Dalej >");
  EXPECT_EQ(importWizard.btnNext->text(), "Dalej >");
  // The two trailing spaces belong to the expected text.
  EXPECT_EQ(importWizard.lblStep->text(), "Krok 1 z 9  ");
  EXPECT_EQ(exportDialog.lblStep->text(), "Krok 1 z 2  ");
}

TEST_F(TDialogsFixture, EveryKeyOfBothTablesIsTranslated) {
  // The keys are written out by hand, so one missing from the language tables fails here and not
  // as a gap in a dialog.
  std::vector<std::string> keys = {
      "strSetupDlgCaption", "strTableType", "strFormat3", "strFormat6", "strFormatE", "strFileName", "strSaveDlgTitle",
      "strTableName", "strFilePrompt", "strAddCaption", "strSeparatorType", "strFixed", "strBtnOk", "strBtnCancel",
      "strBtnBack", "strBtnNext", "strExecute", "strStepDisplay", "strWizardAbort", "strExporting",
      "strExportFinished", "strExportCanceled", "strExportError", "strExportOk", "strFileCreateError",
      "strLoadError", "strPropertyError", "strSMIWizardCaption", "strStepHeader3XML", "strStepHeader3Outlook",
      "strLblStep3XML", "strLblStep3Outlook", "strLblStep5A", "strLblStep5B", "strLblStep5B1", "strLblStep5B2",
      "strLblStep5B3", "strFileNameI", "strSaveDlgTitleI", "strNone", "strText1", "strText2",
      "strRecordSeparator", "strTextQualifier", "strFirstRow", "strLastRow", "strFieldNameRow",
      "strShowFileHeader", "strModeCaption", "strDestination", "strSource", "strDetectAutoMap",
      "strMappingsNotDefined", "strFile", "strWizardAbortI", "strImportError", "exchangeMenuExport",
      "exchangeMenuImport", "exchangeNotAvailable", "exchangeReadError", "exchangeTooLong", "exchangeStartImport"};
  for (int i = 1; i <= 5; ++i) keys.push_back("strDelimiter" + std::to_string(i));
  for (int i = 1; i <= 9; ++i) keys.push_back("strStepHeader" + std::to_string(i));
  // Number 5 is left out because its texts have a letter after the number, such as strLblStep5A,
  // and are in the list above.
  for (int i = 1; i <= 8; ++i)
    if (i != 5) keys.push_back("strLblStep" + std::to_string(i));
  for (int i = 1; i <= 6; ++i) keys.push_back("strMode" + std::to_string(i));
  for (const TImportFormatInfo& f : ImportFormats()) keys.push_back(f.NameKey);
  for (const std::string& k : ReasonKeys()) keys.push_back(k);
  // The steps ask for exactly these.
  for (int step = 1; step <= ImportStepCount; ++step)
    for (TImportFormat f : {TImportFormat::ifText, TImportFormat::ifXml, TImportFormat::ifOutlook}) {
      // Asks the step functions themselves, so a key they build that the lists above lack is
      // checked too. Text, XML and Outlook stand for the formats whose third step differs.
      keys.push_back(ImportStepHeaderKey(step, f));
      keys.push_back(ImportStepLabelKey(step, f));
    }
  // Two managers of their own allow both languages to be compared side by side without touching
  // the shared one.
  lang::TLangManager english, polish;
  std::vector<std::string> notes;
  // Set before anything is loaded, so that notes made during loading are caught as well.
  polish.SetNoteSink([&](const std::string& n) { notes.push_back(n); });
  ASSERT_TRUE(english.Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  ASSERT_TRUE(polish.Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  ASSERT_TRUE(polish.LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  std::set<std::string> untranslated;
  for (const std::string& key : keys) {
    // Without this check a key missing from English could pass the comparison below unnoticed.
    EXPECT_TRUE(english.HasConstant(key)) << key;
    // Format names and a few words read the same in both languages.
    if (polish.Constant(key) == english.Constant(key) && key.rfind("strFormat", 0) != 0) untranslated.insert(key);
  }
  EXPECT_TRUE(notes.empty());
  // The exact set works both ways: a new untranslated key fails, and so does an exception that is
  // no longer needed.
  EXPECT_EQ(untranslated, (std::set<std::string>{"strBtnOk"}));
  EXPECT_EQ(ImportStepHeaderKey(3, TImportFormat::ifOutlook), "strStepHeader3Outlook");
  EXPECT_EQ(ImportStepLabelKey(3, TImportFormat::ifOutlook), "strLblStep3Outlook");
  // From here on the label keys run one behind the steps: step 6 uses a label numbered 5 and step
  // 9 uses strLblStep8.
  EXPECT_EQ(ImportStepLabelKey(6, TImportFormat::ifText), "strLblStep5A");
  EXPECT_EQ(ImportStepLabelKey(9, TImportFormat::ifText), "strLblStep8");
}

TEST_F(TDialogsFixture, AnEmptyOrWrongFileNameStopsAtStepTwo) {
  TImportWizard wizard(Data);
  wizard.SetFormat(TImportFormat::ifText);
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 2);
  EXPECT_EQ(wizard.lblHeader->text(), "Choose the file");
  // An empty name and a file that does not exist are treated alike, with the same message and no
  // step forward.
  for (const std::string& name : {std::string(), File("nowhere.csv")}) {
    // Emptied for each name, so the count of one below belongs to this click alone.
    Shown.clear();
    wizard.edFile->setText(QString::fromStdString(name));
    wizard.btnNextClick();
    EXPECT_EQ(wizard.Step(), 2) << name;
    ASSERT_EQ(Shown.size(), 1u) << name;
    EXPECT_EQ(Shown[0].Text, "Missing: file name");
    EXPECT_EQ(Shown[0].Type, mtError);
  }
}

TEST_F(TDialogsFixture, AnUnavailableFormatSaysSo) {
  TImportWizard wizard(Data);
  EXPECT_EQ(wizard.lstFormats->currentItem()->text(), "Microsoft Excel");
  // The format can be selected; it is refused only on leaving step 1.
  wizard.SetFormat(TImportFormat::ifAdt);
  wizard.btnNextClick();
  EXPECT_EQ(wizard.Step(), 1);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, "The format \"Advantage table (ADT)\" cannot be read by this version of the program.");
}

TEST_F(TDialogsFixture, FixedWidthBreaksAreClickedOnTheRuler) {
  // A first break at 11 also brings in 0, the start of the first field.
  std::vector<size_t> starts = ToggleFieldBreak({}, 11, false);
  EXPECT_EQ(starts, (std::vector<size_t>{0, 11}));
  starts = ToggleFieldBreak(starts, 25, false);
  // With false the call adds, and adding a break that is already there changes nothing.
  EXPECT_EQ(ToggleFieldBreak(starts, 11, false), starts);
  // The bars stand at 11 and 25, counted from 0: 11 dots, a bar, 13 dots, a bar and 4 dots make 30
  // characters.
  EXPECT_EQ(FieldBreakRuler(starts, 30), "...........|.............|....");
  // With true the call removes, and a click one column off still counts: 12 takes away the break
  // at 11.
  EXPECT_EQ(ToggleFieldBreak(starts, 12, true), (std::vector<size_t>{0, 25}));
  // The break at 0 cannot be removed, since the first field has to start somewhere.
  EXPECT_EQ(ToggleFieldBreak(starts, 0, true), starts);

  const std::string file = File("fixed.txt");
  // Both lines are padded so that the fields start at 0, 11 and 24, the positions clicked below.
  writeText(file, "COMPANY    NAME         CITY\r\nDrukarnia  Jan Kowalski Łódź\r\n");
  TImportWizard wizard(Data);
  wizard.SetFormat(TImportFormat::ifText);
  wizard.btnNextClick();
  wizard.edFile->setText(QString::fromStdString(file));
  wizard.btnNextClick();
  wizard.rbFixed->setChecked(true);
  wizard.btnNextClick();
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 5);
  // Press and release where a column begins on the second line; then drag that break on.
  const auto mouse = [&](QEvent::Type type, int column) {
    // Block 0 is the ruler, so block 1 is the first line taken from the file.
    QTextCursor cursor(wizard.memoWidths->document()->findBlockByNumber(1));
    cursor.setPosition(cursor.position() + column);
    // The cursor rectangle lies at the left edge of a character; one pixel further right falls
    // within the character itself.
    const QPointF at = wizard.memoWidths->cursorRect(cursor).center() + QPointF(1, 0);
    QMouseEvent event(type, at, wizard.memoWidths->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent to the viewport, because that is the widget in which a QPlainTextEdit receives its
    // mouse events.
    QApplication::sendEvent(wizard.memoWidths->viewport(), &event);
  };
  mouse(QEvent::MouseButtonPress, 11);
  mouse(QEvent::MouseButtonRelease, 11);
  mouse(QEvent::MouseButtonPress, 20);
  mouse(QEvent::MouseButtonRelease, 20);
  EXPECT_EQ(wizard.edFieldStarts->text().toStdString(), "0, 11, 20");
  // A press on an existing break followed by a release elsewhere moves it, so 20 becomes 24 and no
  // fourth start appears.
  mouse(QEvent::MouseButtonPress, 20);
  mouse(QEvent::MouseButtonRelease, 24);
  EXPECT_EQ(wizard.edFieldStarts->text().toStdString(), "0, 11, 24");
  EXPECT_EQ(wizard.memoWidths->document()->firstBlock().text().toStdString().substr(0, 26), "...........|............|.");
  wizard.btnNextClick();
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 7);
  const auto mapping = wizard.Mapping();
  // The indexes follow the contact fields, not the file: NAME is the second column there but has
  // place 8 here. The columns are matched by their titles.
  EXPECT_EQ(mapping[1].Column, "COMPANY");
  EXPECT_EQ(mapping[2].Column, "CITY");
  EXPECT_EQ(mapping[8].Column, "NAME");
}

TEST_F(TDialogsFixture, TheWizardImportsACsvAndRefusesADamagedOne) {
  // An existing contact shows that the import adds to the table and does not replace it.
  Insert({{{"COMPANY", "Old"}}});
  const std::string file = File("in.csv");
  // The literal is split after the byte order mark because C is a hex digit and would be read as
  // part of "\xBF". The mark must not stick to the first title, or COMPANY would not be mapped.
  writeText(file, "\xEF\xBB\xBF" "COMPANY;NAME;CITY\r\nAlfa;Ala;Łódź\r\nBeta;Bob;\r\n");
  TImportWizard wizard(Data);
  wizard.SetFormat(TImportFormat::ifText);
  wizard.btnNextClick();
  wizard.edFile->setText(QString::fromStdString(file));
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 3);
  EXPECT_EQ(wizard.cbSeparator->currentIndex(), 1);  // the semicolon, found in the file
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 4);
  // The preview shows the title line together with the two data lines.
  EXPECT_EQ(wizard.gridPreview->rowCount(), 3);
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 6);  // no field widths for delimited text
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 7);
  EXPECT_EQ(wizard.gridMapping->horizontalHeaderItem(0)->text(), "Contact field");
  const auto mapping = wizard.Mapping();
  EXPECT_EQ(mapping[1].Column, "COMPANY");
  EXPECT_EQ(mapping[2].Column, "CITY");
  // No mapping: the wizard stays.
  for (int r = 0; r < wizard.gridMapping->rowCount(); ++r)
    qobject_cast<QComboBox*>(wizard.gridMapping->cellWidget(r, 1))->setCurrentIndex(0);
  wizard.btnNextClick();
  EXPECT_EQ(wizard.Step(), 7);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.back().Text, "No field is mapped yet.");
  // Restores the mapping from the column titles after every row was set to the first choice, which
  // stands for no column.
  wizard.btnAutoMap->click();
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 8);
  wizard.btnNextClick();
  ASSERT_EQ(wizard.Step(), 9);
  EXPECT_EQ(wizard.btnCancel->text(), "Finish");
  // On the last step the cancel button starts the import. No to its question must leave the
  // contacts as they were.
  Answers = {mrNo};
  wizard.btnCancelClick();
  EXPECT_EQ(Shown.back().Text, "Do you want to start the import process?");
  EXPECT_EQ(Snapshot().size(), 1u);
  // Two messages follow: the question whether to start, then the summary, which takes mrOk.
  Answers = {mrYes, mrOk};
  wizard.btnCancelClick();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_EQ(Shown.back().Text, "Contacts added: 2, updated: 0, deleted: 0.\nRows read: 2, rows left out: 0, values cut: 0.");
  const auto rows = Snapshot();
  ASSERT_EQ(rows.size(), 3u);
  // Row 0 is the older contact, so the first imported one is row 1; index 2 is its city.
  EXPECT_EQ(rows[1][2], "Łódź");

  // The same way with a value too long for its field: it comes in cut, and the summary says where.
  writeText(file, "COMPANY;NAME\r\nGamma;G\r\n" + std::string(201, 'z') + ";Z\r\n");
  TImportWizard second(Data);
  second.SetFormat(TImportFormat::ifText);
  second.btnNextClick();
  // From here the default settings carry the wizard to the last step. Each click has to move on,
  // or the loop below would not end.
  second.edFile->setText(QString::fromStdString(file));
  while (second.Step() < ImportStepCount) second.btnNextClick();
  Answers = {mrYes, mrOk};
  second.btnCancelClick();
  // The summary is not shown as plain, unlike what a reader of the line breaks alone might expect.
  EXPECT_FALSE(Shown.back().Plain);
  // The title line counts as row 1 and Gamma as row 2, so the value of 201 characters is reported
  // in row 3.
  EXPECT_EQ(Shown.back().Text,
            "Contacts added: 2, updated: 0, deleted: 0.\nRows read: 2, rows left out: 0, values cut: 1.\n"
            "Row 3, Company: the value was cut to 200 characters (it had 201).");
  // One old contact and two from each import make five, so index 4 is the record whose value was
  // cut.
  ASSERT_EQ(Snapshot().size(), 5u);
  EXPECT_EQ(Snapshot()[4][1], std::string(200, 'z'));
  // Cancelling asks; No keeps the wizard.
  TImportWizard third(Data);
  Answers = {mrNo};
  // Called directly, as closing the window would do; the question must come before anything is
  // given up.
  third.reject();
  EXPECT_EQ(Shown.back().Text, "Do you want to stop the import?");
  EXPECT_NE(third.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace vistrel::app::test
