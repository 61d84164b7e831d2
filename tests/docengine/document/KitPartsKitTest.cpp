// test-label: kitparts
// The kit's side of the page view's parts, without a window: a snapped turn of the rotation
// handle measured over the whole drag, the crop pictures' rules of "BackGr" and "Photo", and the
// wavy text's box and curbs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpHandles.h"
#include "docengine/model/dtpPage.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/FakeHost.h"

namespace vistrel {
namespace {

// A fixture holds a document whose window sits on the page's own corner at 4 pixels per mm; shapes
// go in through add, and turn plays a mouse drag of the rotation handle through the document's own
// mouse calls. givePattern loads a patterned picture and then sets the crop to all of it, so the
// crop checks start from a known rectangle. Expected sizes of text come from an unbent text beside
// the wavy one, as they depend on the font.
void givePattern(TdtpCropBitmap& shape, int32_t w, int32_t h) {
  gr32::TBitmap32 b;
  test::FillPattern(b, w, h);
  shape.GetImage()->LoadFromBitmap(&b, ".png");
  shape.SetCropRect({0, 0, w, h});
}

class KitParts : public ::testing::Test {
 protected:
  KitParts() {
    doc.SetHost(&host);
    doc.SetBounds(0, 0, 1000, 800);
    doc.SetScreenDpm(4);
    page = doc.GetCurrentPage();
    // With the window on the page's corner, a shape's screen position is its place on the page in
    // mm times 4.
    doc.SetWindowLeft(page->GetDocLeft());
    doc.SetWindowTop(page->GetDocTop());
  }
  template <class T>
  T* add(float l, float t, float w, float h) {
    // The shape joins the document before it gets its bounds. The document owns it from then on,
    // and the returned pointer is only borrowed.
    auto s = std::make_unique<T>();
    T* raw = s.get();
    doc.ShapeAdd(std::move(s));
    raw->SetDocBounds(l, t, w, h);
    return raw;
  }
  // Turns s's rotation handle against the clock round its centre one degree a move; the angle
  // after each move, in (-180, 180].
  std::vector<float> turn(TdtpShape& s, int degrees, vcl::TShiftState shift) {
    doc.ClearSelection();
    doc.AddToSelection(&s);
    s.CreateHandles();
    TdtpHandlePainter& handles = *s.GetHandlePainter();
    TFloatPoint grip{};
    for (int32_t i = 0; i < handles.GetHandleCount(); ++i)
      if (handles.GetHandles(i)->HitTest == htRotate) grip = s.ShapeToScreen(handles.GetHandles(i)->Pos);
    const TFloatPoint centre = s.ShapeToScreen({s.GetDocWidth() / 2, s.GetDocHeight() / 2});
    const double radius = std::hypot(grip.X - centre.X, grip.Y - centre.Y);
    const double start = std::atan2(grip.Y - centre.Y, grip.X - centre.X);
    // Screen y grows downwards, so a turn against the clock subtracts d. With the grip straight
    // above the centre, start is -90 degrees, and d = 90 gives -180, left of the centre.
    const auto x = [&](int d) { return int32_t(std::lround(centre.X + radius * std::cos(start - d * std::numbers::pi / 180))); };
    const auto y = [&](int d) { return int32_t(std::lround(centre.Y + radius * std::sin(start - d * std::numbers::pi / 180))); };
    doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft | shift, x(0), y(0));
    std::vector<float> seen;
    for (int d = 1; d <= degrees; ++d) {
      doc.MouseMove(vcl::ssLeft | shift, x(d), y(d));
      // Folding by 360 makes an angle of 345 read as -15.
      seen.push_back(std::remainder(s.GetDocAngle(), 360.0f));
    }
    doc.MouseUp(vcl::TMouseButton::mbLeft, shift, x(degrees), y(degrees));
    return seen;
  }

  // Members are destroyed in reverse order, so the host that doc points to outlives doc.
  test::FakeHost host;
  TdtpDocument doc;
  TdtpPage* page = nullptr;
};

TEST_F(KitParts, ASlowSnappedTurnSnapsTheWholeDragsAngle) {
  TdtpRectangleShape* rect = add<TdtpRectangleShape>(20, 20, 60, 40);
  doc.SetStepAngle(15);
  doc.UndoClear();
  // Each move is only 1 degree, which snapped by itself would give 0 every time. Measured over the
  // whole drag, 40 degrees lie nearest to 45.
  const std::vector<float> seen = turn(*rect, 40, 0);
  ASSERT_EQ(seen.size(), 40u);
  EXPECT_NEAR(std::remainder(rect->GetDocAngle(), 360.0f), 45, 1e-3);
  // The angle changes over at 7.5, 22.5 and 37.5 degrees. The samples stay 1.5 degrees away from
  // these, so that rounding the pointer to whole pixels cannot flip them. Degree d is at index d -
  // 1.
  for (const auto& [degree, angle] : {std::pair{6, 0}, {9, 15}, {21, 15}, {24, 30}, {36, 30}})
    EXPECT_NEAR(seen[size_t(degree - 1)], angle, 1e-3) << degree;
  EXPECT_EQ(doc.GetUndoCount() > 0, true);
  // A single Undo has to bring back 0, so the 40 moves form one step.
  doc.Undo();
  EXPECT_NEAR(std::remainder(rect->GetDocAngle(), 360.0f), 0, 1e-3);
  // Back the other way, Alt held with no step: 5 degree steps.
  doc.SetStepAngle(0);
  turn(*rect, 12, vcl::ssAlt);
  // 12 degrees lie nearer to 10 than to 15.
  EXPECT_NEAR(std::remainder(rect->GetDocAngle(), 360.0f), 10, 1e-3);
}

TEST_F(KitParts, CropPicturesNamedBackGrAndPhotoFollowTheirRules) {
  auto* back = add<TdtpCropBitmap>(0, 0, 40, 30);
  back->SetName("BackGr");
  givePattern(*back, 80, 60);
  // The flag is turned on so that the rule has something to override. A picture of 80 by 60 with
  // its aspect kept would be 45 high at a width of 60, not 30.
  back->SetPreserveAspect(true);
  back->SetDocBounds(0, 0, 60, 30);
  EXPECT_FALSE(back->GetPreserveAspect());
  EXPECT_FLOAT_EQ(back->GetDocHeight(), 30);

  auto* photo = add<TdtpCropBitmap>(50, 5, 30, 30);
  photo->SetName("Photo");
  givePattern(*photo, 80, 60);
  // Smaller than the whole picture, so that a reset to the default crop shows.
  const gr32::TRect chosen{10, 10, 40, 40};
  photo->SetCropRect(chosen);
  photo->SetDragHandle(2);  // a corner keeps the crop
  photo->SetDocBounds(50, 5, 36, 36);
  EXPECT_EQ(photo->GetCropRect(), chosen);
  photo->SetDragHandle(3);  // a side
  photo->SetDocBounds(50, 5, 20, 36);
  EXPECT_EQ(photo->GetCropRect(), photo->GetDefaultCropRect());
  EXPECT_NE(photo->GetCropRect(), chosen);
  // Another name keeps its crop whatever handle resizes it.
  photo->SetName("photo");
  // The name is matched by case, and the drag handle is still 3, the one that reset the crop
  // above.
  photo->SetCropRect(chosen);
  photo->SetDocBounds(50, 5, 30, 20);
  EXPECT_EQ(photo->GetCropRect(), chosen);
}

TEST_F(KitParts, AWavyTextKeepsTheUnbentBoxAndItsCurbsHoldTheWave) {
  const auto text = [&](auto* t) {
    t->SetFontName("DejaVu Sans");
    t->SetFontHeightPts(20);
    t->SetText(u"Waves");
    return t;
  };
  auto* curved = text(add<TdtpCurvedText>(10, 5, 40, 8));
  auto* wavy = text(add<TdtpWavyText>(10, 25, 40, 8));
  EXPECT_NEAR(wavy->GetDocWidth(), curved->GetDocWidth(), 1e-3);
  EXPECT_NEAR(wavy->GetDocHeight(), curved->GetDocHeight(), 1e-3);
  EXPECT_NEAR(wavy->GetDocTop(), 25, 1e-3);
  wavy->GetWaveX().SetWaveLength(20);
  wavy->GetWaveX().SetAmplitude(6);
  EXPECT_NEAR(wavy->GetDocHeight(), curved->GetDocHeight(), 1e-3);
  // Both start beyond any coordinate of the outline, so the first point replaces them.
  double low = 1e9, high = -1e9;
  for (const auto& contour : wavy->GetPolygon().GetPoints())
    for (const TFixedPoint& p : contour) {
      // The points are 16.16 fixed point: 98304 stands for 1.5. Zero is the top of the box, so a
      // crest above it is negative.
      low = std::min(low, p.Y / 65536.0);
      high = std::max(high, p.Y / 65536.0);
    }
  // Going more than 3 above the box proves that the wave is drawn; the two checks after it keep
  // the outline within the box and its curbs.
  EXPECT_LT(low, -3);
  EXPECT_GE(low, -wavy->GetEffectiveCurbTop() - 1e-3);
  EXPECT_LE(high, wavy->GetDocHeight() + wavy->GetEffectiveCurbBottom() + 1e-3);
  wavy->GetWaveX().SetAmplitude(0);
  EXPECT_NEAR(wavy->GetEffectiveCurbTop(), 0, 0.5) << "the flat text needs no curb for a wave";
}

}  // namespace
}  // namespace vistrel
