// test-label: mainwindow
// The main window as a new user meets it, driven through its own menus, buttons and hand-over:
// the rulers around the page, the layout of a small and a large screen, progress windows that
// close, captions readable in every skin, the help item and the File commands in both languages,
// and a second start's names.
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#endif

#include "app/contacts/ContactsPanel.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/instance/InstanceHandOver.h"
#include "app/instance/SingleInstance.h"
#include "app/settings/SettingsTab.h"
#include "app/window/CanvasEvents.h"
#include "app/window/FrameHosting.h"
#include "app/window/HandOverServing.h"
#include "app/window/MainActions.h"
#include "app/window/MainWiring.h"
#include "app/window/RulerFrame.h"
#include "app/wizard/Welcome.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/view/dtpRsRuler.h"
#include "editors/BusyWindow.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/gradients/GradientSources.h"
#include "editors/text/SymbolDialog.h"
#include "editors/text/SymbolGrid.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/EventCounter.h"
#include "platform/qt/QtControlHost.h"
#include "printing/paper/MainPaper.h"
#include "printing/print/ProgressWindows.h"
#include "tests/app/instance/SecondStart.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/app/window/XvfbServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Fixture for the window tests. SetUp prepares only the home directory; the window is opened by
// the test body, so a test can first write design files or hook in before the window shows.
// googletest builds a new fixture for each test, so directory, state and data module start fresh
// every time.
class MainWindowWhole : public ::testing::Test {
 protected:
  // Set before a window exists, since the test body that builds one runs after SetUp. The path
  // lies in the test's own temporary directory.
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    // The document is marked unmodified first, so the window goes down without unsaved changes.
    // The pointer is null when a test ended before it made a window.
    if (window) window->Document().SetModified(false);
    // The window goes before the language is loaded again. The language manager is shared by the
    // whole process, and several tests leave it in Polish, while others expect English captions
    // right after the start.
    window.reset();
    lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
    qunsetenv("VISTREL_HOME");
  }
  // Opens the window with args as its command line; a design's path there opens that design. The
  // ASSERT inside leaves only this helper, not the test that called it. With keepWelcome the start
  // dialog stays up.
  void open(std::vector<std::string> args = {}, bool keepWelcome = false) {
    window = test::OpenMainWindow(std::move(args), data, state, keepWelcome);
    ASSERT_TRUE(window->FadedIn());
  }
  TMainActions& actions() { return window->Wiring().Actions(); }
  TSettingsTab& settings() { return *window->findChild<TSettingsTab*>("tsSettings"); }
  template <class T>
  T& child(const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  void resizeTo(int w, int h) {
    window->resize(w, h);
    test::SettleFor(50);
  }
  // Picks a skin in the settings tab as a user would. An unknown name fails here by name, instead
  // of selecting index -1.
  void chooseSkin(const std::string& name) {
    QComboBox& skins = *settings().swgl;
    const int index = skins.findText(QString::fromStdString(name));
    ASSERT_GE(index, 0) << name;
    skins.setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. It is
    // emitted by hand so that the handlers of a real choice run.
    emit skins.activated(index);
    test::SettleFor(50);
  }
  void chooseLanguage(const QString& name) {
    QComboBox& languages = *settings().cbLanguage;
    const int index = languages.findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    // Same two steps as for the skin: the index is set first, so that a handler of activated finds
    // the new entry current.
    languages.setCurrentIndex(index);
    emit languages.activated(index);
    test::SettleFor(20);
  }
  // Sends press and release straight to the widget, so both are handled before this returns. The
  // release carries NoButton as its held buttons, because Qt reports the state after the event.
  void click(QWidget& widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
  }
  // Whether w shows whole inside its tool bar, not in the overflow.
  static bool shownIn(const QWidget* w, const QToolBar& bar) {
    // The widget's top left corner is mapped into the bar and its whole rectangle must lie inside,
    // so a button cut off at the edge counts as not shown. A null widget gives false.
    return w && w->isVisible() && bar.rect().contains(QRect(w->mapTo(&bar, QPoint(0, 0)), w->size()));
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  // Declared last, so even without TearDown it would be destroyed before the data module and state
  // it was built with, and before the directory.
  std::unique_ptr<TfrmMain> window;
};

// --- Start ------------------------------------------------------------------------------------------

TEST_F(MainWindowWhole, TheSidePanelIsLaidOutBeforeItsFirstPaintNotRepaintedForEachLevel) {
  // Built directly and not through open(), because the paint counter has to be installed before
  // show(); open() returns only after the window has faded in.
  window = std::make_unique<TfrmMain>(data, std::vector<std::string>{}, state);
  qt::TEventCounter paints(QEvent::Paint);
  window->EditPanel().installEventFilter(&paints);
  window->resize(1280, 900);
  window->show();
  test::WaitForEvents([&] { return window->FadedIn(); });
  ASSERT_TRUE(window->FadedIn());
  // The lower bound proves that the filter saw the panel at all; without it a counter stuck at 0
  // would pass. The upper bound leaves room for one repaint after the first.
  EXPECT_GE(paints.Count, 1);
  EXPECT_LE(paints.Count, 2);
}

// --- Rulers ----------------------------------------------------------------------------------------

TEST_F(MainWindowWhole, TheRulersStandAroundThePageFollowTheViewMenuAndTheCornerCyclesTheUnits) {
  open();
  QAction& rulers = *actions().Action("acRulers");
  QWidget& top = child<QWidget>("rsrTop");
  QWidget& left = child<QWidget>("rsrLeft");
  QWidget& corner = child<QWidget>("rsrCorner");
  qt::TQtControlHost& view = window->PageView();
  TdtpDocument& doc = window->Document();
  // On at start, attached to the page view and in line with it: a ruler's zero lies its shift
  // in from its start, at the view's edge.
  EXPECT_TRUE(rulers.isChecked());
  ASSERT_TRUE(top.isVisible() && left.isVisible() && corner.isVisible());
  ASSERT_NE(doc.GetRulerTop(), nullptr);
  ASSERT_NE(doc.GetRulerLeft(), nullptr);
  ASSERT_NE(doc.GetRulerCorner(), nullptr);
  // Compared in global coordinates, since rulers and view need not share a parent. The point
  // cRulerShift along the top ruler must fall on the view's left edge, and likewise down the left
  // ruler on its top edge.
  EXPECT_EQ(top.mapToGlobal(QPoint(cRulerShift, 0)).x(), view.mapToGlobal(QPoint(0, 0)).x());
  EXPECT_EQ(left.mapToGlobal(QPoint(0, cRulerShift)).y(), view.mapToGlobal(QPoint(0, 0)).y());
  // The top ruler's lower edge touches the view's upper edge, with no gap or overlap, and the next
  // check makes both end at the same right edge.
  EXPECT_EQ(top.mapToGlobal(QPoint(0, top.height())).y(), view.mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(top.mapToGlobal(QPoint(top.width(), 0)).x(), view.mapToGlobal(QPoint(view.width(), 0)).x());
  // The scale follows the zoom.
  const double before = doc.GetRulerTop()->GetScreenDpm();
  actions().Action("acZoomPlus")->trigger();
  EXPECT_GT(doc.GetRulerTop()->GetScreenDpm(), before);

  // Off: both panels go and the view takes their room; on again: back.
  const int viewWidth = view.width();
  rulers.trigger();
  test::SettleFor(20);
  EXPECT_FALSE(rulers.isChecked());
  EXPECT_FALSE(top.isVisible());
  EXPECT_FALSE(left.isVisible());
  EXPECT_FALSE(corner.isVisible());
  // Only the left ruler takes width from the view, so hiding it gives back exactly one
  // kRulerThickness. The top ruler costs height, which is not measured here.
  EXPECT_EQ(view.width(), viewWidth + kRulerThickness);
  rulers.trigger();
  test::SettleFor(20);
  EXPECT_TRUE(top.isVisible() && left.isVisible() && corner.isVisible());
  EXPECT_EQ(view.width(), viewWidth);

  // The corner: the unit of the start (mm), then centimetres, inches, millimetres, each with its
  // unit radio selected.
  printing::TfrmMainPaper& paper = window->Paper();
  // Three clicks go round the whole cycle, from millimetres back to millimetres. Besides the
  // document's unit, each step looks at its radio button and at one more place that must follow:
  // the corner's caption, the state's label, the top ruler.
  EXPECT_EQ(doc.GetRulerUnits(), TRulerUnit::ruMilli);
  const QPoint middle(corner.width() / 2, corner.height() / 2);
  click(corner, middle);
  EXPECT_EQ(doc.GetRulerUnits(), TRulerUnit::ruCenti);
  EXPECT_TRUE(paper.sRadioButton3);
  EXPECT_EQ(doc.GetRulerCorner()->GetUStr(), "cm");
  click(corner, middle);
  EXPECT_EQ(doc.GetRulerUnits(), TRulerUnit::ruInch);
  EXPECT_TRUE(paper.sRadioButton1);
  EXPECT_EQ(state.UnitLabel, "in");
  click(corner, middle);
  EXPECT_EQ(doc.GetRulerUnits(), TRulerUnit::ruMilli);
  EXPECT_TRUE(paper.sRadioButton2);
  EXPECT_EQ(doc.GetRulerTop()->GetUnits(), TRulerUnit::ruMilli);
}

// --- Layout ----------------------------------------------------------------------------------------

TEST_F(MainWindowWhole, ASmallScreenGetsTheCompactLayoutAndALargeOneTheFullLayout) {
  open();
  QToolBar& bar = *actions().ToolBar();
  QToolBar& leftPanel = *actions().LeftPanel();
  auto* print = window->findChild<QToolButton*>("sprintbuton");
  auto* printTool = window->findChild<QToolButton*>("ToolButton21");
  auto* calendar = window->findChild<QToolButton*>("slmen7");
  ASSERT_TRUE(print && printTool && calendar);
  auto* connect = window->ContactsPanel().findChild<QPushButton*>("ssc1");
  ASSERT_NE(connect, nullptr);

  // One screen size with the measures expected of it.
  struct TCase {
    int Width, Height;
    int BarHeight, IconSize;
    bool Calendar;
  };
  for (const TCase& c : {TCase{1000, 700, 37, 20, false}, TCase{1600, 1000, 47, 24, true}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    resizeTo(c.Width, c.Height);
    // The width doubles as the key of the case: 1000 is the compact one, 1600 the full one.
    EXPECT_EQ(window->Layout().Compact, c.Width == 1000);
    EXPECT_EQ(bar.height(), c.BarHeight);
    EXPECT_EQ(bar.iconSize(), QSize(c.IconSize, c.IconSize));
    EXPECT_EQ(calendar->isVisible(), c.Calendar);
    // Print preview shows whole on the bar, never in its overflow.
    EXPECT_TRUE(shownIn(print, bar));
    // The bar's other print button stays hidden at both sizes, as both are wider than the limit of
    // 816 tested at the end.
    EXPECT_FALSE(printTool->isVisible());
    // qt_toolbar_ext_button is the name Qt gives its own extension button, which shows when the
    // actions no longer fit. Its being hidden proves that nothing was pushed into the overflow.
    for (QToolButton* b : bar.findChildren<QToolButton*>())
      if (b->objectName() == "qt_toolbar_ext_button") {
        EXPECT_FALSE(b->isVisible()) << "the tool bar overflows";
      }
    // The insert buttons are whole on their panel.
    for (QToolButton* b : leftPanel.findChildren<QToolButton*>())
      if (b->isVisible() && b->objectName() != "qt_toolbar_ext_button") {
        EXPECT_TRUE(shownIn(b, leftPanel)) << b->objectName().toStdString();
      }
    // Connect keeps its caption whole, inside the contacts panel.
    EXPECT_GE(connect->width(), connect->sizeHint().width());
    EXPECT_LE(connect->geometry().right(), window->ContactsPanel().width());
  }
  // Narrower than 816: the tool bar's own print button instead.
  resizeTo(815, 700);
  // 815 is the first width below the limit, so this checks the exact edge: the two print buttons
  // have changed places.
  EXPECT_TRUE(shownIn(printTool, bar));
  EXPECT_FALSE(print->isVisible());
}

TEST_F(MainWindowWhole, ThePageStaysInPlaceWhateverShapeTheShapeButtonShows) {
  open();
  // The longest shape caption of the two languages, under its picture.
  chooseLanguage("Polski");
  resizeTo(1600, 1000);
  qt::TQtControlHost& view = window->PageView();
  // Position and size are recorded after the language and the window size are set, so only the
  // change of shape can move the view from here on. The position is relative to the window.
  const QPoint place = view.mapTo(window.get(), QPoint(0, 0));
  const QSize size = view.size();
  for (const char* shape : {"acShapeAddStar", "acShapeAddRoundRect", "acShapeAddTriangle", "acShapeAddEllipse",
                            "acShapeAddRectangle"}) {
    SCOPED_TRACE(shape);
    actions().Action(shape)->trigger();
    // Called directly, so the test does not depend on when the window would refresh its actions by
    // itself.
    window->UpdateActions();
    test::SettleFor(20);
    EXPECT_EQ(view.mapTo(window.get(), QPoint(0, 0)), place);
    EXPECT_EQ(view.size(), size);
  }
  window->Document().SetState(vsNone);
}

TEST_F(MainWindowWhole, TheContactFrameStaysOnItsEditAfterAResize) {
  open();
  TContactsPanel& panel = window->ContactsPanel();
  QFrame& frame = panel.Frame();
  resizeTo(1600, 1000);
  // The field's place is read at the first size. After the resizes below this rectangle is out of
  // date, which is what the test needs: the frame has to follow the edit, not keep the old
  // numbers.
  const gr32::TRect r = panel.FieldRect(6);
  panel.Highlight({r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2});
  ASSERT_TRUE(frame.isVisible());
  // Two resizes, the first down to the compact layout and the second to a size not used before, so
  // the frame cannot pass by coming back to its old place.
  resizeTo(1000, 700);
  resizeTo(1300, 800);
  const QRect edit = panel.Edit(6).geometry();
  // Two pixels on each side, the margin given to Highlight above. An edit at (10, 20) of 100 x 20
  // needs a frame at (8, 18) of 104 x 24.
  EXPECT_EQ(frame.geometry(), edit.adjusted(-2, -2, 2, 2));
}

// --- Progress windows ------------------------------------------------------------------------------

TEST_F(MainWindowWhole, TheProgressWindowClosesAfterAStyleSaveWhetherItWasSavedOrNot) {
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  open({design});
  // Without a delay the busy window has no reason to be still up after the short wait below, so a
  // visible one is a real failure.
  editors::BusyWindow().HideDelayMs = 0;
  test::SelectOnly(window->Document(), test::tcPolygon);
  auto* frame = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
  ASSERT_NE(frame, nullptr);
  // A style of one effect.
  const auto found = frame->Available().findItems("Gradient", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  frame->Available().setCurrentItem(found.front());
  // Adding the effect gives the style its content; the Save button is required to be enabled
  // afterwards, since click() does nothing on a disabled button.
  frame->AddButton().click();
  test::Settle();
  ASSERT_TRUE(frame->SaveButton().isEnabled());
  printing::TPostep& progress = window->Wiring().Postep();
  const std::string folder = dir.file("styles") + "/";
  std::filesystem::create_directories(folder);
  // The first target lies in the folder just created, the second in one that does not exist, so
  // the same round runs once with a save that works and once with one that fails.
  for (const std::string& target : {folder + "Saved.vsy", dir.file("no such folder") + "/Lost.vsy"}) {
    SCOPED_TRACE(target);
    // Stands in for the file dialog and returns the target of this round. It holds target by
    // reference, so it is valid only within the round.
    editors::GradientSources().SaveFileName = [&](const std::string&, const std::string&, const std::string&) {
      return target;
    };
    // A failed save tells why in a box, which is closed as the user would.
    std::string told;
    // A modal box runs its own event loop inside click(), so code after the click cannot close it.
    // The timer is started before and fires within that loop; while no dialog is active it does
    // nothing.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        EXPECT_FALSE(progress.isVisible()) << "the box opened under the progress window";
        if (auto* label = box->findChild<QLabel*>("Message")) told = label->text().toStdString();
        box->reject();
      }
    });
    closer.start(10);
    frame->SaveButton().click();
    test::SettleFor(100);
    closer.stop();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(editors::BusyWindow().isVisible());
    EXPECT_EQ(window->Wiring().MessagePanel().text(), "");
    // Both sides must agree. A good save leaves told empty and the file there, true and true; a
    // failed one has a message and no file, false and false. A silent failure or a message after a
    // good save breaks it.
    EXPECT_EQ(told.empty(), rtl::FileExists(target)) << told;
  }
  EXPECT_TRUE(rtl::FileExists(folder + "Saved.vsy"));
  // The hook belongs to a shared object that outlives this test, so it is emptied before the
  // captured names are gone.
  editors::GradientSources().SaveFileName = {};
}

TEST_F(MainWindowWhole, AJobsBoxOpensAboveItsProgressWindow) {
  open();
  printing::TPostep& progress = window->Wiring().Postep();
  progress.ShowNow();
  ASSERT_TRUE(progress.isVisible());
  // Starts as true, so the test also fails if the timer's lambda never gets to run.
  bool progressShownWithTheBox = true;
  // Queued before the box opens, as warning() blocks until it is closed. The lambda runs in the
  // box's own event loop, notes whether the progress window still shows, then closes the box.
  QTimer::singleShot(0, [&] {
    progressShownWithTheBox = progress.isVisible();
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  QMessageBox::warning(window.get(), "Vistrel", "The job failed.");
  EXPECT_FALSE(progressShownWithTheBox);
}

// --- Readable in every skin ------------------------------------------------------------------------

double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a caption drawn in r of the window's picture: its ground is the commonest
// colour there, its ink the pixel that stands out from it most.
double captionContrast(const QImage& picture, const QRect& r) {
  std::map<QRgb, int> counts;
  // Clipped to the picture, so pixel() is not asked for a point outside it.
  const QRect area = r.intersected(picture.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
  // A caption wholly outside the picture has no pixels to judge and gets the highest ratio, so it
  // does not fail the check.
  if (counts.empty()) return 21;
  // The map is walked in order of colour value and only a larger count replaces the ground, so of
  // equally common colours the lowest value stays.
  QRgb ground = counts.begin()->first;
  for (const auto& [rgb, n] : counts)
    if (n > counts[ground]) ground = rgb;
  double best = 1;
  // The best pixel counts, not an average, because smoothed letter edges are blends of ink and
  // ground and would pull the result down. An area of a single colour yields 1.
  for (const auto& [rgb, n] : counts) best = std::max(best, contrast(QColor(rgb), QColor(ground)));
  return best;
}

// The part of a button that holds its caption, without its picture.
QRect captionRect(const QAbstractButton& b) {
  // The picture has to be cut away, or its strongest colour would be taken for the ink and hide a
  // caption that cannot be read.
  QRect r = b.rect();
  if (auto* tool = qobject_cast<const QToolButton*>(&b)) {
    // With 20 pixel icons the caption starts at x = 26, and at 28 after the inset below. The right
    // edge stays where it is, so the rectangle only gets narrower.
    if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) r.setLeft(tool->iconSize().width() + 6);
    if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) r.setTop(tool->iconSize().height() + 4);
    // The drop-down arrow is no caption.
    if (tool->popupMode() == QToolButton::MenuButtonPopup) r.setRight(r.right() - 14);
  }
  // The inset of 2 keeps the button's border out of the colour count.
  return r.adjusted(2, 2, -2, -2);
}

TEST_F(MainWindowWhole, EveryCaptionOfTheWindowIsReadableInEverySkin) {
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  open({design});
  resizeTo(1600, 1000);
  test::SelectOnly(window->Document(), test::tcPolygon);
  // Brings the effect tab to the front; widgets on a hidden page are skipped by the check below.
  window->EditPanel().setCurrentWidget(&window->EffectTab());
  test::SettleFor(50);
  for (const std::string skin : {"Graphite", "Office 2007", "Standard"}) {
    SCOPED_TRACE(skin);
    chooseSkin(skin);
    // One picture for each skin, taken after the switch has settled. The measurements below read
    // it, so they share the same state of the window.
    const QImage picture = window->grab().toImage();
    picture.save(QString::fromStdString(test::ArtefactFile("mainwindow", "skin " + skin + ".png")));
    int measured = 0;
    // Measures one caption. Empty, hidden and disabled ones are left out and not counted. The
    // rectangle comes in the widget's own coordinates and is mapped to the window's, which are
    // those of the picture.
    auto check = [&](const QWidget& w, const QRect& local, const QString& caption) {
      if (caption.trimmed().isEmpty() || !w.isVisible() || !w.isEnabled()) return;
      const QRect r(w.mapTo(window.get(), local.topLeft()), local.size());
      ++measured;
      // 4.5 is the minimum contrast the web accessibility guidelines (level AA) ask for normal
      // text.
      EXPECT_GE(captionContrast(picture, r), 4.5)
          << w.objectName().toStdString() << " \"" << caption.toStdString() << "\"";
    };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      auto* tool = qobject_cast<QToolButton*>(b);
      if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) continue;
      if (b->objectName() == "qt_toolbar_ext_button") continue;
      check(*b, captionRect(*b), b->text());
    }
    for (QLabel* l : window->findChildren<QLabel*>())
      if (l->pixmap().isNull()) check(*l, l->contentsRect(), l->text());
    // Tabs are no widgets of their own, so their rectangles come from the bar. The current tab is
    // left out, and the others are inset to keep their edges out of the count.
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
      for (int i = 0; i < tabs->count(); ++i)
        if (i != tabs->currentIndex()) check(*tabs, tabs->tabRect(i).adjusted(4, 3, -4, -3), tabs->tabText(i));
    // Menu titles are drawn by the menu bar itself, so each place is asked for by action.
    for (QAction* a : window->menuBar()->actions())
      check(*window->menuBar(), window->menuBar()->actionGeometry(a).adjusted(2, 2, -2, -2), a->text());
    // Guards against an empty success: if the searches above found next to nothing, no contrast
    // check would have failed.
    EXPECT_GT(measured, 40);
  }
}

// --- Captions, hints and keys ----------------------------------------------------------------------

TEST_F(MainWindowWhole, TheFileCommandsAndTheHelpItemSpeakTheUsersLanguage) {
  open();
  std::map<std::string, QAction*> byName;
  for (QAction* a : window->FileMenu().actions()) byName[a->objectName().toStdString()] = a;
  // Checked with count(), because operator[] would add a null entry for a missing name and the
  // next line would use it.
  ASSERT_TRUE(byName.count("acFileSaveAs"));
  EXPECT_EQ(byName["acFileSaveAs"]->shortcut(), QKeySequence("Ctrl+Shift+S"));
  // No other command holds the key.
  for (QAction* a : window->findChildren<QAction*>())
    if (a != byName["acFileSaveAs"]) {
      EXPECT_NE(a->shortcut(), QKeySequence("Ctrl+Shift+S")) << a->objectName().toStdString();
    }

  // What one language has to show. An empty Help means that the help item is hidden in that
  // language.
  struct TCase {
    QString Language;
    std::map<std::string, std::pair<QString, QString>> Commands;  // caption, hint
    std::optional<QString> Help;
  };
  // Polish comes first because the program starts in English; the English round then proves the
  // way back, including the return of the help item.
  const TCase cases[] = {
      {"Polski",
       {{"acFileOpen", {"Otwórz", "Otwórz dokument"}},
        {"acFileNew", {"Nowy", "Utwórz nowy dokument"}},
        {"acFileSave", {"Zapisz", "Zapisz ten dokument"}},
        {"acFileSaveAs", {"Zapisz jako...", "Zapisz pod inną nazwą"}}},
       std::nullopt},
      {"English",
       {{"acFileOpen", {"Open", "Open a document"}},
        {"acFileNew", {"New", "Create new document"}},
        {"acFileSave", {"Save", "Save this document"}},
        {"acFileSaveAs", {"Save As...", "Save under different name"}}},
       QString("Help (english)")},
  };
  QAction& help = *actions().Action("acHelpContents");
  // The state before any switch, so the later checks cannot be the first to set it right.
  EXPECT_EQ(help.text(), "Help (english)");
  EXPECT_TRUE(help.isVisible());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Language.toStdString());
    chooseLanguage(c.Language);
    for (const auto& [name, texts] : c.Commands) {
      // The ampersand that marks a menu's access key is taken out, so "&Open" compares equal to
      // "Open".
      EXPECT_EQ(byName[name]->text().remove('&'), texts.first) << name;
      EXPECT_EQ(byName[name]->toolTip(), texts.second) << name;
    }
    EXPECT_EQ(help.isVisible(), c.Help.has_value());
    if (c.Help) {
      EXPECT_EQ(help.text(), *c.Help);
    }
  }
}

// --- The frames' boxes, the bleed outline's corners ------------------------------------------------

TEST_F(MainWindowWhole, AFramesNoticeComesInTheProgramsBoxInTheUsersLanguage) {
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  open({design});
  chooseLanguage("Polski");
  test::SelectOnly(window->Document(), test::tcPolygon);
  auto* frame = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
  ASSERT_NE(frame, nullptr);
  // Add with no effect chosen in the list.
  frame->Available().setCurrentRow(-1);
  std::string told, title, kind;
  // Add opens a modal box and does not return until it is closed, so the timer reads class, title
  // and text from inside the box's loop and then rejects it.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      kind = box->metaObject()->className();
      title = box->windowTitle().toStdString();
      if (auto* label = box->findChild<QLabel*>("Message")) told = label->text().toStdString();
      box->reject();
    }
  });
  closer.start(10);
  frame->AddButton().click();
  test::WaitForEvents([&] { return !told.empty(); });
  closer.stop();
  EXPECT_NE(kind, "QMessageBox");
  // The expected text is looked up after the switch to Polish, so it comes from the same language
  // as the box.
  EXPECT_EQ(told, lang::LangConstant("efects"));
  // A note of what to do first: the information box.
  EXPECT_EQ(title, "Informacja");
}

TEST_F(MainWindowWhole, TheBleedOutlinesCornersFollowTheirBox) {
  open();
  auto* rounded = window->findChild<QCheckBox*>("snaroza1");
  ASSERT_NE(rounded, nullptr);
  // The callback has to be set before it can be called. It is asked before and after the click, so
  // it must read the box's state at that moment, not a value stored at start.
  ASSERT_TRUE(window->Wiring().Events().RoundedCorners);
  EXPECT_FALSE(window->Wiring().Events().RoundedCorners());
  rounded->click();
  EXPECT_TRUE(window->Wiring().Events().RoundedCorners());
  EXPECT_FALSE(rounded->text().isEmpty());
}

TEST_F(MainWindowWhole, ThePictureDialogPreviewsWithDetailsZoomAndASwitch) {
  const std::string design = dir.file("card.vsl"), junk = dir.file("junk.vsl");
  // One real design and one file of 64 equal bytes that only has a design's extension.
  test::MakeDesign(design, 0x0000FF);
  test::WriteFileBytes(junk, std::vector<uint8_t>(64, 0x41));
  open();
  bool seen = false;
  // The action below blocks in the file dialog, so the checks are queued first and run inside the
  // dialog's loop. A failed ASSERT in here leaves only the lambda.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* pane = dynamic_cast<TPicturePreviewPane*>(dialog->findChild<QWidget*>("PicturePreviewPane"));
    ASSERT_NE(pane, nullptr);
    // Set only once the dialog and its preview pane were found; the last line of the test fails
    // when this point was not reached.
    seen = true;
    // A design shows the thumbnail inside it, with its details; the zoom works on it.
    emit dialog->currentChanged(QString::fromStdString(design));
    EXPECT_TRUE(pane->IsShowingPicture());
    EXPECT_TRUE(pane->Details().text().contains("JPEG")) << pane->Details().text().toStdString();
    EXPECT_TRUE(pane->Details().text().contains(" x "));
    EXPECT_TRUE(pane->Zoom().isEnabled());
    // The zoom is chosen by its stored value, not by its row, so the order of the list does not
    // matter.
    pane->Zoom().setCurrentIndex(pane->Zoom().findData(200));
    EXPECT_TRUE(pane->IsShowingPicture());
    // Switched off: nothing previewed; on again: back.
    pane->PreviewSwitch().setChecked(false);
    EXPECT_FALSE(pane->IsShowingPicture());
    EXPECT_TRUE(pane->Details().text().isEmpty());
    pane->PreviewSwitch().setChecked(true);
    EXPECT_TRUE(pane->IsShowingPicture());
    // A file that is no container: empty details, no zoom.
    emit dialog->currentChanged(QString::fromStdString(junk));
    EXPECT_FALSE(pane->IsShowingPicture());
    EXPECT_TRUE(pane->Details().text().isEmpty());
    EXPECT_FALSE(pane->Zoom().isEnabled());
    // Ends the dialog's loop, which lets trigger() return.
    dialog->reject();
  });
  actions().Action("acShapeAddBitmap")->trigger();
  EXPECT_TRUE(seen);
}

TEST_F(MainWindowWhole, TheSymbolDialogOffersTheLettersOfTheUsersLanguage) {
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  open({design});
  struct TCase {
    QString Language;
    char16_t B9, A3;  // the characters of bytes 0xB9 and 0xA3
  };
  // The same byte is another letter in each code page: 0xB9 is ą in the Central European Windows
  // page and ¹ in the Western one, 0xA3 is Ł or £.
  for (const TCase& c : {TCase{"Polski", u'ą', u'Ł'}, TCase{"English", u'¹', u'£'}}) {
    SCOPED_TRACE(c.Language.toStdString());
    chooseLanguage(c.Language);
    test::SelectOnly(window->Document(), test::tcPolygon);
    auto* button = window->ShapeTab().findChild<QPushButton*>("symbolbutton");
    ASSERT_NE(button, nullptr);
    std::map<int, char16_t> offered;
    std::u16string text;
    // The symbol dialog is modal too. Its cells are copied out while it is open, then the insert
    // callback is called with byte 0xB9, as if that symbol had been picked.
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<editors::TmxSymbolDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      for (const editors::TSymbolCell& cell : dialog->Cells()) offered[cell.Code] = cell.Character;
      if (dialog->OnInsertSymbol) dialog->OnInsertSymbol(0xB9);
      dialog->reject();
    });
    button->click();
    // A code the dialog did not offer reads as character 0 here and fails the comparison.
    EXPECT_EQ(offered[0xB9], c.B9);
    EXPECT_EQ(offered[0xA3], c.A3);
    test::Settle();
    auto* polygon = static_cast<TdtpTextBaseShape*>(window->Document().GetShapes(test::tcPolygon));
    // The byte must arrive in the shape as the language's character, at the end of the text. In
    // the second round it follows the one inserted in the first.
    EXPECT_EQ(polygon->GetText().back(), c.B9);
  }
}

// --- A second start --------------------------------------------------------------------------------

TEST_F(MainWindowWhole, ASecondStartIsAnsweredOnceItsDesignIsOpenAndNotWhileADialogShows) {
  const std::string a = dir.file("a.vsl"), b = dir.file("b.vsl");
  test::MakeDesign(a, 0x0000FF);
  test::MakeDesign(b, 0x00FF00);
  // The start dialog is still up.
  open({}, true);
  ASSERT_TRUE(window->Welcome().isVisible());
  // The socket's name is derived from this folder, so a folder of the test's own keeps it apart
  // from a program running on the same machine.
  const std::string folder = dir.file("instance") + "/";
  TSingleInstance running(folder);
  // The claim comes first: this process has to be the running instance before a second start can
  // find it.
  ASSERT_TRUE(running.Claim());
  ServeHandOvers(running, *window);
  std::string openWhenAnswered;
  // Runs a second start and returns whether it may go on as a program of its own; false means that
  // the running instance took the call. The file name is read directly afterwards, before further
  // events run, so it shows whether the design was open when the answer came.
  auto secondStart = [&](const std::vector<std::string>& names) {
    const bool canStart = test::SecondStart(folder, names);
    // What the window shows the moment the second start ended.
    openWhenAnswered = window->Files().FileName();
    return canStart;
  };
  // Ignored while the start dialog shows, which stays; not opened later either.
  EXPECT_FALSE(secondStart({a}));
  EXPECT_TRUE(window->Welcome().isVisible());
  // Gives a request that was only put off, not dropped, time to open its design and be caught.
  test::SettleFor(300);
  EXPECT_EQ(window->Files().FileName(), "");
  window->Welcome().CloseDialog();

  // Answered after the design was opened.
  EXPECT_FALSE(secondStart({a}));
  EXPECT_EQ(openWhenAnswered, a);

  // Ignored while another dialog shows.
  {
    QDialog dialog(window.get());
    dialog.show();
    EXPECT_FALSE(secondStart({b}));
    dialog.hide();
  }
  test::SettleFor(300);
  EXPECT_EQ(window->Files().FileName(), a);

  // A message with a tag that is not ours: the program's error box tells it.
  std::string told;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      if (auto* label = box->findChild<QLabel*>("Message")) told = label->text().toStdString();
      box->reject();
    }
  });
  closer.start(10);
  // Written by the stranger's thread and read by this one, hence atomic.
  std::atomic<bool> done = false;
  // Starts as a value other than the expected 0, so a missing answer fails the check.
  char answer = 'x';
  // The blocking waits of the socket need a thread of their own: this thread must keep running
  // events to serve the connection. The socket is created in the thread that uses it.
  std::thread stranger([&] {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(InstanceSocketName(folder)));
    if (socket.waitForConnected(5000)) {
      // Only the tag is wrong. The command line is well formed and names an existing design, so
      // the refusal must come from the tag.
      const std::vector<uint8_t> frame = FrameMessage({0x12345678, EncodeCommandLine({b})});
      socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
      socket.waitForBytesWritten(5000);
      if (socket.waitForReadyRead(5000)) socket.read(&answer, 1);
    }
    // Set on every path, also when the connection failed, or the loop below would not end.
    done = true;
  });
  // No limit of its own is needed: the thread's three waits of 5000 ms each end it after about 15
  // seconds at most.
  test::RunEventsUntil([&] { return bool(done); }, std::numeric_limits<int>::max());
  stranger.join();
  test::WaitForEvents([&] { return !told.empty(); });
  closer.stop();
  // Read after join(), so the thread can no longer be writing it.
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(told, "Invalid data structure passed in WM_COPYDATA");
  EXPECT_EQ(window->Files().FileName(), a);
  // Callbacks are dropped while the window still exists, so a late request cannot reach it.
  running.OnRequest = nullptr;
  running.OnError = nullptr;
}

// --- PrintScreen -----------------------------------------------------------------------------------

#if __has_include(<xcb/xcb.h>)
// Whether a client of display could take PrintScreen itself now; -1 when it cannot ask.
int printScreenFree(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) return -1;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  // Both ends count: codes 8 to 255 make 248.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
  int code = 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  // The map is one flat list with a fixed number of symbols for each key code. With a lowest code
  // of 8 and 7 symbols each, index 693 belongs to code 693 / 7 + 8 = 107. 0xFF61 is the X11 symbol
  // for Print.
  for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(map) && !code; ++i)
    if (syms[i] == 0xFF61) code = setup->min_keycode + i / map->keysyms_per_keycode;
  std::free(map);
  int free = -1;
  if (code) {
    // The checked form waits for the server's verdict. An X server refuses a grab of a key
    // combination that another client holds, and null means it was granted.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, 0, xcb_keycode_t(code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free = error ? 0 : 1;
    std::free(error);
  }
  // Closing the connection also releases a grab that succeeded, so asking does not itself keep the
  // key.
  xcb_disconnect(c);
  return free;
}

TEST(MainWindowOnAScreen, HoldsPrintScreenWhileItRuns) {
  test::TXvfb x;
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
  // The key must be free before the program starts, or a refusal later would prove nothing about
  // the program.
  ASSERT_EQ(printScreenFree(x.Display()), 1);
  test::TempDir dir;
  test::TProgram program(dir.file("home"), {},
                         {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "VISTREL_TEST_NO_WELCOME=1"});
  // Waits until the program reports that it holds the keys; asking sooner could find the key still
  // free.
  ASSERT_TRUE(program.WaitFor("hot keys held")) << program.Errors();
  ASSERT_TRUE(program.WaitFor("faded in")) << program.Errors();
  // Another program asks for the key in vain.
  EXPECT_EQ(printScreenFree(x.Display()), 0);
  program.Stop();
  // Free again once the program has ended, so the grab does not outlive it.
  EXPECT_EQ(printScreenFree(x.Display()), 1);
}
#endif

}  // namespace
}  // namespace vistrel::app
