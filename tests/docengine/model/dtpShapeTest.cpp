// test-label: spine
#include "docengine/model/dtpShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "tests/docengine/ShapeTestHelpers.h"

namespace vistrel {
namespace test_shapes {

// Stand-ins for classes of the shape layer, named as the base looks for them.
class TdtpPlaceHolder : public TdtpShape {
  VISTREL_SHAPE_CLASS();
};
VISTREL_SHAPE_CLASS_IMPL(TdtpPlaceHolder, TdtpShape)

class TdtpTestShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  // Handles in the second style's places, enough for the drag transform.
  void MakeHandles() {
    // The handle positions come from the box size at the time of the call, so tests set the bounds
    // first and call this afterwards. A later resize does not move them.
    FHandles = std::make_unique<TdtpHandlePainter>();
    // Ten handles are made but the loop fills only 0 to 8; the last keeps whatever the painter
    // gave it.
    FHandles->SetHandleCount(10);
    const float W = GetDocWidth(), H = GetDocHeight();
    const TFloatPoint pos[9] = {{0, 0},     {W / 2, 0}, {W, 0},     {W, H / 2}, {W, H},
                                {W / 2, H}, {0, H},     {0, H / 2}, {W / 2, -2}};
    // Same order as the positions: clockwise from the top left corner, then the rotation handle.
    // The drag tests rely on the indices, 4 for the right bottom corner and 8 for rotation.
    const THitTestInfo codes[9] = {htLT, htTop, htRT, htRight, htRB, htBottom, htLB, htLeft, htRotate};
    for (int i = 0; i < 9; ++i) {
      FHandles->GetHandles(i)->Pos = pos[i];
      FHandles->GetHandles(i)->HitTest = codes[i];
    }
  }
};
VISTREL_SHAPE_CLASS_IMPL(TdtpTestShape, TdtpShape)

class TdtpPictureLike : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  // Reports one name of the temporary form and one ordinary name, so that a test can see which of
  // the two streams goes when the shape is deleted. The base then adds its own names to the same
  // list.
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    names.push_back("TMP1234567.vez");
    names.push_back("logo.png");
    TdtpShape::AddArchiveResourceNames(names);
  }
};
VISTREL_SHAPE_CLASS_IMPL(TdtpPictureLike, TdtpShape)

}  // namespace test_shapes

namespace {

using test_shapes::TdtpPlaceHolder;
using test_shapes::TdtpTestShape;

using test::box;

// Lets a test switch the loading state by hand, without reading a document from a stream.
class LoadingDocument : public TdtpDocument {
 public:
  void SetLoading(bool v) { FIsLoading = v; }
};

TEST(ShapeRegistry, ExactNamesAndFallback) {
  // Only TdtpTestShape is registered here. TdtpPlaceHolder has to stay unregistered, because the
  // loop below expects its name to fall back to the base class.
  RegisterShapeClass(TdtpTestShape::StaticClass());
  RegisterShapeClass(TdtpTestShape::StaticClass());  // ignored the second time
  EXPECT_EQ(ShapeClassByName("TdtpShape"), TdtpShape::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpPage"), TdtpPage::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpTestShape"), TdtpTestShape::StaticClass());
  // Other letter case, an unregistered class and nonsense all give the base class.
  for (const char* name : {"tdtppage", "TDTPPAGE", "TdtpPlaceHolder", "TdtpTextBaseShape", "", "Page"})
    EXPECT_EQ(ShapeClassByName(name), TdtpShape::StaticClass()) << name;
  // Creating through the class found by name must give an object of the derived class, not a plain
  // TdtpShape. Inheritance is then checked in both directions: a page is a shape, but a shape is
  // no page.
  auto page = ShapeClassByName("TdtpPage")->Create();
  EXPECT_EQ(page->ClassName(), "TdtpPage");
  EXPECT_TRUE(page->InheritsFrom("TdtpShape"));
  EXPECT_FALSE(TdtpShape().InheritsFrom("TdtpPage"));
}

TEST(ShapeChildren, ClearStopsAtThePlaceholderShapeClearDoesNot) {
  // The placeholder class is set through a free function rather than on the group, so it outlives
  // the group and is set back to null at the end of the test.
  SetPlaceholderClass(TdtpPlaceHolder::StaticClass());
  TdtpShape group;
  group.CreatePlaceholder();
  ASSERT_EQ(group.GetShapeCount(), 1);
  TdtpShape* holder = group.GetShapes(0);
  EXPECT_EQ(holder->ClassName(), "TdtpPlaceHolder");
  EXPECT_TRUE(holder->GetAutoCreated());
  EXPECT_FLOAT_EQ(holder->GetDocWidth(), 40);
  EXPECT_FLOAT_EQ(holder->GetDocHeight(), 30);
  // Adding the placeholder also turns the parent into a group and gives it the placeholder's width
  // of 40.
  EXPECT_TRUE(group.GetGrouped());
  EXPECT_FLOAT_EQ(group.GetDocWidth(), 40);
  EXPECT_EQ(holder->GetAnchors(), (TShapeAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock}));
  // Hiding leaves the placeholder in the list; it is still counted among the children that Clear
  // meets below.
  group.ShowPlaceholder(false);
  EXPECT_FALSE(holder->GetVisible());
  group.ShapeAdd(box(1, 1, 5, 5));
  group.ShapeAdd(box(2, 2, 5, 5));
  // Three children are present here: the hidden placeholder and two boxes. Clear removes the boxes
  // and keeps the very same placeholder object, while ShapeClear further down empties the list
  // completely.
  group.Clear();
  ASSERT_EQ(group.GetShapeCount(), 1);
  EXPECT_EQ(group.GetShapes(0), holder);
  group.ShapeAdd(box(1, 1, 5, 5));
  group.ShapeClear();
  EXPECT_EQ(group.GetShapeCount(), 0);
  SetPlaceholderClass(nullptr);
}

TEST(ShapeChildren, ListOperationsAnswerQuietlyOutOfRange) {
  TdtpShape parent;
  EXPECT_EQ(parent.ShapeAdd(nullptr), -1);
  EXPECT_EQ(parent.ShapeRemove(nullptr), -1);
  EXPECT_EQ(parent.ShapeAdd(box(0, 0, 1, 1)), 0);
  EXPECT_EQ(parent.ShapeAdd(box(0, 0, 2, 2)), 1);
  // Inserting at 0 pushes the others back, so the order by size is now 3, 1, 2.
  parent.ShapeInsert(0, box(0, 0, 3, 3));
  // Insertion is the exception to the quiet answers: a bad index throws, and the count of 3
  // checked below shows that nothing was added.
  EXPECT_THROW(parent.ShapeInsert(9, box(0, 0, 3, 3)), rtl::EListError);
  EXPECT_EQ(parent.GetShapes(3), nullptr);
  EXPECT_EQ(parent.GetShapes(-1), nullptr);
  parent.ShapeDelete(7);
  // One valid index is not enough: with 5 out of range the exchange leaves both the list and its
  // count alone.
  parent.ShapeExchange(0, 5);
  EXPECT_EQ(parent.GetShapeCount(), 3);
  TdtpShape* a = parent.GetShapes(0);
  // Swaps the boxes of size 3 and 2. The moved shape reports its new index, 2, and keeps its
  // parent.
  parent.ShapeExchange(0, 2);
  EXPECT_EQ(parent.GetShapes(2), a);
  EXPECT_EQ(a->GetIndex(), 2);
  EXPECT_EQ(a->GetParent(), &parent);
  // The result is the index the shape had before it was removed, not the new count.
  EXPECT_EQ(parent.ShapeRemove(a), 2);
  EXPECT_EQ(parent.GetShapeCount(), 2);
  // This shape lives on the stack and was never added, so the parent must answer -1 and leave it
  // alone.
  TdtpShape stranger;
  EXPECT_EQ(parent.ShapeRemove(&stranger), -1);
  EXPECT_EQ(parent.ShapeIndexOf(&stranger), -1);
}

TEST(ShapeChildren, DeletingDropsTemporaryArchiveStreamsExtractingKeepsThem) {
  TdtpDocument doc;
  TsdStorage& archive = doc.GetArchive();
  rtl::TMemoryStream bytes;
  bytes.WriteString("picture");
  // Both streams exist before the shape is added, so what is missing at the end was removed by the
  // deletion.
  for (const char* name : {"TMP1234567.vez", "logo.png"}) archive.StreamWrite(name, bytes);
  TdtpPage* page = doc.GetCurrentPage();
  page->ShapeAdd(std::make_unique<test_shapes::TdtpPictureLike>());
  // Extraction hands ownership to the caller, who may put the shape back, as happens next. Its
  // streams must therefore survive, or the reinserted shape would have lost its data.
  auto kept = page->ShapeExtract(page->GetShapes(0));
  EXPECT_TRUE(archive.StreamExists("TMP1234567.vez"));
  page->ShapeAdd(std::move(kept));
  // The shape names both streams, yet only the one with the temporary name is dropped. Being
  // listed by a deleted shape is not enough to remove a stream such as logo.png.
  page->ShapeDelete(0);
  EXPECT_FALSE(archive.StreamExists("TMP1234567.vez"));
  EXPECT_TRUE(archive.StreamExists("logo.png"));
}

TEST(ShapeChildren, ExtractingAShapeOfAnotherParentDoesNothing) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  TdtpShape other;
  other.ShapeAdd(box(0, 0, 5, 5));
  TdtpShape* foreign = other.GetShapes(0);
  page->ShapeAdd(box(0, 0, 5, 5));
  // Cleared after the setup, so a modified flag seen later can only come from the refused
  // extractions.
  doc.SetModified(false);
  int changes = 0;
  page->OnChange = [&](TdtpShape*) { ++changes; };
  // Selected beforehand to show that a refused extraction does not even touch the selection of the
  // shape it was given.
  foreign->SetSelected(true);
  EXPECT_EQ(page->ShapeExtract(foreign), nullptr);
  EXPECT_EQ(page->ShapeExtract(nullptr), nullptr);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(doc.GetModified());
  EXPECT_EQ(foreign->GetParent(), &other);
  EXPECT_TRUE(foreign->GetSelected());
  EXPECT_EQ(page->GetShapeCount(), 1);
}

TEST(ShapeNotification, OneEventForAnUpdateAndNoneForUnchangedValues) {
  TdtpShape s;
  int changes = 0;
  s.OnChange = [&](TdtpShape* sender) {
    EXPECT_EQ(sender, &s);
    ++changes;
  };
  s.SetName("a");
  s.SetTag(1);
  EXPECT_EQ(changes, 2);
  // Setting the value a property already has raises no event, so the count stays at 2. The
  // comparison covers names, tags, anchors and visibility.
  s.SetName("a");
  s.SetTag(1);
  s.SetAnchors(s.GetAnchors());
  s.SetVisible(true);
  EXPECT_EQ(changes, 2);
  s.SetName("A");  // case matters
  EXPECT_EQ(changes, 3);
  {
    // The guard and the explicit BeginUpdate nest two deep. The inner EndUpdate only brings the
    // count down to one, so the three changes stay silent until the guard is destroyed at the
    // closing brace, which raises a single event and takes the counter from 3 to 4.
    TdtpShape::TUpdateGuard update(s);
    s.BeginUpdate();
    s.SetName("b");
    s.SetTag(2);
    s.SetAnchors(TShapeAnchors{saRightLock});
    s.EndUpdate();
    EXPECT_EQ(changes, 3);
  }
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(s.GetModified());
}

TEST(ShapeNotification, EndUpdateWithoutBeginUpdate) {
  TdtpShape s;
  // Has to exist before the faulty call, because it counts the assertion that EndUpdate raises
  // along with the exception.
  rtl::TSafeAssertCatcher catcher;
  try {
    s.EndUpdate();
    FAIL();
  } catch (const EdtpError& e) {
    EXPECT_STREQ(e.what(), "EndUpdate called more often than BeginUpdate");
  }
  // The failed call must not leave the count at -1, or a following BeginUpdate would only bring it
  // back to 0 and hold nothing back.
  EXPECT_EQ(s.GetUpdateCount(), 0);  // the next bracket works as it should
  EXPECT_EQ(catcher.Count(), 1);
}

TEST(ShapeNotification, LoadingSuppressesEverything) {
  LoadingDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->ShapeAdd(box(0, 0, 5, 5));
  TdtpShape* s = page->GetShapes(0);
  // Building the page may already have set these flags, so both are cleared before loading starts.
  doc.SetModified(false);
  page->SetModified(false);
  int shapeEvents = 0, changes = 0;
  doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++shapeEvents; };
  s->OnChange = [&](TdtpShape*) { ++changes; };
  doc.SetLoading(true);
  s->SetName("x");
  s->SetDocLeft(3);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(shapeEvents, 0);
  EXPECT_FALSE(s->GetModified());
  EXPECT_FALSE(doc.GetModified());
  // Changes made while loading are dropped, not saved up: after the flag goes off, one new name
  // gives exactly one event on the shape and one on the document. That same change also marks the
  // page and the document as modified.
  doc.SetLoading(false);
  s->SetName("y");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(shapeEvents, 1);
  EXPECT_TRUE(page->GetModified());
  EXPECT_TRUE(doc.GetModified());
}

TEST(ShapeNotification, ModifiedFalseReachesEveryChild) {
  TdtpShape parent;
  parent.ShapeAdd(box(0, 0, 1, 1));
  parent.GetShapes(0)->ShapeAdd(box(0, 0, 1, 1));
  TdtpShape* grandChild = parent.GetShapes(0)->GetShapes(0);
  // The flag works in both directions. Setting it on a grandchild shows at the top, and clearing
  // it at the top reaches down through every level.
  grandChild->SetModified(true);
  EXPECT_TRUE(parent.GetModified());
  parent.SetModified(false);
  EXPECT_FALSE(grandChild->GetModified());
}

TEST(ShapeSession, AReinsertedShapeTakesANewReference) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  EXPECT_EQ(page->GetSessionRef(), 1);
  auto group = box(0, 0, 10, 10);
  // The child is added while the group still belongs to no document, so its reference and document
  // must come from adding the group as a whole.
  group->ShapeAdd(box(0, 0, 1, 1));
  TdtpShape* child = group->GetShapes(0);
  TdtpShape* g = group.get();
  page->ShapeAdd(std::move(group));
  // Kept for comparison, since the page hands out fresh references later. The page itself holds 1,
  // so the shapes on it start above that.
  const int32_t first = g->GetSessionRef();
  const int32_t childFirst = child->GetSessionRef();
  EXPECT_GT(first, 1);
  EXPECT_NE(childFirst, first);
  EXPECT_EQ(g->GetDocument(), &doc);
  EXPECT_EQ(child->GetDocument(), &doc);
  // Leaving the page cuts the document link for the whole subtree, not just for the shape taken
  // out. The raw pointers stay valid because the extracted pointer owns the group, and the group
  // owns the child.
  std::unique_ptr<TdtpShape> taken = page->ShapeExtract(g);
  ASSERT_EQ(taken.get(), g);
  EXPECT_EQ(g->GetDocument(), nullptr);
  EXPECT_EQ(child->GetDocument(), nullptr);
  EXPECT_EQ(g->GetParent(), nullptr);
  page->ShapeAdd(std::move(taken));
  // References are not reused: a shape that comes back gets a higher number than before, and so
  // does its child, so an old reference cannot point at the reinserted shape.
  EXPECT_GT(g->GetSessionRef(), first);
  EXPECT_GT(child->GetSessionRef(), childFirst);
  EXPECT_NE(g->GetSessionRef(), child->GetSessionRef());
}

TEST(ShapeGeometry, AnchorTable) {
  struct Case {
    TShapeAnchors anchors;
    bool parentResizes;
    float left, width;
  };
  // The group grows from 100 to 150 around a child at 10 with width 20, which leaves 70 on its
  // right. A right lock keeps the 70: 150 - 70 - 20 = 60. Both locks stretch the width to 150 - 10
  // - 70 = 70. A proportional position scales the centre, 20 to 30, so an unchanged width starts
  // at 20. saDefault overrides the locks beside it and scales position and size.
  const Case cases[] = {
      {{saLeftLock, saTopLock}, true, 10, 20},
      {{saRightLock}, true, 60, 20},
      {{saLeftLock, saRightLock}, true, 10, 70},
      {{saPosXProp, saSizeXProp}, true, 15, 30},
      {{saPosXProp}, true, 20, 20},
      {{saRightLock, saSizeXProp}, true, 50, 30},
      {{}, true, 10, 20},
      {{saDefault, saLeftLock, saTopLock}, true, 15, 30},
      {{saDefault}, false, 20, 20},  // a parent that may not resize moves its children but keeps their size
  };
  for (const Case& c : cases) {
    TdtpShape group;
    group.SetDocBounds(0, 0, 100, 50);
    group.SetAllowResize(c.parentResizes);
    group.ShapeAdd(box(10, 5, 20, 10));
    TdtpShape* child = group.GetShapes(0);
    child->SetAnchors(c.anchors);
    // Grouping comes after the child and its anchors are set up and before the resize, so that
    // only the step from 100 to 150 is measured against the anchors.
    group.SetGrouped(true);
    group.SetDocBounds(0, 0, 150, 50);
    // The group takes its new width even in the row where resizing is not allowed; in SetDocBounds
    // that flag only changes how the children follow.
    EXPECT_FLOAT_EQ(group.GetDocWidth(), 150);
    EXPECT_NEAR(child->GetDocLeft(), c.left, 1e-4) << c.anchors.Bits();
    EXPECT_NEAR(child->GetDocWidth(), c.width, 1e-4) << c.anchors.Bits();
    EXPECT_NEAR(child->GetDocTop(), 5, 1e-4);
  }
}

TEST(ShapeGeometry, AnchorsOnAParentOfSizeZero) {
  // The group has no size yet when the child is added, so there is no old width to scale from.
  // Instead of dividing by zero, the child takes the full new width of 80 and starts at 0, despite
  // its left lock at 10.
  TdtpShape group;
  group.ShapeAdd(box(10, 5, 20, 10));
  TdtpShape* child = group.GetShapes(0);
  child->SetAnchors(TShapeAnchors{saLeftLock, saSizeXProp});
  group.SetGrouped(true);
  group.SetDocBounds(0, 0, 80, 40);
  EXPECT_FLOAT_EQ(child->GetDocLeft(), 0);
  EXPECT_FLOAT_EQ(child->GetDocWidth(), 80);
}

TEST(ShapeGeometry, ARotatedChildKeepsItsAngleWhenItsGroupResizes) {
  TdtpShape group;
  group.SetDocBounds(0, 0, 100, 50);
  group.ShapeAdd(box(10, 10, 20, 10));
  TdtpShape* child = group.GetShapes(0);
  child->SetDocAngle(30);
  group.SetGrouped(true);
  // Both sides double, so the child's width goes from 20 to 40 while its angle of 30 is left as it
  // was.
  group.SetDocBounds(0, 0, 200, 100);
  EXPECT_FLOAT_EQ(child->GetDocAngle(), 30);
  EXPECT_NEAR(child->GetDocWidth(), 40, 1e-4);
}

TEST(ShapeGeometry, AngleNormalisation) {
  // The result has to lie in the half-open range from 0 to 360. The hard case is -1e-6: adding 360
  // rounds to exactly 360 in a float, which is outside the range, so it must become 0. At -1e-3
  // the sum is still representable below 360.
  const std::pair<float, float> cases[] = {{370, 10},          {-30, 330},       {360, 0},
                                           {720, 0},           {-360, 0},        {-1e-6f, 0},
                                           {-1e-3f, 359.999f}, {359.5f, 359.5f}, {1e-7f, 1e-7f}};
  for (auto [in, want] : cases) {
    TdtpShape s;
    s.SetDocAngle(in);
    EXPECT_GE(s.GetDocAngle(), 0.0f) << in;
    EXPECT_LT(s.GetDocAngle(), 360.0f) << in;
    EXPECT_NEAR(s.GetDocAngle(), want, 1e-3) << in;
  }
  TdtpShape s;
  s.SetDocAngle(90);
  int changes = 0;
  s.OnChange = [&](TdtpShape*) { ++changes; };
  s.SetDocAngle(90);
  EXPECT_EQ(changes, 0);
  EXPECT_NEAR(s.ShapeToParent({1, 0}).X, 0, 1e-6);
  EXPECT_NEAR(s.ShapeToParent({1, 0}).Y, -1, 1e-6);  // counter-clockwise on the screen
}

TEST(ShapeGeometry, ConstraintTable) {
  struct Case {
    TFloatSizeConstraint c;
    bool allowResize;
    float ratio;  // > 0: keep this aspect; 0: keep aspect with a ratio of 0; -1: no aspect
    float w, h;
    float wantW, wantH;
    bool answer;
  };
  // The limits stand in the order minimum height, minimum width, maximum height, maximum width,
  // and 0 means no limit, though a size never falls below 0.1. With aspect 2 the request shrinks
  // to fit, so 100 x 10 gives 20 x 10 and 10 x 100 gives 10 x 5. A minimum then enlarges both
  // sides: a minimum height of 40 turns 20 x 10 into 80 x 40.
  const Case cases[] = {
      {{0, 10, 0, 0}, true, -1, 5, 5, 10, 5, true},
      {{0, 0, 0, 0}, true, -1, 0.05f, 0.05f, 0.1f, 0.1f, true},
      {{0, 0, 0, 30}, true, -1, 50, 5, 30, 5, true},
      {{8, 0, 12, 0}, true, -1, 5, 15, 5, 12, true},
      {{8, 0, 12, 0}, true, -1, 5, 3, 5, 8, true},
      {{0, 0, 0, 0}, false, -1, 50, 50, 20, 10, false},
      {{0, 0, 0, 0}, true, 2, 100, 10, 20, 10, true},
      {{0, 0, 0, 0}, true, 2, 10, 100, 10, 5, true},
      {{0, 30, 0, 0}, true, 2, 10, 100, 30, 15, true},
      {{40, 0, 0, 0}, true, 2, 100, 10, 80, 40, true},
      // A ratio of 0 keeps no aspect instead of collapsing the width.
      {{0, 0, 0, 0}, true, 0, 50, 10, 50, 10, true},
  };
  for (const Case& c : cases) {
    TdtpShape s;
    s.SetDocBounds(0, 0, 20, 10);
    // The getter returns a reference, so this assignment changes the shape's own limits.
    s.GetConstraints() = c.c;
    s.SetAllowResize(c.allowResize);
    // A box of height 0 has no usable aspect, and fixing it stores 0. The shape under test is
    // fixed while flat and only then given its height of 10, so it enters ConstrainSize with that
    // stored 0.
    if (c.ratio == 0) {
      TdtpShape flat;
      flat.SetDocBounds(0, 0, 20, 0);
      flat.FixAspectRatio();
      EXPECT_EQ(flat.GetAspectRatio(), 0.0f);
      s.SetDocBounds(0, 0, 20, 0);
      s.FixAspectRatio();
      s.SetDocBounds(0, 0, 20, 10);
    } else if (c.ratio > 0) {
      // The box gets the wanted proportions before the aspect is switched on, since the ratio is
      // taken from the box.
      s.SetDocBounds(0, 0, 10 * c.ratio, 10);
      s.SetPreserveAspect(true);
      s.SetDocBounds(0, 0, 20, 10);
    }
    float w = c.w, h = c.h;
    // The sizes are passed by reference and corrected in place. The answer is false only for the
    // shape that may not be resized, which gets its current 20 x 10 back.
    EXPECT_EQ(s.ConstrainSize(w, h), c.answer);
    EXPECT_NEAR(w, c.wantW, 1e-5) << c.w << "x" << c.h << " ratio " << c.ratio;
    EXPECT_NEAR(h, c.wantH, 1e-5) << c.w << "x" << c.h << " ratio " << c.ratio;
  }
}

TEST(ShapeGeometry, PositionOfAShapeThatMayNotMove) {
  TdtpShape s;
  s.SetDocBounds(5, 6, 20, 10);
  s.SetAllowMove(false);
  // The size is unchanged, so this is a pure move and is refused. The next call changes the width
  // from 20 to 24 with the right edge still at 25, which counts as a resize and may shift the left
  // edge.
  s.AcceptDocBounds(50, 60, 20, 10);
  EXPECT_FLOAT_EQ(s.GetDocLeft(), 5);
  EXPECT_FLOAT_EQ(s.GetDocTop(), 6);
  s.AcceptDocBounds(1, 6, 24, 10);  // resizing from the left edge still moves it
  EXPECT_FLOAT_EQ(s.GetDocLeft(), 1);
  EXPECT_FLOAT_EQ(s.GetDocWidth(), 24);
  // The rectangle is given with left and right, and top and bottom, swapped. It is put in order,
  // giving left 10 and a size of 20 x 20, and is accepted although the shape may not move.
  s.AcceptInsertBorder(TFloatRect{30, 40, 10, 20});
  EXPECT_FLOAT_EQ(s.GetDocLeft(), 10);
  EXPECT_FLOAT_EQ(s.GetDocWidth(), 20);
  EXPECT_FLOAT_EQ(s.GetDocHeight(), 20);
}

TEST(ShapeGeometry, CurbsWidenForMirroringAndGroups) {
  TdtpShape s;
  s.SetCurbSizes(2, 1, 5, 3);
  EXPECT_FLOAT_EQ(s.GetEffectiveCurbLeft(), 2);
  // Mirroring does not swap the curbs but gives both sides the larger one, here 5 out of 2 and 5.
  // Flipping does the same for top and bottom, giving 3 out of 1 and 3.
  s.SetMirrored(true);
  EXPECT_FLOAT_EQ(s.GetEffectiveCurbLeft(), 5);
  EXPECT_FLOAT_EQ(s.GetEffectiveCurbRight(), 5);
  EXPECT_FLOAT_EQ(s.GetCurbLeft(), 2);  // the stored curb stays
  EXPECT_FLOAT_EQ(s.GetEffectiveCurbTop(), 1);
  s.SetFlipped(true);
  EXPECT_FLOAT_EQ(s.GetEffectiveCurbTop(), 3);
  s.SetDocBounds(0, 0, 10, 10);
  // The width of 10 plus 5 on each side; the rectangle below extends 5 sideways and 3 up and down.
  EXPECT_FLOAT_EQ(s.GetCurbedWidth(), 20);
  EXPECT_EQ(s.CurbedRect(), (TFloatRect{-5, -3, 15, 13}));

  TdtpShape group;
  auto child = box(0, 0, 1, 1);
  child->SetCurbSizes(0, 0, 4, 0);
  // Mirroring alone would widen the child's own left curb to 4, yet the group's left curb stays at
  // the 1 set on the group.
  child->SetMirrored(true);
  group.ShapeAdd(std::move(child));
  group.SetCurbSize(1);
  group.SetGrouped(true);
  EXPECT_FLOAT_EQ(group.GetEffectiveCurbLeft(), 1);  // children's own curbs start at 0 here
  EXPECT_FLOAT_EQ(group.GetEffectiveCurbBottom(), 1);
}

TEST(ShapeGeometry, ConversionsAgreeWithAnAffineMap) {
  // A fixed seed makes each run use the same points, so a failure can be repeated.
  std::mt19937 rng(7);
  // Angles of up to two full turns either way also send the conversions through the angle
  // normalisation.
  std::uniform_real_distribution<float> coord(-200, 200), angle(-720, 720);
  for (int round = 0; round < 200; ++round) {
    TdtpShape parent;
    parent.SetDocBoundsAndAngle(coord(rng), coord(rng), 50, 40, angle(rng));
    parent.ShapeAdd(box(0, 0, 10, 10));
    TdtpShape* s = parent.GetShapes(0);
    s->SetDocBoundsAndAngle(coord(rng), coord(rng), 30, 20, angle(rng));
    // Shape to parent is a rotation by the negated angle (the transform turns clockwise on the
    // screen) followed by the move to the box corner.
    TdtpTransform toParent;
    toParent.Rotate(-s->GetDocAngle());
    toParent.Translate(s->GetDocLeft(), s->GetDocTop());
    // The parent has no parent of its own, so its own rotation and move already lead to document
    // space.
    TdtpTransform parentToDoc;
    parentToDoc.Rotate(-parent.GetDocAngle());
    parentToDoc.Translate(parent.GetDocLeft(), parent.GetDocTop());
    for (int k = 0; k < 5; ++k) {
      const TFloatPoint p{coord(rng), coord(rng)};
      const TFloatPoint want = toParent.XFormP(p);
      const TFloatPoint got = s->ShapeToParent(p);
      EXPECT_NEAR(got.X, want.X, 1e-3);
      EXPECT_NEAR(got.Y, want.Y, 1e-3);
      const TFloatPoint back = s->ParentToShape(got);
      EXPECT_NEAR(back.X, p.X, 1e-3);
      EXPECT_NEAR(back.Y, p.Y, 1e-3);
      const TFloatPoint doc = s->ShapeToDoc(p);
      const TFloatPoint wantDoc = parentToDoc.XFormP(want);
      // The tolerance is twice that of the single step, because the float errors of two
      // conversions add up.
      EXPECT_NEAR(doc.X, wantDoc.X, 2e-3);
      EXPECT_NEAR(doc.Y, wantDoc.Y, 2e-3);
      const TFloatPoint home = s->DocToShape(doc);
      EXPECT_NEAR(home.X, p.X, 2e-3);
      EXPECT_NEAR(home.Y, p.Y, 2e-3);
      // A displacement turns back without the offsets.
      const TFloatPoint d =
          s->DocToShapeMove(TFloatPoint{doc.X - s->ShapeToDoc({0, 0}).X, doc.Y - s->ShapeToDoc({0, 0}).Y});
      // The displacement is the image of the point minus the image of the origin. The offsets
      // cancel in it, so undoing the two rotations must give the point itself.
      EXPECT_NEAR(d.X, p.X, 2e-3);
      EXPECT_NEAR(d.Y, p.Y, 2e-3);
    }
  }
}

TEST(ShapeGeometry, RotationTurnsAboutTheCentreAndBoundsFollow) {
  TdtpShape s;
  s.SetDocBounds(10, 20, 40, 20);
  // The middle of the 40 x 20 box in shape space, which is (30, 30) in the parent. Rotation has to
  // move the box corner so that this point stays put.
  const TFloatPoint centre = s.ShapeToParent({20, 10});
  s.DocRotate(90);
  const TFloatPoint after = s.ShapeToParent({20, 10});
  EXPECT_NEAR(after.X, centre.X, 1e-4);
  EXPECT_NEAR(after.Y, centre.Y, 1e-4);
  const TFloatRect r = s.ParentRect(false);
  EXPECT_NEAR(r.Right - r.Left, 20, 1e-4);
  EXPECT_NEAR(r.Bottom - r.Top, 40, 1e-4);
  s.SetDocCenter(100, 100);
  // GetLeft and GetTop read the bounds of the turned box, not its stored corner. At 90 degrees
  // these are 20 wide and 40 high, so a centre of 100 gives 90 and 80. SetRight and SetBottom work
  // on the same bounds.
  EXPECT_NEAR(s.GetLeft(), 90, 1e-4);
  EXPECT_NEAR(s.GetTop(), 80, 1e-4);
  s.SetRight(50);
  EXPECT_NEAR(s.GetRight(), 50, 1e-4);
  s.SetBottom(60);
  EXPECT_NEAR(s.GetBottom(), 60, 1e-4);
}

TEST(ShapeGeometry, OneChangeAndOneResizeEventPerBoxChange) {
  TdtpShape s;
  int changes = 0, resizes = 0;
  s.OnChange = [&](TdtpShape*) { ++changes; };
  s.OnResize = [&](TdtpShape*) { ++resizes; };
  s.SetDocBoundsAndAngle(1, 2, 3, 4, 5);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(resizes, 1);
  changes = 0;
  s.SetDocBoundsAndAngle(1, 2, 3, 4, 5);
  EXPECT_EQ(changes, 0);
  // The arguments are the new position, not a distance: the corner goes to (7, 8). Growing by 1
  // and 2 on each side then gives 6, 6, 11, 14. A move raises no resize event, the growth does.
  s.DocMove(7, 8);
  EXPECT_EQ(resizes, 1);
  s.Grow(1, 2);
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{6, 6, 11, 14}));
  EXPECT_EQ(resizes, 2);
  // The integer rectangle includes its last row and column, so 0 to 9 is a width of 10 and 0 to 4
  // a height of 5.
  s.SetDocBoundsAsTRect(0, 0, 9, 4);
  EXPECT_FLOAT_EQ(s.GetDocWidth(), 10);
  EXPECT_FLOAT_EQ(s.GetDocHeight(), 5);
}

TEST(ShapeGeometry, FitToChildrenKeepsTheChildrenInPlace) {
  TdtpShape group;
  group.ShapeAdd(box(10, 10, 20, 10));
  group.ShapeAdd(box(40, 30, 10, 10));
  group.GetShapes(1)->SetPreserveAspect(true);
  group.GetShapes(0)->SetSelected(true);
  // The group takes the bounds around both children, 10, 10 to 50, 40, and each child shifts by
  // -10, -10 to make up for it. One child that keeps its aspect makes the whole group keep its
  // own, 40 to 30. The children lose their selection and can no longer be selected.
  group.FitToChildren();
  EXPECT_EQ(group.GetDocRect(), (TFloatRect{10, 10, 50, 40}));
  EXPECT_EQ(group.GetShapes(0)->GetDocRect(), (TFloatRect{0, 0, 20, 10}));
  EXPECT_EQ(group.GetShapes(1)->GetDocRect(), (TFloatRect{30, 20, 40, 30}));
  EXPECT_TRUE(group.GetGrouped());
  EXPECT_TRUE(group.GetPreserveAspect());
  EXPECT_NEAR(group.GetAspectRatio(), 40.0f / 30.0f, 1e-6);
  EXPECT_FALSE(group.GetShapes(0)->GetSelected());
  EXPECT_FALSE(group.GetShapes(0)->GetAllowSelect());
  // Despite the name, this point is in the group's space, (30, 20). The group's corner adds 10 to
  // each, giving (40, 30), where the child stood before.
  const TFloatPoint onPage = group.GetShapes(1)->ShapeToParent({0, 0});
  const TFloatPoint doc = group.ShapeToParent(onPage);
  EXPECT_FLOAT_EQ(doc.X, 40);
  EXPECT_FLOAT_EQ(doc.Y, 30);
}

TEST(ShapeDrag, RotationSnapTable) {
  struct Case {
    float step;
    bool alt;
    float drag;
    float want;
  };
  // Alt reverses the snapping. With a step of 15 a drag of 20 snaps to 15, and Alt leaves it at
  // 20; with a step of 0 the drag stays at 22, and Alt snaps it to 20.
  const Case cases[] = {{15, false, 20, 15}, {15, true, 20, 20}, {0, false, 22, 22}, {0, true, 22, 20}};
  for (const Case& c : cases) {
    TdtpDocument doc;
    doc.SetStepAngle(c.step);
    auto owned = std::make_unique<TdtpTestShape>();
    TdtpTestShape* s = owned.get();
    owned->SetDocBounds(10, 10, 40, 20);
    doc.GetCurrentPage()->ShapeAdd(std::move(owned));
    s->MakeHandles();
    // Index 8 is the rotation handle set up by MakeHandles.
    s->SetDragHandle(8);
    // Turn the rotation handle about the centre by the drag angle (clockwise = negative).
    const double vx = 0, vy = -12;  // (W/2, -2) - (W/2, H/2)
    // With Y pointing down a positive angle in this formula turns clockwise, while document angles
    // run the other way, hence the minus. For a drag of 20 the handle goes about 4.1 to the left
    // and 0.7 down.
    const double r = -c.drag * std::numbers::pi / 180;
    const float dx = static_cast<float>(std::cos(r) * vx - std::sin(r) * vy - vx);
    const float dy = static_cast<float>(std::sin(r) * vx + std::cos(r) * vy - vy);
    TdtpMatrix m;
    s->ComputeDragTransform(TFloatPoint{dx, dy}, c.alt, m, htRotate);
    EXPECT_NEAR(s->GetDragAngle(), c.want, 1e-3) << c.step << " alt " << c.alt;
    EXPECT_FLOAT_EQ(s->GetDragWidth(), 40);
    s->AcceptDragBorder();
    EXPECT_NEAR(s->GetDocAngle(), c.want, 1e-3);
  }
}

TEST(ShapeDrag, ResizeAndMove) {
  TdtpTestShape s;
  s.SetDocBounds(10, 10, 40, 20);
  s.MakeHandles();
  TdtpMatrix m;
  // A side handle keeps the other axis centred.
  s.SetPreserveAspect(true);
  // The width grows from 40 to 60, and the kept aspect of 2 raises the height from 20 to 30. The
  // extra 10 is split above and below, so the top goes from 10 to 5.
  s.ComputeDragTransform(TFloatPoint{20, 0}, false, m, htRight);
  EXPECT_FLOAT_EQ(s.GetDragWidth(), 60);
  EXPECT_FLOAT_EQ(s.GetDragHeight(), 30);
  EXPECT_FLOAT_EQ(s.GetDragTop(), 5);
  EXPECT_FLOAT_EQ(s.GetDragLeft(), 10);
  s.SetPreserveAspect(false);
  // Each call starts from the document box, not from the previous drag, since nothing has been
  // accepted yet: 40 + 10 by 20 + 5. The matrix and the dragged handle must both show the new
  // corner.
  s.ComputeDragTransform(TFloatPoint{10, 5}, false, m, htRB);
  TdtpTransform t(m);
  EXPECT_EQ(t.XFormP({40, 20}), (TFloatPoint{50, 25}));
  EXPECT_EQ(s.GetHandlePainter()->GetHandles(4)->Drag, (TFloatPoint{50, 25}));
  // Dragging the left top corner holds the opposite one in place: 0 + 50 and 5 + 25 still end at
  // 50, 30.
  s.ComputeDragTransform(TFloatPoint{-10, -5}, false, m, htLT);
  EXPECT_FLOAT_EQ(s.GetDragLeft(), 0);
  EXPECT_FLOAT_EQ(s.GetDragTop(), 5);
  EXPECT_FLOAT_EQ(s.GetDragWidth(), 50);
  EXPECT_FLOAT_EQ(s.GetDragHeight(), 25);
  // A drag past the opposite edge still asks for 1 mm.
  s.ComputeDragTransform(TFloatPoint{-100, 0}, false, m, htRight);
  EXPECT_FLOAT_EQ(s.GetDragWidth(), 1);
  s.ComputeDragTransform(TFloatPoint{3, 4}, false, m, htShape);
  EXPECT_FLOAT_EQ(s.GetDragLeft(), 13);
  EXPECT_FLOAT_EQ(s.GetDragTop(), 14);
  EXPECT_EQ(TdtpTransform(m).XFormP({0, 0}), (TFloatPoint{3, 4}));
  // Until here the document box was untouched; accepting writes the last drag, the move by 3, 4,
  // into it.
  s.AcceptDragBorder();
  EXPECT_EQ(s.GetDocRect(), (TFloatRect{13, 14, 53, 34}));
  // A rotated shape moves along its own axes in shape space but lands where the mouse went.
  s.SetDocAngle(90);
  const TFloatPoint corner = s.ShapeToParent({0, 0});
  s.ComputeDragTransform(TFloatPoint{5, 0}, false, m, htShape);
  EXPECT_NEAR(s.GetDragLeft(), corner.X + 5, 1e-4);
  EXPECT_NEAR(s.GetDragTop(), corner.Y, 1e-4);
  // A shape without width is given 1 mm first.
  TdtpShape flat;
  flat.SetDocBounds(0, 0, 0, 5);
  // No handles were made for this shape, so the drag has to work without them. The width of 1 plus
  // the drag of 1 gives 2.
  flat.ComputeDragTransform(TFloatPoint{1, 0}, false, m, htRight);
  EXPECT_FLOAT_EQ(flat.GetDragWidth(), 2);
}

TEST(ShapeGeometry, GridSnapGoesThroughTheParents) {
  TdtpPage page;
  page.ShapeAdd(box(1.5f, 0, 10, 10));
  TdtpShape* s = page.GetShapes(0);
  // Snapping happens on the page, so the shape's left of 1.5 is added before and taken off
  // afterwards: 10 - 1.5 = 8.5.
  const TFloatPoint p = s->AdjustToGrid({6.4f, 7.6f});  // page point (7.9, 7.6) -> (10, 10)
  EXPECT_FLOAT_EQ(p.X, 8.5f);
  EXPECT_FLOAT_EQ(p.Y, 10);
  // Without a page there is no grid to ask, so the point comes back unchanged and the paste offset
  // is a plain 3, 3.
  TdtpShape lone;
  EXPECT_EQ(lone.AdjustToGrid({1.3f, 2.7f}), (TFloatPoint{1.3f, 2.7f}));
  EXPECT_EQ(lone.GetPasteOffset(), (TFloatPoint{3, 3}));
}

}  // namespace
}  // namespace vistrel
