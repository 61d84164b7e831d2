// test-label: makecard
// A card made as a new user makes it, over the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <fstream>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>

#include "app/browser/BrowserListing.h"
#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/Creator.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainActions.h"
#include "app/window/MainWiring.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtFontFamilies.h"
#include "platform/rtl/SysUtils.h"
#include "editors/ShapeFrame.h"
#include "editors/geometry/GeometryFrameRules.h"
#include "editors/pictures/PictureFrame.h"
#include "editors/text/TextFrameRules.h"
#include "editors/text/TextVariantFrames.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "tests/support/QtInput.h"
#include "tests/app/window/BrowserAnswer.h"
#include "tests/app/window/PageMouse.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Drives the real main window through its actions, page mouse and keys, and checks the design that
// comes out. A test prepares its files, calls open, which hands the window the fixture's data
// module and application state, and then edits through the helpers. Undo is judged from two sides:
// steps counts what the user would have to undo, and pageText tells what the pages hold before and
// after. A timer answers message boxes all the while and keeps their texts in messages, so a test
// can also check that nothing was asked. Tests that count steps call UndoClear after their
// preparation, or its entries would be counted too.
class MakeCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables point into the test's own temporary folder and are set before open builds the
    // window. Tests that put templates under Documents rely on this to have the browser list them.
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_directories(dir.file("Documents"));
    // Every message box is counted and closed.
    boxes.setInterval(5);
    // A modal box runs its own event loop inside the call that raised it, and timers still fire
    // there. That lets this handler close the box and give control back to the test; without it
    // the test would stand still at the first message.
    QObject::connect(&boxes, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          messages.push_back(box->text().toStdString());
          // The text is kept before the box is closed, and closing hides it, so the next tick 5 ms
          // later does not count the same box twice.
          box->reject();
        } else if (auto* form = dynamic_cast<TMessageForm*>(w); form && form->isVisible()) {
          // A form without this label still adds an empty string, so the size of messages stays
          // the number of boxes answered.
          auto* text = form->findChild<QLabel*>("Message");
          messages.push_back(text ? text->text().toStdString() : std::string());
          // Questions are answered with Yes where there is such a button, so a command that asks
          // first, such as deleting two shapes, goes ahead. Forms without one are only dismissed.
          if (auto* yes = form->findChild<QPushButton*>("Yes")) yes->click(); else form->reject();
        }
    });
    boxes.start();
  }
  void TearDown() override {
    // The timer stops first, so it no longer answers or records what shows while the window
    // closes. The window is null if a test never got as far as opening it.
    boxes.stop();
    if (window) test::CloseWindowUnsaved(window);
    qunsetenv("VISTREL_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
  }
  void open(std::vector<std::string> args = {}) {
    window = test::OpenMainWindow(std::move(args), data, state);
    ASSERT_TRUE(window->FadedIn());
  }
  TdtpDocument& doc() { return window->Document(); }
  // Triggers the action as a menu or key would, then lets events run for 30 ms, so that work
  // queued by the command is done before the caller looks at the document.
  void run(const char* action) {
    window->Wiring().Actions().Action(action)->trigger();
    test::SettleFor(30);
  }
  void drag(float x, float y, float x2, float y2) { test::DragOnPage(doc(), x, y, x2, y2); }
  // An arrow key held down as X reports it: the press, repeats that come as a release and a press
  // at one time (some of them not marked as repeats), the release; then the events run.
  void hold(int key, int repeats) {
    window->PageView().setFocus();
    // The clock gives each real press and release its own time, while the two halves of a repeat
    // share one. With one repeat from a fresh clock: press at 1000, release and press at 2000,
    // last release at 3000. The equal times are what tells a repeat from a new press when the
    // repeat mark is missing.
    uint64_t time = ++clock * 1000;
    send(QEvent::KeyPress, key, false, time);
    for (int i = 0; i < repeats; ++i) {
      time = ++clock * 1000;
      // Every third pair, starting with the first, goes out unmarked: with 6 repeats those are
      // pairs 0 and 3. The page view therefore cannot pass by trusting the mark alone.
      send(QEvent::KeyRelease, key, i % 3 == 0 ? false : true, time);
      send(QEvent::KeyPress, key, i % 3 == 0 ? false : true, time);
    }
    send(QEvent::KeyRelease, key, false, ++clock * 1000);
    test::SettleFor(300);
  }
  void send(QEvent::Type type, int key, bool repeat, uint64_t time) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(&window->PageView(), &event);
  }
  // The last shape in the list, which is where an insert has just put its new one. There must be
  // at least one shape, as the index would otherwise be -1.
  TdtpShape* top() { return doc().GetShapes(doc().GetShapeCount() - 1); }
  // Replaces the selection. The indexes are places in the current shape order, so they mean other
  // shapes after a command that reorders, adds or deletes.
  void select(std::initializer_list<int32_t> indexes) {
    doc().ClearSelection();
    for (int32_t i : indexes) doc().AddToSelection(doc().GetShapes(i));
  }
  std::string contactCard() const {
    return ShippedContent(AppState().AppFolder, "Vistrel templates") + "/Business cards/Contact card.vsl";
  }
  // One user step may be stored as several undo entries, where each entry after the first is
  // flagged as belonging to the one before. Only unflagged entries count: flags false, true, true,
  // false make two steps.
  int32_t steps() const {
    int32_t n = 0;
    for (int32_t i = 0; i < window->Document().GetUndoCount(); ++i)
      if (!window->Document().GetUndos(i)->GetIncludePrev()) ++n;
    return n;
  }

  test::TempDir dir;
  TAppState& state = AppState();
  TDataModule data;
  // Declared after data and dir, so it is destroyed before them: the window was opened on this
  // data module and on files in that folder.
  std::unique_ptr<TfrmMain> window;
  QTimer boxes;
  std::vector<std::string> messages;
  uint64_t clock = 0;
};

// What the user sees of the pages: every shape's kind, name, place, size, turn and children.
std::string shapeText(TdtpShape& s) {
  // Places and sizes are rounded to two decimals, so tiny float differences after an undo seldom
  // matter, while a visible shift changes the text.
  std::string t = rtl::Format("%s %s %.2f %.2f %.2f %.2f %.1f [", s.ClassName().c_str(), s.GetName().c_str(),
                              double(s.GetDocLeft()), double(s.GetDocTop()), double(s.GetDocWidth()),
                              double(s.GetDocHeight()), double(s.GetDocAngle()));
  // Children are written inside the brackets of their parent, so grouping changes the text even
  // when no shape moves.
  for (int32_t i = 0; i < s.GetShapeCount(); ++i) t += shapeText(*s.GetShapes(i));
  return t + "] ";
}

// Covers page sizes and shapes only. Colour, grid and guides are left out, so a test that needs
// them must add them itself, as the calendar test does with sideText.
std::string pageText(TdtpDocument& d) {
  std::string all;
  for (int32_t i = 0; i < d.GetPageCount(); ++i) {
    TdtpPage* page = d.GetPages(i);
    all += rtl::Format("page %.2f x %.2f:", double(page->GetPageWidth()), double(page->GetPageHeight()));
    for (int32_t k = 0; k < page->GetShapeCount(); ++k) all += shapeText(*page->GetShapes(k));
    all += "\n";
  }
  return all;
}

// Gives null when the named shape is not a polygon text, so callers check for null before reading
// the text.
TdtpPolygonText* boundText(TdtpDocument& d, const char* name) {
  return dynamic_cast<TdtpPolygonText*>(d.ShapeByName(name));
}

// --- The card creator ---------------------------------------------------------------------------

TEST_F(MakeCard, TheCreatorsCardIsTheCardTheUserGetsAndThePanelStaysDisconnected) {
  open();
  ASSERT_EQ(window->ContactsPanel().Cursor().RecordCount(), 0);
  Tcreator& creator = window->Creator();
  creator.show();
  // The answer is arranged before the click, because the click opens the browser and does not
  // return until it has been answered.
  test::AnswerBrowser("Business cards", "Contact card");
  creator.sBitBtn4->click();
  ASSERT_EQ(creator.sPageControl1->currentIndex(), 1) << (messages.empty() ? "" : messages[0]);
  creator.sBitBtn2->click();
  ASSERT_EQ(creator.sPageControl1->currentIndex(), 2);
  // The array counts from 0 and the shape names from 1: what is typed into sDBEdit[5] has to turn
  // up in the shape named sDBEdit6.
  QLineEdit& name = *creator.sDBEdit[5];
  ASSERT_TRUE(name.isVisible());
  name.selectAll();
  test::TypeKeys(name, "Ewa Kowal");
  creator.sBitBtn2->click();
  creator.sBitBtn8->click();
  ASSERT_FALSE(creator.isVisible());
  test::SettleFor(50);

  ASSERT_NE(boundText(doc(), "sDBEdit6"), nullptr);
  EXPECT_EQ(boundText(doc(), "sDBEdit6")->GetText(), u"Ewa Kowal");
  EXPECT_FALSE(window->ContactsPanel().Connected());
  // A later design with contact fields opens with its own texts.
  ASSERT_TRUE(window->LoadTemplates(contactCard()));
  test::SettleFor(50);
  ASSERT_NE(boundText(doc(), "sDBEdit7"), nullptr);
  // Both a text of two spaces and an empty one are ruled out, since either would mean the design's
  // own text had been replaced by that of a blank contact.
  EXPECT_NE(boundText(doc(), "sDBEdit7")->GetText(), u"  ");
  EXPECT_FALSE(boundText(doc(), "sDBEdit7")->GetText().empty());
}

TEST_F(MakeCard, AnUnreadableDesignKeepsItsNameAndTheCreatorLetsTheUserGoOn) {
  const std::string folder = dir.file("Documents") + "/Vistrel templates/Mine";
  std::filesystem::create_directories(folder);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the window opens.
  std::ofstream(folder + "/Broken.vsl") << "STOR but not really a design";
  open();
  Tcreator& creator = window->Creator();
  creator.show();
  test::AnswerBrowser("Mine", "Broken");
  creator.sBitBtn4->click();
  ASSERT_EQ(messages.size(), 1u) << "the reader's error";
  EXPECT_EQ(creator.State().CreatorDesignFile, folder + "/Broken.vsl");
  // The failed design leaves the creator on its first page with the preview hidden, although the
  // file name above is kept. The next click must then move on without adding a second message.
  EXPECT_EQ(creator.sPageControl1->currentIndex(), 0);
  EXPECT_FALSE(creator.dtpDocument1->isVisible());
  creator.sBitBtn2->click();
  EXPECT_EQ(creator.sPageControl1->currentIndex(), 1);
  EXPECT_EQ(messages.size(), 1u) << "no refusal";
  creator.reject();
}

// --- New shapes and their style -----------------------------------------------------------------

TEST_F(MakeCard, InsertsTakeTheStyleChosenLastStartingAtTahomaEightPoints) {
  open();
  run("acShapeAddPolygonText");
  // Start and end are the same point, so this acts as a click and the shape takes its own default
  // size instead of a dragged one.
  drag(5, 5, 5, 5);
  auto* text = dynamic_cast<TdtpPolygonText*>(top());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetFontName(), "Tahoma");
  EXPECT_NEAR(text->GetFontHeightPts(), 8, 0.01);
  EXPECT_LT(text->GetDocLeft() + text->GetDocWidth(), 90) << "the new text fits on the card";

  // What the text and polygon frames remember of the last choice.
  editors::NewTextFontName = "DejaVu Serif";
  // These values are globals that outlive the window. The end of the test puts them back, as later
  // tests in the same process would otherwise insert with this style.
  editors::NewTextFontHeightPts = 12;
  editors::NewPolygonFillColor = 0x00FF00;
  editors::NewPolygonOutlineColor = 0x0000FF;
  editors::NewPolygonOutlineWidth = 1.5f;
  for (const char* insert : {"acShapeAddPolygonText", "acShapeAddCurvedText", "acShapeAddWavyText",
                             "acShapeAddProjectiveText", "acShapeAddMemo"}) {
    run(insert);
    drag(20, 20, 20, 20);
    auto* made = dynamic_cast<TdtpTextBaseShape*>(top());
    ASSERT_NE(made, nullptr) << insert;
    EXPECT_EQ(made->GetFontName(), "DejaVu Serif") << insert;
  }
  // The memo is last in the list above, so top() is known to be one here and the cast needs no
  // check. Moving another insert to the end would break this line.
  EXPECT_NEAR(dynamic_cast<TdtpPolygonMemo*>(top())->GetFontHeightPts(), 12, 0.01);
  for (const char* insert : {"acShapeAddRectangle", "acShapeAddEllipse", "acShapeAddRoundRect"}) {
    run(insert);
    drag(40, 10, 60, 30);
    auto* made = dynamic_cast<TdtpPolygonShape*>(top());
    ASSERT_NE(made, nullptr) << insert;
    EXPECT_EQ(made->GetFillColor(), vcl::TColor(0x00FF00)) << insert;
    EXPECT_EQ(made->GetOutlineColor(), vcl::TColor(0x0000FF)) << insert;
    EXPECT_FLOAT_EQ(made->GetOutlineWidth(), 1.5f) << insert;
  }
  editors::NewTextFontName = "Tahoma";
  editors::NewTextFontHeightPts = 8;
  editors::ResetNewPolygonStyle();
}

TEST_F(MakeCard, AProjectiveTextComesInAtTwentyFourPointsAndItsCornersDrag) {
  open();
  run("acShapeAddProjectiveText");
  drag(10, 10, 10, 10);
  auto* p = dynamic_cast<TdtpProjectiveText*>(top());
  ASSERT_NE(p, nullptr);
  // Its 40 x 30 mm box scaled to the 24 pt font.
  const double scale = 24 * 25.4 / 72 / 30;
  EXPECT_NEAR(p->GetFontHeightPts(), 24, 0.01);
  // 24 pt is 24 * 25.4 / 72 = 8.47 mm, and divided by the 30 mm box height this gives a scale of
  // about 0.282. The box should therefore be about 11.29 x 8.47 mm.
  EXPECT_NEAR(p->GetDocWidth(), 40 * scale, 0.01);
  EXPECT_NEAR(p->GetDocHeight(), 30 * scale, 0.01);
  const float height0 = p->GetDocHeight();
  ASSERT_TRUE(p->GetSelected());
  const float top0 = p->GetDocTop();
  // The points are kept in the shape's own coordinates, whose origin moves when the box grows.
  // They are turned into page coordinates so that corners can be compared before and after the
  // drag.
  const TFloatPoint c1 = p->ShapeToParent(p->GetPoints(1)), c2 = p->ShapeToParent(p->GetPoints(2));
  const auto corners = [p] {
    std::string t = rtl::Format("box %.2f %.2f %.2f %.2f font %.2f:", double(p->GetDocLeft()), double(p->GetDocTop()),
                                double(p->GetDocWidth()), double(p->GetDocHeight()), double(p->GetFontHeight()));
    for (int32_t i = 0; i < 4; ++i) {
      const TFloatPoint c = p->ShapeToParent(p->GetPoints(i));
      t += rtl::Format(" %.2f,%.2f", double(c.X), double(c.Y));
    }
    return t;
  };
  const std::string before = corners();
  // Drops the insert from the undo list. Only the drag is then counted, and acUndo cannot reach
  // back to the insert and take away the shape that p points to.
  doc().UndoClear();
  // The top-right corner dragged 8 mm up.
  drag(c1.X, c1.Y, c1.X, c1.Y - 8);
  // The drag is rounded to whole screen pixels, hence the 0.3 mm tolerance. Corners that were not
  // dragged get 0.01 mm, since nothing should move them.
  EXPECT_NEAR(p->GetDocTop(), top0 - 8, 0.3);
  EXPECT_NEAR(p->GetDocHeight(), height0 + 8, 0.3);
  const TFloatPoint c2After = p->ShapeToParent(p->GetPoints(2));
  EXPECT_NEAR(c2After.X, c2.X, 0.01);
  EXPECT_NEAR(c2After.Y, c2.Y, 0.01) << "the other corners stay on the page";
  // The drag is one step, undone and redone whole.
  EXPECT_EQ(steps(), 1);
  const std::string after = corners();
  run("acUndo");
  EXPECT_EQ(corners(), before);
  run("acRedo");
  EXPECT_EQ(corners(), after);
  // Undoing again after the redo shows that the redo left an entry that can itself be undone.
  run("acUndo");
  EXPECT_EQ(corners(), before);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MakeCard, ALinesPointDraggedIsOneStep) {
  open();
  run("acShapeAddLine");
  drag(10, 10, 40, 30);
  auto* line = dynamic_cast<TdtpLineShape*>(top());
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->GetSelected());
  // A copy, not a reference, so it still holds the old place after the drag. The line's points
  // serve directly as page millimetres here, with no ShapeToParent.
  const TFloatPoint end = line->GetPoints(1);
  doc().UndoClear();
  drag(end.X, end.Y, end.X + 10, end.Y + 8);
  EXPECT_NEAR(line->GetPoints(1).X, end.X + 10, 0.3);
  EXPECT_EQ(steps(), 1) << "one drag, however many moves";
  run("acUndo");
  EXPECT_NEAR(line->GetPoints(1).X, end.X, 0.01);
  EXPECT_NEAR(line->GetPoints(1).Y, end.Y, 0.01);
}

TEST_F(MakeCard, AWavyTextsBoxStaysTheUnbentTextsAndItsCurbsHoldTheWholeWave) {
  open();
  run("acShapeAddWavyText");
  drag(10, 10, 10, 10);
  auto* wavy = dynamic_cast<TdtpWavyText*>(top());
  ASSERT_NE(wavy, nullptr);
  const float flat = wavy->GetDocHeight();
  // The window binds the frame for the selected shape through events after the insert, so the test
  // waits for the right frame type before using its edits.
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrWavyText*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* frame = dynamic_cast<editors::TfrWavyText*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  test::TypeAndEnter(frame->WaveEdit(editors::TWaveEdit::weXAmp).LineEdit(), "10");
  test::SettleFor(50);
  ASSERT_FLOAT_EQ(wavy->GetWaveX().GetAmplitude(), 10);
  EXPECT_FLOAT_EQ(wavy->GetDocHeight(), flat) << "the box is the unbent text's";
  // Every point of the outline lies in the box with its curbs, which reach the wave's crests.
  double low = 1e9, high = -1e9;
  for (const auto& contour : wavy->GetPolygon().GetPoints())
    for (const TFixedPoint& point : contour) {
      // Outline coordinates are 16.16 fixed point, so 98304 reads as 98304 / 65536 = 1.5.
      low = std::min(low, point.Y / 65536.0);
      high = std::max(high, point.Y / 65536.0);
    }
  // The box itself runs from 0 to the height, and the curbs widen it on both sides: with a top
  // curb of 9 the outline may reach up to -9. The 0.01 allows for rounding.
  EXPECT_GE(low, -wavy->GetEffectiveCurbTop() - 0.01);
  EXPECT_LE(high, wavy->GetDocHeight() + wavy->GetEffectiveCurbBottom() + 0.01);
  // An amplitude of 10 swings 10 up and 10 down, 20 in all. The limit of 15 leaves slack but still
  // fails if only one side of the wave were counted.
  EXPECT_GT(wavy->GetEffectiveCurbTop() + wavy->GetEffectiveCurbBottom(), 15) << "about two amplitudes";
}

// --- Undo and redo ------------------------------------------------------------------------------

TEST_F(MakeCard, EveryEditShapeAndInsertCommandIsOneStepAndTheChainUndoesAndRedoesWhole) {
  const std::string card = dir.file("photo.vsl");
  test::MakePictureCard(card, 40, 30, 5, 5, 30, 20);
  open({card});
  doc().UndoClear();
  struct TStep {
    const char* name;
    std::function<void()> act;
  };
  const auto click = [&](float x, float y) { drag(x, y, x, y); };
  // Starts at 1, so whatever lies at index 0 stays out of the group and of the alignment.
  const auto all = [&] {
    doc().ClearSelection();
    for (int32_t i = 1; i < doc().GetShapeCount(); ++i) doc().AddToSelection(doc().GetShapes(i));
  };
  // The order matters. Ungroup, forward, align top, to foreground and the first delete work on the
  // selection left by the step before them, and the numbers given to select fit the shape order at
  // that point. A step put in between may need those numbers changed.
  const std::vector<TStep> chain = {
      {"rectangle", [&] { run("acShapeAddRectangle"); drag(50, 10, 80, 40); }},
      {"ellipse", [&] { run("acShapeAddEllipse"); drag(40, 30, 60, 45); }},
      {"text", [&] { run("acShapeAddPolygonText"); click(10, 30); }},
      {"memo", [&] { run("acShapeAddMemo"); click(20, 35); }},
      {"curved", [&] { run("acShapeAddCurvedText"); click(30, 5); }},
      {"wavy", [&] { run("acShapeAddWavyText"); click(30, 15); }},
      {"projective", [&] { run("acShapeAddProjectiveText"); click(5, 5); }},
      {"line", [&] { run("acShapeAddLine"); drag(5, 45, 40, 48); }},
      {"star", [&] { run("acShapeAddStar"); drag(70, 5, 85, 20); }},
      {"triangle", [&] { run("acShapeAddTriangle"); drag(60, 30, 70, 40); }},
      {"rounded", [&] { run("acShapeAddRoundRect"); drag(10, 10, 20, 20); }},
      {"colour background", [&] { run("addcolorbackground"); }},
      {"group", [&] { all(); run("acGroup"); }},
      {"move", [&] { hold(Qt::Key_Right, 6); }},
      {"ungroup", [&] { run("acUngroup"); }},
      {"back", [&] { select({5}); run("acMoveBack"); }},
      {"forward", [&] { run("acMoveFwd"); }},
      {"align left", [&] { all(); run("acAlignLft"); }},
      {"align top", [&] { run("acAlignTop"); }},
      {"to background", [&] { select({8}); run("acMoveToBg"); }},
      {"to foreground", [&] { run("acMoveToFg"); }},
      {"delete", [&] { run("acShapeDelete"); }},
      {"delete two", [&] { select({3, 4}); run("acShapeDelete"); }},
      {"copy and paste", [&] { select({1}); run("acCopy"); run("acPaste"); }},
      {"cut", [&] { select({1}); run("acCut"); }},
  };
  // Holds one text more than there are steps: seen[k] is the design before step k and seen[k + 1]
  // the design after it. With 25 steps that makes 26 texts.
  std::vector<std::string> seen{pageText(doc())};
  for (const TStep& step : chain) {
    const int32_t before = steps();
    step.act();
    EXPECT_EQ(steps(), before + 1) << step.name;
    seen.push_back(pageText(doc()));
    // A step that records an undo entry but changes nothing visible would pass the count above, so
    // the text must also differ from the one before.
    EXPECT_NE(seen.back(), seen[seen.size() - 2]) << step.name;
  }
  // Stops at the first mismatch, because each later undo starts from the state this one left and
  // would only repeat the failure.
  for (size_t k = chain.size(); k > 0; --k) {
    run("acUndo");
    ASSERT_EQ(pageText(doc()), seen[k - 1]) << "undo " << chain[k - 1].name;
  }
  for (size_t k = 0; k < chain.size(); ++k) {
    run("acRedo");
    ASSERT_EQ(pageText(doc()), seen[k + 1]) << "redo " << chain[k].name;
  }
  // The one question of the chain: deleting two shapes.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].find("Unable"), std::string::npos);
}

TEST_F(MakeCard, AHeldArrowKeyIsOneStepAndTwoPressesAreTwo) {
  const std::string card = dir.file("card.vsl");
  test::MakeDesign(card, 0x0000FF);
  open({card});
  select({0});
  doc().UndoClear();
  hold(Qt::Key_Right, 12);
  // The first press and 12 repeats make 13 moves of 0.1 mm, so the shape goes from 0 to 1.3 mm,
  // all within one undo step.
  EXPECT_NEAR(doc().GetShapes(0)->GetDocLeft(), 1.3f, 1e-3);
  EXPECT_EQ(steps(), 1);
  // Without repeats this is a plain press and release. The two calls carry different times, so
  // they must stay two steps, which together with the held key makes three.
  hold(Qt::Key_Down, 0);
  hold(Qt::Key_Down, 0);
  EXPECT_EQ(steps(), 3);
  run("acUndo");
  run("acUndo");
  run("acUndo");
  EXPECT_NEAR(doc().GetShapes(0)->GetDocLeft(), 0, 1e-3);
  EXPECT_NEAR(doc().GetShapes(0)->GetDocTop(), 0, 1e-3);
}

// --- The modified flag and the keys -------------------------------------------------------------

TEST_F(MakeCard, OnlyAChangeOfTheDesignMarksItChanged) {
  open({contactCard()});
  ASSERT_FALSE(doc().GetModified());
  run("acPageNext");
  run("acPagePrev");
  EXPECT_FALSE(doc().GetModified()) << "turning sides";
  window->ContactsPanel().ConnectButton().click();
  test::SettleFor(30);
  ASSERT_TRUE(window->ContactsPanel().Connected());
  EXPECT_FALSE(doc().GetModified()) << "connecting";
  window->ContactsPanel().DisconnectButton().click();
  EXPECT_FALSE(doc().GetModified()) << "disconnecting";
  // A real edit at the end shows that the flag can be set at all; the earlier checks would also
  // pass if it never changed.
  run("acShapeAddRectangle");
  drag(10, 10, 30, 20);
  EXPECT_TRUE(doc().GetModified()) << "a new shape";
}

TEST_F(MakeCard, CtrlYRedoesBesideCtrlShiftZAndAPageTabLeavesThePageItsKeys) {
  open();
  QAction* redo = window->Wiring().Actions().Action("acRedo");
  EXPECT_TRUE(redo->shortcuts().contains(QKeySequence("Ctrl+Y")));
  EXPECT_TRUE(redo->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
  // When two enabled actions share a key in the same window, Qt treats it as ambiguous and
  // triggers neither, so no other action may carry Ctrl+Y.
  for (QAction* other : window->findChildren<QAction*>())
    if (other != redo) {
      EXPECT_FALSE(other->shortcuts().contains(QKeySequence("Ctrl+Y"))) << other->objectName().toStdString();
    }
  // A widget reports focus only while its window is active, so the window is activated before the
  // focus is given and checked.
  window->activateWindow();
  window->PageView().setFocus();
  QTabBar& tabs = window->PageTabs();
  // The index is set by code below, which would not show whether a mouse click takes the focus.
  // The focus policy covers that case.
  EXPECT_EQ(tabs.focusPolicy(), Qt::NoFocus);
  tabs.setCurrentIndex(1);
  test::SettleFor(30);
  EXPECT_EQ(doc().GetCurrentPageIndex(), 1);
  EXPECT_TRUE(window->PageView().hasFocus());
}

// --- The calendar -------------------------------------------------------------------------------

TEST_F(MakeCard, ACalendarBringsItsWholePageLockedShapesColourAndGridIncludedInOneStep) {
  const std::string folder = dir.file("Documents") + "/Vistrel templates/My calendars";
  std::filesystem::create_directories(folder);
  {
    TdtpDocument calendar;
    calendar.SetBounds(0, 0, 400, 300);
    calendar.New();
    calendar.SetPageCount(1);
    TdtpPage* page = calendar.GetPages(0);
    page->SetPageWidth(90);
    page->SetPageHeight(50);
    page->SetPageColor(0xC0FFC0);
    page->SetGridSize(2.5f);
    page->SetGridColor(0x404080);
    // AddGuide returns the new guide's index and UpdateGuideByIndex then gives it its ends. Here
    // false goes with a vertical line at 30 mm, while true is used further down for a horizontal
    // one at 20 mm.
    page->GetPageGuides().UpdateGuideByIndex(page->GetPageGuides().AddGuide(false), {30, 0}, {30, 50});
    for (bool locked : {false, true}) {
      auto rect = std::make_unique<TdtpRectangleShape>();
      rect->SetDocBounds(locked ? 50 : 5, 5, 30, 20);
      rect->SetName(locked ? "days" : "month");
      // Ownership moves to the calendar with ShapeAdd, so the plain pointer is taken first to
      // reach the shape afterwards.
      TdtpShape* made = rect.get();
      calendar.ShapeAdd(std::move(rect));
      if (locked) made->SetAllowSelect(false);  // a Layers lock
    }
    WriteDesignFile(calendar, folder + "/Locked.vsl");
  }
  const std::string card = dir.file("card.vsl");
  test::MakeDesign(card, 0x0000FF);
  open({card});
  doc().SetCurrentPageIndex(1);
  auto old = std::make_unique<TdtpEllipseShape>();
  doc().ShapeAdd(std::move(old));
  TdtpPage* back = doc().GetPages(1);
  back->SetPageColor(0xE0E0FF);
  back->SetGridColor(0x00C000);
  back->SetGridSize(4);
  back->GetPageGuides().UpdateGuideByIndex(back->GetPageGuides().AddGuide(true), {0, 20}, {90, 20});
  doc().SetCurrentPageIndex(0);
  // The user turns to the back (which gives it the grid size of the design) and inserts there.
  window->PageTabs().setCurrentIndex(1);
  test::SettleFor(30);
  ASSERT_EQ(doc().GetCurrentPageIndex(), 1);
  // Cleared only after the turn to the back, because that turn may change the grid size and the
  // baseline has to be the state the insert starts from.
  doc().UndoClear();
  // What the user sees of the back side beside its shapes.
  const auto sideText = [&] {
    std::string t = rtl::Format("colour %06x grid %06x %.2f guides", unsigned(back->GetPageColor()),
                                unsigned(back->GetGridColor()), double(back->GetGridSize()));
    for (int32_t i = 0; i < back->GetPageGuides().GetGuideCount(); ++i) {
      const TdtpGuide* g = back->GetPageGuides().GuideByIndex(i);
      t += rtl::Format(" %.1f,%.1f-%.1f,%.1f", double(g->StartPoint.X), double(g->StartPoint.Y),
                       double(g->EndPoint.X), double(g->EndPoint.Y));
    }
    return t;
  };
  // Taken after the turn and before the insert. The same two texts joined are compared after each
  // undo and redo, so shapes, colour, grid and guides must all come back together.
  const std::string before = pageText(doc()) + sideText();

  test::AnswerBrowser("My calendars", "Locked");
  run("acInsertCalendar");
  ASSERT_EQ(doc().GetCurrentPageIndex(), 1);
  // The insert has to fill the existing page object, not put a new one in its place; back and
  // sideText go on reading through this pointer.
  ASSERT_EQ(doc().GetPages(1), back);
  // Two shapes, not three: the ellipse that was on the back has given way to the calendar's
  // content.
  ASSERT_EQ(back->GetShapeCount(), 2);
  EXPECT_EQ(back->GetShapes(0)->GetName(), "month");
  EXPECT_EQ(back->GetShapes(1)->GetName(), "days");
  EXPECT_FALSE(back->GetShapes(1)->GetAllowSelect());
  EXPECT_EQ(back->GetPageColor(), vcl::TColor(0xC0FFC0));
  EXPECT_FLOAT_EQ(back->GetGridSize(), 2.5f);
  EXPECT_EQ(back->GetGridColor(), vcl::TColor(0x404080));
  EXPECT_FLOAT_EQ(back->GetPageWidth(), 90);
  EXPECT_EQ(steps(), 1);
  const std::string after = pageText(doc()) + sideText();
  EXPECT_NE(after.find(" 30.0,0.0-30.0,50.0"), std::string::npos) << "the calendar's guide";
  run("acUndo");
  EXPECT_EQ(pageText(doc()) + sideText(), before);
  run("acRedo");
  EXPECT_EQ(pageText(doc()) + sideText(), after);
  run("acUndo");
  EXPECT_EQ(pageText(doc()) + sideText(), before) << "the second undo";
  EXPECT_TRUE(messages.empty());
}

// --- The frames ---------------------------------------------------------------------------------

TEST_F(MakeCard, SeveralMemosShowTheLastBoundMemosText) {
  open();
  for (const char* text : {"first", "second", "third"}) {
    run("acShapeAddMemo");
    drag(10, 10, 10, 10);
    dynamic_cast<TdtpPolygonMemo*>(top())->SetText(rtl::Utf8ToUtf16(text));
  }
  select({0, 1, 2});
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrMemoShape*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* memo = dynamic_cast<editors::TfrMemoShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(memo, nullptr);
  test::SettleFor(30);
  // The focused memo comes first; the edit ends on the last bound memo's text.
  const editors::TFrameBinding& bound = memo->Binding();
  ASSERT_EQ(bound.ShapeCount(), 3);
  // The binding has its own order, which need not be that of the page, so the expected text comes
  // from the last bound memo and not from top().
  const auto* last = dynamic_cast<TdtpPolygonMemo*>(bound.GetShapes(2));
  ASSERT_NE(last, nullptr);
  EXPECT_FALSE(memo->Text().toPlainText().isEmpty());
  EXPECT_EQ(memo->Text().toPlainText().toStdU16String(), last->GetText());

  test::SettleFor(30);
}

TEST_F(MakeCard, APicturesWidthTypedWithTheAspectLockedKeepsItsProportions) {
  const std::string card = dir.file("photo.vsl");
  test::MakePictureCard(card, 40, 30, 5, 5, 40, 30);
  open({card});
  select({0});
  test::WaitForEvents([&] { return dynamic_cast<editors::TfrBitmapShape*>(window->Frames().ShapeFrame()) != nullptr; });
  auto* frame = dynamic_cast<editors::TfrBitmapShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  // A click is used because it runs the handlers of a user's click, which setChecked would not. It
  // is skipped when the box is already ticked, as it would then switch the lock off.
  if (!frame->PreserveAspect().isChecked()) frame->PreserveAspect().click();
  ASSERT_TRUE(doc().GetShapes(0)->GetPreserveAspect());
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seWidth).LineEdit(), "20");
  test::SettleFor(30);
  // The picture starts at 40 x 30 mm, so a width of 20 gives a height of 20 * 30 / 40 = 15. Typing
  // a height of 30 below brings the width back to 40.
  EXPECT_NEAR(doc().GetShapes(0)->GetDocWidth(), 20, 0.01);
  EXPECT_NEAR(doc().GetShapes(0)->GetDocHeight(), 15, 0.01);
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seHeight).LineEdit(), "30");
  test::SettleFor(30);
  EXPECT_NEAR(doc().GetShapes(0)->GetDocWidth(), 40, 0.01);
}

TEST_F(MakeCard, FontListsNameEachFamilyOnceWithoutFoundryTags) {
  EXPECT_EQ(qt::PlainFamilyName("C059 [urw]"), "C059");
  EXPECT_EQ(qt::PlainFamilyName("DejaVu Sans"), "DejaVu Sans");
  // A name that is nothing but a bracketed part is kept whole, since cutting it would leave no
  // name.
  EXPECT_EQ(qt::PlainFamilyName("[Odd]"), "[Odd]");
  open();
  Tcreator& creator = window->Creator();
  QStringList seen;
  for (int i = 0; i < creator.cbbFontName->count(); ++i) {
    const QString family = creator.cbbFontName->itemText(i);
    EXPECT_FALSE(family.endsWith(']')) << family.toStdString();
    // Cutting the tags can make two families alike, as with one name from two foundries, so the
    // list must also drop the repeats.
    EXPECT_FALSE(seen.contains(family)) << family.toStdString();
    seen << family;
  }
  // An empty list would pass the loop without a single check.
  EXPECT_FALSE(seen.isEmpty());
}

}  // namespace
}  // namespace vistrel::app
