// test-label: frames
// The binding of a frame to the selection and its undo steps, without a window.
#include "editors/FrameBinding.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

using test::names;

TEST(FrameBinding, BindsTheSelectionWithTheFocusedShapeFirst) {
  struct TCase {
    const char* focused;  // "" for none
    std::string selected;  // of A, B, C in document order
    const char* bound;
  };
  const TCase cases[] = {
      {"C", "ABC", "CBA"}, {"A", "ABC", "ABC"}, {"B", "ABC", "BAC"},
      {"B", "AC", "AC"},  // a focused shape that is not selected is not bound
      {"", "ABC", "ABC"},  {"C", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "focused " << c.focused << ", selected " << c.selected);
    test::TFrameFixture f;
    TdtpShape* shapes[] = {f.add("A"), f.add("B"), f.add("C")};
    for (TdtpShape* shape : shapes) shape->SetSelected(c.selected.find(shape->GetName()) != std::string::npos);
    f.doc.SetFocusedShape(nullptr);
    for (TdtpShape* shape : shapes)
      if (shape->GetName() == c.focused) f.doc.SetFocusedShape(shape);
    int32_t refreshes = 0;
    TFrameBinding binding([&] { ++refreshes; });
    binding.SetDocument(&f.doc);
    EXPECT_EQ(names(binding.Shapes()), c.bound);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(binding.GetShapes(binding.ShapeCount()), nullptr);
    EXPECT_EQ(binding.GetShapes(-1), nullptr);
  }
}

TEST(FrameBinding, WithoutADocumentBindsNothingAndRefreshesOnce) {
  int32_t refreshes = 0;
  bool held = false;
  TFrameBinding binding([&] {
    ++refreshes;
    held = binding.IsUpdating();
  });
  binding.SetDocument(nullptr);
  EXPECT_EQ(binding.ShapeCount(), 0);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(held);
  EXPECT_FALSE(binding.IsUpdating());
  // Nothing bound: a change writes nothing and opens no step.
  int32_t writes = 0;
  EXPECT_FALSE(binding.Change([&](TdtpShape&) { ++writes; }));
  binding.BeginChange();
  binding.EndChange();
  EXPECT_EQ(writes, 0);
}

TEST(FrameBinding, WritesDuringTheRefreshWriteNothingAndQueuedOnesRunAfterIt) {
  test::TFrameFixture f;
  TdtpShape* a = f.add("A");
  TdtpShape* b = f.add("B");
  f.clearUndo();
  enum { plain, rebinds, queues } mode = rebinds;
  std::string log;
  TFrameBinding* self = nullptr;
  TFrameBinding binding([&] {
    // A control's echo while the frame loads, through a live handler: it must do nothing.
    EXPECT_FALSE(self->Change([](TdtpShape& s) { s.SetMasterAlpha(10); }));
    if (mode == rebinds) {
      // A binding asked for inside the refresh waits for it, and the hold stays.
      mode = plain;
      self->SetDocument(&f.doc);
      EXPECT_TRUE(self->IsUpdating());
    } else if (mode == queues) {
      // A value the refresh itself must write: made once afterwards, as its own change.
      mode = plain;
      self->ChangeAfterRefresh([&](TdtpShape& s) {
        log += s.GetName();
        EXPECT_FALSE(self->IsUpdating());
        s.SetMasterAlpha(200);
      });
    }
    log += "r";
  });
  self = &binding;
  binding.SetDocument(&f.doc);
  EXPECT_EQ(log, "rr");
  EXPECT_EQ(a->GetMasterAlpha(), 255u);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  mode = queues;
  log.clear();
  binding.SetDocument(&f.doc);
  EXPECT_EQ(log, "rAB");
  EXPECT_EQ(a->GetMasterAlpha(), 200u);
  EXPECT_EQ(b->GetMasterAlpha(), 200u);
  EXPECT_EQ(f.steps(), 1);
}

TEST(FrameBinding, AChangeOfTwoShapesIsOneUndoStep) {
  test::TFrameFixture f;
  TdtpShape* a = f.add("A", 10);
  TdtpShape* b = f.add("B", 40);
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  int32_t shapeEvents = 0;
  f.doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++shapeEvents; };
  EXPECT_TRUE(binding.Change([](TdtpShape& s) { s.SetDocLeft(5); }));
  EXPECT_EQ(a->GetDocLeft(), 5);
  EXPECT_EQ(b->GetDocLeft(), 5);
  EXPECT_EQ(f.steps(), 1);
  // The document reports once, at the outer end.
  EXPECT_EQ(shapeEvents, 1);
  f.doc.Undo();
  EXPECT_EQ(a->GetDocLeft(), 10);
  EXPECT_EQ(b->GetDocLeft(), 40);
}

TEST(FrameBinding, AThrowingSetterLeavesTheCountsBalanced) {
  struct TFailing : TdtpRectangleShape {
    void SetDocLeft(float) override { throw EdtpError("refused"); }
  };
  test::TFrameFixture f;
  f.add("A");
  f.add<TFailing>("F");
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  EXPECT_THROW(binding.Change([](TdtpShape& s) { s.SetDocLeft(1); }), EdtpError);
  // No update is left open: the document reports a change at once again.
  int32_t shapeEvents = 0;
  f.doc.OnShapeChanged = [&](TdtpDocument*, TdtpShape*) { ++shapeEvents; };
  f.doc.GetShapes(0)->SetDocTop(3);
  EXPECT_EQ(shapeEvents, 1);
  // No undo group is left open: the next change is a step of its own, not part of the failed one.
  const int32_t before = f.steps();
  f.doc.GetShapes(0)->SetDocTop(4);
  EXPECT_EQ(f.steps(), before + 1);
}

TEST(FrameBinding, ARefreshThatThrowsLeavesTheHoldOff) {
  test::TFrameFixture f;
  f.add("A");
  TFrameBinding* self = nullptr;
  bool fail = true;
  TFrameBinding binding([&] {
    self->ChangeAfterRefresh([](TdtpShape& s) { s.SetMasterAlpha(1); });
    if (fail) throw EdtpError("bad value");
  });
  self = &binding;
  EXPECT_THROW(binding.SetDocument(&f.doc), EdtpError);
  EXPECT_FALSE(binding.IsUpdating());
  // The queued write of the failed refresh is dropped.
  EXPECT_EQ(f.doc.GetShapes(0)->GetMasterAlpha(), 255u);
  fail = false;
  binding.SetDocument(&f.doc);
  EXPECT_EQ(f.doc.GetShapes(0)->GetMasterAlpha(), 1u);
}

TEST(FrameBinding, ADragIsOneUndoStepWhateverTheNumberOfShapes) {
  for (int32_t count : {1, 2, 10}) {
    SCOPED_TRACE(testing::Message() << count << " shapes");
    test::TFrameFixture f;
    for (int32_t i = 0; i < count; ++i) f.add(std::string(1, char('a' + i)))->SetMasterAlpha(255 - i);
    f.clearUndo();
    TFrameBinding binding(nullptr);
    binding.SetDocument(&f.doc);
    const auto drag = [&](int32_t from, int32_t to) {
      binding.BeginDrag();
      for (int32_t v = from; v != to; v += from < to ? 1 : -1) {
        binding.ContinuousChange([v](TdtpShape& s) { s.SetMasterAlpha(static_cast<uint32_t>(v)); });
        // The main window re-binds after every tick.
        binding.SetDocument(&f.doc);
      }
      binding.EndDrag();
    };
    drag(100, 110);
    EXPECT_EQ(f.steps(), 1);
    // One record a shape: each shape's value from before the drag.
    EXPECT_EQ(f.doc.GetUndoCount(), count);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(f.doc.GetShapes(i)->GetMasterAlpha(), 109u);
    drag(50, 40);
    EXPECT_EQ(f.steps(), 2);
    f.doc.Undo();
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(f.doc.GetShapes(i)->GetMasterAlpha(), 109u) << i;
    f.doc.Undo();
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(f.doc.GetShapes(i)->GetMasterAlpha(), uint32_t(255 - i)) << i;
    EXPECT_EQ(f.doc.GetUndoCount(), 0);
  }
}

TEST(FrameBinding, ADragRecordsAShapeTheFirstTickLeftAsItWas) {
  // The first tick's value is the second shape's own: its first record comes with a later tick
  // and joins the drag's step.
  test::TFrameFixture f;
  f.add("A")->SetMasterAlpha(255);
  f.add("B")->SetMasterAlpha(100);
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  binding.BeginDrag();
  for (uint32_t v : {100u, 101u, 102u}) binding.ContinuousChange([v](TdtpShape& s) { s.SetMasterAlpha(v); });
  binding.EndDrag();
  EXPECT_EQ(f.steps(), 1);
  f.doc.Undo();
  EXPECT_EQ(f.doc.GetShapes(0)->GetMasterAlpha(), 255u);
  EXPECT_EQ(f.doc.GetShapes(1)->GetMasterAlpha(), 100u);
}

TEST(FrameBinding, KeyStepsOutsideADragAreStepsOfTheirOwn) {
  test::TFrameFixture f;
  f.add("A");
  f.add("B");
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  for (uint32_t v : {200u, 201u, 202u}) binding.ContinuousChange([v](TdtpShape& s) { s.SetMasterAlpha(v); });
  EXPECT_EQ(f.steps(), 3);
  f.doc.Undo();
  EXPECT_EQ(f.doc.GetShapes(0)->GetMasterAlpha(), 201u);
  EXPECT_EQ(f.doc.GetShapes(1)->GetMasterAlpha(), 201u);
}

TEST(FrameBinding, AShapeLeavingTheDocumentLeavesTheList) {
  test::TFrameFixture f;
  f.add("A");
  TdtpShape* b = f.add("B");
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  binding.ForgetShape(b);
  EXPECT_EQ(names(binding.Shapes()), "A");
}

TEST(FrameBinding, EffectTitles) {
  EXPECT_EQ(EffectFrameTitle(1), "Shape Effects");
  EXPECT_EQ(EffectFrameTitle(2), "Shape Effects (2 items)");
}

}  // namespace
}  // namespace vistrel::editors
