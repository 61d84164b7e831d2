// test-label: frames
// The main window's hosting of the frames offscreen, its command states, caption and the
// window-height rule of the contacts panel.
#include "app/window/FrameHosting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include "app/window/ActionStates.h"
#include "app/window/MainLayout.h"
#include "docengine/model/dtpGroupShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

using editors::TFrameClass;

// Binds a TFrameHosting to a fixture document and two bare tabs, then checks which frames it shows
// for a selection, when it binds them again and how it reports errors. The fixture counts settings
// reloads and keeps the last error text. Tests either call UpdateFrames directly or go through
// RequestRebind, where nothing happens until events are processed. The remaining tests need no
// hosting: they feed a document, a file name or a window height to a function and compare the
// returned values.
struct TFrameHostingTest : ::testing::Test {
  test::TFrameFixture f;
  editors::TFixedFrameState state;
  QWidget shapeTab, effectTab;
  // Declared after the state and the tabs because it is built from them. Members are destroyed in
  // reverse order, so the hosting goes first, while the tabs its frames sit in still exist.
  TFrameHosting hosting{state, shapeTab, effectTab};
  int32_t reloads = 0;
  std::string lastError;

  void SetUp() override {
    hosting.SetDocument(&f.doc);
    hosting.OnReloadSettings = [this] { ++reloads; };
    hosting.OnError = [this](const std::string& message) { lastError = message; };
  }
  // Leaves exactly one shape both selected and focused, or nothing selected for null. Both marks
  // are needed: a shape that has the focus without being selected gets no frames.
  void select(TdtpShape* shape) {
    f.doc.ClearSelection();
    if (!shape) return;
    shape->SetSelected(true);
    f.doc.SetFocusedShape(shape);
  }
};

TEST_F(TFrameHostingTest, AFrameOfTheSameClassIsKeptAndAnotherReplacesIt) {
  TdtpShape* rect = f.add("R", 10, 10, 20, 10, false);
  TdtpShape* ellipse = f.add<TdtpEllipseShape>("E", 40, 10, 20, 10, false);
  TdtpShape* text = f.add<TdtpTextShape>("T", 10, 30, 20, 10, false);
  select(rect);
  hosting.UpdateFrames();
  editors::TfrBase* polygonFrame = hosting.ShapeFrame();
  ASSERT_TRUE(polygonFrame);
  // The frame class decides whether a frame is kept, not the shape's own type. Rectangle and
  // ellipse both map to fcPolygonShape, so going from one to the other keeps the object.
  EXPECT_EQ(hosting.ShapeFrameClass(), TFrameClass::fcPolygonShape);
  EXPECT_EQ(hosting.EffectFrameClass(), TFrameClass::fcEffect);
  EXPECT_EQ(polygonFrame->parentWidget(), &shapeTab);
  EXPECT_EQ(hosting.FocusedShape(), rect);
  EXPECT_EQ(reloads, 1);
  // An ellipse: the same frame, bound again.
  select(ellipse);
  hosting.UpdateFrames();
  EXPECT_EQ(hosting.ShapeFrame(), polygonFrame);
  ASSERT_EQ(polygonFrame->ShapeCount(), 1);
  EXPECT_EQ(polygonFrame->GetShapes(0), ellipse);
  // A text: a new frame.
  select(text);
  hosting.UpdateFrames();
  EXPECT_NE(hosting.ShapeFrame(), nullptr);
  EXPECT_NE(hosting.ShapeFrame(), polygonFrame);
  EXPECT_EQ(hosting.ShapeFrameClass(), TFrameClass::fcTextShape);
  // The replaced frame waits hidden in its tab, bound to nothing, and is freed after the event;
  // it never stands as a window of its own.
  QPointer<editors::TfrBase> retired(polygonFrame);
  EXPECT_FALSE(retired->isWindow());
  EXPECT_FALSE(retired->isVisible());
  EXPECT_EQ(retired->ShapeCount(), 0);
  // Delivers only the queued deletions, for all receivers, so the frame's end does not depend on a
  // running event loop. The QPointer turns null by itself when its object is destroyed, so the
  // check after it reads no freed memory.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(retired.isNull());
  // A focused shape that is not selected: no frames.
  text->SetSelected(false);
  hosting.UpdateFrames();
  EXPECT_EQ(hosting.ShapeFrame(), nullptr);
  EXPECT_EQ(hosting.EffectFrame(), nullptr);
  EXPECT_EQ(hosting.FocusedShape(), nullptr);
  // One reload for each of the four UpdateFrames calls, including the one that kept its frame and
  // the one that ended with none.
  EXPECT_EQ(reloads, 4);
  EXPECT_FALSE(hosting.Updating());
}

TEST_F(TFrameHostingTest, AGroupAloneGetsTheCommonFrames) {
  auto group = std::make_unique<TdtpGroupShape>();
  group->SetDocBounds(0, 0, 10, 10);
  // Taken before the move. The document owns the group from then on, but the object stays at the
  // same address, so the pointer still serves to select it.
  TdtpShape* raw = group.get();
  f.doc.ShapeAdd(std::move(group));
  auto plain = std::make_unique<TdtpShape>();
  plain->SetDocBounds(20, 0, 10, 10);
  TdtpShape* plainRaw = plain.get();
  f.doc.ShapeAdd(std::move(plain));
  select(raw);
  hosting.UpdateFrames();
  EXPECT_EQ(hosting.ShapeFrameClass(), TFrameClass::fcShape);
  EXPECT_EQ(hosting.EffectFrameClass(), TFrameClass::fcEffect);
  EXPECT_TRUE(ComputeActionStates(f.doc, {}).Ungroup);
  select(plainRaw);
  hosting.UpdateFrames();
  // A plain TdtpShape gets the base effect frame, where the group above got the full one.
  EXPECT_EQ(hosting.EffectFrameClass(), TFrameClass::fcEffectBase);
  EXPECT_FALSE(ComputeActionStates(f.doc, {}).Ungroup);
}

TEST_F(TFrameHostingTest, RequestsBecomeOneRebindingAfterTheEvent) {
  TdtpShape* rect = f.add("R");
  f.doc.SetFocusedShape(rect);
  int32_t runs = 0;
  // The frames are bound here because the handler calls UpdateFrames; RequestRebind by itself only
  // arranges for the handler to run later.
  hosting.OnRebind = [&] {
    ++runs;
    hosting.UpdateFrames();
  };
  // Three requests in one go must collapse into a single run. The count stays 0 until events are
  // processed, so a caller can ask for a re-binding in the middle of its own work.
  for (int32_t i = 0; i < 3; ++i) hosting.RequestRebind();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(hosting.RebindPending());
  QApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(hosting.RebindPending());
  // A shape that goes leaves the frames at once; the re-binding follows.
  ASSERT_EQ(hosting.ShapeFrame()->ShapeCount(), 1);
  f.doc.ShapeDelete(0);
  // By now the shape has left the document, and the pointer only tells the frame which entry to
  // drop. The frame lets go before any event runs, so it does not hold a removed shape while the
  // re-binding is pending.
  hosting.ShapeDestroyed(rect);
  EXPECT_EQ(hosting.ShapeFrame()->ShapeCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(hosting.ShapeFrame(), nullptr);
}

TEST_F(TFrameHostingTest, ARefreshThatThrowsIsReportedNotThrown) {
  // Still a rectangle to the hosting, so a frame is chosen as usual and the exception comes up
  // while that frame reads the name.
  struct TBadShape : TdtpRectangleShape {
    std::string GetName() const override { throw EdtpError("unreadable name"); }
  };
  TdtpShape* bad = f.add<TBadShape>("B");
  f.doc.SetFocusedShape(bad);
  EXPECT_NO_THROW(hosting.UpdateFrames());
  EXPECT_EQ(lastError, "unreadable name");
  // The updating mark must come down on the path through the exception too, not just after a
  // normal refresh.
  EXPECT_FALSE(hosting.Updating());
}

TEST_F(TFrameHostingTest, AFrameResizeRunsTheWindowHeightRule) {
  int32_t height = 700;
  hosting.OnWindowHeight = [&] { return height; };
  TdtpShape* rect = f.add("R");
  f.doc.SetFocusedShape(rect);
  hosting.UpdateFrames();
  editors::TfrBase& frame = *hosting.ShapeFrame();
  QScrollArea& box = frame.ScrollBox();
  const auto resize = [&](int32_t h) {
    // Set before the resize, because the rule asks OnWindowHeight while the resize is being
    // handled and would otherwise see the previous height.
    height = h;
    shapeTab.resize(300, h - 100);
    QApplication::processEvents();
  };
  // Qt holds back resize events for a hidden widget, so the tab must be visible for the rule to
  // run.
  shapeTab.show();
  resize(700);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(hosting.ContactsLayout().LeftPanelWidth, 295);
  resize(720);  // below 740 again: nothing changes
  EXPECT_EQ(hosting.ContactsLayout().LeftPanelWidth, 295);
  resize(800);
  EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(hosting.ContactsLayout().LeftPanelWidth, 275);
  EXPECT_FALSE(hosting.ContactsLayout().Narrow);
}

TEST(ActionStates, FollowTheSelectionAndThePageBackground) {
  struct TCase {
    std::string pattern;  // shapes bottom first: "t" the background "tlo"; capitals selected
    bool moveBack, moveFwd, group, align, selection;
  };
  const TCase cases[] = {
      {"tAb", false, true, false, true, true},   // the shape just above the background
      {"taB", true, false, false, true, true},   // the topmost one
      {"Ab", false, true, false, true, true},    // no background: index 0 is the bottom
      {"aB", true, false, false, true, true},
      {"AB", false, false, true, true, true},    // everything selected: nothing to pass
      {"T", false, false, false, true, true},    // the background itself
      {"ab", false, false, false, false, false},
      {"", false, false, false, false, false},
      {"tABc", true, true, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A new document for each case, so shapes of one pattern do not count in the next.
    test::TFrameFixture f;
    for (char ch : c.pattern) {
      // The cast matters: isupper and tolower are undefined for negative char values. "tAb"
      // becomes "tlo" at index 0, a selected "a" at 1 and an unselected "b" at 2.
      const bool selected = std::isupper(static_cast<unsigned char>(ch)) != 0;
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      f.add(lower == 't' ? "tlo" : std::string(1, lower), 0, 0, 10, 10, selected);
    }
    const TActionStates a = ComputeActionStates(f.doc, {});
    EXPECT_EQ(a.MoveBack, c.moveBack);
    EXPECT_EQ(a.MoveFwd, c.moveFwd);
    EXPECT_EQ(a.Group, c.group);
    // Shares the Group column: aligning sides takes two selected shapes, while aligning centres
    // already works with one.
    EXPECT_EQ(a.AlignSides, c.group);
    EXPECT_EQ(a.AlignCentre, c.align);
    EXPECT_EQ(a.Selection, c.selection);
  }
}

TEST(ActionStates, PagesUndoPrintingPasteAndSave) {
  test::TFrameFixture f;
  f.doc.New();
  f.doc.SetPageCount(2);
  // Setting up the pages may itself count as a change, so the modified mark and the undo list are
  // cleared before Undo and FileSave are expected to be off.
  f.doc.SetModified(false);
  f.doc.UndoClear();
  TActionStates a = ComputeActionStates(f.doc, {});
  EXPECT_TRUE(a.PageNext);
  EXPECT_FALSE(a.PagePrev);
  EXPECT_FALSE(a.Undo);
  EXPECT_FALSE(a.FileSave);
  EXPECT_FALSE(a.PrintPreview);
  EXPECT_FALSE(a.Paste);
  f.add("a");
  f.doc.SetCurrentPageIndex(1);
  // Printer, clipboard and grid option are not part of the document, so they are passed in beside
  // it. The first call used the defaults, which offer neither printing nor pasting.
  TActionInputs inputs;
  inputs.PrinterInstalled = true;
  inputs.Clipboard = TClipboardOffer::coPicture;
  inputs.SnapGridOption = true;
  a = ComputeActionStates(f.doc, inputs);
  EXPECT_FALSE(a.PageNext);
  EXPECT_TRUE(a.PagePrev);
  EXPECT_TRUE(a.FileSave);
  EXPECT_TRUE(a.PrintPreview);
  EXPECT_TRUE(a.Paste);
  EXPECT_TRUE(a.SnapToGridChecked);
  inputs.Clipboard = TClipboardOffer::coUnreadable;
  EXPECT_FALSE(ComputeActionStates(f.doc, inputs).Paste);
}

TEST(MainCaption, NamesTheFileBetweenBlanks) {
  EXPECT_EQ(MainCaptionFor("/home/u/x/card.vsl").Caption, "Vistrel [ card.vsl ]");
  EXPECT_EQ(MainCaptionFor("/home/u/x/card.vsl").FilePanel, " card.vsl ");
  // Without a name the blanks go too: "[]" rather than "[  ]", and an empty panel text rather than
  // two blanks.
  EXPECT_EQ(MainCaptionFor("").Caption, "Vistrel []");
  EXPECT_EQ(MainCaptionFor("").FilePanel, "");
}

TEST(ContactsPanelRule, NarrowsAtMost740HighAndWidensAtLeast740High) {
  struct TCase {
    int32_t height, leftPanel;
    bool changed, narrow;
    int32_t newLeft;
  };
  const TCase cases[] = {
      {700, 275, true, true, 295},   {700, 295, false, false, 0},  // narrowed once only
      {800, 295, true, false, 275},  {800, 275, false, false, 0},
      {740, 275, true, true, 295},   {740, 295, true, false, 275},  // at 740 the panel decides
      {741, 275, false, false, 0},   {739, 295, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " high, " << c.leftPanel << " wide");
    const TContactsPanelLayout l = ContactsPanelLayoutFor(c.height, c.leftPanel, 600);
    EXPECT_EQ(l.Changed, c.changed);
    // An unchanged result promises nothing about the other fields, so the false and 0 in those
    // rows are only fillers.
    if (!c.changed) continue;
    EXPECT_EQ(l.Narrow, c.narrow);
    EXPECT_EQ(l.LeftPanelWidth, c.newLeft);
  }
  // Narrow: W = 580, (W - 502) / 2 = 39.
  const TContactsPanelLayout n = ContactsPanelLayoutFor(700, 275, 600);
  // The panel loses what the left panel gains: 600 - (295 - 275) = 580.
  EXPECT_EQ(n.PanelWidth, 580);
  EXPECT_EQ(n.EditWidth, 169);
  EXPECT_EQ(n.Edit15Width, 146);
  EXPECT_EQ(n.LabelLeft, 336);
  EXPECT_EQ(n.RightEditLeft, 406);
  EXPECT_EQ(n.NavigatorLeft, 339);
  EXPECT_EQ(n.NavigatorWidth, 233);
  // Wide: W = 621, (W - 522) / 2 = 49.5, halves to even.
  const TContactsPanelLayout w = ContactsPanelLayoutFor(800, 295, 601);
  // Here the left panel gives 20 back, so 601 + 20 = 621. The odd width makes 621 - 522 = 99,
  // whose half is not whole, and so brings the rounding into play.
  EXPECT_EQ(w.PanelWidth, 621);
  EXPECT_EQ(w.EditWidth, 190);      // 189.5
  // The telling value: halves to even takes 156.5 down to 156, while 189.5 and 253.5 go up. Plain
  // rounding up would give 157.
  EXPECT_EQ(w.Edit15Width, 156);    // 156.5
  EXPECT_EQ(w.NavigatorWidth, 254);  // 253.5
}

}  // namespace
}  // namespace vistrel::app
