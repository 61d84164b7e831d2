// test-label: contactsreal
// Files that Microsoft Access and Microsoft Outlook wrote, imported through the main window's
// Database menu as the user goes: the format, the file, the table, the fields mapped by hand.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <map>

#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "platform/lang/LangManager.h"
#include "tests/app/window/DatabaseWindowFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using Mapping = std::map<std::string, std::string>;  // contact field -> the file's column

// Drives the import wizard and the export dialog through the main window's menu commands and
// compares what they leave with known rows. importThroughWizard() queues a handler, triggers the
// command, lets the handler work the wizard from inside its event loop, then reads the contact
// table back with SQL. The offered tables, columns and captions are cleared for each import and
// the rows read replace the old ones, while the database and the collected messages carry on
// through a test. The export test goes the other way and has Python read the workbook.
class ContactsRealWindow : public vistrel::test::TDatabaseWindow {
 protected:
  // Imports file through the Database menu's wizard in the format of caption; the tables the
  // wizard offered, the columns it offered to map, and every contact's fields of mapping.
  void importThroughWizard(const QString& caption, const std::string& file, const Mapping& mapping) {
    // A null result means the menu or the command was not found by its object name.
    QAction* import = databaseCommand("Import1");
    ASSERT_NE(import, nullptr);
    bool driven = false;
    tables.clear();
    columns.clear();
    captions.clear();
    // The handler must be queued before trigger(): a modal dialog can keep trigger() from
    // returning until it closes, so nothing after that call could work the wizard. The zero timer
    // fires once an event loop runs, when the wizard is expected to be the active modal widget.
    QTimer::singleShot(0, [&] {
      auto* wizard = dynamic_cast<TImportWizard*>(QApplication::activeModalWidget());
      ASSERT_NE(wizard, nullptr);
      driven = true;
      // A failed ASSERT returns from the innermost function. This inner lambda makes that the end
      // of the steps alone, so the closing line after it still runs and the wizard does not stay
      // open.
      [&] {
        const auto rows = wizard->lstFormats->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        wizard->lstFormats->setCurrentItem(rows[0]);
        wizard->btnNext->click();
        ASSERT_EQ(wizard->Step(), 2);
        wizard->edFile->setText(QString::fromStdString(file));
        // setText() does not emit editingFinished, which Qt sends when the user leaves the field
        // or presses Enter, so the test emits it. The table names are read after that.
        emit wizard->edFile->editingFinished();
        for (int i = 0; i < wizard->cbTableName->count(); ++i)
          tables.push_back(wizard->cbTableName->itemText(i).toStdString());
        while (wizard->Step() < 7) {
          const int32_t before = wizard->Step();
          wizard->btnNext->click();
          // A page that refuses to go on leaves the step unchanged. Without this break the loop
          // would click forever; with it the assertion below fails and prints the last message.
          if (wizard->Step() == before) break;
        }
        ASSERT_EQ(wizard->Step(), 7) << (messages.empty() ? "" : messages.back());
        // The box of the first row stands for the rest. Its entry 0 is skipped because it is the
        // choice for a field without a column; the others carry the column's name as data and a
        // caption as text.
        auto* first = qobject_cast<QComboBox*>(wizard->gridMapping->cellWidget(0, 1));
        for (int i = 1; i < first->count(); ++i) {
          columns.push_back(first->itemData(i).toString().toStdString());
          captions[columns.back()] = first->itemText(i).toStdString();
        }
        for (int r = 0; r < wizard->gridMapping->rowCount(); ++r) {
          auto* box = qobject_cast<QComboBox*>(wizard->gridMapping->cellWidget(r, 1));
          // Row r of the grid belongs to ContactFields[r], so the row number finds the field's
          // name.
          const auto to = mapping.find(ContactFields[static_cast<size_t>(r)]);
          // Fields outside the mapping are set to entry 0, whatever the box held before. For an
          // unknown column findData() gives -1, which the check below refuses just as it refuses
          // 0.
          box->setCurrentIndex(to == mapping.end() ? 0 : box->findData(QString::fromStdString(to->second)));
          if (to != mapping.end()) {
            ASSERT_GT(box->currentIndex(), 0) << to->second;
          }
        }
        // Two clicks lead from the mapping, step 7, to the last step.
        wizard->btnNext->click();
        wizard->btnNext->click();
        ASSERT_EQ(wizard->Step(), ImportStepCount);
        wizard->btnCancel->click();  // "Finish", confirmed by the hook
      }();
      // A wizard still visible here stopped on the way; closing it lets trigger() return.
      if (wizard->isVisible()) wizard->done(QDialog::Rejected);
    });
    import->trigger();
    vistrel::test::WaitForEvents([&] { return driven && !QApplication::activeModalWidget(); });
    ASSERT_TRUE(driven);
    std::string list;
    // std::map iterates by sorted key, so the selected columns follow the fields' names and not
    // the order in which a test wrote them: COMPANY comes before INFO4 even if listed last. NULL
    // becomes an empty text and numbers become text, so rows compare as strings.
    for (const auto& [field, from] : mapping) list += (list.empty() ? "" : ", ") + ("IFNULL(CAST(" + field + " AS TEXT), '')");
    // This reads the whole table, not just the rows of the last import; in rowid order the newest
    // contact comes last.
    db::TStatement st(data.datadane1, "SELECT " + list + " FROM data ORDER BY rowid");
    contacts.clear();
    while (st.Step()) {
      std::vector<std::string> row;
      for (int c = 0; c < st.ColumnCount(); ++c) row.push_back(st.ColumnText(c));
      contacts.push_back(std::move(row));
    }
  }
  // Gives an empty text when nothing was reported, since back() on an empty vector is undefined.
  std::string lastMessage() const { return messages.empty() ? std::string() : messages.back(); }

  // Both keep the order in which the wizard lists its entries, so the tests compare the order too.
  std::vector<std::string> tables, columns;
  std::map<std::string, std::string> captions;  // each column the mapping offers: its text
  std::vector<std::vector<std::string>> contacts;  // the mapping's fields in their names' order
};

TEST_F(ContactsRealWindow, AnAccess2000DatabaseComesInWithItsMemoAndDates) {
  // Fields in the map's order: COMPANY, INFO1, INFO2, INFO3, INFO4, MEMO1.
  importThroughWizard("Microsoft Access", VISTREL_TEST_DATA_DIR "/contacts/DateTestDatabase.mdb",
                      {{"INFO4", "IDCol"},
                       {"INFO1", "DateTimeCol"},
                       {"INFO2", "DateCol"},
                       {"INFO3", "TimeCol"},
                       {"MEMO1", "LongTextCol"},
                       {"COMPANY", "ShortTextCol"}});
  EXPECT_EQ(tables, (std::vector<std::string>{"DateTest"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol",
                                               "ShortTextCol"}));
  // rfind() with position 0 can match at the very start alone, so this asks whether the message
  // begins so. The prefix would fit "60" as well; the row count below settles the number.
  EXPECT_EQ(lastMessage().rfind("Contacts added: 6", 0), 0u) << lastMessage();
  ASSERT_EQ(contacts.size(), 6u);
  EXPECT_EQ(contacts[0], (std::vector<std::string>{"Hello", "2021-12-02 00:00:00", "2021-12-02 00:00:00",
                                                   "2021-12-02 00:00:00", "1", "Hello"}));
  // The memo and the short text of row 2 differ in the file itself.
  EXPECT_EQ(contacts[1][5], "Year 9999");
  // Dates outside the years libmdb converts come from their own bytes.
  EXPECT_EQ(contacts[1], (std::vector<std::string>{"Year 1999", "9999-01-01 00:00:00", "9999-01-01 00:00:00",
                                                   "9999-01-01 00:00:00", "2", "Year 9999"}));
  // Access counts days from 1899-12-30, so the first two dates are stored as negative numbers and
  // the third as a positive one.
  EXPECT_EQ(contacts[2], (std::vector<std::string>{"Pre-1900 years", "1898-01-01 00:00:00", "1899-01-01 00:00:00",
                                                   "1900-01-01 00:00:00", "3", "Pre-1900 years"}));
  // Years below 1000 are padded to four digits.
  EXPECT_EQ(contacts[3], (std::vector<std::string>{"Pre-1000 years", "0632-01-01 00:00:00", "0633-01-01 00:00:00",
                                                   "0634-01-01 00:00:00", "4", "Pre-1000 years"}));
  EXPECT_EQ(contacts[1][0], "Year 1999");
  EXPECT_EQ(contacts[2][5], "Pre-1900 years");
  EXPECT_EQ(contacts[3][5], "Pre-1000 years");
  // The doubled backslashes stand for the characters \r\n themselves, which must arrive as
  // written. The memo of row 6 below holds a real line feed instead.
  EXPECT_EQ(contacts[4][0], "Escaped new line \\r\\n in field");
  EXPECT_EQ(contacts[4][5], "Escaped new line \\r\\n in field");
  EXPECT_EQ(contacts[5][0], "No new line");
  EXPECT_EQ(contacts[5][5], "New line\nin field");
  // Index 4 is INFO4, mapped from IDCol: row 0 holds "1" and row 5 holds "6", so the file's order
  // is kept.
  for (size_t r = 0; r < contacts.size(); ++r) EXPECT_EQ(contacts[r][4], std::to_string(r + 1));
}

TEST_F(ContactsRealWindow, AnAccess2007DatabaseComesInWholly) {
  // Fields in the map's order: CITY, COMPANY, INFO, INFO1, INFO2, INFO3, INFO4, INFO5, INFO6,
  // INFO7, INFO8, INFO9, NAME, MEMO1.
  importThroughWizard("Microsoft Access", VISTREL_TEST_DATA_DIR "/contacts/ASampleDatabase.accdb",
                      {{"INFO", "Asset No"},
                       {"INFO1", "Asset Category"},
                       {"COMPANY", "Make"},
                       {"NAME", "Model"},
                       {"INFO2", "Description"},
                       {"CITY", "Owner"},
                       {"INFO3", "Serial No"},
                       {"INFO4", "Acquired"},
                       {"INFO5", "Cost"},
                       {"INFO6", "Warranty"},
                       {"INFO7", "Tax Scale"},
                       {"INFO8", "Supplier No"},
                       {"MEMO1", "Comments"}});
  EXPECT_EQ(tables, (std::vector<std::string>{"Asset Items"}));
  EXPECT_EQ(columns, (std::vector<std::string>{"Asset No", "Asset Category", "Make", "Model", "Description", "Owner",
                                               "Serial No", "Acquired", "Cost", "Warranty", "Tax Scale",
                                               "Supplier No", "Comments"}));
  EXPECT_EQ(lastMessage().rfind("Contacts added: 65", 0), 0u) << lastMessage();
  ASSERT_EQ(contacts.size(), 65u);
  // The thirteen values follow the sorted field names: CITY, COMPANY, INFO, INFO1 to INFO8, MEMO1,
  // NAME. The empty text is therefore Comments, and the last value is Model.
  EXPECT_EQ(contacts[0], (std::vector<std::string>{"Sales", "GEO Rocket", "30050", "Computer Hardware", "Computer",
                                                   "344-667", "1997-09-02 00:00:00", "1995.5", "12", "A", "44577", "",
                                                   "220ZX"}));
}

TEST_F(ContactsRealWindow, AnOutlookFileGivesItsContactNotItsDistributionList) {
  // The second file, protected by Outlook's password, gives the same contact once more.
  size_t imported = 0;
  for (const char* name : {"dist-list.pst", "passworded.pst"}) {
    // Cleared so that the message checked below belongs to this file.
    messages.clear();
    const std::string file = std::string(VISTREL_TEST_DATA_DIR "/contacts/") + name;
    importThroughWizard("Microsoft Outlook", file, {{"NAME", "Full name"}, {"EMAILC", "E-mail"}});
    // The first contact stays in the table, so the count is 1 after the first file and 2 after the
    // second; back() is then the newest. EMAILC sorts before NAME, so the address comes first.
    ASSERT_EQ(contacts.size(), ++imported) << name;
    EXPECT_EQ(contacts.back(), (std::vector<std::string>{"contact1@rjohnson.id.au", "1, contact name"})) << name;
    EXPECT_EQ(lastMessage().rfind("Contacts added: 1", 0), 0u) << lastMessage();
  }
}

TEST_F(ContactsRealWindow, TheExcelExportCarriesTheDesertRowColours) {
  data.dbf1->Insert({{"COMPANY", "Alfa"}, {"CITY", "Łódź"}});
  data.dbf1->Insert({{"COMPANY", "Beta"}});
  // A third row shows the first colour coming back after the second.
  data.dbf1->Insert({{"COMPANY", "Gamma"}, {"NAME", "Ola"}});
  const std::string exported = dir.file("kontakty.xlsx");
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TExportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    driven = true;
    dialog->edFile->setText(QString::fromStdString(exported));
    dialog->btnOk->click();
    if (dialog->isVisible()) dialog->done(QDialog::Rejected);
  });
  databaseCommand("Export1")->trigger();
  vistrel::test::WaitForEvents([&] { return driven && !QApplication::activeModalWidget(); });
  ASSERT_TRUE(driven);
  ASSERT_EQ(lastMessage(), "The contacts were exported to " + exported + ".");
  // openpyxl judges: each row's background over the table's width (the odd rows 12111064, the
  // even 6851744, Windows' $BBGGRR), the values in their places.
  const std::string python = vistrel::test::PythonWith("openpyxl");
  // Without the Python module the test fails here; it is not skipped.
  ASSERT_FALSE(python.empty()) << "python3-openpyxl";
  std::string out;
  // The script prints cells 1 to 3 and 9 of each row as value:fill type:ARGB, with "-" for an
  // empty value. max_col=9 makes openpyxl yield the cells up to the ninth even where they hold
  // nothing.
  ASSERT_TRUE(vistrel::test::RunCommand(
      python + " -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active\n"
               "for row in ws.iter_rows(max_col=9):\n"
               " print(' '.join((c.value or '-') + ':' + c.fill.fill_type + ':' + c.fill.fgColor.rgb for c in row[:3]"
               " + (row[8],)))\" " +
          exported,
      out));
  // 12111064 is $B8CCD8; with blue and red exchanged and an opaque alpha in front it reads
  // FFD8CCB8. Likewise 6851744 is $688CA0 and reads FFA08C68. The first line is already a contact,
  // as the sheet has no heading row.
  EXPECT_EQ(out,
            "-:solid:FFD8CCB8 Alfa:solid:FFD8CCB8 Łódź:solid:FFD8CCB8 -:solid:FFD8CCB8\n"
            "-:solid:FFA08C68 Beta:solid:FFA08C68 -:solid:FFA08C68 -:solid:FFA08C68\n"
            "-:solid:FFD8CCB8 Gamma:solid:FFD8CCB8 -:solid:FFD8CCB8 Ola:solid:FFD8CCB8\n");
}

}  // namespace
}  // namespace vistrel::app
