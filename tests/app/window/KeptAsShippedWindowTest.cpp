// test-label: printoutput
// The main window offscreen as a user who prints a team's cards meets it: a shipped template saved
// asks for a name of the user's own and stays as shipped; a phone number exported as text reads
// back in LibreOffice as the number; a vCard import's summary has a line per kind of note and its
// mapping names the card's fields as the file does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/browser/DesignBrowser.h"
#include "app/contacts/ContactsExchange.h"
#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/BrowserAnswer.h"
#include "tests/app/window/DatabaseWindowFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Runs answer on the Save As dialog when the command shows one; true when it did.
bool answeringSaveDialog(QAction& command, const std::function<void(QFileDialog&)>& answer) {
  auto shown = std::make_shared<bool>(false);
  auto running = std::make_shared<bool>(true);
  QTimer::singleShot(0, [answer, shown, running] {
    QFileDialog* dialog = nullptr;
    test::WaitForEvents([&] {
      return !*running || (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr;
    });
    if (!dialog) return;
    *shown = true;
    answer(*dialog);
  });
  command.trigger();
  *running = false;
  test::SettleFor(10);
  return *shown;
}

void addBox(TdtpDocument& doc) {
  auto box = std::make_unique<TdtpRectangleShape>();
  box->SetDocBounds(10, 10, 20, 10);
  box->SetFillColor(0x0000FF);
  doc.ShapeAdd(std::move(box));
}

TEST(KeptAsShipped, SavingAShippedTemplateAsksForANameAndTheTemplateStaysAsShipped) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindow({}, data, state);
  ASSERT_TRUE(window->FadedIn());
  TForm11 browser(nullptr, &state);
  const std::string shipped =
      fs::path(ShippedContent(state.AppFolder, "Vistrel templates") + "Business cards/Contact card.vsl").lexically_normal().string();
  const std::string listed = state.TemplatesFolder + "Business cards/Contact card.vsl";
  ASSERT_TRUE(fs::exists(listed));
  const std::vector<uint8_t> shippedBytes = test::ReadFileBytes(shipped), listedBytes = test::ReadFileBytes(listed);

  // File > Open, the design browser, "Contact card"; a change; Save.
  test::AnswerBrowser("Business cards", "Contact card");
  window->acFileOpenExecute();
  ASSERT_EQ(window->Files().FileName(), listed);
  addBox(window->Document());
  const std::string mine = state.TemplatesFolder + "Business cards/Our card.vsl";
  std::string proposed;
  ASSERT_TRUE(answeringSaveDialog(window->SaveAction(), [&](QFileDialog& d) {
    proposed = d.selectedFiles().value(0).toStdString();
    d.selectFile(QString::fromStdString(mine));
    static_cast<QDialog&>(d).accept();
  })) << "saved without a question";
  EXPECT_EQ(proposed, listed);
  EXPECT_EQ(test::ReadFileBytes(listed), listedBytes);
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_EQ(window->Files().FileName(), mine);
  // The user's own design is saved over without a question.
  addBox(window->Document());
  window->SaveAction().trigger();
  EXPECT_FALSE(window->Document().GetModified());

  // The program's own copy, opened by its name: Save As proposes the user's folder.
  window->OpenForwardedFile(shipped);
  ASSERT_EQ(window->Files().FileName(), shipped);
  addBox(window->Document());
  ASSERT_TRUE(answeringSaveDialog(window->SaveAction(), [&](QFileDialog& d) {
    proposed = d.selectedFiles().value(0).toStdString();
    d.reject();
  })) << "saved without a question";
  EXPECT_EQ(proposed, fs::path(state.TemplatesFolder + "Contact card.vsl").lexically_normal().string());
  EXPECT_EQ(test::ReadFileBytes(shipped), shippedBytes);
  test::CloseWindowUnsaved(window);
  qunsetenv("XDG_DOCUMENTS_DIR");
}

using KeptContacts = test::TDatabaseWindow;

// The values of column (from 0) in the CSV file, as Python's csv module reads them.
std::vector<std::string> csvColumn(const std::string& python, const std::string& file, int column) {
  std::string out;
  const std::string c = std::to_string(column);
  test::RunCommand(python + " -c \"import csv, sys; sys.stdout.write(''.join((r[" + c + "] if len(r) > " + c +
                       " else '') + chr(10) for r in csv.reader(open('" + file +
                       "', encoding='utf-8-sig', newline='')) if any(r)))\"",
                   out);
  std::vector<std::string> values;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) values.push_back(out.substr(at, end - at));
  return values;
}

TEST_F(KeptContacts, APhoneNumberExportedAsTextReadsBackInLibreOfficeAsTheNumber) {
  const std::string python = test::PythonWith("csv");
  if (!fs::exists("/usr/bin/soffice") || python.empty()) GTEST_SKIP() << "libreoffice-calc-nogui or python3 is missing";
  data.dbf1->Insert({{"COMPANY", "Alfa"}, {"TELEC", "+48 22 123 45 67"}, {"TELEM", "+1 (555) 123-45.67"}, {"INFO", "=1+1"}});
  const std::string exported = dir.file("contacts.csv");
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TExportDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    driven = true;
    for (size_t i = 0; i < ExportFormats().size(); ++i)
      if (ExportFormats()[i].Format == TExportFormat::xfText) dialog->cbFormat->setCurrentIndex(int(i));
    dialog->edFile->setText(QString::fromStdString(exported));
    dialog->cbSeparator->setCurrentIndex(2);  // Comma, as a CSV file has it
    dialog->btnOk->click();
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  });
  databaseCommand("Export1")->trigger();
  ASSERT_TRUE(driven);
  ASSERT_TRUE(fs::exists(exported));
  // Our own columns: no titles, the table's fields from its first (IDENTYFIKA, no value here).
  const int telec = 4, telem = 11, info = 7;
  EXPECT_EQ(csvColumn(python, exported, 1), (std::vector<std::string>{"Alfa"}));

  // LibreOffice opens it with its own guesses per column, as a user double-clicking it gets.
  const std::string work = dir.file("lo");
  fs::create_directories(work);
  std::string log;
  test::RunCommand("cd '" + work + "' && HOME='" + work + "' timeout 180 /usr/bin/soffice -env:UserInstallation=file://" +
                       work + "/profile --headless --norestore --infilter='CSV:44,34,76,1' --convert-to "
                       "'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir '" + work + "/out' '" + exported + "' 2>&1",
                   log);
  const std::string read = work + "/out/contacts.csv";
  ASSERT_TRUE(fs::exists(read)) << log;
  EXPECT_EQ(csvColumn(python, read, telec), (std::vector<std::string>{"+48 22 123 45 67"}));
  EXPECT_EQ(csvColumn(python, read, telem), (std::vector<std::string>{"+1 (555) 123-45.67"}));
  // A formula still shows as the text it is.
  EXPECT_EQ(csvColumn(python, read, info), (std::vector<std::string>{"'=1+1"}));
}

TEST_F(KeptContacts, EmptyingTheTableThenAddingShowsTheFirstOfTheNewContacts) {
  data.dbf1->Insert({{"COMPANY", "Old One"}, {"NAME", "Old One"}});
  data.dbf1->Insert({{"COMPANY", "Old Two"}, {"NAME", "Old Two"}});
  TContactsPanel& panel = window->ContactsPanel();
  // The user was looking at the second contact.
  panel.Cursor().Last();
  auto* name = panel.findChild<QLineEdit*>("sDBEdit6");
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(name->text().toStdString(), "Old Two");
  const std::string file = dir.file("team.csv");
  std::ofstream(file, std::ios::binary) << "Name,Organization Name\r\nAnna,Alfa\r\nBeata,Beta\r\nCelina,Gamma\r\n";
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
    if (!wizard) return;
    driven = true;
    wizard->SetFormat(TImportFormat::ifText);
    wizard->btnNextClick();
    wizard->edFile->setText(QString::fromStdString(file));
    wizard->rbMode[static_cast<int>(TImportMode::imEmptyAppend) - 1]->setChecked(true);
    while (wizard->Step() < ImportStepCount) wizard->btnNextClick();
    wizard->btnCancelClick();
  });
  QTimer::singleShot(20000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  databaseCommand("Import1")->trigger();
  ASSERT_TRUE(driven);
  ASSERT_EQ(data.dbf1->RecordCount(), 3);
  EXPECT_EQ(name->text().toStdString(), "Anna");
  EXPECT_EQ(panel.findChild<QLineEdit*>("sDBEdit1")->text().toStdString(), "Alfa");
  EXPECT_EQ(data.dbf1->GetRecNo(), 1);
}

TEST_F(KeptContacts, AVCardImportSaysEachKindOfNoteOnceAndNamesTheCardsOwnFields) {
  // Thirty cards as a phone's address book writes them: a photo, an address with a part we have
  // no field for, and a note longer than a field holds.
  const std::string file = dir.file("team.vcf");
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 30; ++i)
      out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << i << "\r\nORG:Team\r\nTEL;TYPE=WORK:+48 22 100 " << i
          << "\r\nADR;TYPE=WORK:;;Street " << i << ";City;;00-" << i << ";Poland\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
          << "NOTE:" << std::string(210 + i, 'n') << "\r\nEND:VCARD\r\n";
  }
  std::vector<std::string> offered;
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
    if (!wizard) return;
    driven = true;
    wizard->SetFormat(TImportFormat::ifVCard);
    wizard->btnNextClick();
    wizard->edFile->setText(QString::fromStdString(file));
    while (wizard->Step() < ImportStepCount) wizard->btnNextClick();
    if (auto* box = qobject_cast<QComboBox*>(wizard->gridMapping->cellWidget(1, 1)))
      for (int i = 1; i < box->count(); ++i) offered.push_back(box->itemText(i).toStdString());
    wizard->btnCancelClick();
  });
  QTimer::singleShot(20000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  databaseCommand("Import1")->trigger();
  ASSERT_TRUE(driven);
  ASSERT_EQ(data.dbf1->RecordCount(), 30);
  for (const char* name : {"FN", "ORG", "TEL;WORK", "NOTE", "ADR;WORK (locality)"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end()) << name;
  for (const char* code : {"IDENTYFIKA", "TELEC", "POSI", "NAME"})
    EXPECT_EQ(std::find(offered.begin(), offered.end(), code), offered.end()) << code;

  ASSERT_FALSE(messages.empty());
  const std::string summary = messages.back();
  std::vector<std::string> lines;
  for (size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
    end = summary.find('\n', at);
    lines.push_back(summary.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  // The counts, then the photo, the address part and the cut note, each once with its count.
  EXPECT_LE(lines.size(), 6u) << summary;
  EXPECT_EQ(lines[1], "Rows read: 30, rows left out: 0, values cut: 30.") << summary;
  bool cutLine = false;
  for (const std::string& line : lines)
    cutLine = cutLine || line.find("(30 times, rows 1, 2, 3, 4, 5, ...)") != std::string::npos;
  EXPECT_TRUE(cutLine) << summary;
}

}  // namespace
}  // namespace vistrel::app
