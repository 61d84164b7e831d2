// test-label: spine
#include "docengine/document/dtpDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpCommand.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/SysUtils.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using test::box;
using test::errorOf;

// Pins down the document as the hub between its pages, shapes and host: its defaults, events, undo
// records, paired begin and end calls, thumbnail refresh and view coordinates. Tests change a
// document through its public calls and compare what its event handlers logged with exact lists,
// so the order and number of events count too. Where a host is used it is declared before the
// document, which must not outlive it. Tests that depend on time move a manual clock instead of
// waiting.
TEST(Document, NewControlState) {
  TdtpDocument doc;
  ASSERT_EQ(doc.GetPageCount(), 1);
  EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
  EXPECT_FLOAT_EQ(doc.GetPageWidth(), 210);
  EXPECT_FLOAT_EQ(doc.GetPageHeight(), 297);
  EXPECT_FALSE(doc.GetModified());
  EXPECT_EQ(doc.GetUndoCount(), 0);
  EXPECT_TRUE(doc.GetUndoEnabled());
  EXPECT_EQ(doc.GetPages(0)->GetDocument(), &doc);
  // An index past the last page gives null, not an error.
  EXPECT_EQ(doc.GetPages(1), nullptr);
  EXPECT_EQ(doc.GetVersion(), "2.91");
  EXPECT_EQ(doc.GetDocumentCreatedWithVersion(), "2.91");
  EXPECT_EQ(doc.GetMode(), vmEdit);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_EQ(doc.GetHandlePainter(), hpW2K3Handle);
  EXPECT_EQ(doc.GetGuideColor(), 255);
  EXPECT_FLOAT_EQ(doc.GetDefaultGridSize(), 5);
  EXPECT_EQ(doc.GetDefaultGridColor(), 0xFFFFC0);
  EXPECT_NEAR(doc.GetRenderDPI(), 300, 1e-3);
  EXPECT_EQ(doc.GetPageShadowColor(), 0xFF000000u);
  EXPECT_EQ(doc.GetQuality(), dtpsfLinear);
  EXPECT_EQ(doc.GetThumbnailWidth(), 80);
  EXPECT_EQ(doc.GetThumbnailHeight(), 60);
  EXPECT_EQ(doc.GetPageUpdateInterval(), 2000);
  EXPECT_EQ(vcl::ScreenCursorResource(crRotation), "ROTATION");
  EXPECT_EQ(vcl::ScreenCursorResource(crDtpVertGuide), "CRDTPVERTGUIDE");
}

TEST(Document, ClearAndNew) {
  TdtpDocument doc;
  doc.PageAdd(nullptr);
  doc.GetCurrentPage()->ShapeAdd(box(0, 0, 1, 1));
  // Both values differ from the defaults, so Clear has something to put back: 100 becomes 210
  // again and 15 becomes 0.
  doc.SetDefaultPageWidth(100);
  doc.SetStepAngle(15);
  doc.Clear();
  EXPECT_EQ(doc.GetPageCount(), 0);
  // Clear leaves no page at all, unlike New, so the current index is -1 and the page width reads
  // 0.
  EXPECT_EQ(doc.GetCurrentPageIndex(), -1);
  EXPECT_TRUE(doc.GetModified());
  EXPECT_TRUE(doc.GetStoreCache());
  EXPECT_FLOAT_EQ(doc.GetDefaultPageWidth(), 210);
  EXPECT_FLOAT_EQ(doc.GetStepAngle(), 0);
  EXPECT_FLOAT_EQ(doc.GetPageWidth(), 0);
  doc.SetPageWidth(5);  // no page: nothing
  std::vector<TdtpPage*> pageEvents;
  doc.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { pageEvents.push_back(p); };
  doc.New();
  ASSERT_EQ(doc.GetPageCount(), 1);
  EXPECT_FLOAT_EQ(doc.GetPageWidth(), 210);
  // New counts as a fresh start and ends unmodified, while Clear counts as a change.
  EXPECT_FALSE(doc.GetModified());
  ASSERT_FALSE(pageEvents.empty());
  // The last event of New names no page, so a handler of OnPageChanged has to accept null.
  EXPECT_EQ(pageEvents.back(), nullptr);
}

TEST(Document, EventsWaitForTheOutermostEndUpdate) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  for (int i = 0; i < 3; ++i) page->ShapeAdd(box(0, 0, 1, 1));
  std::vector<std::string> log;
  std::vector<TdtpShape*> shapes;
  doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape* s) {
    log.push_back("shape");
    shapes.push_back(s);
  };
  doc.OnSelectionChanged = [&](TdtpDocument*) { log.push_back("selection"); };
  doc.OnFocusShape = [&](TdtpDocument*, TdtpShape*) { log.push_back("focus"); };
  doc.SetModified(false);
  {
    TdtpDocument::TUpdateGuard outer(doc);
    // A second bracket inside the guard. Its EndUpdate only takes the count from 2 to 1, so
    // nothing may fire yet.
    doc.BeginUpdate();
    doc.SetFocusedShape(page->GetShapes(0));
    page->GetShapes(0)->SetSelected(true);
    for (int i = 0; i < 3; ++i) page->GetShapes(i)->SetTag(7);
    doc.EndUpdate();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(doc.GetModified());  // set at once, only the event waits
  }
  // Each kind of event fires once, in this fixed order, although the focus was set first.
  EXPECT_EQ(log, (std::vector<std::string>{"shape", "selection", "focus"}));
  // Three shapes changed, so the one event carries null instead of a shape. A handler cannot count
  // on getting a shape.
  EXPECT_EQ(shapes, (std::vector<TdtpShape*>{nullptr}));
  log.clear();
  shapes.clear();
  for (int i = 0; i < 3; ++i) page->GetShapes(i)->SetTag(8);
  // With no update open, each change is reported at once and with its own shape.
  EXPECT_EQ(shapes, (std::vector<TdtpShape*>{page->GetShapes(0), page->GetShapes(1), page->GetShapes(2)}));
  // A second EndUpdate does not fire again.
  doc.BeginUpdate();
  doc.EndUpdate();
  // The three entries come from the direct changes above; an empty bracket adds none.
  EXPECT_EQ(log.size(), 3u);
}

// One end call too many of each bracket: reported as a broken invariant; the ends that raise still
// raise, and the count stays at 0, so the next bracket opens and closes as it should, unreported.
TEST(Document, PairedCallsOutOfOrder) {
  using TDoc = TdtpDocument&;
  // One pair of calls. The probe in inside judges by behaviour or public state, as the counts
  // themselves are not visible. An empty error means that the unmatched end raises nothing, though
  // it is still reported.
  struct Case {
    const char* name;
    std::function<void(TDoc)> begin, end;
    std::function<bool(TDoc)> inside;  // whether the bracket is open, seen from outside
    std::string error;                 // what the unmatched end raises
  };
  TdtpShape* shape = nullptr;  // the current case's shape
  // A change's event waits while an update is open.
  auto eventWaits = [&](TDoc d) {
    int events = 0;
    d.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++events; };
    // Adding 1 makes every probe a real change. The lambda holds shape by reference and so works
    // on the shape the loop below has set.
    shape->SetTag(shape->GetTag() + 1);
    // The handler must go before the probe returns: it refers to the local counter, and a held
    // back event fires later, at the closing EndUpdate.
    d.OnShapeChanged = nullptr;
    return events == 0;
  };
  // Inside an undo group the second of two commands joins the first one's step. Recorded
  // directly: a shape's own setters open a group of their own.
  auto joinsStep = [](TDoc d) {
    d.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 1, "A", "1"));
    d.UndoAdd(std::make_unique<TdtpCommand>(cmdSetProp, 1, "B", "1"));
    // Outside a group the second command starts a step of its own and this is false.
    return d.GetUndos(d.GetUndoCount() - 1)->GetIncludePrev();
  };
  // The page's own update holds back its change notification.
  auto pageChangeWaits = [](TDoc d) {
    TdtpPage* page = d.GetCurrentPage();
    int changes = 0;
    page->OnChange = [&](TdtpShape*) { ++changes; };
    // The page itself is changed, not a shape on it, and only its own OnChange is watched.
    page->SetTag(page->GetTag() + 1);
    page->OnChange = nullptr;
    return changes == 0;
  };
  const std::vector<Case> cases{
      {"update", [](TDoc d) { d.BeginUpdate(); }, [](TDoc d) { d.EndUpdate(); }, eventWaits,
       "EndUpdate called more often than BeginUpdate"},
      {"undo", [](TDoc d) { d.BeginUndo(); }, [](TDoc d) { d.EndUndo(); }, joinsStep,
       "EndUndo called more often than BeginUndo"},
      {"disable undo", [](TDoc d) { d.DisableUndo(); }, [](TDoc d) { d.EnableUndo(); },
       [](TDoc d) { return !d.GetUndoEnabled(); }, ""},
      {"working", [](TDoc d) { d.BeginWorking(vcl::crHourGlass); }, [](TDoc d) { d.EndWorking(); },
       [](TDoc d) { return d.IsWorking(); }, ""},
      {"printing", [](TDoc d) { d.BeginPrinting(); }, [](TDoc d) { d.EndPrinting(); },
       [](TDoc d) { return d.GetIsPrinting(); }, "EndPrinting called more often than BeginPrinting"},
      {"page update", [](TDoc d) { d.GetCurrentPage()->BeginUpdate(); },
       [](TDoc d) { d.GetCurrentPage()->EndUpdate(); }, pageChangeWaits,
       "EndUpdate called more often than BeginUpdate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeHost host;
    // A new document for each case, so that every count starts at 0 and no case inherits another's
    // state.
    TdtpDocument doc;
    doc.SetHost(&host);
    TdtpPage* page = doc.GetCurrentPage();
    // ShapeAdd returns the index of the added shape, which is used at once to get a pointer to it.
    shape = page->GetShapes(page->ShapeAdd(box(0, 0, 5, 5, "s")));
    EXPECT_FALSE(c.inside(doc));
    {
      // The catcher counts the reported invariants. It lives in a block of its own, so the one
      // below starts again from 0.
      rtl::TSafeAssertCatcher catcher;
      // The end comes with no begin before it. All six cases report it once, but "disable undo"
      // and "working" raise no error.
      EXPECT_EQ(errorOf([&] { c.end(doc); }), c.error);
      EXPECT_EQ(catcher.Count(), 1);
    }
    EXPECT_FALSE(c.inside(doc));
    rtl::TSafeAssertCatcher catcher;
    // If the end above had taken the count to -1, this begin would only bring it back to 0 and the
    // bracket would not read as open.
    c.begin(doc);
    EXPECT_TRUE(c.inside(doc));
    c.end(doc);
    EXPECT_FALSE(c.inside(doc));
    EXPECT_EQ(catcher.Count(), 0);
  }
}

// Replaces the reading of the archive by three progress reports, so that a load calls its handler
// while it is still working, whatever the file holds.
class ProgressDocument : public TdtpDocument {
 public:
  void LoadArchive() override {
    for (int i = 0; i < 3; ++i) DoProgress(ptLoad, i + 1, 3, i / 3.0f);
  }
};

TEST(Document, WorkingGuardRefusesALoadFromAProgressHandler) {
  test::TempDir dir;
  const std::string file = dir.file("a.stor");
  {
    // An empty storage is enough, but the file has to exist, as a missing one is refused with an
    // error of its own.
    TsdStorage storage;
    storage.SaveToFile(file);
  }
  test::FakeHost host;
  ProgressDocument doc;
  doc.SetHost(&host);
  std::vector<std::string> refusals;
  int progress = 0;
  doc.OnProgress = [&](TdtpDocument* d, TdtpProgressType type, int32_t, int32_t, float) {
    EXPECT_EQ(type, ptLoad);
    EXPECT_TRUE(d->IsWorking());
    ++progress;
    // errorOf catches the refusal inside the handler. If it got out, it would end the outer load,
    // and the count of three reports would not be reached.
    refusals.push_back(errorOf([&] { d->LoadFromFile(file); }));
    refusals.push_back(errorOf([&] { d->New(); }));
  };
  doc.LoadFromFile(file);
  EXPECT_EQ(progress, 3);
  // Two attempts in each of three reports.
  ASSERT_EQ(refusals.size(), 6u);
  for (const std::string& r : refusals) EXPECT_EQ(r, "Threading error (working already)");
  EXPECT_FALSE(doc.IsWorking());
  // The hourglass while it ran, the control's own cursor afterwards.
  EXPECT_EQ(host.screenCursors, (std::vector<vcl::TCursor>{vcl::crHourGlass, vcl::crDefault}));
  // With the working state gone, a missing file gets its own message and not the threading error.
  EXPECT_EQ(errorOf([&] { doc.LoadFromFile(dir.file("missing.vsl")); }),
            "Cannot find file \"" + dir.file("missing.vsl") + "\"");
}

TEST(Document, CursorRules) {
  test::FakeHost host;
  TdtpDocument doc;
  doc.SetHost(&host);
  // While the document's own cursor is 1003, none of the next three calls changes the screen's
  // cursor.
  doc.SetCursor(1003);
  doc.BeginWorking(vcl::crHourGlass);
  doc.SetWindowsCursor(vcl::crCross);
  doc.EndWorking();
  EXPECT_TRUE(host.screenCursors.empty());
  doc.SetCursor(vcl::crAppStart);
  doc.BeginWorking(vcl::crHourGlass);  // count 0: shown
  doc.SetWindowsCursor(vcl::crCross);  // working and not the hourglass: kept
  doc.SetWindowsCursor(vcl::crHourGlass);
  doc.EndWorking();
  // One entry from BeginWorking, one from asking for the hourglass again and one from EndWorking,
  // which puts the document's own cursor back. The cross leaves no entry.
  EXPECT_EQ(host.screenCursors,
            (std::vector<vcl::TCursor>{vcl::crHourGlass, vcl::crHourGlass, vcl::crAppStart}));
}

TEST(Document, SmartHitPoints) {
  TdtpDocument doc;
  // The count is 1 + 4n + 4: the point itself, n for each of the four directions and four
  // diagonals. Here n = 4, so the diagonals start at index 17.
  EXPECT_EQ(doc.GetSmartHitPointCount(), 21);
  EXPECT_EQ(doc.GetSmartHitPoints(0), (TPoint{0, 0}));
  EXPECT_EQ(doc.GetSmartHitPoints(1), (TPoint{4, 0}));
  EXPECT_EQ(doc.GetSmartHitPoints(4), (TPoint{0, -4}));
  EXPECT_EQ(doc.GetSmartHitPoints(17), (TPoint{3, 3}));
  // An index outside the list, on either side, gives the point itself, so a caller gets no error
  // for it.
  EXPECT_EQ(doc.GetSmartHitPoints(21), (TPoint{0, 0}));
  EXPECT_EQ(doc.GetSmartHitPoints(-1), (TPoint{0, 0}));
  // The reach does not shrink in proportion: 2.5 gives n = 10 below, but 0.2 still gives n = 2.
  // The count is 1 + 8 + 4 = 13, and the diagonals start at index 9.
  doc.SetHitSensitivity(0.2f);
  ASSERT_EQ(doc.GetSmartHitPointCount(), 13);
  const TPoint last4[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.GetSmartHitPoints(9 + i), last4[i]);
  EXPECT_EQ(doc.GetSmartHitPoints(1), (TPoint{2, 0}));
  doc.SetHitSensitivity(2.5f);  // n = 10, e = 7
  EXPECT_EQ(doc.GetSmartHitPointCount(), 45);
  EXPECT_EQ(doc.GetSmartHitPoints(41), (TPoint{7, 7}));
}

TEST(Document, ModifiedTickRefreshesOnEveryWrite) {
  // The clock has to stand before the document is built, as a new document already carries a tick.
  rtl::TManualTickCount clock(1000);
  TdtpDocument doc;
  EXPECT_EQ(doc.GetModifiedTick(), 1000u);
  clock.Advance(20);
  // The background refresh measures its quiet time from this tick, so even a write that changes
  // nothing starts the wait again.
  doc.SetModified(false);  // the same value: the tick moves all the same
  EXPECT_FALSE(doc.GetModified());
  EXPECT_EQ(doc.GetModifiedTick(), 1020u);
  clock.Advance(5);
  doc.SetModified(true);
  EXPECT_EQ(doc.GetModifiedTick(), 1025u);
}

TEST(Document, ReadOnlyAndMode) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->ShapeAdd(box(0, 0, 1, 1));
  page->GetShapes(0)->SetSelected(true);
  // A drag and a selection are set up first, so that turning on read only has something to drop.
  doc.SetState(vsDrag);
  doc.SetReadOnly(true);
  EXPECT_EQ(doc.GetMode(), vmBrowse);
  EXPECT_EQ(doc.GetState(), vsNone);
  EXPECT_EQ(doc.GetSelectionCount(), 0);
  // Edit mode is refused without an error while the document is read only; other modes such as
  // zoom are still accepted.
  doc.SetMode(vmEdit);
  EXPECT_EQ(doc.GetMode(), vmBrowse);
  doc.SetMode(vmZoom);
  EXPECT_EQ(doc.GetMode(), vmZoom);
  doc.SetReadOnly(false);
  doc.SetMode(vmEdit);
  EXPECT_EQ(doc.GetMode(), vmEdit);
}

TEST(Document, ShapesByNameAndCounts) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->ShapeAdd(box(0, 0, 1, 1, "logo"));
  page->ShapeAdd(box(0, 0, 1, 1, "text"));
  page->ShapeAdd(box(0, 0, 1, 1, "logo"));
  // The name is at 0 and at 2, and the later one wins. Case counts, so "Logo" is not found.
  EXPECT_EQ(doc.IndexShapeByName("logo"), 2);
  EXPECT_EQ(doc.ShapeByName("logo"), page->GetShapes(2));
  EXPECT_EQ(doc.IndexShapeByName("Logo"), -1);
  EXPECT_EQ(doc.ShapeByName("none"), nullptr);
  // A sheet: the first page holds two nested pages with shapes, the second page one shape and is
  // current, so the two pages' counts differ.
  auto cell = std::make_unique<TdtpPage>();
  cell->ShapeAdd(box(0, 0, 1, 1));
  cell->ShapeAdd(box(0, 0, 1, 1));
  page->ShapeAdd(std::move(cell));
  page->ShapeAdd(std::make_unique<TdtpPage>());
  doc.PageAdd(nullptr);
  doc.GetPages(1)->ShapeAdd(box(0, 0, 1, 1));
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(doc.GetShapeCount(), 1);
  // Only the shapes directly on the pages count here: 5 on the first, its two nested pages
  // included, and 1 on the second.
  EXPECT_EQ(doc.GetAllShapeCount(), 6);
  EXPECT_EQ(doc.GetShapeCountPages(), 2);
  // This count goes down into nested pages: 5 on the first page, 2 in its first nested page, none
  // in the other, and 1 on the second page.
  EXPECT_EQ(doc.GetShapeCountAll(), 5 + 2 + 0 + 1);
}

TEST(Document, AFocusedShapeOnAnotherPageIsForgottenWhenItGoes) {
  TdtpDocument doc;
  doc.PageAdd(nullptr);
  TdtpPage* other = doc.GetPages(1);
  auto group = box(0, 0, 10, 10);
  group->ShapeAdd(box(0, 0, 1, 1));
  TdtpShape* inner = group->GetShapes(0);
  other->ShapeAdd(box(0, 0, 1, 1));
  other->ShapeAdd(std::move(group));
  std::vector<TdtpShape*> focusEvents, destroyed;
  doc.OnFocusShape = [&](TdtpDocument*, TdtpShape* s) { focusEvents.push_back(s); };
  doc.OnShapeDestroy = [&](TdtpDocument*, TdtpShape* s) { destroyed.push_back(s); };
  TdtpShape* victim = other->GetShapes(0);
  // The pointer is stored and the event fires, but the getter answers null as long as the shape's
  // page is not the current one.
  doc.SetFocusedShape(victim);
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);  // not on the current page
  other->ShapeDelete(0);
  EXPECT_EQ(destroyed, (std::vector<TdtpShape*>{victim}));
  // The pointers in the log are only compared. The victim is gone by now and must not be followed.
  EXPECT_EQ(focusEvents, (std::vector<TdtpShape*>{victim, nullptr}));
  // Reading the focus follows the stored pointer; a dangling one would be caught here.
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);
  // A shape inside the one that goes is forgotten too.
  doc.SetCurrentPageIndex(0);
  // The focused, edited and dragged shape are three separate pointers, and each has to be cleared
  // when the shape goes.
  doc.SetFocusedShape(inner);
  doc.SetEditedShape(inner);
  doc.SetDraggedShape(inner);
  // The group moved to index 0 when the victim went. Deleting it takes the inner shape along,
  // though that one is never named in the call.
  other->ShapeDelete(0);
  EXPECT_EQ(doc.GetEditedShape(), nullptr);
  EXPECT_EQ(doc.GetDraggedShape(), nullptr);
  // On the first page the focus would read as null in any case, so the check only means something
  // with this page current.
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(doc.GetFocusedShape(), nullptr);
  EXPECT_EQ(other->GetShapeCount(), 0);
}

// Page operations are not undoable; a page that goes takes its shapes' records with it, and
// Undo and Redo go on with the rest.
TEST(Document, UndoAndRedoGoOnAcrossAPageDeletion) {
  test::FakeHost host;
  TdtpDocument doc;
  doc.SetHost(&host);
  doc.PageAdd(nullptr);
  doc.PageAdd(nullptr);
  TdtpPage* first = doc.GetPages(0);
  TdtpPage* middle = doc.GetPages(1);
  first->ShapeAdd(box(10, 10, 5, 5));
  middle->ShapeAdd(box(20, 20, 5, 5));
  TdtpShape* kept = first->GetShapes(0);
  TdtpShape* lost = middle->GetShapes(0);
  // Drops what adding the shapes recorded, so the list starts with the moves below.
  doc.UndoClear();
  kept->DocMove(11, 10);
  lost->DocMove(21, 20);
  {
    // One step that moves shapes on both pages keeps its part on the page that stays.
    TdtpDocument::TUndoGuard step(doc);
    lost->DocMove(22, 20);
    kept->DocMove(12, 10);
  }
  // Four steps now: kept to 11, lost to 21, both to 12 and 22, lost to 23. Once the middle page
  // goes, the first remains, and the third with only its move of kept.
  lost->DocMove(23, 20);

  doc.SetCurrentPageIndex(1);
  doc.PageDelete(1);
  ASSERT_EQ(doc.GetPageCount(), 2);

  // Undoes what is left of the shared step, so kept goes from 12 to 11. The last step, which held
  // only lost, must not use up an Undo.
  doc.Undo();
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 11);
  doc.Undo();
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 10);
  const int32_t left = doc.GetUndoCount();
  // On an empty list Undo changes neither the count nor the shape.
  doc.Undo();  // nothing is left to undo
  EXPECT_EQ(doc.GetUndoCount(), left);
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 10);
  doc.Redo();
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 11);
  doc.Redo();
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 12);
  // The front of the list is read only when the check fails, so an empty list is never asked for
  // its first entry.
  EXPECT_TRUE(host.dialogs.empty()) << host.dialogs.front();

  // The same for a page taken out alive, and for a redo list that names it.
  doc.SetCurrentPageIndex(1);
  doc.ShapeAdd(box(30, 30, 5, 5));
  TdtpShape* third = doc.GetPages(1)->GetShapes(0);
  third->DocMove(31, 30);
  // Moves the step to the redo list, so that the page is named there as well as in the undo list.
  doc.Undo();
  ASSERT_GT(doc.GetRedoCount(), 0);
  // The page stays alive in out with its shape, yet the document must drop the records of both, as
  // it no longer holds them.
  std::unique_ptr<TdtpPage> out = doc.PageExtract(1);
  EXPECT_EQ(doc.GetRedoCount(), 0);
  doc.Undo();
  // The next step left to undo is the first page's again, from 12 to 11. What was recorded for the
  // extracted page is skipped.
  EXPECT_FLOAT_EQ(kept->GetDocLeft(), 11);
  EXPECT_TRUE(host.dialogs.empty()) << host.dialogs.front();
}

TEST(Document, PageSwitchingEvents) {
  TdtpDocument doc;
  doc.PageAdd(nullptr);
  std::vector<TdtpPage*> events;
  doc.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { events.push_back(p); };
  doc.SetCurrentPageIndex(1);
  // A switch reports the page that is left and then the one that is entered. Choosing the current
  // page again reports it once.
  EXPECT_EQ(events, (std::vector<TdtpPage*>{doc.GetPages(0), doc.GetPages(1)}));
  events.clear();
  doc.SetCurrentPageIndex(1);
  EXPECT_EQ(events, (std::vector<TdtpPage*>{doc.GetPages(1)}));
  doc.SetCurrentPage(doc.GetPages(0));
  EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
}

TEST(Document, BackgroundRefreshSurvivesWhatThePumpDoes) {
  test::FakeHost host;
  // Held by pointer, so that a pump handler can destroy the document in the middle of its own
  // call.
  auto doc = std::make_unique<TdtpDocument>();
  doc->SetHost(&host);
  for (int i = 0; i < 3; ++i) doc->PageAdd(nullptr);
  doc->SetAutoPageUpdate(true);
  // With an interval of 0 the refresh does not wait for quiet, and all four flagged pages are due
  // at once.
  doc->SetPageUpdateInterval(0);
  for (int i = 0; i < 4; ++i) doc->GetPages(i)->SetIsThumbnailModified(true);
  int updates = 0, updatesBeforePump = -1;
  doc->OnPageChanged = [&](TdtpDocument*, TdtpPage*) { ++updates; };
  // A queued New frees every page while the loop is on the first one.
  host.onPump = [&] {
    updatesBeforePump = updates;
    doc->New();
  };
  EXPECT_TRUE(doc->DoAutoPageUpdate());
  // One page was done when the pump ran. New raises page events of its own, so a second pump would
  // have stored a higher number here.
  EXPECT_EQ(updatesBeforePump, 1);
  EXPECT_EQ(doc->GetPageCount(), 1);
  // A queued close frees the control itself.
  for (int i = 0; i < 2; ++i) doc->PageAdd(nullptr);
  for (int i = 0; i < 3; ++i) doc->GetPages(i)->SetIsThumbnailModified(true);
  // The document is destroyed inside its own AnimateTimer call. After the pump, nothing still
  // running there may touch a member.
  host.onPump = [&] { doc.reset(); };
  doc->AnimateTimer();
  // Shows that the pump did run; without it the document would still be there.
  EXPECT_EQ(doc, nullptr);
}

TEST(Document, BackgroundRefreshWaitsForQuietAndUpdatesFlaggedPages) {
  test::FakeHost host;
  TdtpDocument doc;
  doc.SetHost(&host);
  doc.PageAdd(nullptr);
  doc.SetAutoPageUpdate(true);
  doc.SetPageUpdateInterval(2000);
  doc.GetPages(1)->SetIsThumbnailModified(true);
  rtl::TManualTickCount clock;
  // Sets the tick from which the 2000 ms of quiet are counted.
  doc.SetModified(true);
  clock.Advance(1999);
  // At 1999 ms the refresh does nothing and leaves the flag for a later call.
  doc.DoAutoPageUpdate();
  EXPECT_TRUE(doc.GetPages(1)->GetIsThumbnailModified());
  clock.Advance(1);  // 2000 ms of quiet
  std::vector<TdtpPage*> updated;
  doc.OnPageChanged = [&](TdtpDocument*, TdtpPage* p) { updated.push_back(p); };
  int animations = 0;
  doc.OnAnimate = [&](TdtpDocument*) { ++animations; };
  // The host holds a single timer, and tick plays one beat of it.
  ASSERT_EQ(host.timers.size(), 1u);
  host.tick();
  // A new page has no thumbnail yet, so both are brought up to date, each followed by a pump.
  EXPECT_EQ(updated, (std::vector<TdtpPage*>{doc.GetPages(0), doc.GetPages(1)}));
  EXPECT_FALSE(doc.GetPages(0)->GetIsThumbnailModified());
  EXPECT_FALSE(doc.GetPages(1)->GetIsThumbnailModified());
  // One animation event for a beat, however many pages it refreshed.
  EXPECT_EQ(animations, 1);
  EXPECT_EQ(host.pumps, 2);
  host.tick();
  // Both flags were cleared, so the second beat refreshes no page but still animates.
  EXPECT_EQ(updated.size(), 2u);
  EXPECT_EQ(animations, 2);
}

TEST(Document, LocateFilenameAsksThroughTheHost) {
  test::FakeHost host;
  TdtpDocument doc;
  doc.SetHost(&host);
  std::string name = "C:\\pictures\\logo.png";
  host.dialogAnswer = vcl::mrNo;
  // The name is both input and result, and after a No it has to come back as it was. The question
  // shows only the file name without its folder, even for a path with backslashes.
  doc.LocateFilename(&doc, name);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(
      host.dialogs[0],
      "The original file logo.png could not be located on disk. Do you want to try and find it yourself?");
  EXPECT_EQ(name, "C:\\pictures\\logo.png");
  host.dialogAnswer = vcl::mrYes;
  host.pictureChoice = "/home/u/logo.png";
  doc.LocateFilename(&doc, name);
  // The picture dialog opens with the old path, and its answer replaces the name.
  EXPECT_EQ(host.openedWith, "C:\\pictures\\logo.png");
  EXPECT_EQ(name, "/home/u/logo.png");
  // A handler takes the place of the question, so the number of dialogs stays at 2.
  doc.OnLocateFilename = [](TdtpDocument*, std::string& n) { n = "handled"; };
  doc.LocateFilename(&doc, name);
  EXPECT_EQ(name, "handled");
  EXPECT_EQ(host.dialogs.size(), 2u);
}

TEST(Document, DocumentPropertiesAnnounceThemselves) {
  TdtpDocument doc;
  doc.PageAdd(nullptr);
  doc.GetPages(1)->SetMarginLeft(3);  // no longer a default page
  doc.SetModified(false);
  int changes = 0;
  doc.OnDocumentChanged = [&](TdtpDocument*) { ++changes; };
  doc.SetDefaultPageWidth(100);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(doc.GetModified());
  // A new default width reaches only pages that still follow the defaults. The second page left
  // them with its margin and keeps 210.
  EXPECT_FLOAT_EQ(doc.GetPages(0)->GetPageWidth(), 100);
  EXPECT_FLOAT_EQ(doc.GetPages(1)->GetPageWidth(), 210);
  // The same value again is no change and raises no event.
  doc.SetDefaultPageWidth(100);
  EXPECT_EQ(changes, 1);
  doc.SetGuideColor(vcl::clBlue);
  // The colour is handed on to the guides of the pages, also of one that is no longer a default
  // page.
  EXPECT_EQ(doc.GetPages(1)->GetPageGuides().GetGuideColor(), vcl::clBlue);
  EXPECT_EQ(changes, 1);  // a repaint only
  doc.SetRenderAtScreenRes(true);
  doc.SetScreenDpm(4);
  // While rendering follows the screen, the result is the screen's 4 pixels per mm and not the
  // stored DPI.
  EXPECT_FLOAT_EQ(doc.GetRenderDpm(), 4);
  doc.SetRenderDPI(600);
  // Setting a DPI also ends rendering at screen resolution; otherwise this would still be 4. 600
  // dpi is about 23.62 pixels per mm.
  EXPECT_NEAR(doc.GetRenderDpm(), 600 / 25.4, 1e-4);
  doc.SetModified(false);
  // A new thumbnail size makes the existing thumbnails out of date, so pages are flagged for a
  // refresh.
  doc.SetThumbnailWidth(100);
  EXPECT_TRUE(doc.GetPages(0)->GetModified());
  EXPECT_TRUE(doc.GetPages(1)->GetIsThumbnailModified());
  doc.SetUndoEnabled(false);
  EXPECT_FALSE(doc.GetUndoEnabled());
  doc.SetUndoEnabled(true);
  {
    TdtpDocument::TDisableUndoGuard off(doc);
    EXPECT_FALSE(doc.GetUndoEnabled());
  }
  // The guard turns undo on again when it leaves its block.
  EXPECT_TRUE(doc.GetUndoEnabled());
  int32_t before = doc.NextSessionRef();
  // Every call uses up a number, so even reading it for a comparison moves it on by 1.
  EXPECT_EQ(doc.NextSessionRef(), before + 1);
}

TEST(Document, ShapeToScreenGoesThroughTheView) {
  TdtpDocument doc;
  doc.SetScreenDpm(2);
  doc.SetWindowLeft(5);
  doc.SetWindowTop(-1);
  TdtpPage* page = doc.GetCurrentPage();
  // The shape's corner lies at 10 + 1 = 11 and 20 + 2 = 22 in the document. Less the window's 5
  // and -1, times 2 pixels per mm, that is (12, 46) on the screen.
  page->AdjustLeftTop(10, 20);
  page->ShapeAdd(box(1, 2, 10, 10));
  TdtpShape* s = page->GetShapes(0);
  const TFloatPoint p = s->ShapeToScreen({0, 0});
  EXPECT_FLOAT_EQ(p.X, (11 - 5) * 2);
  EXPECT_FLOAT_EQ(p.Y, (22 + 1) * 2);
  // The same screen point taken back has to give the shape's own corner.
  const TFloatPoint back = s->ScreenToShape(TPoint{12, 46});
  EXPECT_NEAR(back.X, 0, 1e-5);
  EXPECT_NEAR(back.Y, 0, 1e-5);
  // A move is a distance, so only the scale applies and no origin is taken off: 4 / 2 = 2 and -2 /
  // 2 = -1.
  const TFloatPoint move = s->ScreenToShapeMove(TPoint{4, -2});
  EXPECT_FLOAT_EQ(move.X, 2);
  EXPECT_FLOAT_EQ(move.Y, -1);
  EXPECT_FLOAT_EQ(s->GetScreenDpm(), 2);
}

}  // namespace
}  // namespace vistrel
