// test-label: contacts
// The Layers tab and the contacts panel in the main window, offscreen: what the user sees and
// clicks, the bound texts following the record, the questions.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/FrameHosting.h"
#include "app/window/Layers.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// A left click at the widget's middle, as the user's.
void click(QWidget& widget) {
  // The point is taken in the widget's own coordinates, so a 20 x 10 widget is hit at (10, 5); the
  // global point is the same spot on the screen.
  const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once, so what the widget does directly on the click has happened when
  // this helper returns.
  QApplication::sendEvent(&widget, &press);
  // The second button argument is the state after the event: the left button caused the release
  // but is no longer down, hence Qt::NoButton.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

// Sends one key press per character straight to the widget, so no focus is needed. The key code is
// 0 and the character travels as the event's text; no release follows.
void type(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
  }
}

// Opens a fresh main window for each test, with its home in a temporary directory, and diverts the
// panel's questions and messages into vectors that the tests read.
class LayersAndContactsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before the window opens, since the settings file below this directory is read
    // at the start, as ContactsAtStart shows.
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = test::OpenMainWindow({}, data, state);
    // If this fails, the test body is skipped but TearDown still runs; panel is then still null.
    ASSERT_TRUE(window->FadedIn());
    panel = &window->ContactsPanel();
    // The lambda reads the answer member when a question comes, so a test can change the reply
    // between two clicks.
    panel->OnAsk = [this](const std::string& question) {
      questions.push_back(question);
      return answer;
    };
    panel->OnMessage = [this](const std::string& text) { messages.push_back(text); };
  }
  void TearDown() override {
    // The window goes first, while its data, state and home directory are still there; the
    // variable is unset after that.
    window.reset();
    qunsetenv("VISTREL_HOME");
  }
  // Hands a sized and named shape to the document and returns a raw pointer, which may be used as
  // long as the document keeps the shape.
  template <class T = TdtpRectangleShape>
  T* add(const std::string& name, float w = 20, float h = 10) {
    auto shape = std::make_unique<T>();
    shape->SetDocBounds(5, 5, w, h);
    shape->SetName(name);
    T* raw = shape.get();
    window->Document().ShapeAdd(std::move(shape));
    return raw;
  }
  // Makes a text that can follow a contact field: its name comes from ContactEditName for the
  // given edit and its Tag is 1. The design text lets a test see whether the record's value
  // replaced it.
  TdtpPolygonText* bound(int32_t edit) {
    auto* t = add<TdtpPolygonText>(ContactEditName(edit), 30, 8);
    t->SetTag(1);
    t->SetText(u"design text");
    return t;
  }
  // Inserts straight into the table, past the panel, so it also works while the panel is
  // disconnected.
  void addContact(const std::string& company, const std::string& name, const std::string& city) {
    data.dbf1->Insert({{"COMPANY", company}, {"NAME", name}, {"CITY", city}});
  }
  void showLayers() { window->EditPanel().setCurrentWidget(&window->LayerTab()); }

  // Members are destroyed in reverse order, so the window, declared after the directory, state and
  // data, goes before them.
  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
  TContactsPanel* panel = nullptr;
  std::vector<std::string> questions, messages;
  // No is the starting reply, so a test has to ask for a deletion by setting mrYes.
  int32_t answer = mrNo;
};

TEST_F(LayersAndContactsWindow, TheLayersTabShowsTheFrontMostShapeOnTopAndFixesAZeroSizedOne) {
  add("tlo", 90, 50);
  // A shape of no size, which the tab has to mend: it gets a width of 1 and is hidden.
  TdtpShape* flat = add("R", 0, 0);
  add<TdtpPolygonText>("T")->SetText(u"A caption long enough to need shortening in a narrow row");
  showLayers();
  QApplication::processEvents();
  TLayers& layers = window->LayersPanel();
  ASSERT_EQ(layers.NodeCount(), 3);
  EXPECT_FLOAT_EQ(flat->GetDocWidth(), 1);
  EXPECT_FALSE(flat->GetVisible());
  // Node numbers follow the shapes' order from the bottom, and y grows downwards, so the last
  // shape must have the smallest y.
  EXPECT_LT(layers.Node(2).y(), layers.Node(1).y());
  EXPECT_LT(layers.Node(1).y(), layers.Node(0).y());
  // The shape named "tlo" is listed under this caption and not under its name.
  EXPECT_EQ(layers.Node(0).CaptionLabel().text().toStdString(), "Back ground");
  // The caption follows the row's width.
  window->EditPanel().setFixedWidth(300);
  // The captions are cut when the new width reaches the rows, so the pending events must run
  // before the text is read.
  QApplication::processEvents();
  const QString narrow = layers.Node(2).CaptionLabel().text();
  EXPECT_TRUE(narrow.endsWith("...")) << narrow.toStdString();
  window->EditPanel().setFixedWidth(900);
  QApplication::processEvents();
  const QString wide = layers.Node(2).CaptionLabel().text();
  EXPECT_GT(wide.size(), narrow.size());
  // A click on the lock toggle locks the shape; a click on a row selects its shape.
  click(layers.Node(0).Toggle(TLayersBinding::TToggle::tLocked));
  // Locking shows up on the shape as AllowSelect turned off.
  EXPECT_FALSE(window->Document().GetCurrentPage()->GetShapes(0)->GetAllowSelect());
  click(layers.Node(2).CaptionLabel());
  EXPECT_TRUE(window->Document().GetCurrentPage()->GetShapes(2)->GetSelected());
}

TEST_F(LayersAndContactsWindow, TheHeaderWidensByTheScrollBarWhileTheRowsScroll) {
  add("A");
  showLayers();
  QApplication::processEvents();
  QWidget& buttons = window->LayersPanel().ButtonsPanel();
  EXPECT_EQ(buttons.width(), 75);
  // Forty more rows are too many for the view, so the scroll bar has to appear.
  for (int i = 0; i < 40; ++i) add("R" + std::to_string(i));
  window->LayerRows().Rebuild();
  // The scroll range follows the layout, after the event.
  test::WaitForEvents([&] { return buttons.width() > 75; });
  // The wait returns nothing that is checked, so this line decides whether the width was reached.
  EXPECT_GT(buttons.width(), 75);
  window->Document().ClearSelection();
  while (window->Document().GetCurrentPage()->GetShapeCount() > 1) window->Document().ShapeDelete(1);
  // With just "A" left the rows fit again, and the header must give the extra width back.
  window->LayerRows().Rebuild();
  test::WaitForEvents([&] { return buttons.width() == 75; });
  EXPECT_EQ(buttons.width(), 75);
}

TEST_F(LayersAndContactsWindow, ConnectedTextsFollowTheRecordAndDisconnectingFreezesThem) {
  addContact("Alpha", "Anna", "");
  addContact("Beta", "Bob", "Kraków");
  TdtpPolygonText* company = bound(1);
  TdtpPolygonText* city = bound(2);
  EXPECT_FALSE(panel->Connected());
  EXPECT_FALSE(panel->SearchEdit().isEnabled());
  click(panel->ConnectButton());
  ASSERT_TRUE(panel->Connected());
  EXPECT_EQ(panel->DisconnectButton().width(), 83);
  EXPECT_TRUE(panel->SearchEdit().isEnabled());
  // Puts the cursor on a known record before the texts are compared.
  panel->Cursor().First();
  EXPECT_EQ(company->GetText(), u"Alpha");
  // An empty field, here Alpha's city, is shown as two spaces and not as an empty text.
  EXPECT_EQ(city->GetText(), u"  ");
  click(panel->NavigatorButton(2));  // next
  EXPECT_EQ(company->GetText(), u"Beta");
  EXPECT_EQ(city->GetText(), u"Kraków");
  // Typing into an edit shows at once.
  type(panel->Edit(1), "!");
  EXPECT_EQ(company->GetText(), u"Beta!");
  // Drops the typed "!", so the record and the text are back at "Beta" before the panel is
  // disconnected.
  panel->Cursor().Cancel();
  // Disconnected: the texts keep their values and the panel takes no input but Connect.
  click(panel->DisconnectButton());
  EXPECT_FALSE(panel->Connected());
  EXPECT_FALSE(panel->Edit(1).isEnabled());
  EXPECT_FALSE(panel->Navigator().isEnabled());
  EXPECT_TRUE(panel->ConnectButton().isEnabled());
  // The cursor can still move while disconnected; the text staying at "Beta" proves that it no
  // longer follows.
  panel->Cursor().First();
  EXPECT_EQ(company->GetText(), u"Beta");
  click(panel->ConnectButton());
  // Connecting again shows the record the cursor was moved to meanwhile.
  EXPECT_EQ(company->GetText(), u"Alpha");
  // The search with "Name": only the matches, the first shown.
  panel->SearchField().setCurrentIndex(1);
  // Lower case "bo" finds "Bob", so the search ignores case.
  type(panel->SearchEdit(), "bo");
  EXPECT_EQ(panel->Cursor().RecordCount(), 1);
  EXPECT_EQ(company->GetText(), u"Beta");
  panel->SearchEdit().clear();
  EXPECT_EQ(panel->Cursor().RecordCount(), 2);
  // The frames ask the panel itself.
  EXPECT_TRUE(window->Frames().Contacts().Connected());
  EXPECT_EQ(window->Frames().Contacts().FieldText(1), "Alpha");
}

TEST_F(LayersAndContactsWindow, TheDeleteQuestionsAreFormattedAndOnlyYesDeletes) {
  addContact("Alpha", "Anna", "");
  addContact("Beta", "Bob", "");
  panel->ssc1Click();
  panel->Cursor().First();
  answer = mrNo;
  click(panel->NavigatorButton(5));  // delete
  ASSERT_EQ(questions.size(), 1u);
  // The question names the contact by its NAME field, not by the company.
  EXPECT_EQ(questions[0], "Do you want to delete the contact \"Anna\"?");
  // A percent sign left over would mean that the placeholder was not filled in.
  EXPECT_EQ(questions[0].find('%'), std::string::npos);
  EXPECT_EQ(panel->Cursor().RecordCount(), 2);
  answer = mrYes;
  click(panel->NavigatorButton(5));
  EXPECT_EQ(panel->Cursor().RecordCount(), 1);
  // After the deletion the edits move on to the record that remains.
  EXPECT_EQ(panel->Edit(1).text().toStdString(), "Beta");
  // Delete all: No keeps everything, Yes leaves a sound empty table.
  answer = mrNo;
  window->DeleteAllRecordsAction().trigger();
  // One contact was deleted above, so the count in the question is 1.
  EXPECT_EQ(questions.back(), "Do you want to delete all 1 contacts?");
  EXPECT_EQ(panel->Cursor().RecordCount(), 1);
  answer = mrYes;
  window->DeleteAllRecordsAction().trigger();
  EXPECT_EQ(panel->Cursor().RecordCount(), 0);
  EXPECT_EQ(data.datadane1.IntegrityCheck(), "ok");
  EXPECT_TRUE(messages.empty());
}

// Label 6 starts at 307 and its edit at 377, so the label column takes 70; the edit ends at 377 +
// 140 = 517, 5 short of the panel's 522.
TEST_F(LayersAndContactsWindow, ThePanelLaysItsColumnsOutByItsWidth) {
  panel->setFixedWidth(522);
  QApplication::processEvents();
  EXPECT_EQ(panel->Edit(1).width(), 140);
  EXPECT_EQ(panel->Edit(6).width(), 140);
  EXPECT_EQ(panel->Edit(15).width(), 107);
  EXPECT_EQ(panel->Edit(6).x(), 377);
  EXPECT_EQ(panel->Label(6).x(), 307);
}

TEST(ContactsAtStart, TheStoredSettingConnectsThePanel) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("home"));
  // The bytes spell a [View] section with ConnectDB=1, and the file must exist before the window
  // opens.
  test::WriteFileBytes(dir.file("home/Vistrel.ini"), {'[', 'V', 'i', 'e', 'w', ']', '\n', 'C', 'o', 'n', 'n', 'e',
                                                      'c', 't', 'D', 'B', '=', '1', '\n'});
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  {
    // The inner block destroys the window, data and state before the variable is unset and the
    // directory goes.
    TAppState state;
    TDataModule data;
    auto window = test::OpenMainWindow({}, data, state);
    EXPECT_TRUE(window->ContactsPanel().Connected());
    EXPECT_TRUE(window->ContactsPanel().SearchEdit().isEnabled());
  }
  qunsetenv("VISTREL_HOME");
}

}  // namespace
}  // namespace vistrel::app
