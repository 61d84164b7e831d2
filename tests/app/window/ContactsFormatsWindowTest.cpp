// test-label: contactsformats
// The main window's Database menu with the formats of other programs: a Paradox table and a Word
// 97-2003 document imported through the wizard as the user goes, and the export handed to the mail
// program.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/window/MainWindow.h"
#include "tests/app/contacts/FormatFixtures.h"
#include "tests/app/window/DatabaseWindowFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

class ContactsFormatsWindow : public vistrel::test::TDatabaseWindow {
 protected:
  // Imports file in the format of caption through the Database menu's wizard, step by step as the
  // user goes, COMPANY taken from the file's field companyFrom when one is named.
  void importThroughWizard(const QString& caption, const std::string& file, const std::string& companyFrom) {
    QAction* import = databaseCommand("Import1");
    ASSERT_NE(import, nullptr);
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
      ASSERT_NE(wizard, nullptr);
      driven = true;
      [&] {
        const auto rows = wizard->lstFormats->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        wizard->lstFormats->setCurrentItem(rows[0]);
        wizard->btnNext->click();
        ASSERT_EQ(wizard->Step(), 2);
        wizard->edFile->setText(QString::fromStdString(file));
        while (wizard->Step() < 7) {
          const int32_t before = wizard->Step();
          wizard->btnNext->click();
          if (wizard->Step() == before) break;
        }
        ASSERT_EQ(wizard->Step(), 7) << (messages.empty() ? "" : messages.back());
        for (int r = 0; r < wizard->gridMapping->rowCount() && !companyFrom.empty(); ++r)
          if (ContactFields[static_cast<size_t>(r)] == "COMPANY") {
            auto* box = qobject_cast<QComboBox*>(wizard->gridMapping->cellWidget(r, 1));
            box->setCurrentIndex(box->findData(QString::fromStdString(companyFrom)));
          }
        wizard->btnNext->click();
        wizard->btnNext->click();
        ASSERT_EQ(wizard->Step(), ImportStepCount);
        wizard->btnCancel->click();  // "Finish", confirmed by the hook
      }();
      if (wizard->isVisible()) wizard->done(QDialog::Rejected);  // a step that failed ends the wizard
    });
    import->trigger();
    vistrel::test::WaitForEvents([&] { return driven && !QApplication::activeModalWidget(); });
    ASSERT_TRUE(driven);
  }
  std::vector<std::vector<std::string>> contacts() {
    db::TStatement st(data.datadane1,
                      "SELECT IFNULL(COMPANY, ''), IFNULL(CITY, '') FROM data ORDER BY rowid");
    std::vector<std::vector<std::string>> rows;
    while (st.Step()) rows.push_back({st.ColumnText(0), st.ColumnText(1)});
    return rows;
  }

};

TEST_F(ContactsFormatsWindow, ImportsAParadoxTableThroughTheWizard) {
  const std::string file = dir.file("firmy.db");
  test::writeParadox(file, {{test::kZazolc1250, test::kLodz1250, "1"}, {"Beta", "", ""}});
  // The table names its fields as the contacts do but for NAME, which the user maps to COMPANY.
  importThroughWizard("Paradox", file, "NAME");
  EXPECT_EQ(contacts(), (std::vector<std::vector<std::string>>{{"Zażółć", "Łódź"}, {"Beta", ""}}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind("Contacts added: 2", 0), 0u) << messages.back();
}

TEST_F(ContactsFormatsWindow, ImportsAWord97DocumentsTableThroughTheWizard) {
  // Written by LibreOffice Writer; its table's first row names the contacts' fields.
  importThroughWizard("Microsoft Word", VISTREL_TEST_DATA_DIR "/contacts/lista.doc", {});
  EXPECT_EQ(contacts(),
            (std::vector<std::vector<std::string>>{{"Zażółć gęślą", "Łódź"}, {"Beta", "Kraków"}}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind("Contacts added: 2", 0), 0u) << messages.back();
}

// A stand-in for xdg-email on PATH that keeps its arguments, one a line, and ends with code.
std::string standInMail(const vistrel::test::TempDir& dir, int code) {
  const std::string bin = dir.file("bin");
  std::filesystem::create_directories(bin);
  const std::string script = bin + "/xdg-email";
  test::writeBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               dir.file("mail-args") + "'\nexit " + std::to_string(code) + "\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return bin;
}

TEST_F(ContactsFormatsWindow, TheExportGoesToTheMailProgramWithTheFileAttached) {
  data.dbf1->Insert({{"COMPANY", "Alfa"}, {"CITY", "Łódź"}});
  const QByteArray path = qgetenv("PATH");
  const std::string exported = dir.file("kontakty.xlsx");
  const auto runExport = [&] {
    bool driven = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<TExportDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      driven = true;
      dialog->edFile->setText(QString::fromStdString(exported));
      dialog->cbMail->setChecked(true);
      dialog->btnOk->click();
      if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    });
    databaseCommand("Export1")->trigger();
    vistrel::test::WaitForEvents([&] { return driven && !QApplication::activeModalWidget(); });
    return driven;
  };

  qputenv("PATH", QByteArray::fromStdString(standInMail(dir, 0)) + ":" + path);
  ASSERT_TRUE(runExport());
  std::ifstream in(dir.file("mail-args"));
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), "--utf8\n--subject\nVTRL\n--attach\n" + exported + "\n");
  EXPECT_TRUE(std::filesystem::exists(exported));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "The contacts were exported to " + exported + ".") << messages.back();

  // The mail program refuses: the message names its result.
  messages.clear();
  qputenv("PATH", QByteArray::fromStdString(standInMail(dir, 4)) + ":" + path);
  ASSERT_TRUE(runExport());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Error sending mail (4)");

  // No xdg-email at all.
  messages.clear();
  std::filesystem::remove(dir.file("bin/xdg-email"));
  qputenv("PATH", QByteArray::fromStdString(dir.file("bin")));
  const bool ran = runExport();
  qputenv("PATH", path);
  ASSERT_TRUE(ran);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind("The file cannot be sent by e-mail", 0), 0u) << messages.back();
}

}  // namespace
}  // namespace vistrel::app
