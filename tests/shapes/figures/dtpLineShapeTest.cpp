// test-label: shapes
// The line shape: fitting the box to the points, the arrow heads, turning, handles, insertion by
// drag, filing, and undo of point changes and turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/figures/dtpLineShape.h"

namespace vistrel {
namespace {

// Compares both coordinates within a tolerance. The tests that turn a line pass 1e-3, since sine
// and cosine add rounding.
void expectPoint(TFloatPoint got, float x, float y, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.X, x, tolerance);
  EXPECT_NEAR(got.Y, y, tolerance);
}

// The shape's whole XML as text, so that a round trip can be checked by comparing strings.
std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

TEST(LineShape, NewLine) {
  TdtpLineShape l;
  EXPECT_EQ(l.GetPointCount(), 2);
  expectPoint(l.GetPoints(0), 0, 0);
  expectPoint(l.GetPoints(1), 40, 30);
  // An index past the end gives (0, 0) rather than an error.
  expectPoint(l.GetPoints(5), 0, 0);
  EXPECT_EQ(l.GetLineWidth(), 1);
  EXPECT_EQ(l.GetFillColor(), vcl::clBlack);
  EXPECT_FALSE(l.GetUseOutline());
  EXPECT_EQ(l.GetArrows(0)->GetStyle(), asNoArrow);
  // A line has arrows 0 and 1, one per end; another index gives null, so callers must check it.
  EXPECT_EQ(l.GetArrows(2), nullptr);
  EXPECT_EQ(l.GetInsertCursor(), crDtpCrossLine);
  EXPECT_STREQ(ShapeClassByName("TdtpLineShape")->ClassName, "TdtpLineShape");
  // Square ends: the outline is the 1 mm thick band round the points.
  l.CreatePoints();
  ASSERT_EQ(l.GetPts()[0].size(), 4u);
}

// Setting a point refits the box, and the points are then held as fractions of it from 0 to 1. For
// the line from right to left, x 30 in a box from 10 to 30 is fraction 1 and x 10 is fraction 0,
// so the direction survives although the box itself has none.
TEST(LineShape, UpdateBounds) {
  struct Case {
    TFloatPoint p0, p1;
    TFloatRect box;
    TFloatPoint r0, r1;
  };
  const Case cases[] = {
      {{10, 20}, {50, 20}, {10, 20, 50, 21}, {0, 0}, {1, 0}},   // horizontal: 1 mm deep
      {{5, 5}, {5, 25}, {5, 5, 6, 25}, {0, 0}, {0, 1}},         // vertical
      {{7, 7}, {7, 7}, {7, 7, 8, 8}, {0, 0}, {0, 0}},           // one spot
      {{30, 10}, {10, 40}, {10, 10, 30, 40}, {1, 0}, {0, 1}},   // right to left
  };
  for (const Case& c : cases) {
    TdtpLineShape l;
    l.SetPoints(0, c.p0);
    // The second call must keep the first point where it was put, although the box it is stored
    // against changes again.
    l.SetPoints(1, c.p1);
    EXPECT_NEAR(l.GetDocLeft(), c.box.Left, 1e-4);
    EXPECT_NEAR(l.GetDocTop(), c.box.Top, 1e-4);
    EXPECT_NEAR(l.GetDocRight(), c.box.Right, 1e-4);
    EXPECT_NEAR(l.GetDocBottom(), c.box.Bottom, 1e-4);
    expectPoint(l.GetRelativePoints()[0], c.r0.X, c.r0.Y);
    expectPoint(l.GetRelativePoints()[1], c.r1.X, c.r1.Y);
  }
  // The same spot twice keeps the outline it had.
  TdtpLineShape l;
  // Builds an outline first, so that there is one to keep when the two ends fall together below.
  l.CreatePoints();
  const ArrayOfArrayOfFPoint before = l.GetPts();
  l.SetPoints(1, l.GetPoints(0));
  l.CreatePoints();
  EXPECT_EQ(l.GetPts()[0].size(), before[0].size());
}

// A horizontal line from (0, 0) to (20, 0), 1 mm thick: the head's points after C1, before C2.
ArrayOfFPoint headOf(TdtpArrowStyle style, float width, float length, float lineWidth = 1) {
  TdtpLineShape line;
  line.SetLineWidth(lineWidth);
  TdtpArrow* a = line.GetArrows(1);
  a->SetStyle(style);
  a->SetWidth(width);
  a->SetLength(length);
  // Empties the outline, so that back() holds this head's points and nothing else.
  line.ClearPolygon();
  // The tip's end comes first, the far end second. The head is worked out from these two
  // arguments, not from the line's own points.
  a->AddArrowPoints(TFloatPoint{20, 0}, TFloatPoint{0, 0});
  return line.GetPts().back();
}

TEST(LineShape, ArrowHeads) {
  struct Case {
    TdtpArrowStyle style;
    float width, length;
    ArrayOfFPoint points;
  };
  // The points run from one side of the line round the tip to the other. With the tip at x 20 and
  // length 7 the head starts at 20 - 7 = 13; width 5 puts its corners at 2.5 on either side, and
  // the 1 mm line joins it at 0.5. The diamond is widest halfway, at (13 + 20) / 2 = 16.5. A
  // length of 50 is cut to 0.7 * 20 = 14, so that head starts at 6.
  const Case cases[] = {
      {asNoArrow, 5, 7, {{20, -0.5f}, {20, 0.5f}}},
      {asArrow, 5, 7, {{13, -0.5f}, {13, -2.5f}, {20, 0}, {13, 2.5f}, {13, 0.5f}}},
      {asArrow, 1, 7, {{20, -0.5f}, {20, 0.5f}}},            // no wider than the line: square end
      {asArrow, 1.1f, 7, {{13, -0.5f}, {13, -0.55f}, {20, 0}, {13, 0.55f}, {13, 0.5f}}},
      {asArrow, 5, 50, {{6, -0.5f}, {6, -2.5f}, {20, 0}, {6, 2.5f}, {6, 0.5f}}},  // 70 % of 20 mm
      {asDiamondArrow, 5, 7, {{13, -0.5f}, {16.5f, -2.5f}, {20, 0}, {16.5f, 2.5f}, {13, 0.5f}}},
      {asRectangleArrow, 5, 7, {{13, -0.5f}, {13, -2.5f}, {20, -2.5f}, {20, 2.5f}, {13, 2.5f}, {13, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArrowStyleNames()[static_cast<size_t>(c.style)]);
    const ArrayOfFPoint got = headOf(c.style, c.width, c.length);
    ASSERT_EQ(got.size(), c.points.size());
    for (size_t i = 0; i < got.size(); ++i) expectPoint(got[i], c.points[i].X, c.points[i].Y);
  }
  // The open head cuts back: k = 2 * 7 / 5, e = 7 - (sqrt(k² + 1) + k / 2) * 1.
  const double k = 2.8, e = 7 - (std::sqrt(k * k + 1) + k / 2);
  const ArrayOfFPoint open = headOf(asOpenArrow, 5, 7);
  ASSERT_EQ(open.size(), 9u);
  // With these numbers sqrt(8.84) + 1.4 is about 4.373, so e is 2.627: the line meets the head at
  // x 15.627, and the barb's inner corner is at y -0.5 - 2.627 / 2.8 = -1.438. The nine points are
  // symmetric, which puts the tip at index 4.
  expectPoint(open[1], static_cast<float>(13 + e), -0.5f);
  expectPoint(open[2], 13, static_cast<float>(-0.5 - e / k));
  expectPoint(open[4], 20, 0);
  // Too short for its thickness: a solid head.
  EXPECT_EQ(headOf(asOpenArrow, 5, 7, 4).size(), 5u);
  EXPECT_EQ(headOf(asStealthArrow, 5, 7, 4).size(), 5u);
  // Stealth and oval heads stay inside their head's box and reach the tip.
  for (TdtpArrowStyle s : {asStealthArrow, asOvalArrow}) {
    const ArrayOfFPoint h = headOf(s, 5, 7);
    EXPECT_GT(h.size(), 5u);
    // Staying inside the box is not enough, as a head that stops short would pass too; one of its
    // points must be the tip (20, 0) itself.
    bool tip = false;
    for (const TFloatPoint& p : h) {
      EXPECT_GE(p.X, 13 - 1e-3);
      EXPECT_LE(p.X, 20 + 1e-3);
      EXPECT_LE(std::fabs(p.Y), 2.5f + 1e-3);
      tip = tip || (std::fabs(p.X - 20) < 1e-4 && std::fabs(p.Y) < 1e-4);
    }
    EXPECT_TRUE(tip);
  }
}

TEST(LineShape, TurningAboutTheTopLeftCorner) {
  TdtpLineShape l;
  // Each turn goes into the points and pivots on the top left corner of the box as it is then, so
  // opposite turns do not cancel. Turning by 90 about (0, 0) takes (40, 30) to (30, -40) and the
  // box's corner to (0, -40). Turning back about that corner takes (0, 0) to (-40, -40) and (30,
  // -40) to (0, -10).
  l.SetDocAngle(90);
  l.SetDocAngle(-90);
  expectPoint(l.GetPoints(0), -40, -40, 1e-3f);
  expectPoint(l.GetPoints(1), 0, -10, 1e-3f);
  // The angle reads 0 because the turns are already in the points.
  EXPECT_EQ(l.GetDocAngle(), 0);
  // A box without width, set from outside, turns without NaN.
  TdtpLineShape z;
  z.SetDocWidth(0);
  z.SetDocAngle(30);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(z.GetPoints(i).X) && std::isfinite(z.GetPoints(i).Y));
  // Now neither side of the box has a size, and the outline must still come out with finite
  // coordinates.
  z.SetDocHeight(0);
  z.CreatePoints();
  for (const TFloatPoint& p : z.GetPts()[0]) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
}

TEST(LineShape, UndoOfTurnsAndDragsComesBackUnmirrored) {
  TdtpDocument doc;
  auto made = std::make_unique<TdtpLineShape>();
  TdtpLineShape* l = made.get();
  doc.ShapeAdd(std::move(made));
  l->SetPoints(0, TFloatPoint{10, 10});
  l->SetPoints(1, TFloatPoint{30, 20});
  // Forgets the steps made while setting up, so the two Undo calls below meet only the turn and
  // the drag.
  doc.UndoClear();
  // Wraps one change in BeginUndo and EndUndo, so that each call makes one step.
  auto step = [&](auto f) {
    doc.BeginUndo();
    f();
    doc.EndUndo();
  };
  step([&] { l->SetDocAngle(90); });
  // The turn about (10, 10) has left this end at (20, -10). Moving it to (0, 40) passes the other
  // end both across and down, so the ends trade corners of the box. Undo has to bring back which
  // end sits in which corner as well as the box.
  step([&] { l->SetPoints(1, TFloatPoint{0, 40}); });  // dragged across the other end
  doc.Undo();
  doc.Undo();
  expectPoint(l->GetPoints(0), 10, 10, 1e-3f);
  expectPoint(l->GetPoints(1), 30, 20, 1e-3f);
  doc.Redo();
  doc.Redo();
  expectPoint(l->GetPoints(1), 0, 40, 1e-3f);
}

TEST(LineShape, HandlesAndInsertionByDrag) {
  TdtpLineShape l;
  l.SetPoints(0, TFloatPoint{10, 10});
  l.SetPoints(1, TFloatPoint{30, 20});
  l.CreateHandles();
  TdtpHandlePainter* h = l.GetHandlePainter();
  ASSERT_EQ(h->GetHandleCount(), 2);
  ASSERT_EQ(h->GetDragLineCount(), 1);
  EXPECT_EQ(h->GetHandles(1)->HitTest, htPoint);
  // Handles are placed relative to the box's corner: (30 - 10, 20 - 10).
  expectPoint(h->GetHandles(1)->Pos, 20, 10);
  EXPECT_EQ(h->GetDragLines(0)->HitTest, htShape);
  // Chooses the handle that AcceptDragBorder will read, so it has to come before that call. The
  // Drag value is relative to the box too: (0, 0) means (10, 10) in the document, right on the
  // other end.
  l.SetDragHandle(1);
  h->GetHandles(1)->Drag = TFloatPoint{0, 0};
  l.AcceptDragBorder();
  expectPoint(l.GetPoints(1), 10, 10);

  TdtpLineShape ins;
  // Left is greater than right and top greater than bottom on purpose. The corners are taken as
  // start and end of the drag; putting the rectangle in order first would lose the line's
  // direction.
  ins.AcceptInsertBorder(TFloatRect{50, 40, 10, 20});  // dragged up and to the left
  expectPoint(ins.GetPoints(0), 50, 40);
  expectPoint(ins.GetPoints(1), 10, 20);
}

TEST(LineShape, XmlNamesAndRoundTrip) {
  TdtpLineShape l;
  l.SetPoints(0, TFloatPoint{10.5f, 20});
  l.SetPoints(1, TFloatPoint{50, 33.25f});
  l.GetArrows(0)->SetStyle(asStealthArrow);
  l.GetArrows(1)->SetStyle(asOvalArrow);
  l.GetArrows(1)->SetWidth(6);
  const std::string text = xmlOf(l);
  // Styles are filed by name, and the first arrow is the first element under the root.
  EXPECT_NE(text.find("<Shape><Arrow0><Style>StealthArrow</Style>"), std::string::npos);
  EXPECT_NE(text.find("<Style>Oval</Style>"), std::string::npos);
  xml::TNativeXml doc;
  doc.LoadFromString(text);
  TdtpLineShape back;
  back.LoadFromXml(doc.GetRoot());
  EXPECT_EQ(xmlOf(back), text);
  expectPoint(back.GetPoints(1), 50, 33.25f);
  EXPECT_EQ(back.GetArrows(1)->GetStyle(), asOvalArrow);

  // Names compare with case; a missing thickness reads 0.
  xml::TNativeXml lower;
  // Neither a width nor a second arrow is given. What is absent reads as zero, not as the value a
  // new line has, and loading still succeeds.
  lower.LoadFromString(
      "<Shape><Arrow0><Style>arrow</Style></Arrow0><Points><Point><X>1</X><Y>2</Y></Point>"
      "<Point><X>5</X><Y>2</Y></Point></Points></Shape>");
  TdtpLineShape odd;
  odd.LoadFromXml(lower.GetRoot());
  EXPECT_EQ(odd.GetArrows(0)->GetStyle(), asNoArrow);
  EXPECT_EQ(odd.GetArrows(0)->GetWidth(), 0);
  EXPECT_EQ(odd.GetLineWidth(), 0);
  EXPECT_EQ(odd.GetPointCount(), 2);
  expectPoint(odd.GetPoints(1), 5, 2);
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// The seven arrow styles on lines 50 mm long, 10 mm apart, rendered at 4 dots per mm; the alpha
// plane is compared with the frozen image tests/data/shapes/arrow_styles.pgm (VISTREL_UPDATE_GOLDEN
// set writes it anew).
TEST(LineShape, GoldenImageOfTheSevenArrowStyles) {
  TdtpEffectShape board;
  board.SetDocBounds(0, 0, 60, 75);
  for (int i = 0; i < 7; ++i) {
    auto line = std::make_unique<TdtpLineShape>();
    TdtpLineShape* l = line.get();
    board.ShapeAdd(std::move(line));
    // Each line drops 3 mm over its 50 mm, so the edges cross pixels at a slant and the image also
    // covers antialiasing.
    l->SetPoints(0, TFloatPoint{5, 5.0f + 10 * i});
    l->SetPoints(1, TFloatPoint{55, 8.0f + 10 * i});
    l->SetLineWidth(1.2f);
    // Style i at the start and 6 - i at the end shows every style once at each end over the seven
    // lines.
    l->GetArrows(0)->SetStyle(static_cast<TdtpArrowStyle>(i));
    l->GetArrows(1)->SetStyle(static_cast<TdtpArrowStyle>(6 - i));
  }
  gr32::TBitmap32 b;
  // 60 x 75 mm at 4 dots per mm is 240 x 300 pixels; the header of the PGM text below must name
  // the same size.
  b.SetSize(240, 300);
  b.Clear(0);
  b.SetCombineMode(gr32::cmMerge);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = 4;
  board.PaintTo(b, TFloatRect{0, 0, 60, 75}, device, true);
  std::string pgm = "P5\n240 300\n255\n";
  // The top byte of a pixel is its alpha, written as one grey byte per pixel, row after row.
  for (int64_t i = 0; i < 240 * 300; ++i) pgm += static_cast<char>(b.GetBits()[i] >> 24);
  const std::string path = std::string(VISTREL_TEST_DATA_DIR) + "/shapes/arrow_styles.pgm";
  if (std::getenv("VISTREL_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << pgm;
    // A run that writes the image is reported as skipped, because it has compared nothing.
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The sizes must agree before the loop, which indexes both strings by one counter.
  ASSERT_EQ(golden.size(), pgm.size());
  int64_t differing = 0;
  for (size_t i = 0; i < pgm.size(); ++i) differing += pgm[i] != golden[i];
  // No tolerance: one pixel differing by one step fails the test.
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vistrel
