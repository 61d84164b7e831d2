// test-label: commands
// The main window's commands and canvas events on a 90 x 50 mm design, against fakes of the
// window's frames, layers list, contact highlight, proofing page and progress window.
#include "app/window/MainCommands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "app/window/CanvasEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/gr32/GR32.h"
#include "platform/lang/LangManager.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Canvas.h"
#include "platform/vcl/Controls.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/app/window/TwoSidedCard.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Counts what the handlers ask of the window's frames, and lets a test claim through Layers that
// the Layers tab is showing.
struct FakeFrames : IMainFrames {
  int Rebinds = 0, Actions = 0, Refreshes = 0, ShapeTabs = 0;
  bool Layers = false;
  void RequestRebind() override { ++Rebinds; }
  void UpdateActions() override { ++Actions; }
  void RefreshWindow() override { ++Refreshes; }
  void ShowShapeTab() override { ++ShapeTabs; }
  bool LayersTabActive() const override { return Layers; }
};

struct FakeLayers : ILayerRows {
  // Rows is what the list claims to show and is set by the test; neither Rebuild nor SetRow
  // changes it, so a mismatch with the document can be staged.
  int Rows = 0, Rebuilds = 0;
  std::vector<TLayerRowState> Set;
  int32_t RowCount() const override { return Rows; }
  void Rebuild() override { ++Rebuilds; }
  void SetRow(int32_t index, const TLayerRowState& state) override {
    // Grows the list to reach the index: setting row 1 first gives two entries, with row 0 at its
    // defaults.
    if (index >= int32_t(Set.size())) Set.resize(index + 1);
    Set[index] = state;
  }
};

// With Has set to false this plays a window without an edit of the asked name: ShowOver then fails
// and leaves Shown as it was.
struct FakeContact : IContactFrame {
  std::string Shown;
  int Hidden = 0;
  bool Has = true;
  bool ShowOver(const std::string& name) override {
    if (!Has) return false;
    Shown = name;
    return true;
  }
  void Hide() override { ++Hidden; }
};

// One switch turns on both the tab and the proofing. The intent and the paths are fixed values
// that a test can find again in the effect made from them.
struct FakeProofing : IProofingSettings {
  bool On = false;
  bool TabVisible() const override { return On; }
  bool Proofing() const override { return On; }
  int32_t IntentIndex() const override { return 2; }
  std::string RgbProfile() const override { return "/p/srgb.icc"; }
  std::string CmykProfile() const override { return "/p/coated.icc"; }
  bool BlackPointCompensation() const override { return true; }
};

// Touched counts the calls that show or fill the window but not HideAfter. The numbers start at
// -1, so a value that was never set differs from a real 0.
struct FakeProgress : IProgressWindow {
  bool Visible = false;
  int Touched = 0, Position = -1, Maximum = -1, HiddenAfter = -1;
  std::string Label;
  bool Showing() const override { return Visible; }
  void Show() override { Visible = true, ++Touched; }
  void SetLabel(const std::string& text) override { Label = text, ++Touched; }
  void SetMaximum(int32_t value) override { Maximum = value, ++Touched; }
  void SetPosition(int32_t value) override { Position = value, ++Touched; }
  void HideAfter(int32_t ms) override { HiddenAfter = ms, Visible = false; }
};

// A two-sided 90 x 50 mm card with the window's handlers bound.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests rely on this design: two sides of 90 x 50 mm.
    test::MakeTwoSidedCard(doc);
    TCanvasHost canvasHost;
    canvasHost.SetStatusText = [this](const std::string& t) { status = t; };
    canvasHost.SetPointerText = [this](const std::string& t) { pointer = t; };
    canvasHost.OpenDesign = [this](const std::string& f) { opened = f; };
    // The commands are made further down, which is fine because the lambda looks them up when a
    // delete is asked for, not now.
    canvasHost.DeleteShapes = [this] { commands->acShapeDeleteExecute(); };
    events = std::make_unique<TCanvasEvents>(doc, state, frames, layers, contact, proofing, &progress, canvasHost);
    // Binds the handlers to the document's events; a test that replaces one of them can call this
    // again to get it back.
    events->Connect();
    TCommandHost host;
    // Keeps the question for the test and replies with the answer member as it stands at that
    // moment. The other host functions stay unset until a test needs them.
    host.ConfirmDelete = [this](const std::string& q) {
      question = q;
      return answer;
    };
    commands = std::make_unique<TMainCommands>(doc, state, frames, layers, *events, host);
    // Building the card must not count as steps that a test could undo.
    doc.UndoClear();
  }

  // The document owns the shape, and the returned pointer is for use while it stays there. Size
  // and name are set after adding, so a test that looks at undo steps clears them first.
  TdtpRectangleShape* rect(float l, float t, float w, float h, const std::string& name = "") {
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* s = owned.get();
    doc.ShapeAdd(std::move(owned));
    s->SetDocBounds(l, t, w, h);
    if (!name.empty()) s->SetName(name);
    return s;
  }
  // Replaces the selection, adding the shapes in the order they are listed.
  void select(std::initializer_list<TdtpShape*> shapes) {
    doc.ClearSelection();
    for (TdtpShape* s : shapes) doc.AddToSelection(s);
  }
  // Lists the names on the current page from the bottom up: the first is the rearmost shape.
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    for (int i = 0; i < doc.GetShapeCount(); ++i) names.push_back(doc.GetShapes(i)->GetName());
    return names;
  }
  // The window hands arrow keys to the handler before the kit sees them.
  void key(vcl::TKey k, vcl::TShiftState shift = 0) { events->DocumentKeyDown(k, shift); }
  // The handler is not told which key was released, so the argument just makes the tests read like
  // a key press.
  void keyUp(vcl::TKey) { events->DocumentKeyUp(); }

  TAppState state;
  TdtpDocument doc;
  FakeFrames frames;
  FakeLayers layers;
  FakeContact contact;
  FakeProofing proofing;
  FakeProgress progress;
  // Both work on the document and the fakes above, so they are declared after them and destroyed
  // before them.
  std::unique_ptr<TCanvasEvents> events;
  std::unique_ptr<TMainCommands> commands;
  std::string status, pointer, opened, question;
  int32_t answer = vcl::mrYes;
};

// --- Order -------------------------------------------------------------------------------------

TEST_F(Commands, ToBackgroundKeepsTheBackgroundAtTheBottomAndTheOrderOfTheSelection) {
  // The numbers are places in the shapes list built below: 0 is the background "tlo" and i is the
  // shape "s" followed by i.
  struct Case {
    std::vector<int> selected;
    std::vector<std::string> expected;
  } cases[] = {
      {{3, 5}, {"tlo", "s3", "s5", "s1", "s2", "s4"}},
      // The background selected too: it stays, the other shape still goes down.
      {{0, 4}, {"tlo", "s4", "s1", "s2", "s3", "s5"}},
      {{1}, {"tlo", "s1", "s2", "s3", "s4", "s5"}},
  };
  for (const Case& c : cases) {
    // Each case starts again from an empty page and six new shapes, so the pointers of the case
    // before must not be used any more.
    doc.ClearPage();
    std::vector<TdtpShape*> shapes{rect(0, 0, 90, 50, "tlo")};
    for (int i = 1; i <= 5; ++i) shapes.push_back(rect(i, i, 10, 10, "s" + std::to_string(i)));
    doc.UndoClear();
    doc.ClearSelection();
    for (int i : c.selected) doc.AddToSelection(shapes[i]);
    // For {3, 5} the two go directly above "tlo" and keep their order, s3 below s5. Moving them
    // one by one to the lowest place would turn them round.
    commands->acMoveToBgExecute();
    EXPECT_EQ(order(), c.expected);
    // The reordered shapes must come out of the move still selected.
    for (int i : c.selected) EXPECT_TRUE(shapes[i]->GetSelected());
    doc.Undo();
    EXPECT_EQ(order(), (std::vector<std::string>{"tlo", "s1", "s2", "s3", "s4", "s5"})) << "one undo step";
  }
}

TEST_F(Commands, ToForegroundLeavesTheBackgroundWhereItIs) {
  TdtpShape* tlo = rect(0, 0, 90, 50, "tlo");
  TdtpShape* a = rect(1, 1, 5, 5, "a");
  rect(2, 2, 5, 5, "b");
  // The background is selected as well: "a" goes above "b" while "tlo" stays at index 0.
  select({tlo, a});
  commands->acMoveToFgExecute();
  EXPECT_EQ(order(), (std::vector<std::string>{"tlo", "b", "a"}));
}

// --- Delete ------------------------------------------------------------------------------------

TEST_F(Commands, DeletingOneShapeAsksNothingAndSeveralAskWithTheirNumber) {
  TdtpShape* one = rect(1, 1, 5, 5, "one");
  select({one});
  commands->acShapeDeleteExecute();
  // A single shape goes without a question, so the fake was not called.
  EXPECT_TRUE(question.empty());
  EXPECT_EQ(doc.GetShapeCount(), 0);

  // Yes comes last on purpose: the undo after the loop needs the confirmed deletion as the latest
  // step.
  for (int32_t reply : {vcl::mrNo, vcl::mrCancel, vcl::mrYes}) {
    doc.ClearPage();
    TdtpShape* a = rect(1, 1, 5, 5, "a");
    TdtpShape* locked = rect(2, 2, 5, 5, "locked");
    TdtpShape* c = rect(3, 3, 5, 5, "c");
    // A locked shape may be selected and is counted in the question, yet it survives a Yes.
    locked->SetAllowDelete(false);
    select({a, locked, c});
    answer = reply;
    question.clear();
    commands->acShapeDeleteExecute();
    // All 3 selected shapes are counted, although one of them will not be deleted.
    EXPECT_NE(question.find('3'), std::string::npos) << question;
    const std::vector<std::string> expected =
        reply == vcl::mrYes ? std::vector<std::string>{"locked"} : std::vector<std::string>{"a", "locked", "c"};
    EXPECT_EQ(order(), expected);
  }
  doc.Undo();
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "locked", "c"})) << "the confirmed deletion is one step";
}

TEST_F(Commands, TheDeleteKeyRunsTheDeleteCommand) {
  TdtpShape* a = rect(1, 1, 5, 5, "a");
  select({a});
  // The key handler does not delete by itself: it calls DeleteShapes of the canvas host, which
  // SetUp leads to the delete command.
  key(vcl::VK_DELETE);
  EXPECT_EQ(doc.GetShapeCount(), 0);
}

// --- Align -------------------------------------------------------------------------------------

TEST_F(Commands, AlignCentreCentresOneShapeOnThePageAndSeveralOnTheirExtent) {
  TdtpShape* a = rect(10, 5, 20, 10);
  select({a});
  commands->Align(TAlignCommand::acAlignCtr);
  // One shape is centred on the page: (90 - 20) / 2 = 35 from the left, and below (50 - 10) / 2 =
  // 20 from the top.
  EXPECT_NEAR(a->GetLeft(), 35.0f, 1e-3);
  commands->Align(TAlignCommand::acAlignMid);
  EXPECT_NEAR(a->GetTop(), 20.0f, 1e-3);

  // Puts the shape back where it began, as both aligns above moved it and the extent below counts
  // on 10.
  a->SetDocBounds(10, 5, 20, 10);
  TdtpShape* b = rect(50, 30, 10, 10);
  select({a, b});
  commands->Align(TAlignCommand::acAlignCtr);
  // Their extent runs from 10 to 60: both centre on 35.
  EXPECT_NEAR((a->GetLeft() + a->GetRight()) / 2, 35.0f, 1e-3);
  EXPECT_NEAR((b->GetLeft() + b->GetRight()) / 2, 35.0f, 1e-3);
  // No align may have been made yet, so the value is tested before it is read.
  ASSERT_TRUE(commands->LastAlign());
  EXPECT_EQ(*commands->LastAlign(), TAlignCommand::acAlignCtr);
}

TEST_F(Commands, TheAlignButtonRepeatsTheLastAlignAndStartsWithLeft) {
  TdtpShape* a = rect(10, 5, 20, 10);
  TdtpShape* b = rect(40, 20, 10, 10);
  select({a, b});
  // Nothing was aligned before, so the button falls back to Left: b moves from 40 to 10, the left
  // edge of a.
  commands->acAlignExecute();
  EXPECT_NEAR(b->GetLeft(), 10.0f, 1e-3);
  commands->Align(TAlignCommand::acAlignBtm);
  // Breaks the bottom alignment just made, so that the button has something to do when it repeats
  // it.
  a->SetDocTop(0);
  commands->acAlignExecute();
  EXPECT_NEAR(a->GetBottom(), b->GetBottom(), 1e-3);
}

// --- Inserts -----------------------------------------------------------------------------------

TEST_F(Commands, TheShapeButtonRepeatsTheLastPolygonInsert) {
  // No polygon was inserted yet, so the button starts with its first choice.
  commands->acShapeExecute();
  ASSERT_NE(doc.GetInsertShape(), nullptr);
  EXPECT_EQ(doc.GetInsertShape()->ClassType(), TdtpRectangleShape::StaticClass()) << "a rectangle at first";
  doc.DoInsertClose(false);
  commands->InsertShape(TShapeInsert::acShapeAddStar);
  // The star's insert is ended without a shape, and it is still what the button repeats.
  doc.DoInsertClose(false);
  commands->acShapeExecute();
  ASSERT_NE(doc.GetInsertShape(), nullptr);
  EXPECT_EQ(doc.GetInsertShape()->ClassType(), TdtpStarShape::StaticClass());
  // The new shape is to be drawn by dragging out a rectangle, begins without an outline, and the
  // state says that an insert is under way.
  EXPECT_EQ(doc.GetInsertMode(), imByRectangle);
  EXPECT_FALSE(static_cast<TdtpPolygonShape*>(doc.GetInsertShape())->GetUseOutline());
  EXPECT_TRUE(state.InsertingShape);
}

TEST_F(Commands, TheColourBackgroundReplacesTheOldOneAtTheBottom) {
  rect(0, 0, 90, 50, "tlo");
  rect(5, 5, 10, 10, "a");
  commands->addcolorbackgroundExecute();
  ASSERT_EQ(order(), (std::vector<std::string>{"tlo", "a"}));
  // Asked for after the command, since the shape named "tlo" from the start of the test was
  // replaced by a new one.
  TdtpShape* tlo = doc.GetShapes(0);
  // The background can be selected, for instance to change its colour, but neither moved nor
  // resized; its width is the page's.
  EXPECT_FALSE(tlo->GetAllowMove());
  EXPECT_FALSE(tlo->GetAllowResize());
  EXPECT_TRUE(tlo->GetAllowSelect());
  EXPECT_NEAR(tlo->GetDocWidth(), 90.0f, 1e-3);
  EXPECT_FALSE(static_cast<TdtpPolygonShape*>(tlo)->GetUseOutline());
}

// --- Calendar ----------------------------------------------------------------------------------

TEST_F(Commands, TheCalendarReplacesTheBackSideAsOneUndoStep) {
  test::TempDir dir;
  const std::string calendar = dir.file("calendar.vsl");
  {
    // Writes a real design file with two named shapes on a 90 x 50 page; the names tell later
    // whether they arrived.
    TdtpDocument made;
    made.New();
    made.SetPageWidth(90);
    made.SetPageHeight(50);
    auto month = std::make_unique<TdtpPolygonText>();
    month->SetText(u"Month");
    month->SetName("Month");
    made.ShapeAdd(std::move(month));
    auto year = std::make_unique<TdtpRectangleShape>();
    year->SetName("Year");
    made.ShapeAdd(std::move(year));
    WriteDesignFile(made, calendar);
  }
  // A design of one side.
  doc.SetCurrentPageIndex(0);
  // Takes the back side away, so the command has to make one before it can put the calendar there.
  doc.PageDelete(1);
  rect(1, 1, 5, 5, "front");
  ASSERT_EQ(doc.GetPageCount(), 1);
  // SetUp leaves this function unset, so a test that inserts a calendar supplies the real reader.
  commands->Host().ReadDesign = [](TdtpDocument& d, const std::string& f) { ReadDesignFile(d, f); };
  commands->InsertCalendarFile(calendar);
  ASSERT_EQ(doc.GetPageCount(), 2) << "the back side was made first";
  EXPECT_EQ(doc.GetCurrentPageIndex(), 1);
  EXPECT_EQ(order(), (std::vector<std::string>{"Month", "Year"}));

  // Now over a back side that had shapes of its own.
  while (doc.GetShapeCount() > 0) doc.ShapeDelete(0);
  TdtpShape* old = rect(2, 2, 8, 8, "old");
  old->SetDocLeft(4);  // a change recorded before the calendar came
  // From here the undo list holds two steps: the move from 4 to 6 and the calendar. The first Undo
  // takes back the calendar, the second the move.
  doc.UndoClear();
  old->SetDocLeft(6);
  commands->InsertCalendarFile(calendar);
  EXPECT_EQ(order(), (std::vector<std::string>{"Month", "Year"}));
  doc.Undo();
  EXPECT_EQ(order(), (std::vector<std::string>{"old"})) << "one step brings the old back side back";
  doc.Undo();
  // The shape is fetched from the page again, because the calendar had removed the one that old
  // points to.
  ASSERT_EQ(doc.GetShapeCount(), 1);
  EXPECT_NEAR(doc.GetShapes(0)->GetDocLeft(), 4.0f, 1e-3) << "and Undo goes on with what came before";
  // The first Redo repeats the move to 6, the second puts the calendar back.
  doc.Redo();
  doc.Redo();
  EXPECT_EQ(order(), (std::vector<std::string>{"Month", "Year"}));
  EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), 1) << "the front is left alone";
}

TEST_F(Commands, ACalendarThatCannotBeReadChangesNothing) {
  test::TempDir dir;
  const std::string broken = dir.file("broken.vsl");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(broken) << "not a design";
  doc.SetCurrentPageIndex(1);
  rect(1, 1, 5, 5, "back");
  commands->Host().ReadDesign = [](TdtpDocument& d, const std::string& f) { ReadDesignFile(d, f); };
  // The error must reach the caller, and the back side must still hold its own shape afterwards.
  EXPECT_THROW(commands->InsertCalendarFile(broken), EVistrelError);
  EXPECT_EQ(order(), (std::vector<std::string>{"back"}));
}

// --- Zoom, pages, addresses --------------------------------------------------------------------

TEST_F(Commands, ZoomWidthShowsOneScreenPixelPerPrintDot) {
  // Starts from a zoom that fits the page, so the command has a scale to change.
  doc.ZoomPage();
  commands->acZoomWidthExecute();
  TdtpPage* page = doc.GetCurrentPage();
  // The difference of the two edges is the page's width on the screen, wherever the window is
  // scrolled to.
  const float w = doc.DocToScreen({page->GetDocRight(), 0}).X - doc.DocToScreen({page->GetDocLeft(), 0}).X;
  // At 300 dots an inch, 90 mm are 90 * 300 / 25.4, about 1063 pixels; one pixel is allowed for
  // rounding.
  EXPECT_NEAR(w, 90 * 300 / 25.4, 1.0);
  EXPECT_FLOAT_EQ(doc.GetZoomPercent(), 100.0f);
}

TEST_F(Commands, ZoomWidthOnAPageShownNowhereWideDoesNothing) {
  // At this scale the page is 90e-9 pixels wide. A new scale got by dividing by such a width would
  // be useless, so the command has to leave the old one in place.
  doc.SetScreenDpm(1e-9f);
  const float before = doc.GetScreenDpm();
  commands->acZoomWidthExecute();
  EXPECT_EQ(doc.GetScreenDpm(), before);
  EXPECT_TRUE(std::isfinite(doc.GetScreenDpm()));
}

TEST_F(Commands, PagesMoveOneSideAndClearTheSelection) {
  int applied = 0;
  // Counts the calls, to show at the end that a refused page change does not apply a page size.
  commands->Host().ApplyPageSize = [&] { ++applied; };
  doc.SetDefaultGridSize(4);
  select({rect(1, 1, 5, 5)});
  commands->acPageNextExecute();
  EXPECT_EQ(doc.GetCurrentPageIndex(), 1);
  EXPECT_EQ(doc.GetSelectionCount(), 0);
  // The page turned to takes over the document's default grid size.
  EXPECT_FLOAT_EQ(doc.GetCurrentPage()->GetGridSize(), 4.0f);
  commands->acPageNextExecute();
  EXPECT_EQ(doc.GetCurrentPageIndex(), 1) << "no page after the last";
  commands->acPagePrevExecute();
  EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
  // Three commands were given, but the second Next had nowhere to go: two moves, two calls.
  EXPECT_EQ(applied, 2);
}

// --- Nudging -----------------------------------------------------------------------------------

TEST_F(Commands, ArrowKeysNudgeByTheStepOfTheirModifiersAndOneUndoStepAHeldKey) {
  // The step is 0.1 without keys, 1 with Shift, and 0.1 again with Shift and Ctrl. With snapping
  // on it is the grid size, 5 here, with or without Shift.
  struct Case {
    vcl::TShiftState shift;
    bool snap;
    float step;
  } cases[] = {{0, false, 0.1f}, {vcl::ssShift, false, 1.0f}, {vcl::ssShift | vcl::ssCtrl, false, 0.1f},
               {vcl::ssShift, true, 5.0f}, {0, true, 5.0f}};
  for (const Case& c : cases) {
    doc.ClearPage();
    doc.SetSnapToGrid(c.snap);
    doc.SetDefaultGridSize(5);
    TdtpShape* a = rect(10, 10, 5, 5);
    TdtpShape* b = rect(20, 20, 5, 5);
    select({a, b});
    doc.UndoClear();
    // Several key-downs without a key-up between them are a held key, and they must end up in one
    // undo step.
    for (int i = 0; i < 3; ++i) key(vcl::VK_RIGHT, c.shift);
    keyUp(vcl::VK_RIGHT);
    // With Shift and no snapping, for example, a goes from 10 to 13 and b from 20 to 23.
    EXPECT_NEAR(a->GetDocLeft(), 10 + 3 * c.step, 1e-4) << c.step;
    EXPECT_NEAR(b->GetDocLeft(), 20 + 3 * c.step, 1e-4);
    // After the key-up the document must take keys again and must not be left inside an undo
    // group.
    EXPECT_TRUE(doc.GetAllowKeyInput());
    EXPECT_FALSE(doc.GetIsUndoing());
    doc.Undo();
    EXPECT_NEAR(a->GetDocLeft(), 10.0f, 1e-4) << "one Undo takes all three steps back";
    EXPECT_NEAR(b->GetDocLeft(), 20.0f, 1e-4);
  }
}

TEST_F(Commands, TheBackgroundAndImmovableShapesStayWhenNudged) {
  TdtpShape* tlo = rect(0, 0, 90, 50, "tlo");
  tlo->SetAllowMove(false);
  TdtpShape* a = rect(10, 10, 5, 5);
  select({a, tlo});
  // Which shape has the focus matters: with a focused, a moves and the immovable background in the
  // same selection is passed over.
  doc.SetFocusedShape(a);
  key(vcl::VK_DOWN);
  keyUp(vcl::VK_DOWN);
  EXPECT_NEAR(a->GetDocTop(), 10.1f, 1e-4);
  EXPECT_FLOAT_EQ(tlo->GetDocTop(), 0.0f);
  doc.SetFocusedShape(tlo);
  key(vcl::VK_DOWN);
  keyUp(vcl::VK_DOWN);
  EXPECT_NEAR(a->GetDocTop(), 10.1f, 1e-4) << "with the background focused nothing moves";
}

TEST_F(Commands, AClickWhileAnArrowIsHeldClosesTheStepAndTheWindowGoesOn) {
  TdtpShape* a = rect(10, 10, 5, 5);
  TdtpShape* b = rect(30, 30, 5, 5);
  select({a, b});
  doc.UndoClear();
  // Two key-downs open an undo group that no key-up has closed yet when the click comes.
  key(vcl::VK_RIGHT);
  key(vcl::VK_RIGHT);
  // The kit's own mouse-down clears its undoing flag; the group must not stay open under it.
  const TPoint far = TPoint{790, 590};
  // A click that lands on none of the shapes, sent to the document itself.
  doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, far.X, far.Y);
  doc.MouseUp(vcl::TMouseButton::mbLeft, 0, far.X, far.Y);
  // The key is still down after the click, so the next repeat must not stumble over the group that
  // was closed.
  key(vcl::VK_RIGHT);
  keyUp(vcl::VK_RIGHT);
  EXPECT_TRUE(doc.GetAllowKeyInput());
  // Updates are closed: a selection change is heard at once.
  int heard = 0;
  doc.OnSelectionChanged = [&](TdtpDocument*) { ++heard; };
  doc.AddToSelection(a);
  EXPECT_GE(heard, 1);
  // Puts the window's own selection handler back in place of the counting one.
  events->Connect();
  while (doc.GetUndoCount() > 0) doc.Undo();
  // How many steps the click split the nudge into does not matter; taking them all back must lead
  // to the start.
  EXPECT_NEAR(a->GetDocLeft(), 10.0f, 1e-4);
}

TEST_F(Commands, EndingANudgeFromOutsideClosesTheGroupOnce) {
  TdtpShape* a = rect(10, 10, 5, 5);
  select({a});
  doc.UndoClear();
  key(vcl::VK_LEFT);
  key(vcl::VK_LEFT);
  events->EndNudge();  // the focus went elsewhere
  // A second call, and the key-up after it, find no open group and must do nothing, or the
  // document's counts would no longer match.
  events->EndNudge();
  keyUp(vcl::VK_LEFT);
  EXPECT_TRUE(doc.GetAllowKeyInput());
  // Two steps to the left from 10 give 9.8, and both belong to the one step undone below.
  EXPECT_NEAR(a->GetDocLeft(), 9.8f, 1e-4);
  doc.Undo();
  EXPECT_NEAR(a->GetDocLeft(), 10.0f, 1e-4);
  EXPECT_EQ(doc.GetUndoCount(), 0);
}

TEST_F(Commands, SeveralShapesNudgedAskNoFramesUntilTheKeyIsReleased) {
  select({rect(10, 10, 5, 5), rect(20, 20, 5, 5)});
  // Selecting the shapes may already have asked for a rebind, so the counts are compared with this
  // one and not with 0.
  const int before = frames.Rebinds;
  key(vcl::VK_UP);
  key(vcl::VK_UP);
  EXPECT_EQ(frames.Rebinds, before);
  // The release ends the group, and the frames are then asked to show the new positions.
  keyUp(vcl::VK_UP);
  EXPECT_GT(frames.Rebinds, before);
}

// --- Snapping ----------------------------------------------------------------------------------

TEST_F(Commands, SnappingPutsEdgesOnTheGridWithHalvesToEven) {
  doc.SetSnapToGrid(true);
  doc.SetDefaultGridSize(5);
  // Left: 12.4 / 5 = 2.48 goes to 2, which is 10. Top: 7.6 / 5 = 1.52 goes to 2, also 10. The
  // right edge starts at 32.7 and stands at 30.3 once the shape has moved, so the order of move
  // and resize shows in the result.
  TdtpShape* r = rect(12.4f, 7.6f, 20.3f, 10);
  select({r});
  events->DocumentShapeChanged(r);
  EXPECT_NEAR(r->GetDocLeft(), 10.0f, 1e-4);
  EXPECT_NEAR(r->GetDocTop(), 10.0f, 1e-4);
  EXPECT_NEAR(r->GetDocRight(), 30.0f, 1e-4) << "its right edge too, after the move: 30.3 goes to 30";

  TdtpShape* half = rect(12.5f, 0, 5, 5);
  select({half});
  events->DocumentShapeChanged(half);
  EXPECT_NEAR(half->GetDocLeft(), 10.0f, 1e-4) << "2.5 goes to the even 2";

  auto owned = std::make_unique<TdtpPolygonText>();
  TdtpPolygonText* text = owned.get();
  doc.ShapeAdd(std::move(owned));
  text->SetText(u"Right");
  // A right-justified text is snapped by its right edge and moved as a whole, since its width
  // comes from its letters.
  text->SetAlignment(taRightJustify);
  text->SetLeft(30);
  text->SetRight(47.5f);
  select({text});
  // Measured before snapping, so the check holds whatever width the text really took.
  const float width = text->GetRight() - text->GetLeft();
  events->DocumentShapeChanged(text);
  EXPECT_NEAR(text->GetRight(), 50.0f, 1e-3) << "47.5 / 5 = 9.5 goes to 10";
  EXPECT_NEAR(text->GetRight() - text->GetLeft(), width, 1e-3);

  auto picture = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap* pic = picture.get();
  doc.ShapeAdd(std::move(picture));
  // 3.1 / 5 = 0.62 goes to 1, so the left edge lands on 5, while the size of 13.3 x 7.7 is not
  // fitted to the grid.
  pic->SetDocBounds(3.1f, 3.1f, 13.3f, 7.7f);
  select({pic});
  events->DocumentShapeChanged(pic);
  EXPECT_NEAR(pic->GetDocLeft(), 5.0f, 1e-4);
  EXPECT_NEAR(pic->GetDocWidth(), 13.3f, 1e-4) << "pictures keep their size";
  EXPECT_NEAR(pic->GetDocHeight(), 7.7f, 1e-4);
}

// --- Inserted shapes, focus, selection ---------------------------------------------------------

TEST_F(Commands, AnInsertedShapeGetsTheProofingEffectWhenProofingIsOn) {
  proofing.On = true;
  TdtpShape* a = rect(1, 1, 5, 5);
  // Adding and placing the shape were recorded; the count is kept so that any step made by the
  // handler would show.
  const int32_t recorded = doc.GetUndoCount();
  events->DocumentShapeInsertClosed(a);
  auto* effects = dynamic_cast<TdtpEffectShape*>(a);
  ASSERT_EQ(effects->GetEffectCount(), 1);
  auto* cmyk = dynamic_cast<TdtpCMYKEffect*>(effects->GetEffects(0));
  ASSERT_NE(cmyk, nullptr);
  // The intent's index from the proofing page is stored in the effect as text.
  EXPECT_EQ(cmyk->GetIntentProfile(), "2");
  EXPECT_EQ(cmyk->GetSrcProfile(), "/p/srgb.icc");
  EXPECT_EQ(cmyk->GetDestProfile(), "/p/coated.icc");
  EXPECT_TRUE(cmyk->GetBlackComp());
  // The inserted shape ends up selected and focused, ready to be edited.
  EXPECT_TRUE(a->GetSelected());
  EXPECT_EQ(doc.GetFocusedShape(), a);
  EXPECT_EQ(doc.GetUndoCount(), recorded) << "the effect and the colour are not undo steps";

  proofing.On = false;
  TdtpShape* b = rect(2, 2, 5, 5);
  events->DocumentShapeInsertClosed(b);
  // With proofing off the same handler leaves the shape without an effect.
  EXPECT_EQ(dynamic_cast<TdtpEffectShape*>(b)->GetEffectCount(), 0);
}

TEST_F(Commands, AFocusedContactTextShowsItsHighlightAndOtherShapesHideIt) {
  auto owned = std::make_unique<TdtpPolygonText>();
  TdtpPolygonText* field = owned.get();
  doc.ShapeAdd(std::move(owned));
  // The name of a contact edit together with Tag 1 is what makes the handler ask for a highlight.
  field->SetName("sDBEdit3");
  field->SetTag(1);
  events->DocumentFocusShape(field);
  EXPECT_EQ(contact.Shown, "sDBEdit3");
  const int hidden = contact.Hidden;
  contact.Has = false;  // a calendar text with Tag 1 and no such edit
  events->DocumentFocusShape(field);
  // When ShowOver finds no such edit, the old highlight has to be hidden, or it would stay over an
  // edit that has nothing to do with the focused shape.
  EXPECT_EQ(contact.Hidden, hidden + 1);
  events->DocumentFocusShape(rect(1, 1, 2, 2));
  EXPECT_EQ(contact.Hidden, hidden + 2);
  // The focus can also go to no shape at all, and the handler must accept null.
  events->DocumentFocusShape(nullptr);
  EXPECT_GE(frames.ShapeTabs, 1);
}

TEST_F(Commands, WithTheLayersTabShowingFocusSetsTheRowsAndSelectionRebuildsAChangedList) {
  frames.Layers = true;
  TdtpShape* a = rect(1, 1, 2, 2);
  TdtpShape* b = rect(3, 3, 2, 2);
  b->SetAllowMove(false);
  a->SetVisible(false);
  // The list claims as many rows as there are shapes, so the focus change can set the rows in
  // place.
  layers.Rows = 2;
  events->DocumentFocusShape(b);
  ASSERT_EQ(layers.Set.size(), 2u);
  EXPECT_FALSE(layers.Set[0].Selected);
  EXPECT_FALSE(layers.Set[0].Visible);
  // Row 1 is the focused shape b; row 0 shows a as hidden and not selected.
  EXPECT_TRUE(layers.Set[1].Selected);
  EXPECT_TRUE(layers.Set[1].Outlined);
  // One row against two shapes: the list no longer fits the document, and the selection change has
  // to rebuild it.
  layers.Rows = 1;
  events->DocumentSelectionChanged();
  EXPECT_EQ(layers.Rebuilds, 1);
}

// --- Paint, pointer, progress ------------------------------------------------------------------

TEST(ForegroundGeometry, BleedOutlineAndFoldLineAtFourPixelsAMillimetre) {
  const gr32::TRect page{100, 50, 100 + 360, 50 + 200};  // 90 x 50 mm at 4 px/mm
  const TForegroundGeometry rounded = ForegroundGeometryFor(page, 90, 3, true, true, false);
  EXPECT_TRUE(rounded.Bleed);
  EXPECT_EQ(rounded.BleedPen, 0) << "0.4 rounds to the thinnest pen";
  EXPECT_EQ(rounded.Corner, 24);
  // 3 mm at 4 pixels are 12, taken off each side: 100 + 12, 50 + 12, 460 - 12 and 250 - 12.
  EXPECT_EQ(rounded.BleedRect, (gr32::TRect{112, 62, 448, 238}));
  EXPECT_FALSE(rounded.Fold);

  const TForegroundGeometry tent = ForegroundGeometryFor(page, 90, 0, true, false, true);
  EXPECT_FALSE(tent.Bleed) << "no bleed, no outline";
  EXPECT_TRUE(tent.Fold);
  EXPECT_EQ(tent.FoldPen, 0);
  // The fold runs across the whole page at half its height: 50 + 200 / 2 = 150, from x 100 to 460.
  EXPECT_EQ(tent.FoldFrom, (gr32::TPoint{100, 150}));
  EXPECT_EQ(tent.FoldTo, (gr32::TPoint{460, 150}));

  const gr32::TRect big{0, 0, 900, 500};  // 10 px/mm
  // At 10 pixels a millimetre the pen is one pixel wide, where at 4 it was rounded down to 0.
  EXPECT_EQ(ForegroundGeometryFor(big, 90, 3, true, false, true).FoldPen, 1);
  // The scale comes from the page's pixels and its width in millimetres, so with a width of 0
  // there is none to draw by.
  EXPECT_FALSE(ForegroundGeometryFor(big, 0, 3, true, false, true).Bleed) << "a page without width";
}

TEST_F(Commands, TheBleedOutlineIsDrawnInRedOverThePage) {
  state.BleedMm = 3;
  events->ShowBleed = [] { return true; };
  gr32::TBitmap32 bitmap(200, 120);
  bitmap.Clear(0xFFFFFFFF);
  vcl::TCanvas canvas;
  // The canvas draws into the bitmap, so the result can be read pixel by pixel.
  canvas.SetBitmap(&bitmap);
  // 180 pixels for 90 mm are 2 a millimetre, so the 3 mm bleed is 6 pixels and the outline's
  // corner is at 10 + 6 = 16 in both directions.
  events->DocumentPaintForeground(canvas, gr32::TRect{10, 10, 190, 110});  // 2 px/mm
  // The mask leaves out the alpha byte, so just the colour is compared.
  EXPECT_EQ(bitmap.GetScanLine(16)[16] & 0xFFFFFF, 0xFF0000u) << "the corner of the outline";
  EXPECT_EQ(bitmap.GetScanLine(60)[100], 0xFFFFFFFFu) << "no fill";
}

TEST_F(Commands, ThePointerPositionIsShownInTheUnitWithTheLocaleSeparator) {
  events->Host().DecimalSeparator = ',';
  // Millimetres are divided by 10 and shown with two decimals: 25 mm read as 2,50 and 10 mm as
  // 1,00.
  state.UnitFactor = 10;
  state.UnitDecimals = 2;
  TdtpPage* page = doc.GetCurrentPage();
  // With 4 pixels a millimetre and the window's corner on the page's corner, 100 and 40 pixels are
  // 25 and 10 mm.
  doc.SetScreenDpm(4);
  doc.SetWindowLeft(page->GetDocLeft());
  doc.SetWindowTop(page->GetDocTop());
  const int x = 100, y = 40;  // 25 and 10 mm into the page
  events->DocumentMouseMove(x, y);
  EXPECT_EQ(pointer, "X: 2,50 Y: 1,00");
  // Without a page there is nothing to measure from, so the text is emptied instead of keeping the
  // last position.
  doc.SetPageCount(0);
  events->DocumentMouseMove(x, y);
  EXPECT_EQ(pointer, "");
}

TEST_F(Commands, ProgressDrivesThePostepWindowAndIsIgnoredWhileSuspended) {
  // While the main window is marked as suspended, a report changes neither the progress window nor
  // the status text.
  state.MainTag = MainSuspendedTag;
  events->DocumentProgress(ptLoad, 1, 4, 0.25f);
  EXPECT_EQ(progress.Touched, 0);
  EXPECT_TRUE(status.empty());

  state.MainTag = 0;
  events->DocumentProgress(ptLoad, 1, 4, 0.25f);
  EXPECT_TRUE(progress.Visible);
  EXPECT_EQ(progress.Maximum, 4);
  EXPECT_EQ(progress.Position, 1);
  EXPECT_EQ(status, "Loading : 1 of 4 (25%)...");
  // The last page is treated differently: the label changes, the window is told to hide after 500
  // ms and the status text takes another form.
  events->DocumentProgress(ptLoad, 4, 4, 1.0f);
  EXPECT_EQ(progress.Position, 4);
  EXPECT_EQ(progress.Label, "Creating");
  EXPECT_EQ(progress.HiddenAfter, 500);
  EXPECT_EQ(status, "Loading Side 4 / 4 (100%)...");

  // Saving and printing also report progress but must leave this window alone, so the count may
  // not grow.
  const int touched = progress.Touched;
  for (TdtpProgressType type : {ptSave, ptPrint, ptPrintFile}) events->DocumentProgress(type, 1, 2, 0.5f);
  EXPECT_EQ(progress.Touched, touched);
}

// --- Drops -------------------------------------------------------------------------------------

TEST_F(Commands, DroppedFilesMakeAMemoAPictureOrOpenADesign) {
  test::TempDir dir;
  const std::string text = dir.file("note.txt"), empty = dir.file("empty.txt"), picture = dir.file("p.png"),
                    design = dir.file("card.vsl"), other = dir.file("data.bin");
  std::ofstream(text) << "Jan Kowalski\nul. Długa 1";
  std::ofstream(empty) << "";
  std::ofstream(other) << "whatever";
  {
    // The block closes the picture's stream before the file is dropped. The 200 x 100 size gives
    // the ratio of 2 checked at the end.
    imaging::TIEBitmap ie;
    ie.Allocate(200, 100);
    imaging::TIOParams params;
    rtl::TFileStream out(picture, rtl::fmCreate);
    imaging::SaveImageToStream(out, ie, imaging::TIOFileType::ioPNG, params);
  }

  // An empty text makes no memo, even when it is dropped on the page view.
  EXPECT_EQ(events->DropFiles({empty}, 10, 10, true), TDropOutcome::doNothing);
  EXPECT_EQ(doc.GetShapeCount(), 0);

  // A text counts wherever it falls on the window, and a picture dropped along with it outside the
  // view adds nothing: one shape comes of two files.
  EXPECT_EQ(events->DropFiles({text, picture}, 10, 10, false), TDropOutcome::doMemo) << "anywhere on the window";
  ASSERT_EQ(doc.GetShapeCount(), 1);
  auto* memo = dynamic_cast<TdtpPolygonMemo*>(doc.GetShapes(0));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->GetText(), u"Jan Kowalski\nul. Długa 1");
  EXPECT_NEAR(memo->GetFontHeightPts(), 16.0f, 1e-3);

  EXPECT_EQ(events->DropFiles({picture}, 10, 10, false), TDropOutcome::doNothing) << "a picture outside the view";
  EXPECT_EQ(doc.GetShapeCount(), 1);
  TdtpPage* page = doc.GetCurrentPage();
  // At 4 pixels a millimetre from the page's corner, the drop at 80 and 48 pixels lies 20 and 12
  // mm into the page.
  doc.SetScreenDpm(4);
  doc.SetWindowLeft(page->GetDocLeft());
  doc.SetWindowTop(page->GetDocTop());
  const int x = 80, y = 48;  // 20 and 12 mm into the page
  EXPECT_EQ(events->DropFiles({picture}, x, y, true), TDropOutcome::doPicture);
  ASSERT_EQ(doc.GetShapeCount(), 2);
  TdtpShape* dropped = doc.GetShapes(1);
  EXPECT_TRUE(dropped->InheritsFrom("TdtpCropBitmap"));
  EXPECT_NEAR(dropped->GetDocLeft(), 20.0f, 0.3f);
  EXPECT_NEAR(dropped->GetDocTop(), 12.0f, 0.3f);
  EXPECT_NEAR(dropped->GetDocWidth() / dropped->GetDocHeight(), 2.0f, 1e-2);

  // The file was never written: the drop only passes the path on to OpenDesign, which records it
  // here.
  EXPECT_EQ(events->DropFiles({design}, 0, 0, true), TDropOutcome::doDesign);
  EXPECT_EQ(opened, design);
  // Emptied so that the name found below can come from nothing but this drop.
  status.clear();
  EXPECT_EQ(events->DropFiles({other}, 0, 0, true), TDropOutcome::doNothing);
  EXPECT_NE(status.find("data.bin"), std::string::npos) << status;
}

TEST(DroppedText, IsReadUpToOneMebibyteAsUtf8ElseWindows1250) {
  test::TempDir dir;
  const std::string big = dir.file("big.txt"), legacy = dir.file("legacy.txt");
  {
    std::ofstream out(big, std::ios::binary);
    // The letters fill the limit but for one byte. The first byte of the two-byte character still
    // fits, its second falls outside.
    std::string line(kDroppedTextLimit - 1, 'a');
    out << line << "\xC5\x82" << "tail";  // an "ł" cut in two at the limit
  }
  std::ofstream(legacy, std::ios::binary) << "\xB3\xF3\x9F";  // "łóź" in Windows-1250
  bool cut = false;
  const std::string text = ReadDroppedText(big, cut);
  EXPECT_TRUE(cut);
  // The lone first byte has to go, because with it the text would not be valid UTF-8 and would be
  // taken for Windows-1250.
  EXPECT_EQ(text.size(), size_t(kDroppedTextLimit - 1)) << "the half character is left out, the rest stays UTF-8";
  EXPECT_EQ(ReadDroppedText(legacy, cut), "łóź");
  // Each call sets the flag anew: it was true after the big file and must be false after this
  // short one.
  EXPECT_FALSE(cut);
  EXPECT_THROW(ReadDroppedText(dir.file("missing.txt"), cut), EVistrelError);
}

}  // namespace
}  // namespace vistrel::app
