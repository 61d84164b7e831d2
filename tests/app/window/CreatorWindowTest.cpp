// test-label: welcome
// The card creator over the real main window, as a new user meets it: an empty profile with one
// contact, the shipped contact card chosen in the design browser, the contact taken from the
// grid, and the main window left with the card's texts. With VISTREL_SHOTS set to a folder, each
// step is saved there as a picture (creator-<language>-<step>.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/browser/DesignBrowser.h"
#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "app/window/Creator.h"
#include "docengine/document/dtpDocument.h"
#include "platform/qt/QtControlHost.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/app/window/BrowserAnswer.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Takes the card creator through its pages over a real main window and checks both the creator and
// the design it leaves behind. makeCard() writes a profile for one language, opens the window,
// adds a contact and walks from choosing a design to the finished card, calling shot() at each
// step. The second test cancels halfway and shows the same creator again. Both point the
// environment at a temporary folder before the window opens and restore it after an inner block
// has destroyed the window and its data.
void shot(QWidget& window, const std::string& language, int step) {
  const QByteArray folder = qgetenv("VISTREL_SHOTS");
  if (folder.isEmpty()) return;
  // Lets pending layout and paint events run, up to 20 ms a round, so that the picture shows the
  // finished step.
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  window.grab().save(QString::fromUtf8(folder) +
                     QStringLiteral("/creator-%1-%2.png").arg(QString::fromStdString(language)).arg(step));
}

// A failed ASSERT returns from this function alone, so the caller still goes on to the next
// language.
void makeCard(const std::string& language, int32_t id, const std::string& company,
              const std::string& position) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
  fs::create_directories(dir.file("home"));
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before the window opens.
  std::ofstream(dir.file("home/Vistrel.ini"))
      << "[View]\nLanguage=" << language << "\nLanguage2=" << id << "\n";
  {
    // Both languages use this one application state, while the data module and the window are new
    // for each call.
    TAppState& state = AppState();
    TDataModule data;
    auto window = test::OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
    data.dbf1->Insert({{"COMPANY", company}, {"NAME", std::string("Ewa Kowal")}, {"POSI", position}});

    Tcreator& creator = window->Creator();
    creator.show();
    // While the creator shows, the main window's content is disabled but the creator itself must
    // stay usable.
    EXPECT_FALSE(window->centralWidget()->isEnabled());
    EXPECT_TRUE(creator.isEnabled());
    EXPECT_EQ(creator.sPageControl1->currentIndex(), 0);
    EXPECT_FALSE(creator.dtpDocument1->isVisible());
    shot(creator, language, 1);

    // The answer is arranged before the click, because the browser opens during it.
    test::AnswerBrowser("Business cards", "Contact card");
    creator.sBitBtn4->click();
    ASSERT_EQ(creator.sPageControl1->currentIndex(), 1);
    EXPECT_TRUE(creator.dtpDocument1->isVisible());
    // The preview is one widget used by several pages: 371 by 203 here, 470 by 260 on the last.
    EXPECT_EQ(creator.dtpDocument1->geometry(), QRect(191, 48, 371, 203));
    EXPECT_GT(creator.sdblselect->count(), 0);
    EXPECT_FALSE(creator.edDefaultPageWidth->text().isEmpty());
    shot(creator, language, 2);

    creator.sBitBtn2->click();
    ASSERT_EQ(creator.sPageControl1->currentIndex(), 2);
    // The card binds name, position and company.
    for (int n : {1, 6, 7}) EXPECT_TRUE(creator.sDBEdit[static_cast<size_t>(n - 1)]->isVisible()) << n;
    // The fields count from 1 and the array from 0, so this is field 2, which the card does not
    // bind; name, field 6, is sDBEdit[5].
    EXPECT_FALSE(creator.sDBEdit[1]->isVisible());
    // Compared with the contacts panel's label and not a fixed text, since the wording changes
    // with the language.
    EXPECT_EQ(creator.sLabel[5]->text(), window->ContactsPanel().Label(6).text());
    ASSERT_TRUE(creator.datafromtable->isEnabled());
    creator.datafromtable->click();
    ASSERT_TRUE(creator.DBGrid1->isVisible());
    ASSERT_EQ(creator.DBGrid1->rowCount(), 1);
    // Making a cell of the row current is enough to copy the contact into the fields.
    creator.DBGrid1->setCurrentCell(0, 1);
    EXPECT_EQ(creator.sDBEdit[5]->text().toStdString(), "Ewa Kowal");
    shot(creator, language, 3);

    creator.sBitBtn2->click();
    ASSERT_EQ(creator.sPageControl1->currentIndex(), 3);
    EXPECT_EQ(creator.dtpDocument1->geometry(), QRect(246, 48, 470, 260));
    EXPECT_TRUE(creator.sBitBtn8->isEnabled());
    shot(creator, language, 4);
    // The last button hides the creator, enables the main window again and leaves the card there
    // as an unsaved design.
    creator.sBitBtn8->click();

    EXPECT_FALSE(creator.isVisible());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(window->Files().FileName(), "");  // new and untitled
    auto* name = dynamic_cast<TdtpPolygonText*>(window->Document().ShapeByName("sDBEdit6"));
    auto* posi = dynamic_cast<TdtpPolygonText*>(window->Document().ShapeByName("sDBEdit7"));
    auto* firm = dynamic_cast<TdtpPolygonText*>(window->Document().ShapeByName("sDBEdit1"));
    // dynamic_cast gives null for a missing shape as well as for one of another type, so this
    // check covers both before the texts are read.
    ASSERT_TRUE(name && posi && firm);
    EXPECT_EQ(name->GetText(), u"Ewa Kowal");
    EXPECT_EQ(rtl::Utf16ToUtf8(posi->GetText()), position);
    EXPECT_EQ(rtl::Utf16ToUtf8(firm->GetText()), company);
    // The panel is connected only when the user asks.
    EXPECT_FALSE(window->ContactsPanel().Connected());
    shot(*window, language, 5);
    // Leaves close() no unsaved changes to ask about.
    window->Document().SetModified(false);
    window->close();
  }
  qunsetenv("VISTREL_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
}

TEST(CreatorWindow, ANewUserMakesACardFromTheShippedContactCard) {
  makeCard("English", 1033, "Orvane Studio", "Manager");
  makeCard("Polski", 1045, "Pracownia Orvane", "Kierowniczka");
}

TEST(CreatorWindow, ClosingTheWindowIsCancelAndTheNextShowStartsAfresh) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
  {
    TDataModule data;
    auto window = test::OpenMainWindow({}, data, AppState());
    ASSERT_TRUE(window->FadedIn());
    Tcreator& creator = window->Creator();
    EXPECT_EQ(&window->Creator(), &creator);  // made once
    creator.show();
    const std::string card =
        ShippedContent(AppState().AppFolder, "Vistrel templates") + "/Business cards/Contact card.vsl";
    // Loads the card straight through the creator's state, without the design browser.
    ASSERT_TRUE(creator.State().LoadDocument(card));
    creator.sBitBtn2->click();
    ASSERT_EQ(creator.sPageControl1->currentIndex(), 1);
    // QDialog calls reject() for Escape and for the window's close button too.
    creator.reject();
    EXPECT_FALSE(creator.isVisible());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(creator.Preview().GetShapeCount(), 0);
    EXPECT_EQ(creator.State().CreatorDesignFile, "");
    // The same object is shown again, so the first page and the hidden preview prove that its
    // state was reset.
    creator.show();
    EXPECT_EQ(creator.sPageControl1->currentIndex(), 0);
    EXPECT_FALSE(creator.dtpDocument1->isVisible());
    creator.reject();
    window->Document().SetModified(false);
    window->close();
  }
  qunsetenv("VISTREL_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
}  // namespace vistrel::app
