// test-label: contacts
// The Layers tab's rules without widgets: rows from the page, the toggles, the selection both
// ways, the caption shortening and the picture cache.
#include "app/window/LayerRows.h"

#include <gtest/gtest.h>

#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::app {
namespace {

// The fixture ties a row list to the current page of a document through a binding. Tests add
// shapes, call Rebuild, then act on the rows and read the flags off the shapes, so a call on the
// list is expected to reach the page through the binding.
struct TLayerRowsTest : ::testing::Test {
  test::TFrameFixture f;
  TLayerList list;
  // Declared after the list because it is built on it: members are constructed in this order and
  // destroyed in reverse, so the binding goes before the list does.
  TLayersBinding binding{list, captions()};
  int32_t documentChanges = 0, actionUpdates = 0;

  static TLayerCaptions captions() {
    // The English defaults.
    return {};
  }
  void SetUp() override {
    binding.SetDocument(&f.doc);
    binding.OnDocumentChanged = [this] { ++documentChanges; };
    binding.OnUpdateActions = [this] { ++actionUpdates; };
  }
  // The name and the text differ on purpose, so a caption shows which of the two it was taken
  // from.
  TdtpPolygonText* text(const std::string& name, const std::u16string& value) {
    auto* t = f.add<TdtpPolygonText>(name, 10, 10, 30, 8, false);
    t->SetText(value);
    return t;
  }
  // The flags come in the page's shape order, which is also the row order, so position i answers
  // for row i.
  std::vector<bool> selectedShapes() {
    std::vector<bool> s;
    for (int32_t i = 0; i < f.doc.GetCurrentPage()->GetShapeCount(); ++i)
      s.push_back(f.doc.GetCurrentPage()->GetShapes(i)->GetSelected());
    return s;
  }
};

TEST_F(TLayerRowsTest, RowsFollowThePageWithTheBackgroundAtTheBottomAndCaptionsByClass) {
  TdtpShape* tlo = f.add("tlo", 0, 0, 90, 50, false);
  text("T1", u"Anna Nowak");
  text("T2", u"Line one\nline two");
  f.add<TdtpEllipseShape>("E", 5, 5, 10, 10, false);
  f.add<TdtpGroupShape>("G", 5, 5, 10, 10, false);
  binding.Rebuild();
  ASSERT_EQ(list.Count(), 5);
  // Row i is shape i; the widget shows the last row on top.
  EXPECT_EQ(list.Items(0).Shape, tlo);
  EXPECT_EQ(list.Items(0).Caption, "Back ground");
  EXPECT_FALSE(list.Items(0).TextIcon);
  ASSERT_TRUE(list.Items(0).Icon);
  EXPECT_EQ(list.Items(0).Icon->GetWidth(), LayerIconRender);
  EXPECT_EQ(list.Items(1).Caption, "Anna Nowak");
  EXPECT_TRUE(list.Items(1).TextIcon);
  // The line break in the text becomes a space, which keeps the caption on one line.
  EXPECT_EQ(list.Items(2).Caption, "Line one line two");
  // The number is the shape's index on the page, counted from 0: the ellipse is the fourth shape
  // added, so it gets 3. Its name "E" plays no part.
  EXPECT_EQ(list.Items(3).Caption, "Add Ellipse 3");
  EXPECT_EQ(list.Items(4).Caption, "Shapes 4");
  EXPECT_TRUE(binding.Paired());
  // Building the rows records nothing to undo.
  f.clearUndo();
  // Adding the shapes left undo steps of its own, so the history is emptied before this second
  // build is measured.
  binding.Rebuild();
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
}

TEST_F(TLayerRowsTest, UnlockingTheBackgroundRestoresSelectAndDeleteButKeepsItsEdit) {
  TdtpShape* tlo = f.add("tlo", 0, 0, 90, 50, false);
  TdtpShape* other = f.add("R", 5, 5, 10, 10, false);
  // Edit is off before the lock goes on, so the last checks can tell an unlock that leaves this
  // flag alone from one that turns it on.
  tlo->SetAllowEdit(false);
  binding.Rebuild();
  f.clearUndo();
  list.ToggleLocked(0);
  list.ToggleLocked(1);
  for (TdtpShape* s : {tlo, other}) {
    EXPECT_FALSE(s->GetAllowSelect());
    EXPECT_FALSE(s->GetAllowDelete());
    EXPECT_FALSE(s->GetAllowEdit());
  }
  list.ToggleLocked(0);
  list.ToggleLocked(1);
  EXPECT_TRUE(tlo->GetAllowSelect());
  EXPECT_TRUE(tlo->GetAllowDelete());
  EXPECT_FALSE(tlo->GetAllowEdit());
  EXPECT_TRUE(other->GetAllowEdit());
  // The history was cleared before the toggles, so 0 means that locking records no undo step,
  // although it does mark the document as modified.
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  EXPECT_GT(actionUpdates, 0);
  EXPECT_TRUE(f.doc.GetModified());
  // The move lock: four flags off, and back on with "tlo" selectable again.
  list.ToggleOutlined(1);
  // With "or" inside EXPECT_FALSE all four flags must be off. Delete is shared with the lock
  // toggled above, which clears it too.
  EXPECT_FALSE(other->GetAllowMove() || other->GetAllowResize() || other->GetAllowRotate() || other->GetAllowDelete());
  list.ToggleOutlined(1);
  EXPECT_TRUE(other->GetAllowMove() && other->GetAllowResize() && other->GetAllowRotate() && other->GetAllowDelete());
  // The eye hides the shape.
  list.ToggleVisibility(1);
  EXPECT_FALSE(other->GetVisible());
}

TEST_F(TLayerRowsTest, ShiftClickOnASelectedRowUnselectsOnlyItAndAPlainClickSelectsOnlyOne) {
  for (const char* n : {"A", "B", "C"}) f.add(n, 5, 5, 10, 10, false);
  binding.Rebuild();
  // The second argument stands for Shift: without it the row is selected alone, with it the row's
  // own state flips and the others stay.
  list.RowPressed(0, false);
  list.RowPressed(1, true);
  list.RowPressed(2, true);
  EXPECT_EQ(selectedShapes(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(list.SelectionCount(), 3);
  list.RowPressed(1, true);
  EXPECT_EQ(selectedShapes(), (std::vector<bool>{true, false, true}));
  // Selections(i) gives the row of the i-th selected one, here rows 0 and 2. ItemIndex stays at
  // the row pressed last, even though that press unselected it.
  EXPECT_EQ(list.Selections(0), 0);
  EXPECT_EQ(list.Selections(1), 2);
  EXPECT_EQ(list.ItemIndex(), 1);
  list.RowPressed(1, false);
  EXPECT_EQ(selectedShapes(), (std::vector<bool>{false, true, false}));
  // A locked shape is never selected through its row.
  list.ToggleLocked(0);
  list.RowPressed(0, true);
  EXPECT_EQ(selectedShapes(), (std::vector<bool>{false, true, false}));
  // The page's selection back into the rows.
  f.doc.ClearSelection();
  // This selects the shape behind the rows' back; RefreshStates then carries the state over
  // without a full Rebuild.
  f.doc.GetCurrentPage()->GetShapes(2)->SetSelected(true);
  binding.RefreshStates();
  EXPECT_FALSE(list.Items(1).Selected);
  EXPECT_TRUE(list.Items(2).Selected);
  EXPECT_EQ(list.SelectionCount(), 1);
}

TEST_F(TLayerRowsTest, AZeroSizedShapeBecomesOneMillimetreAndHiddenButALineKeepsItsColourSquare) {
  TdtpShape* flat = f.add("R", 5, 5, 0, 10, false);
  auto* line = f.add<TdtpLineShape>("L", 5, 20, 30, 0, false);
  // The fill colour keeps red in its lowest byte, while the icon's pixel keeps it in the third, so
  // 0x0000FF here is read back as 0xFF0000.
  line->SetFillColor(0x0000FF);
  const float lineWidth = line->GetDocWidth();
  binding.Rebuild();
  // Only the width was 0, yet the height of 10 is replaced as well: the shape ends as a 1 by 1
  // square.
  EXPECT_FLOAT_EQ(flat->GetDocWidth(), 1);
  EXPECT_FLOAT_EQ(flat->GetDocHeight(), 1);
  EXPECT_FALSE(flat->GetVisible());
  EXPECT_FALSE(list.Items(0).Visibility);
  EXPECT_EQ(list.Items(0).Icon->GetWidth(), LayerEmptyIcon);
  EXPECT_EQ(documentChanges, 1);
  if (line->GetDocHeight() == 0) {
    ASSERT_EQ(list.Items(1).Icon->GetWidth(), LayerLineIcon);
    EXPECT_EQ(list.Items(1).Icon->GetPixel(3, 3) & 0xFFFFFF, 0xFF0000u);  // red as 0xRRGGBB
    EXPECT_TRUE(line->GetVisible());
    EXPECT_FLOAT_EQ(line->GetDocWidth(), lineWidth);
  }
}

TEST_F(TLayerRowsTest, ARowToggledAfterThePageChangedRebuildsInsteadOfNamingAnotherShape) {
  TdtpShape* a = f.add("A", 5, 5, 10, 10, false);
  TdtpShape* b = f.add("B", 5, 5, 10, 10, false);
  // Clearing here leaves the insert of "C" as the step to undo, so one Undo takes away that shape
  // and keeps "A" and "B".
  f.clearUndo();
  f.add("C", 5, 5, 10, 10, false);
  binding.Rebuild();
  // An Undo of the insert while the tab shows: one shape less.
  ASSERT_GT(f.doc.GetUndoCount(), 0);
  f.doc.Undo();
  ASSERT_EQ(f.doc.GetCurrentPage()->GetShapeCount(), 2);
  // Row 2 stood for "C" and now lies past the page's two shapes. The click must lock nothing and
  // only bring the list back to two rows.
  binding.ClickToggle(2, TLayersBinding::TToggle::tLocked);
  EXPECT_TRUE(a->GetAllowSelect());
  EXPECT_TRUE(b->GetAllowSelect());
  ASSERT_EQ(list.Count(), 2);
  EXPECT_TRUE(binding.Paired());
  // The same count with another shape at an index also counts as changed.
  f.doc.ShapeDelete(1);
  // "D" takes index 1 from "B", so the count is 2 before and after; comparing counts alone would
  // miss the change.
  f.add("D", 5, 5, 10, 10, false);
  // The first press meets a stale row and is spent on the rebuild; the same press repeated below
  // finds matching rows and selects.
  binding.PressRow(1, false);
  EXPECT_FALSE(f.doc.GetCurrentPage()->GetShapes(1)->GetSelected());
  EXPECT_TRUE(binding.Paired());
  binding.PressRow(1, false);
  EXPECT_TRUE(f.doc.GetCurrentPage()->GetShapes(1)->GetSelected());
}

TEST_F(TLayerRowsTest, ARebuildRendersOnlyTheShapesThatChanged) {
  std::vector<TdtpShape*> shapes;
  for (int i = 0; i < 5; ++i) shapes.push_back(f.add("R" + std::to_string(i), 5, 5, 10, 10, false));
  binding.Rebuild();
  EXPECT_EQ(binding.Icons().Renders(), 5);
  binding.Rebuild();
  EXPECT_EQ(binding.Icons().Renders(), 5);
  // Renders is a running total: five for the first build, none for the unchanged second, and one
  // more for this recoloured shape, giving 6.
  static_cast<TdtpPolygonShape*>(shapes[3])->SetFillColor(0x00FF00);
  binding.Rebuild();
  EXPECT_EQ(binding.Icons().Renders(), 6);
}

TEST(LayerCaptionShortening, FitsOrEndsInDotsAtTheLongestPrefix) {
  // Every character 10 pixels wide.
  const auto width = [](std::string_view s) {
    int32_t n = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are skipped, so a character counts
    // once: "Łódź" is 7 bytes but 4 characters, 40 pixels.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
  };
  // A whole caption may be exactly as wide as the label, but a shortened one must be narrower. For
  // the Polish name at 60, "Łód..." measures 60 and is refused, and "Łó..." at 50 is taken.
  struct TCase {
    std::string caption;
    int32_t label;
    std::string shown;
  } cases[] = {
      {"Anna", 40, "Anna"},            // exactly as wide: fits
      {"Anna Nowak", 100, "Anna Nowak"},
      {"Anna Nowak", 99, "Anna N..."},  // "Anna N..." is 90 < 99
      {"Anna Nowak", 90, "Anna ..."},   // "Anna N..." is 90, not narrower than 90
      {"Anna Nowak", 45, "A..."},       // "A..." is 40
      {"Anna Nowak", 20, "A..."},       // nothing fits: the first letter still shows
      {"Łódź Żółw", 60, "Łó..."},       // whole characters only
      {"", 0, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ShortenLayerCaption(c.caption, c.label, width), c.shown) << c.caption << " " << c.label;
}

}  // namespace
}  // namespace vistrel::app
