// test-label: view
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/view/dtpRsRuler.h"
#include "docengine/model/dtpShape.h"
#include "tests/support/FakeHost.h"

namespace vistrel {
namespace {

using vcl::TMouseButton;
using vcl::TShiftState;

// Adds a count of HideHint calls to the fake host, so a test can tell a hint being taken down from
// a hint timer simply ending. The count runs for the whole test and is not reset, so expectations
// on it are cumulative.
class HintHost : public test::FakeHost {
 public:
  void HideHint(vcl::TControl&) override { ++hidden; }
  int hidden = 0;
};

// A shape that tells when it is freed and what input reached it.
class ProbeShape : public TdtpShape {
 public:
  // The flag is optional and is written from the destructor, so the bool must outlive the shape. A
  // test hands the shape over by unique_ptr and reads its own bool afterwards, without touching
  // the freed object.
  explicit ProbeShape(bool* freed = nullptr) : FFreed(freed) {}
  ~ProbeShape() override {
    if (FFreed) *FFreed = true;
  }
  void KeyDown(vcl::TKey&, vcl::TShiftState) override { ++keys; }
  void Edit() override { ++edits; }  // stays in editing until the document closes it
  // Keeps each accept flag in call order, so one comparison checks both how often editing was
  // closed and with which answer.
  void EditClose(bool accept) override { closedWith.push_back(accept); }
  int keys = 0;
  int edits = 0;
  std::vector<bool> closedWith;

 private:
  bool* FFreed;
};

// Named as the kit's freehand class, which goes straight into editing once inserted.
class TdtpFreehandShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  // Does nothing and does not end the edit, which lets the test find the document still in vsEdit
  // after the inserting click.
  void Edit() override {}
};
VISTREL_SHAPE_CLASS_IMPL(TdtpFreehandShape, TdtpShape)

constexpr float cDpm = 4;  // screen pixels per mm: the view shows the page at its origin

// Compares in page millimetres as left, top, right, bottom, not as width and height. The non-fatal
// EXPECT form reports each wrong side instead of stopping at the first.
void expectRect(const TdtpShape* s, const TFloatRect& r) {
  const TFloatRect d = s->GetDocRect();
  EXPECT_FLOAT_EQ(d.Left, r.Left);
  EXPECT_FLOAT_EQ(d.Top, r.Top);
  EXPECT_FLOAT_EQ(d.Right, r.Right);
  EXPECT_FLOAT_EQ(d.Bottom, r.Bottom);
}

// Fixture that drives a real document through its mouse and key entry points, with the fake host
// supplying timers, cursors and the message queue. Tests give positions in page millimetres, sx
// and sy turn them into client pixels, and the results are read back from the document, its shapes
// and the recorded button events.
class Viewer : public ::testing::Test {
 protected:
  Viewer() {
    doc.SetHost(&host);
    // At 4 pixels per mm this client area covers 250 by 325 mm, so the points used by the tests,
    // up to about 140 mm across and 150 mm down, lie inside it.
    doc.SetBounds(0, 0, 1000, 1300);
    doc.SetScreenDpm(cDpm);
    page = doc.GetCurrentPage();
    // The page's origin at the client origin: whole millimetres are whole pixels.
    doc.SetWindowLeft(page->GetDocLeft());
    doc.SetWindowTop(page->GetDocTop());
    // Snapshot of the timers that already run once the control is set up. hintTimers subtracts
    // them by pointer, so it must be taken before a test moves the mouse, or a hint timer would be
    // counted as one of the control's own.
    animateTimers = host.timers;
    // Records what the document reports, not what the test sent. Comparing the two shows which
    // presses were swallowed and how the shift state was altered on the way.
    doc.OnMouseDown = [this](vcl::TControl*, TMouseButton b, TShiftState s, int32_t, int32_t) {
      downs.emplace_back(b, s);
    };
    doc.OnMouseUp = [this](vcl::TControl*, TMouseButton b, TShiftState s, int32_t, int32_t) {
      ups.emplace_back(b, s);
    };
  }

  // Client pixels of a point in page mm.
  int32_t sx(float mm) const { return int32_t(std::lround(doc.DocToScreen({mm + page->GetDocLeft(), 0}).X)); }
  // Adds the page's own offset before converting and rounds to the nearest pixel, since truncation
  // could land one pixel short. With the page at the client origin, 20 mm becomes pixel 80.
  int32_t sy(float mm) const { return int32_t(std::lround(doc.DocToScreen({0, mm + page->GetDocTop()}).Y)); }

  // Bounds are set while the shape is still loose, then ownership goes to the document. The
  // returned pointer is only borrowed and dangles once the document removes the shape.
  template <class T = TdtpShape>
  T* add(float l, float t, float w, float h) {
    auto s = std::make_unique<T>();
    s->SetDocBounds(l, t, w, h);
    T* raw = s.get();
    doc.ShapeAdd(std::move(s));
    return raw;
  }
  // Adds ssLeft to the given modifiers, while up passes the modifiers alone, because the button is
  // no longer held when it is released.
  void down(int32_t x, int32_t y, TShiftState shift = 0) {
    doc.MouseDown(TMouseButton::mbLeft, vcl::ssLeft | shift, x, y);
  }
  // The default state means a drag with the left button held. A hover has to pass 0 explicitly.
  void move(int32_t x, int32_t y, TShiftState shift = vcl::ssLeft) { doc.MouseMove(shift, x, y); }
  void up(int32_t x, int32_t y, TShiftState shift = 0) { doc.MouseUp(TMouseButton::mbLeft, shift, x, y); }
  void click(int32_t x, int32_t y, TShiftState shift = 0) {
    down(x, y, shift);
    up(x, y, shift);
  }
  // Reads until GetSelection returns null, which marks the end of the list. The order is not the
  // order of clicking: a test below selects b first, then adds a, and still expects a before b.
  std::vector<TdtpShape*> selection() {
    std::vector<TdtpShape*> out;
    for (int32_t i = 0; TdtpShape* s = doc.GetSelection(i); ++i) out.push_back(s);
    return out;
  }
  // The running timers other than the ones the control runs from its creation.
  std::vector<vcl::TTimer*> hintTimers() const {
    // An empty result means no hint is waiting to appear or to disappear.
    std::vector<vcl::TTimer*> out;
    for (vcl::TTimer* t : host.timers)
      if (std::find(animateTimers.begin(), animateTimers.end(), t) == animateTimers.end()) out.push_back(t);
    return out;
  }
  // 9999 stands for no cursor having been set yet, so a comparison with a real cursor fails
  // cleanly instead of reading from an empty list.
  vcl::TCursor lastCursor() const { return host.screenCursors.empty() ? 9999 : host.screenCursors.back(); }

  // Declared before doc, so it is destroyed after it. The document holds a pointer to the host and
  // may still use it while it is torn down.
  HintHost host;
  TdtpDocument doc;
  TdtpPage* page = nullptr;
  std::vector<std::pair<TMouseButton, TShiftState>> downs, ups;
  std::vector<vcl::TTimer*> animateTimers;
};

TEST_F(Viewer, ClickSelectsAloneAndShiftToggles) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  click(sx(20), sy(20));
  EXPECT_EQ(selection(), std::vector<TdtpShape*>{a});
  EXPECT_EQ(doc.GetFocusedShape(), a);
  click(sx(110), sy(20));
  EXPECT_EQ(selection(), std::vector<TdtpShape*>{b});
  // Shift adds the shape to the selection if it is not in it and takes it out if it is, so the
  // same click twice leaves b alone.
  click(sx(20), sy(20), vcl::ssShift);
  EXPECT_EQ(selection(), (std::vector<TdtpShape*>{a, b}));
  click(sx(20), sy(20), vcl::ssShift);
  EXPECT_EQ(selection(), std::vector<TdtpShape*>{b});
  EXPECT_EQ(doc.GetState(), vsNone);
  ASSERT_EQ(downs.size(), 4u);
  EXPECT_EQ(downs[2], std::make_pair(TMouseButton::mbLeft, TShiftState(vcl::ssLeft | vcl::ssShift)));
  EXPECT_EQ(ups.size(), 4u);
}

TEST_F(Viewer, ThresholdAndADragOfTheWholeSelectionIsOneUndoStep) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  doc.AddToSelection(a);
  doc.AddToSelection(b);
  int changed = 0;
  doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++changed; };
  // Taken after the shapes were added, so only the steps made by the drag are measured against it.
  const int32_t undosBefore = doc.GetUndoCount();
  const int32_t x = sx(20), y = sy(20);
  down(x, y);
  EXPECT_EQ(selection(), (std::vector<TdtpShape*>{a, b}))
      << "a press inside a selected shape keeps the selection";
  move(x + 1, y);  // 1 < sqrt(3) pixels: no drag
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  // Two pixels exceed the threshold. The shapes move by the full distance from the press, 2 / 4 =
  // 0.5 mm, so the pixels spent reaching the threshold are not lost.
  move(x + 2, y);
  EXPECT_EQ(doc.GetState(), vsDrag);
  EXPECT_EQ(lastCursor(), vcl::crSizeAll);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10.5f);
  EXPECT_FLOAT_EQ(b->GetDocLeft(), 100.5f);
  // Equal steps, each one followed.
  for (int step = 2; step <= 5; ++step) {
    // Step 2 is at 4 and 4 pixels, giving left 11 and top 11. Step 5 is at 10 and 16 pixels,
    // giving left 12.5 and top 14, which is where the button is released.
    move(x + 2 * step, y + 4 * (step - 1));
    EXPECT_FLOAT_EQ(a->GetDocLeft(), 10 + 0.5f * step) << step;
    EXPECT_FLOAT_EQ(a->GetDocTop(), 10 + 1.0f * (step - 1)) << step;
  }
  up(x + 10, y + 16);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 12.5f);
  EXPECT_FLOAT_EQ(b->GetDocTop(), 14);
  EXPECT_FALSE(doc.GetIsUndoing());
  EXPECT_GT(changed, 0);
  // One Undo has to bring back both shapes across all the moves. If each move or each shape had
  // its own step, b or part of the distance would remain and the count would not return to its old
  // value.
  doc.Undo();
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
  EXPECT_FLOAT_EQ(b->GetDocLeft(), 100);
  EXPECT_EQ(doc.GetUndoCount(), undosBefore);
}

TEST_F(Viewer, AnImmovableShapeInTheSelectionStopsTheDrag) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  b->SetAllowMove(false);
  doc.AddToSelection(a);
  doc.AddToSelection(b);
  down(sx(20), sy(20));
  // A distance of 40 pixels is far past the threshold, so only the immovable b can be what holds
  // the drag back, and it holds back the movable a as well.
  move(sx(30), sy(30));
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  up(sx(30), sy(30));
  // Virtual key 37 is the left arrow. With b locked the key is consumed before OnKeyDown fires,
  // and the same key is reported once b may move again.
  vcl::TKey key = 37;
  int keyDowns = 0;
  doc.OnKeyDown = [&](vcl::TControl*, vcl::TKey&, TShiftState) { ++keyDowns; };
  doc.KeyDown(key, 0);
  EXPECT_EQ(keyDowns, 0) << "arrows are swallowed for an immovable selection";
  b->SetAllowMove(true);
  doc.KeyDown(key, 0);
  EXPECT_EQ(keyDowns, 1);
}

TEST_F(Viewer, ShiftDragKeepsToTheDominantAxisOfTheWholeMove) {
  TdtpShape* a = add(10, 10, 40, 20);
  const int32_t x = sx(20), y = sy(20);
  // The Shift click selects the shape. The press that starts the drag comes without Shift, because
  // Shift on a selected shape toggles it off, and Shift is then held only during the moves.
  down(x, y, vcl::ssShift);
  up(x, y, vcl::ssShift);
  down(x, y);
  // Every step leans more towards y than the one before, but x stays the larger in total.
  const std::pair<int32_t, int32_t> steps[] = {{40, 8}, {48, 20}, {56, 30}, {60, 44}};
  for (auto [dx, dy] : steps) move(x + dx, y + dy, vcl::ssLeft | vcl::ssShift);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
  // The last total is 60 by 44 pixels, so x wins and left is 10 + 60 / 4 = 25. The step before it
  // was only 4 by 14, so choosing the axis from single steps would have moved the shape downwards.
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 25);
  // The total is now 8 by 80, so the axis changes in mid-drag. Left must return to 10, and top
  // becomes 10 + 80 / 4 = 30.
  move(x + 8, y + 80, vcl::ssLeft | vcl::ssShift);  // now y dominates
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 30);
  up(x + 8, y + 80, vcl::ssShift);
}

// Tries several grab points and distances, each with and without Alt, which switches snapping off.
// Width 40 and height 20 are multiples of the 5 mm grid, so whichever corner is snapped, left and
// top end on the grid too, and checking those two is enough.
TEST_F(Viewer, GridSnappingMovesTheGrabbedCornerOntoTheGrid) {
  doc.SetSnapToGrid(true);
  ASSERT_FLOAT_EQ(page->GetGridSize(), 5);
  struct Row {
    float grabX, grabY;  // mm inside the shape
  };
  const Row rows[] = {{3, 2}, {17.3f, 11.9f}, {39, 1}, {0.6f, 19.2f}};
  const int32_t moves[][2] = {{7, 3}, {31, -13}, {-45, 22}, {90, 61}};
  for (const Row& r : rows) {
    for (const auto& m : moves) {
      for (bool alt : {false, true}) {
        TdtpShape* s = add(12, 13.5f, 40, 20);
        const TShiftState keys = alt ? vcl::ssAlt : 0;
        const int32_t x = sx(12 + r.grabX), y = sy(13.5f + r.grabY);
        down(x, y, keys);
        // The halfway stop already starts the drag: the shortest one, 7 / 2 by 3 / 2, is 3 by 1
        // pixels. The next move is therefore a continued drag, which must not add to an already
        // snapped position.
        move(x + m[0] / 2, y + m[1] / 2, vcl::ssLeft | keys);
        move(x + m[0], y + m[1], vcl::ssLeft | keys);
        up(x + m[0], y + m[1], keys);
        if (alt) {
          // Without snapping the shape follows the pointer exactly: for the move of 7 by 3 pixels
          // left is 12 + 1.75 = 13.75 and top is 13.5 + 0.75 = 14.25.
          EXPECT_NEAR(s->GetDocLeft(), 12 + (x + m[0] - x) / cDpm, 1e-4);
          EXPECT_NEAR(s->GetDocTop(), 13.5f + m[1] / cDpm, 1e-4);
        } else {
          // std::remainder measures to the nearest multiple, so 14.99999 gives a value close to 0.
          // With fmod it would give almost 5 and fail.
          EXPECT_NEAR(std::remainder(s->GetDocLeft(), 5.0f), 0, 1e-4) << r.grabX << " " << m[0];
          EXPECT_NEAR(std::remainder(s->GetDocTop(), 5.0f), 0, 1e-4) << r.grabY << " " << m[1];
          // Being on the grid is not sufficient, since a wrong grid line would pass as well. This
          // bounds how far snapping may pull the shape from its free position.
          EXPECT_LE(std::fabs(s->GetDocLeft() - (12 + m[0] / cDpm)), 7.5f);
        }
        // The next round adds a shape at the same place, and a leftover could take its press.
        doc.ShapeRemove(s);
      }
    }
  }
}

TEST_F(Viewer, CtrlDragDropsASelectedCopyAndLeavesTheShape) {
  TdtpShape* a = add(10, 10, 40, 20);
  a->SetName("card");
  click(sx(20), sy(20));
  const int32_t undosBefore = doc.GetUndoCount();
  // With the selection method the document starts with, Ctrl on a shape drags a copy. Under
  // msmCtrl the same press starts a selection band, as the rubber band test shows.
  down(sx(20), sy(20), vcl::ssCtrl);
  move(sx(30), sy(25), vcl::ssLeft | vcl::ssCtrl);
  EXPECT_EQ(doc.GetState(), vsDrag);
  EXPECT_EQ(lastCursor(), crSizeCopy);
  move(sx(32), sy(27), vcl::ssLeft | vcl::ssCtrl);
  // The original must stay in place during the drag as well, not merely be put back on release.
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
  up(sx(32), sy(27), vcl::ssCtrl);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FALSE(doc.GetIsUndoing());
  ASSERT_EQ(page->GetShapeCount(), 2);
  EXPECT_EQ(page->GetShapes(0), a);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
  EXPECT_FALSE(a->GetSelected());
  TdtpShape* copy = page->GetShapes(1);
  EXPECT_EQ(selection(), std::vector<TdtpShape*>{copy});
  EXPECT_EQ(copy->GetName(), "card");
  // The copy lands at the total distance from the press: 12 mm and 7 mm added to the original 10
  // and 10.
  EXPECT_FLOAT_EQ(copy->GetDocLeft(), 22);
  EXPECT_FLOAT_EQ(copy->GetDocTop(), 17);
  EXPECT_FLOAT_EQ(copy->GetDocWidth(), 40);
  // The copy goes again in one step.
  doc.Undo();
  EXPECT_EQ(page->GetShapeCount(), 1);
  EXPECT_EQ(doc.GetUndoCount(), undosBefore);
}

TEST_F(Viewer, RubberBandSelectionBothMethods) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  TdtpShape* c = add(10, 100, 40, 20);
  c->SetAllowSelect(false);
  doc.AddToSelection(b);
  // msmSimple: a press on empty space starts a band; releasing it unmoved clears the selection.
  click(sx(70), sy(60));
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);

  // Pixels with nothing selected and no band. The later comparisons are made with shapes selected,
  // so neither band nor selection marks may be left in the surface by then.
  const std::vector<uint32_t> before(
      doc.GetSurface().GetBits(),
      doc.GetSurface().GetBits() + doc.GetSurface().GetWidth() * doc.GetSurface().GetHeight());
  auto surfaceNow = [&] {
    return std::vector<uint32_t>(
        doc.GetSurface().GetBits(),
        doc.GetSurface().GetBits() + doc.GetSurface().GetWidth() * doc.GetSurface().GetHeight());
  };
  // Drawn from the lower right to the upper left, over a and the unselectable c.
  down(sx(60), sy(130));
  move(sx(30), sy(80));
  move(sx(5), sy(5));
  EXPECT_EQ(doc.GetState(), vsSelect);
  EXPECT_NE(surfaceNow(), before);
  up(sx(5), sy(5));
  EXPECT_EQ(surfaceNow(), before) << "the band erases exactly";
  EXPECT_EQ(selection(), std::vector<TdtpShape*>{a});
  EXPECT_EQ(doc.GetFocusedShape(), a);

  doc.SetMultiSelectMethod(msmCtrl);
  click(sx(70), sy(60));
  EXPECT_TRUE(selection().empty());
  EXPECT_EQ(doc.GetState(), vsNone);
  // With Ctrl the band starts even over a shape.
  down(sx(20), sy(20), vcl::ssCtrl);
  EXPECT_EQ(doc.GetState(), vsSelect);
  // This band runs from 20 to 120 mm across and 20 to 25 mm down, while a starts at 10 and b ends
  // at 140. Neither is enclosed, so touching a shape is enough to select it.
  move(sx(120), sy(25), vcl::ssLeft | vcl::ssCtrl);
  up(sx(120), sy(25), vcl::ssCtrl);
  EXPECT_EQ(selection(), (std::vector<TdtpShape*>{a, b}));
  EXPECT_EQ(surfaceNow(), before);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
}

TEST_F(Viewer, InsertionByClickAndByRectangle) {
  std::vector<TdtpShape*> started, closed;
  doc.OnShapeInsertStart = [&](TdtpDocument*, TdtpShape* s) { started.push_back(s); };
  doc.OnShapeInsertClosed = [&](TdtpDocument*, TdtpShape* s) { closed.push_back(s); };
  auto shape = std::make_unique<TdtpShape>();
  shape->SetDocBounds(0, 0, 30, 20);
  TdtpShape* first = shape.get();
  doc.InsertShapeByClick(std::move(shape));
  EXPECT_EQ(doc.GetState(), vsBeforeInsert);
  EXPECT_EQ(started, std::vector<TdtpShape*>{first});
  // The click fixes the top left corner and the shape keeps its own size: 40 and 50 plus 30 by 20
  // gives 70 and 70.
  click(sx(40), sy(50));
  EXPECT_EQ(doc.GetState(), vsNone);
  ASSERT_EQ(closed, std::vector<TdtpShape*>{first});
  EXPECT_EQ(first->GetParent(), page);
  expectRect(first, {40, 50, 70, 70});
  EXPECT_TRUE(first->GetSelected());
  EXPECT_EQ(doc.GetInsertShape(), nullptr);

  auto second = std::make_unique<TdtpShape>();
  TdtpShape* rect = second.get();
  doc.InsertShapeByDrag(std::move(second));
  EXPECT_FALSE(first->GetSelected());
  down(sx(100), sy(120));
  EXPECT_EQ(doc.GetState(), vsInsert);
  // A press and release at the same point gives no rectangle to insert, so the shape is kept and
  // the next press can start over.
  up(sx(100), sy(120));
  EXPECT_EQ(doc.GetState(), vsInsert) << "a zero-size rectangle stays pending";
  down(sx(100), sy(120));
  move(sx(80), sy(150));  // dragged up and to the left of the press
  move(sx(60), sy(130));
  up(sx(60), sy(130));
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_EQ(rect->GetParent(), page);
  // The rectangle is put in order from the press at 100, 120 and the release at 60, 130. The
  // detour down to 150 leaves no trace, because only the last point counts.
  expectRect(rect, {60, 120, 100, 130});
}

TEST_F(Viewer, EscapeAndStateChangesCancelAnInsertion) {
  std::vector<TdtpShape*> closed, destroyed;
  doc.OnShapeInsertClosed = [&](TdtpDocument*, TdtpShape* s) { closed.push_back(s); };
  doc.OnShapeDestroy = [&](TdtpDocument*, TdtpShape* s) { destroyed.push_back(s); };
  bool freed = false;
  auto shape = std::make_unique<ProbeShape>(&freed);
  TdtpShape* raw = shape.get();
  doc.InsertShapeByDrag(std::move(shape));
  down(sx(10), sy(10));
  move(sx(50), sy(50));
  vcl::TKey esc = 27;
  // Key 27 is Escape. It destroys the pending shape, and OnShapeInsertClosed then reports null
  // instead of the shape, which is how a listener tells a cancelled insertion from a finished one.
  doc.KeyDown(esc, 0);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_EQ(closed, std::vector<TdtpShape*>{nullptr});
  // Only the addresses are compared. By now the shape is freed, so raw must not be dereferenced.
  EXPECT_EQ(destroyed, std::vector<TdtpShape*>{raw});
  EXPECT_TRUE(freed);
  EXPECT_EQ(lastCursor(), vcl::crDefault);
  EXPECT_EQ(page->GetShapeCount(), 0);
  // The button is still down after Escape, so its release arrives with no insertion left to
  // finish.
  up(sx(50), sy(50));

  // A shape still waiting for its click is cancelled by a change of mode.
  freed = false;
  doc.InsertShapeByClick(std::make_unique<ProbeShape>(&freed));
  doc.SetMode(vmBrowse);
  EXPECT_TRUE(freed);
  EXPECT_EQ(doc.GetInsertShape(), nullptr);
  EXPECT_EQ(closed.size(), 2u);

  doc.BeginWorking(vcl::crHourGlass);
  freed = false;
  // Inserting is refused between BeginWorking and EndWorking. Ownership has already passed into
  // the call, so the shape must be freed even though the call throws.
  EXPECT_THROW(doc.InsertShapeByClick(std::make_unique<ProbeShape>(&freed)), EdtpError);
  EXPECT_TRUE(freed);
  doc.EndWorking();
}

TEST_F(Viewer, AFreehandShapeGoesStraightIntoEditing) {
  auto shape = std::make_unique<TdtpFreehandShape>();
  shape->SetDocBounds(0, 0, 10, 10);
  TdtpShape* raw = shape.get();
  doc.InsertShapeByClick(std::move(shape));
  click(sx(30), sy(30));
  EXPECT_EQ(doc.GetState(), vsEdit);
  EXPECT_EQ(doc.GetEditedShape(), raw);
}

TEST_F(Viewer, DoubleClickEditsAndItsSecondReleaseFiresNoMouseUp) {
  ProbeShape* a = add<ProbeShape>(10, 10, 40, 20);
  TdtpShape* locked = add(100, 10, 40, 20);
  locked->SetAllowEdit(false);
  int lockedDbl = 0;
  locked->OnDblClick = [&](TdtpShape*) { ++lockedDbl; };
  std::vector<TdtpShape*> editStarts, editClosed;
  doc.OnShapeEditStart = [&](TdtpDocument*, TdtpShape* s) { editStarts.push_back(s); };
  doc.OnShapeEditClosed = [&](TdtpDocument*, TdtpShape* s) { editClosed.push_back(s); };
  int dblClicks = 0;
  doc.OnDblClick = [&](vcl::TControl*) { ++dblClicks; };

  // Replays the order in which the VCL delivers a double click: a full click, DblClick, then a
  // second press marked ssDouble and its release. Only the first press and release are reported,
  // hence one entry each in downs and ups.
  auto doubleClick = [&](int32_t x, int32_t y) {
    click(x, y);
    doc.DblClick();
    doc.MouseDown(TMouseButton::mbLeft, vcl::ssLeft | vcl::ssDouble, x, y);
    up(x, y);
  };
  doubleClick(sx(20), sy(20));
  EXPECT_EQ(ups.size(), 1u);
  EXPECT_EQ(downs.size(), 1u);
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(editStarts, std::vector<TdtpShape*>{a});
  EXPECT_EQ(a->edits, 1);
  EXPECT_EQ(doc.GetState(), vsEdit);

  // Keys go to the edited shape alone.
  int keyDowns = 0;
  doc.OnKeyDown = [&](vcl::TControl*, vcl::TKey&, TShiftState) { ++keyDowns; };
  vcl::TKey key = 65;
  doc.KeyDown(key, 0);
  EXPECT_EQ(a->keys, 1);
  EXPECT_EQ(keyDowns, 0);

  // Closes the edit from the document's side. The flag has to reach the shape's EditClose
  // unchanged, and the state returns to vsNone.
  doc.DoEditClose(true);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_EQ(editClosed, std::vector<TdtpShape*>{a});
  EXPECT_EQ(a->closedWith, std::vector<bool>{true});

  // A shape that may not be edited gets its own OnDblClick instead, and the document does not
  // enter vsEdit.
  doubleClick(sx(110), sy(20));
  EXPECT_EQ(lockedDbl, 1);
  EXPECT_EQ(editStarts.size(), 1u);
  EXPECT_EQ(doc.GetState(), vsNone);
}

TEST_F(Viewer, RightAndMiddleButtonsOnlyReport) {
  TdtpShape* a = add(10, 10, 40, 20);
  doc.MouseDown(TMouseButton::mbRight, vcl::ssRight | vcl::ssCtrl | vcl::ssAlt, sx(20), sy(20));
  doc.MouseUp(TMouseButton::mbRight, vcl::ssCtrl, sx(20), sy(20));
  doc.MouseDown(TMouseButton::mbMiddle, vcl::ssMiddle | vcl::ssShift, sx(20), sy(20));
  doc.MouseUp(TMouseButton::mbMiddle, vcl::ssShift, sx(20), sy(20));
  ASSERT_EQ(downs.size(), 2u);
  // Ctrl and Shift are passed on, but Alt is dropped from the reported state.
  EXPECT_EQ(downs[0], std::make_pair(TMouseButton::mbRight, TShiftState(vcl::ssRight | vcl::ssCtrl)));
  EXPECT_EQ(downs[1], std::make_pair(TMouseButton::mbMiddle, TShiftState(vcl::ssMiddle | vcl::ssShift)));
  ASSERT_EQ(ups.size(), 2u);
  // The release was sent without ssRight, so the document itself adds the released button to the
  // state it reports.
  EXPECT_EQ(ups[0], std::make_pair(TMouseButton::mbRight, TShiftState(vcl::ssRight | vcl::ssCtrl)));
  EXPECT_FALSE(a->GetSelected());
  EXPECT_EQ(doc.GetState(), vsNone);
}

TEST_F(Viewer, HandleCursorsTurnWithTheShape) {
  struct Row {
    float angle;
    THitTestInfo hit;
    vcl::TCursor cursor;
  };
  doc.SetCursor(vcl::crArrow);
  // Cursors change in steps of 45 degrees, rounded to the nearest: at 22 the left top handle keeps
  // its diagonal, at 23 it counts as turned by 45 and gets crSizeWE. Angles run counterclockwise,
  // so at 315 the left bottom handle points left. Hits that are not resize handles fall back to
  // the document's own cursor.
  const Row rows[] = {
      {0, htLT, vcl::crSizeNWSE},    {0, htLeft, vcl::crSizeWE},  {0, htLB, vcl::crSizeNESW},
      {0, htTop, vcl::crSizeNS},     {90, htLeft, vcl::crSizeNS}, {90, htLT, vcl::crSizeNESW},
      {22, htLT, vcl::crSizeNWSE},   {23, htLT, vcl::crSizeWE},   {180, htTop, vcl::crSizeNS},
      {270, htRight, vcl::crSizeNS}, {315, htLB, vcl::crSizeWE},  {0, htShape, vcl::crArrow},
      {0, htRotate, vcl::crArrow},   {45, htNone, vcl::crArrow},
  };
  for (const Row& r : rows) {
    TdtpShape s;
    s.SetDocAngle(r.angle);
    EXPECT_EQ(doc.CursorForHitInfo(&s, r.hit), r.cursor) << r.angle << " " << int(r.hit);
  }
  // Without a shape the handle is treated as not turned.
  EXPECT_EQ(doc.CursorForHitInfo(nullptr, htRT), vcl::crSizeNESW);

  // Hovering: inside the body, then over the left handle of a shape turned by 90 degrees.
  TdtpShape* a = add(50, 50, 40, 20);
  a->SetDocAngle(90);
  doc.AddToSelection(a);
  // Shape coordinates ignore position and angle: 20, 10 is the centre of the 40 by 20 shape and 0,
  // 10 the middle of its left edge. ShapeToScreen applies the turn, so the test needs no
  // trigonometry.
  const TFloatPoint body = a->ShapeToScreen({20, 10});
  move(int32_t(body.X), int32_t(body.Y), 0);
  EXPECT_EQ(lastCursor(), vcl::crHandPoint);
  const TFloatPoint left = a->ShapeToScreen({0, 10});
  move(int32_t(std::lround(left.X)), int32_t(std::lround(left.Y)), 0);
  EXPECT_EQ(doc.GetHitInfo(), htLeft);
  EXPECT_EQ(lastCursor(), vcl::crSizeNS);
}

TEST_F(Viewer, ResizeDragThroughAHandle) {
  TdtpShape* a = add(10, 10, 40, 20);
  click(sx(20), sy(20));
  const TFloatPoint right = a->ShapeToScreen({40, 10});
  const int32_t x = int32_t(std::lround(right.X)), y = int32_t(std::lround(right.Y));
  down(x, y);
  EXPECT_EQ(doc.GetHitInfo(), htRight);
  EXPECT_EQ(lastCursor(), vcl::crSizeWE);
  move(x + 20, y);
  EXPECT_TRUE(a->GetPreview());
  EXPECT_TRUE(doc.GetIsRegenerate());
  // The distance of 40 pixels adds 10 mm to the width. The 7 pixels downwards must change nothing,
  // because the right handle only works along the width.
  move(x + 40, y + 7);
  up(x + 40, y + 7);
  EXPECT_FLOAT_EQ(a->GetDocWidth(), 50);
  EXPECT_FLOAT_EQ(a->GetDocHeight(), 20);
  // Preview and regenerate are on only while the handle is dragged. Left on after the release,
  // they would keep the shape in its temporary drawing state.
  EXPECT_FALSE(a->GetPreview());
  EXPECT_FALSE(doc.GetIsRegenerate());
  doc.Undo();
  EXPECT_FLOAT_EQ(a->GetDocWidth(), 40);
}

TEST_F(Viewer, EscapeDuringADragClosesItsUndoStep) {
  TdtpShape* a = add(10, 10, 40, 20);
  down(sx(20), sy(20));
  move(sx(30), sy(20));
  ASSERT_EQ(doc.GetState(), vsDrag);
  vcl::TKey esc = 27;
  doc.KeyDown(esc, 0);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FALSE(doc.GetIsUndoing());
  up(sx(30), sy(20));
  // Events are no longer held back by an open step.
  int changed = 0;
  doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++changed; };
  a->SetDocTop(40);
  EXPECT_EQ(changed, 1);
  // The first Undo takes back SetDocTop and the second the drag. Had Escape left the drag's step
  // open, the later change would have joined it instead of forming a step of its own.
  doc.Undo();
  EXPECT_FLOAT_EQ(a->GetDocTop(), 10);
  doc.Undo();
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
}

TEST_F(Viewer, HintsStartAndHideThroughTheHost) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  add(10, 100, 40, 20);  // shows no hint
  a->SetShowHint(true);
  a->SetHint("Logo");
  b->SetShowHint(true);
  b->SetHint("Name");
  move(sx(20), sy(20), 0);
  EXPECT_EQ(doc.GetHintShape(), a);
  ASSERT_EQ(hintTimers().size(), 1u);
  EXPECT_EQ(hintTimers()[0]->GetInterval(), 500u);
  move(sx(21), sy(20), 0);  // the same shape: nothing restarts
  host.tick();
  EXPECT_EQ(host.hints, std::vector<std::string>{"Logo"});
  ASSERT_EQ(hintTimers().size(), 1u);
  // The same wait is now for hiding: after 500 ms the hint appears, and a 2500 ms timer then takes
  // it down again.
  EXPECT_EQ(hintTimers()[0]->GetInterval(), 2500u);
  host.tick();
  EXPECT_EQ(host.hidden, 1);
  EXPECT_TRUE(hintTimers().empty());

  // Moving to another shape while a hint is pending uses the short pause.
  move(sx(120), sy(20), 0);
  ASSERT_EQ(hintTimers().size(), 1u);
  EXPECT_EQ(hintTimers()[0]->GetInterval(), 500u);
  // The 500 ms wait for b is still running when the pointer reaches a, so the new wait is cut to
  // 50 ms. Coming from no pending hint, as in the move before, the full pause applies.
  move(sx(20), sy(20), 0);
  ASSERT_EQ(hintTimers().size(), 1u);
  EXPECT_EQ(hintTimers()[0]->GetInterval(), 50u);
  host.tick();
  EXPECT_EQ(host.hints, (std::vector<std::string>{"Logo", "Logo"}));
  move(sx(20), sy(110), 0);  // over the shape without a hint the shown one goes
  EXPECT_EQ(host.hidden, 2);
  EXPECT_TRUE(hintTimers().empty());
  move(sx(5), sy(5), 0);
  EXPECT_EQ(doc.GetHintShape(), nullptr);
  // The count stays at 2 because no hint was showing when the pointer left the shape, so there was
  // nothing to hide.
  EXPECT_EQ(host.hidden, 2);
  // A press hides a pending hint.
  move(sx(20), sy(20), 0);
  EXPECT_EQ(hintTimers().size(), 1u);
  click(sx(20), sy(20));
  down(sx(20), sy(20));
  move(sx(30), sy(20));
  EXPECT_TRUE(hintTimers().empty());
  up(sx(30), sy(20));
}

TEST_F(Viewer, KeysOfTheControl) {
  TdtpShape* a = add(10, 10, 40, 20);
  std::vector<TdtpShape*> editStarts;
  doc.OnShapeEditStart = [&](TdtpDocument*, TdtpShape* s) { editStarts.push_back(s); };
  vcl::TKey f2 = 113, f5 = 116;
  doc.KeyDown(f2, 0);
  EXPECT_TRUE(editStarts.empty());
  doc.AddToSelection(a);
  doc.KeyDown(f2, 0);
  EXPECT_EQ(editStarts, std::vector<TdtpShape*>{a});
  doc.KeyDown(f5, 0);

  int presses = 0;
  doc.OnKeyPress = [&](vcl::TControl*, char16_t&) { ++presses; };
  // Codes 3, 22 and 24 are the characters of Ctrl+C, Ctrl+V and Ctrl+X. The document consumes them
  // by setting the character to 0 and does not report them.
  for (char16_t code : {char16_t(3), char16_t(22), char16_t(24)}) {
    char16_t k = code;
    doc.KeyPress(k);
    EXPECT_EQ(k, 0) << int(code);
  }
  EXPECT_EQ(presses, 0);
  char16_t letter = u'a';
  doc.KeyPress(letter);
  EXPECT_EQ(letter, u'a');
  EXPECT_EQ(presses, 1);

  doc.SetAllowKeyInput(false);
  char16_t copy = 3;
  doc.KeyPress(copy);
  // With key input switched off the same character passes through unchanged and is reported, so
  // the count rises to 2.
  EXPECT_EQ(copy, 3);
  EXPECT_EQ(presses, 2);
}

TEST_F(Viewer, AutoDeleteMessageCarriesTheSessionReference) {
  TdtpShape* a = add(10, 10, 40, 20);
  TdtpShape* b = add(100, 10, 40, 20);
  doc.PostAutoDeleteShape(a);
  ASSERT_EQ(host.queue.size(), 1u);
  EXPECT_EQ(host.queue.front().second.Msg, 1080u);
  EXPECT_EQ(host.queue.front().second.WParam, uintptr_t(a->GetSessionRef()));
  // Freed before the message arrives: nothing is removed, and nothing dangles.
  doc.ShapeRemove(a);
  // The new shape may be given the memory a had. A message that carried the address could then
  // remove c, whereas the session reference of a no longer matches anything.
  TdtpShape* c = add(10, 100, 40, 20);
  doc.ProcessMessages();
  EXPECT_EQ(page->GetShapeCount(), 2);
  EXPECT_EQ(page->GetShapes(0), b);
  EXPECT_EQ(page->GetShapes(1), c);

  // Foreign and stale references do nothing; a live one removes its shape.
  for (uintptr_t w : {uintptr_t(0), uintptr_t(999), uintptr_t(reinterpret_cast<uintptr_t>(b))})
    doc.PostMessage(1080, w, 0);
  doc.ProcessMessages();
  EXPECT_EQ(page->GetShapeCount(), 2);
  doc.PostAutoDeleteShape(b);
  // Switched off after posting, so the setting is tested when the message is handled, not only
  // when it is sent.
  doc.SetAutoDeleteShape(false);
  doc.ProcessMessages();
  EXPECT_EQ(page->GetShapeCount(), 2);
  doc.SetAutoDeleteShape(true);
  doc.PostAutoDeleteShape(b);
  doc.ProcessMessages();
  EXPECT_EQ(page->GetShapeCount(), 1);
  EXPECT_EQ(page->GetShapes(0), c);

  TdtpShape outsider;
  // A shape outside the document and a null pointer are turned away before anything is queued.
  doc.PostAutoDeleteShape(&outsider);
  doc.PostAutoDeleteShape(nullptr);
  EXPECT_TRUE(host.queue.empty());
}

TEST_F(Viewer, GuidesTakeThePressAndRulersFollowThePointer) {
  TdtpShape* a = add(10, 40, 40, 20);
  TdtpRsRuler top, left;
  doc.SetRulerTop(&top);
  doc.SetRulerLeft(&left);
  TdtpPageGuides& guides = page->GetPageGuides();
  const int32_t g = guides.AddGuide(true);
  guides.UpdateGuideByIndex(g, {0, 50}, {210, 50});
  // The guide at 50 mm crosses a, which spans 40 to 60 mm, so the press hits both. The guide wins:
  // the shape is not selected and OnMouseDown stays silent.
  down(sx(20), sy(50));
  EXPECT_TRUE(downs.empty());
  EXPECT_FALSE(a->GetSelected());
  move(sx(20), sy(70));
  // Only differences are compared, so the test does not depend on where each ruler starts
  // counting: 5 mm across is 20 pixels on the top ruler, 10 mm down is 40 on the left one.
  const int32_t topAt = top.GetHairLinePos(), leftAt = left.GetHairLinePos();
  move(sx(20), sy(80));
  move(sx(25), sy(80));
  EXPECT_EQ(top.GetHairLinePos() - topAt, sx(25) - sx(20));
  EXPECT_EQ(left.GetHairLinePos() - leftAt, sy(80) - sy(70));
  up(sx(25), sy(80));
  EXPECT_TRUE(ups.empty());
  EXPECT_FLOAT_EQ(guides.GuideByIndex(g)->StartPoint.Y, 80);
  EXPECT_FLOAT_EQ(a->GetDocTop(), 40);
  EXPECT_EQ(doc.GetState(), vsNone);
  // Hidden guides are not picked up.
  doc.SetGuidesVisible(false);
  click(sx(20), sy(80));
  EXPECT_EQ(downs.size(), 1u);
  // The rulers are locals and die before the fixture's document, which must not keep pointers to
  // them.
  doc.SetRulerTop(nullptr);
  doc.SetRulerLeft(nullptr);
}

TEST_F(Viewer, BrowseModeOnlyHovers) {
  TdtpShape* a = add(10, 10, 40, 20);
  doc.SetMode(vmBrowse);
  // Selecting from code is done on purpose: the shape is selected and movable, so only the mode
  // can keep the 20 mm drag from moving it. The press and release are still reported.
  doc.AddToSelection(a);
  down(sx(20), sy(20));
  move(sx(40), sy(40));
  up(sx(40), sy(40));
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_FLOAT_EQ(a->GetDocLeft(), 10);
  EXPECT_EQ(downs.size(), 1u);
  EXPECT_EQ(ups.size(), 1u);
}

}  // namespace
}  // namespace vistrel
