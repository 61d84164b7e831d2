// test-label: commands
// The main window's menus, tool bars and the page view's keys, in the test's own process
// (offscreen).
#include "app/window/MainActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>

#include <map>

#include "app/contacts/DataModule.h"
#include "app/window/CanvasEvents.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Opens the main window on a temporary home for each test. Commands are triggered through their
// actions, while keys go as Qt events to the page view, the way the window gets them in use.
class MainWindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = test::OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  void TearDown() override {
    // The check covers a window that was never opened. The modified flag is cleared before the
    // window is destroyed, as the tests leave changed designs behind.
    if (window) window->Document().SetModified(false);
    window.reset();
    // The language manager is shared by the tests of this process, so the English captions they
    // compare with have to be loaded again after the Polish test.
    lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
    qunsetenv("VISTREL_HOME");
  }
  TMainActions& actions() { return window->Wiring().Actions(); }
  // Collects the top-level entries that open a menu, with the mnemonic marks removed, so "&File"
  // would be listed as "File".
  QStringList menuTitles() {
    QStringList titles;
    for (QAction* a : window->menuBar()->actions())
      if (a->menu()) titles << a->menu()->title().remove('&');
    return titles;
  }
  // The shape is placed after it was added, so a test that counts undo steps must call UndoClear
  // once its shapes are made.
  TdtpShape* rect(float l, float t) {
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpShape* s = owned.get();
    window->Document().ShapeAdd(std::move(owned));
    s->SetDocBounds(l, t, 10, 10);
    return s;
  }
  // With repeat set, the event is one the keyboard makes while a key stays down; the canvas has to
  // tell it from a new press.
  void press(int key, bool repeat) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&window->PageView(), &event);
  }
  void release(int key, bool repeat) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&window->PageView(), &event);
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  // Declared last, so it is destroyed before the state and data it was opened with, even without
  // the reset in TearDown.
  std::unique_ptr<TfrmMain> window;
};

TEST_F(MainWindowCommands, TheMenusComeInOrderWithEveryCaptionTranslated) {
  EXPECT_EQ(menuTitles(), (QStringList{"File", "Insert", "Edit", "Shape", "Side", "Tools", "Database", "View", "Info"}));
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  // The menus already exist, so their captions take on the loaded language through this call.
  window->Wiring().Retranslate();
  const QStringList polish = menuTitles();
  // Takes the five titles from index 1, Insert to Tools; the others are not compared here.
  EXPECT_EQ(polish.mid(1, 5), (QStringList{"Wstaw", "Edycja", "Kształt", "Strona", "Narzędzia"}));
  for (QAction* a : window->actions()) {
    // An action without an object name cannot be named in a failure message and is passed over.
    if (a->objectName().isEmpty()) continue;
    EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    // A text with ".Caption" in it counts as one that found no translation.
    EXPECT_FALSE(a->text().contains(".Caption")) << a->objectName().toStdString();
  }
  EXPECT_EQ(actions().Action("acMoveToBg")->text(), "Na spód");
  EXPECT_EQ(actions().Action("acMoveToBg")->toolTip(), "Przesuń kształt na spód");
}

TEST_F(MainWindowCommands, OtherModulesAddEntriesWithOneCallAndTheOldOnesStay) {
  QMenu* file = MainMenu(*window, TMainMenu::mmFile);
  ASSERT_NE(file, nullptr);
  // The window is the action's parent and so owns it; a QMenu does not take ownership of an action
  // added to it.
  auto* entry = new QAction("Export as image", window.get());
  AddMainMenuEntry(*window, TMainMenu::mmFile, entry);
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(entry);
  ASSERT_GE(at, 0);
  // Leaves room for the separator and at least one entry below it.
  ASSERT_LT(at + 2, items.size());
  EXPECT_TRUE(items[at + 1]->isSeparator()) << "above the separator before Exit";
  // An entry that was there before must still be found after the new one went in.
  bool preview = false;
  for (QAction* a : items) preview |= a->objectName() == "acprintpreview";
  EXPECT_TRUE(preview);
  QMenu* database = MainMenu(*window, TMainMenu::mmDatabase);
  ASSERT_NE(database, nullptr);
  // The contacts' export and import, then "Delete all records".
  ASSERT_EQ(database->actions().size(), 4);
  EXPECT_TRUE(database->actions()[2]->isSeparator());
  EXPECT_EQ(database->actions()[3]->objectName(), "Deleteallrecords1");
  auto* tool = new QAction("CMYK", window.get());
  AddMainMenuEntry(*window, TMainMenu::mmTools, tool);
  // The Tools menu has no closing group, so here the new entry goes to the very end, unlike in
  // File.
  EXPECT_EQ(MainMenu(*window, TMainMenu::mmTools)->actions().last(), tool);
}

TEST_F(MainWindowCommands, TheShapeButtonShowsTheLastPolygonInsert) {
  QAction* shape = actions().Action("acShape");
  EXPECT_EQ(shape->text(), "Add Rectangle");
  actions().Action("acShapeAddStar")->trigger();
  // Ends the insert without placing a shape. The button takes on the star all the same, as it
  // follows the last command and not the last shape made.
  window->Document().DoInsertClose(false);
  window->UpdateActions();
  EXPECT_EQ(shape->text(), "Add Star");
  // Icons have no comparison of their own, so their pictures at 24 pixels are compared.
  EXPECT_EQ(shape->icon().pixmap(24).toImage(), actions().Action("acShapeAddStar")->icon().pixmap(24).toImage());
  shape->trigger();
  ASSERT_NE(window->Document().GetInsertShape(), nullptr);
  EXPECT_EQ(window->Document().GetInsertShape()->ClassType(), TdtpStarShape::StaticClass());
  window->Document().DoInsertClose(false);
}

TEST_F(MainWindowCommands, AClickWhileAnArrowIsHeldLeavesOneUndoStepAndAWorkingWindow) {
  TdtpDocument& doc = window->Document();
  TdtpShape* a = rect(10, 10);
  TdtpShape* b = rect(30, 20);
  b->SetAllowMove(false);  // an immovable shape in the selection: the kit alone would move nothing
  doc.ClearSelection();
  doc.AddToSelection(a);
  doc.AddToSelection(b);
  // Making and locking the shapes may have recorded steps; from here on the count at the end
  // stands for the nudge alone.
  doc.UndoClear();
  window->PageView().setFocus();
  // A held key arrives as one real press, then as release and press pairs marked as repeats. That
  // makes four steps of 0.1 here, from 10 to 10.4, and the repeated releases must not end the undo
  // group.
  press(Qt::Key_Right, false);
  for (int i = 0; i < 3; ++i) {
    release(Qt::Key_Right, true);
    press(Qt::Key_Right, true);
  }
  EXPECT_NEAR(a->GetDocLeft(), 10.4f, 1e-4);
  EXPECT_FLOAT_EQ(b->GetDocLeft(), 30.0f);
  // A click far off the shapes while the key is still down.
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&window->PageView(), &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(&window->PageView(), &up);
  // The real release comes after the click has already interfered, and must still leave the
  // document taking keys.
  release(Qt::Key_Right, false);
  EXPECT_TRUE(doc.GetAllowKeyInput());
  doc.Undo();
  EXPECT_NEAR(a->GetDocLeft(), 10.0f, 1e-4) << "one step takes all four back";
  EXPECT_EQ(doc.GetUndoCount(), 0);
  // The window still hears of changes at once, and nudges again.
  int heard = 0;
  // The window's own handler is kept and called from the new one, so the window goes on hearing of
  // the selection while the test counts.
  const auto saved = doc.OnSelectionChanged;
  doc.OnSelectionChanged = [&](TdtpDocument* d) {
    ++heard;
    saved(d);
  };
  doc.ClearSelection();
  doc.AddToSelection(a);
  EXPECT_GE(heard, 1);
  press(Qt::Key_Down, false);
  release(Qt::Key_Down, false);
  // A single press moves by one step, from 10 to 10.1.
  EXPECT_NEAR(a->GetDocTop(), 10.1f, 1e-4);
}

TEST_F(MainWindowCommands, TheToolBarAndLeftPanelCarryTheInsertsAndTheAddMenu) {
  QToolBar* bar = actions().ToolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_NE(bar->findChild<QWidget*>("tbAdd"), nullptr);
  EXPECT_EQ(actions().ShapeAddMenu()->actions().size(), 13);
  QToolBar* left = actions().LeftPanel();
  // The buttons are looked up by object name at whatever depth they sit in the panel.
  for (const char* name : {"slmen1", "slmen4", "slmen6", "slmen7"}) EXPECT_NE(left->findChild<QWidget*>(name), nullptr) << name;
}

// The tool bar's file, undo and redo buttons show drawn pictures, in the ink of the skin of the moment.
TEST_F(MainWindowCommands, TheToolBarsFileAndUndoButtonsDrawTheirPicturesInTheSkinsInk) {
  // Renders the five buttons to images under their object names, so that two runs, one for each
  // palette, can be compared button by button.
  const auto pictures = [this] {
    std::map<QString, QImage> drawn;
    for (QAction* a : actions().ToolBar()->actions())
      if (QStringList{"acFileNew", "acFileOpen", "acFileSave", "acUndo", "acRedo"}.contains(a->objectName()))
        drawn[a->objectName()] = a->icon().pixmap(24).toImage();
    return drawn;
  };
  const auto light = pictures();
  ASSERT_EQ(light.size(), 5u);
  for (const auto& [name, image] : light) {
    // Counts the pixels that are more than half opaque; an empty picture would give 0.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20) << name.toStdString();
  }
  EXPECT_NE(light.at("acUndo"), light.at("acRedo"));
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  // Just the window colour is changed, so a difference in the pictures shows that the ink is
  // chosen by it.
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QApplication::setPalette(dark);
  // The pictures are drawn ahead of use, so a new palette shows after they are made again.
  actions().RefreshGlyphs();
  const auto darker = pictures();
  // The palette belongs to the whole application and is put back before the comparison, so a
  // failure there leaves it restored.
  QApplication::setPalette(before);
  for (const auto& [name, image] : darker) EXPECT_NE(image, light.at(name)) << name.toStdString();
}

}  // namespace
}  // namespace vistrel::app

namespace vistrel::app {
namespace {

TEST_F(MainWindowCommands, UndoAfterNudgingADrawnShapeTakesBackOnlyTheNudge) {
  TdtpDocument& doc = window->Document();
  doc.UndoClear();
  actions().Action("acShapeAddRectangle")->trigger();
  // The start point lies 10 mm inside the page and is converted to pixels, so the drag begins on
  // the page at whatever zoom the window opened with.
  const TFloatPoint a = doc.DocToScreen({doc.GetCurrentPage()->GetDocLeft() + 10, doc.GetCurrentPage()->GetDocTop() + 10});
  const int x = int(a.X), y = int(a.Y);
  doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, x, y);
  doc.MouseMove(vcl::ssLeft, x + 40, y + 30);
  doc.MouseMove(vcl::ssLeft, x + 80, y + 60);
  // Releasing the button ends the drag, and the shape count below shows that one rectangle came of
  // it.
  doc.MouseUp(vcl::TMouseButton::mbLeft, 0, x + 80, y + 60);
  ASSERT_EQ(doc.GetShapeCount(), 1);
  TdtpShape* drawn = doc.GetShapes(0);
  const float left = drawn->GetDocLeft();
  // Each press has its own release, so these are three undo steps of 0.1 and not one held key:
  // Undo leads from left + 0.3 to left + 0.2 and leaves the drawn shape alone.
  for (int i = 0; i < 3; ++i) {
    press(Qt::Key_Right, false);
    release(Qt::Key_Right, false);
  }
  EXPECT_NEAR(drawn->GetDocLeft(), left + 0.3f, 1e-4);
  doc.Undo();
  ASSERT_EQ(doc.GetShapeCount(), 1) << "the drawn shape stays";
  EXPECT_NEAR(doc.GetShapes(0)->GetDocLeft(), left + 0.2f, 1e-4) << "the last key press is one step";
}

}  // namespace
}  // namespace vistrel::app
