// test-label: contactsio
// The contacts import reached from the main window's Database menu, offscreen, as the user goes
// through it: the formats and field captions the wizard shows, the summary, and the panel after an
// import that emptied the table first.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/window/MainWindow.h"
#include "tests/app/window/DatabaseWindowFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using ContactsIoWindow = test::TDatabaseWindow;

TEST_F(ContactsIoWindow, AnImportThatEmptiesTheTableShowsItsContactsWithTheirCaptionsAndASummary) {
  data.dbf1->Insert({{"COMPANY", "Old Company"}, {"NAME", "Old Name"}});
  TContactsPanel& panel = window->ContactsPanel();
  // Puts the panel on the old contact, so the edit has a value that the import must replace.
  panel.Cursor().First();
  auto* nameEdit = panel.findChild<QLineEdit*>("sDBEdit6");
  ASSERT_NE(nameEdit, nullptr);
  ASSERT_EQ(nameEdit->text().toStdString(), "Old Name");
  const std::string file = dir.file("new.csv");
  // The phone has 201 digits, one more than the field keeps. Binary mode writes the line ends as
  // given, and the temporary stream closes at the end of the statement, before the wizard opens
  // the file.
  std::ofstream(file, std::ios::binary) << "Name,Organization Name,Phone 1 - Value\r\nNew Name,New Co," +
                                               std::string(201, '7') + "\r\n";

  std::vector<std::string> formats, captions;
  bool driven = false;
  // The wizard is modal and holds up trigger() below, so its driver is queued first and runs
  // inside the wizard's own event loop. The locals it captures by reference are still alive then.
  // If no wizard is active, driven stays false and the test fails after trigger().
  QTimer::singleShot(0, [&] {
    auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
    if (!wizard) return;
    driven = true;
    for (int i = 0; i < wizard->lstFormats->count(); ++i) formats.push_back(wizard->lstFormats->item(i)->text().toStdString());
    wizard->SetFormat(TImportFormat::ifText);
    wizard->btnNextClick();
    wizard->edFile->setText(QString::fromStdString(file));
    // The modes count from 1 and the buttons from 0, hence the minus one.
    wizard->rbMode[static_cast<int>(TImportMode::imEmptyAppend) - 1]->setChecked(true);
    while (wizard->Step() < ImportStepCount) wizard->btnNextClick();
    for (int r = 0; r < wizard->gridMapping->rowCount(); ++r)
      captions.push_back(wizard->gridMapping->item(r, 0)->text().toStdString());
    // On the last step this button finishes the import instead of abandoning it.
    wizard->btnCancelClick();
  });
  // Whatever happens above, the wizard never stays open.
  QTimer::singleShot(20000, [] {
    // This may fire after the test has ended, so it captures nothing.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  QAction* import = window->findChild<QAction*>("Import1");
  ASSERT_NE(import, nullptr);
  import->trigger();

  ASSERT_TRUE(driven);
  EXPECT_NE(std::find(formats.begin(), formats.end(), "vCard"), formats.end());
  EXPECT_EQ(std::find(formats.begin(), formats.end(), "vCalendar"), formats.end());
  ASSERT_GE(captions.size(), 13u);
  // Skips the caption in row 0 and compares rows 1 to 4.
  EXPECT_EQ(std::vector<std::string>(captions.begin() + 1, captions.begin() + 5),
            (std::vector<std::string>{"Company", "City", "Street", "phone/fax"}));
  ASSERT_FALSE(messages.empty());
  // The one deleted is the old contact, removed by the emptying mode. The header counts as row 1,
  // so the contact is row 2; its phone lost one digit of 201 and the row was still added.
  EXPECT_EQ(messages.back(),
            "Contacts added: 1, updated: 0, deleted: 1.\nRows read: 1, rows left out: 0, values cut: 1.\n"
            "Row 2, phone/fax: the value was cut to 200 characters (it had 201).");
  // The panel shows the table as it now is, without a move.
  EXPECT_EQ(nameEdit->text().toStdString(), "New Name");
  EXPECT_EQ(panel.findChild<QLineEdit*>("sDBEdit1")->text().toStdString(), "New Co");
  EXPECT_EQ(panel.findChild<QLineEdit*>("sDBEdit4")->text().toStdString(), std::string(200, '7'));
}

}  // namespace
}  // namespace vistrel::app
