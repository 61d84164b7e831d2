// test-label: text
// The glyph-outline texts: measuring through the document's fonts, painting, the curved text on
// its circle, the wavy text's waves, the projective text's corners, caret positions of a ligature,
// filing, and designs whose font is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "shapes/text/dtpFontManager.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

constexpr double cPi = std::numbers::pi;

template <class T>
T* addText(TdtpDocument& doc, const std::u16string& text, const std::string& font = "DejaVu Sans") {
  auto owned = std::make_unique<T>();
  T* t = owned.get();
  doc.ShapeAdd(std::move(owned));
  t->SetFontName(font);
  t->SetText(text);
  return t;
}

std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

// Summed alpha of the shape drawn into a 4 px-curbed bitmap, in pixels.
double coverage(TdtpShape& s, int32_t w = 200, int32_t h = 100) {
  std::unique_ptr<gr32::TBitmap32> b = s.ExportToBitmap(w, h, 4, dtScreen);
  if (!b) return 0;
  double sum = 0;
  for (int64_t i = 0, n = int64_t(b->GetWidth()) * b->GetHeight(); i < n; ++i) sum += (b->GetBits()[i] >> 24) / 255.0;
  return sum;
}

gr32::TArrayOfFixedPoint allPoints(const gr32::TArrayOfArrayOfFixedPoint& contours) {
  gr32::TArrayOfFixedPoint out;
  for (const auto& c : contours) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Keeps the outline just before and just after the curve bends it.
class TCurveProbe : public TdtpCurvedText {
 public:
  void TransformPolygon(TFixed width, TFixed height) override {
    Before = FPoly.GetPoints();
    TdtpCurvedText::TransformPolygon(width, height);
    After = FPoly.GetPoints();
    W = width;
    H = height;
  }
  gr32::TArrayOfArrayOfFixedPoint Before, After;
  TFixed W = 0, H = 0;
};

// Maps a chosen outline onto the corners.
class TProjectiveProbe : public TdtpProjectiveText {
 public:
  gr32::TArrayOfArrayOfFixedPoint Map(const gr32::TArrayOfArrayOfFixedPoint& outline, TFixed w, TFixed h) {
    FPoly.SetPoints(outline);
    TransformPolygon(w, h);
    return FPoly.GetPoints();
  }
};

TEST(PolygonText, MeasuresWithTheDocumentsFontAndNothingWithout) {
  TdtpPolygonText loose;
  loose.SetText(u"Hello");
  double w = -1, h = -1;
  loose.MeasureText(1, 5, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(loose.GetLineSpacing(), 0);
  EXPECT_EQ(loose.GetFont(), nullptr);

  TdtpDocument doc;
  TdtpPolygonText* t = addText<TdtpPolygonText>(doc, u"Hello");
  ASSERT_NE(t->GetFont(), nullptr);
  TdtpFontRenderer r(t->GetFont());
  t->SetupRenderer(r);
  double rw = 0, rh = 0;
  r.TextExtent(u"Hello", rw, rh);
  t->MeasureText(1, 5, w, h);
  EXPECT_DOUBLE_EQ(w, rw);
  EXPECT_DOUBLE_EQ(h, t->GetFont()->GetLineHeight(12));
  // An empty piece measures as "W".
  double ww = 0;
  r.TextExtent(u"W", ww, rh);
  t->MeasureText(1, 0, w, h);
  EXPECT_DOUBLE_EQ(w, ww);
  EXPECT_FLOAT_EQ(t->GetDocWidth(), static_cast<float>(rw));
  t->SetLineHeight(2);
  EXPECT_FLOAT_EQ(t->GetLineSpacing(), static_cast<float>(2 * t->GetFont()->GetLineHeight(12)));
  EXPECT_GT(coverage(*t), 100);
}

TEST(PolygonText, FontReferencesFollowNameAndDeletion) {
  TdtpDocument doc;
  TdtpPolygonText* a = addText<TdtpPolygonText>(doc, u"a");
  TdtpPolygonText* b = addText<TdtpPolygonText>(doc, u"b");
  TdtpFont* font = a->GetFont();
  ASSERT_EQ(font, b->GetFont());
  EXPECT_EQ(font->GetReferenceCount(), 2);
  b->SetFontName("Liberation Serif");
  EXPECT_EQ(font->GetReferenceCount(), 1);
  ASSERT_NE(b->GetFont(), nullptr);
  EXPECT_EQ(b->GetFont()->GetReferenceCount(), 1);
  TdtpFont* serif = b->GetFont();
  doc.ShapeRemove(b);
  EXPECT_EQ(serif->GetReferenceCount(), 0);
}

TEST(CurvedText, NinetyDegreesPutTheTextOnAHalfCircle) {
  for (float angle : {90.0f, -90.0f}) {
    SCOPED_TRACE(angle);
    TdtpDocument doc;
    TCurveProbe* t = addText<TCurveProbe>(doc, u"Hello curve");
    t->SetTransformMethod(tmPoints);
    EXPECT_TRUE(t->GetBreakupPolygon());
    t->SetCurveAngle(angle);
    ASSERT_GT(t->W, 0);
    const double w = t->W / 65536.0, h = t->H / 65536.0, r = w / cPi;
    const auto before = allPoints(t->Before), after = allPoints(t->After);
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GT(after.size(), 100u);
    for (size_t i = 0; i < after.size(); ++i) {
      const double d = std::hypot(after[i].X / 65536.0, after[i].Y / 65536.0);
      const double y = before[i].Y / 65536.0;  // from the top of the line
      // Above the centre with the feet inwards; below it with the tops inwards.
      const double want = angle > 0 ? r + h - y : r + y;
      ASSERT_NEAR(d, want, 1e-3) << i;
      ASSERT_GE(d, r - 1e-3);
      ASSERT_LE(d, r + h + 1e-3);
      // Ink may reach a hair beyond the measured width, and so a hair past the horizontal.
      if (angle > 0)
        ASSERT_LE(after[i].Y, 65536 / 20);
      else
        ASSERT_GE(after[i].Y, -65536 / 20);
    }
    // The box takes the bent outline's size: about a half circle's width.
    EXPECT_NEAR(t->GetDocWidth(), 2 * r, h * 2.2);
  }
}

TEST(CurvedText, GlyphsTurnOnTheCircleAndAFlatCurveIsTheStraightText) {
  TdtpDocument doc;
  TCurveProbe* t = addText<TCurveProbe>(doc, u"Hello");
  EXPECT_EQ(t->GetTransformMethod(), tmGlyphs);
  EXPECT_TRUE(t->GetBreakupPolygon());  // until the method is first changed
  const float straightWidth = t->GetDocWidth();
  EXPECT_NEAR(straightWidth, t->GetPolyWidth(), 1e-4);
  EXPECT_FALSE(t->GetScaleToTransform());
  t->SetCurveAngle(60);
  EXPECT_TRUE(t->GetScaleToTransform());
  EXPECT_EQ(t->GetGlyphs().Count(), 5);
  EXPECT_NE(t->GetDocWidth(), straightWidth);
  EXPECT_GT(coverage(*t), 50);
  t->SetTransformMethod(tmPoints);
  t->SetTransformMethod(tmGlyphs);
  EXPECT_FALSE(t->GetBreakupPolygon());
}

TEST(WavyText, HalfAWavelengthMirrorsTheWave) {
  TdtpDocument doc;
  auto wavy = [&doc](float shift, float amplitude) {
    TdtpWavyText* t = addText<TdtpWavyText>(doc, u"Waves");
    t->GetWaveX().SetWaveLength(8);
    t->GetWaveX().SetWaveShift(shift);
    t->GetWaveX().SetAmplitude(amplitude);
    return allPoints(t->GetPolygon().GetPoints());
  };
  const auto plain = wavy(0, 0), up = wavy(0, 1.5f), down = wavy(4, 1.5f);
  ASSERT_EQ(plain.size(), up.size());
  ASSERT_EQ(plain.size(), down.size());
  bool moved = false;
  // Each outline stands in its own box: heights are read from its first point.
  const auto lift = [](const gr32::TArrayOfFixedPoint& points, size_t i) { return int64_t(points[i].Y) - points[0].Y; };
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(up[i].X, plain[i].X);
    EXPECT_NEAR(lift(up, i) - lift(plain, i), -(lift(down, i) - lift(plain, i)), 4) << i;
    moved = moved || std::abs(lift(up, i) - lift(plain, i)) > 65536 / 4;
  }
  EXPECT_TRUE(moved);
  // A wave of length 0 changes nothing either.
  TdtpWavyText* flat = addText<TdtpWavyText>(doc, u"Waves");
  flat->GetWaveY().SetAmplitude(2);
  EXPECT_EQ(allPoints(flat->GetPolygon().GetPoints()), plain);
}

TEST(TransformedText, AnEmptyTextIsAsWideAsW) {
  TdtpDocument doc;
  TdtpCurvedText* t = addText<TdtpCurvedText>(doc, u"x");
  t->SetText(u"");
  TdtpFontRenderer r(t->GetFont());
  t->SetupRenderer(r);
  double w = 0, h = 0;
  r.TextExtent(u"W", w, h);
  EXPECT_NEAR(t->GetDocWidth(), w, 1e-4);
  EXPECT_NEAR(t->GetDocHeight(), t->GetFont()->GetLineHeight(12), 1e-4);
}

TEST(TransformedText, CaretPositionsOfALigatureStayInsideThePlacements) {
  TdtpDocument doc;
  // Lam and alef become one glyph: one placement fewer than characters.
  TdtpCurvedText* t = addText<TdtpCurvedText>(doc, u"\u0644\u0627b");
  ASSERT_EQ(t->GetGlyphs().Count(), 2);
  t->UpdateCaretPositions();
  const auto& carets = t->GetCaretPositions();
  ASSERT_EQ(carets.size(), 4u);
  for (const TFloatPoint& p : carets) EXPECT_TRUE(std::isfinite(p.X));
  EXPECT_GT(carets[3].X, carets[0].X);
}

TEST(FixedTransform, RotationAboutACentreAndTranslation) {
  TFixedTransform t;
  const TFixedPoint p{3 * 65536, 1 * 65536};
  EXPECT_EQ(t.TransformPoint(p), p);
  t.Translate(65536, -2 * 65536);
  EXPECT_EQ(t.TransformPoint(p), (TFixedPoint{4 * 65536, -65536}));
  t.Clear();
  // A quarter turn about (1, 1): the matrix [cos sin; -sin cos] takes (3, 1) to (1, -1).
  t.Rotate(65536, 65536, cPi / 2);
  const TFixedPoint q = t.TransformPoint(p);
  EXPECT_NEAR(q.X, 1 * 65536, 2);
  EXPECT_NEAR(q.Y, -1 * 65536, 2);
}

TEST(ProjectiveText, NewShapeAndExactCornerMapping) {
  TProjectiveProbe t;
  EXPECT_FLOAT_EQ(t.GetDocWidth(), 40);
  EXPECT_FLOAT_EQ(t.GetDocHeight(), 30);
  EXPECT_FLOAT_EQ(t.GetFontHeight(), 30);
  EXPECT_FALSE(t.GetAutoSize());
  EXPECT_EQ(t.GetPoints(3).X, 40);
  EXPECT_EQ(t.GetPoints(3).Y, 30);
  EXPECT_EQ(t.GetPoints(4).X, 0);
  t.SetPoints(0, TFloatPoint{5, 2});
  t.SetPoints(3, TFloatPoint{37, 31});
  const TFixed w = 50 * 65536, h = 12 * 65536;
  const auto mapped = t.Map({{{0, 0}, {w, 0}, {w, h}, {0, h}, {w / 2, h / 2}}}, w, h);
  ASSERT_EQ(mapped.size(), 1u);
  const auto& m = mapped[0];
  for (int32_t i : {0, 1, 3, 2}) {
    const size_t at = i == 0 ? 0 : i == 1 ? 1 : i == 3 ? 2 : 3;
    EXPECT_EQ(m[at], FloatToFixedPoint(t.GetPoints(i))) << i;
  }
  TFixedPoint mean{0, 0};
  for (int32_t i = 0; i < 4; ++i) {
    mean.X += FloatToFixedPoint(t.GetPoints(i)).X / 4;
    mean.Y += FloatToFixedPoint(t.GetPoints(i)).Y / 4;
  }
  EXPECT_NEAR(m[4].X, mean.X, 4);
  EXPECT_NEAR(m[4].Y, mean.Y, 4);
  // No line height: nothing to map onto, and no division by zero.
  EXPECT_NO_THROW(t.Map({{{0, 0}, {w, 0}}}, w, 0));
}

TEST(ProjectiveText, CornerDragsKeepTheBoxOnTheCorners) {
  TdtpDocument doc;
  TdtpProjectiveText* t = addText<TdtpProjectiveText>(doc, u"Keystone");
  t->SetDocLeftTop(20, 40);
  auto onPage = [t](int32_t i) { return t->ShapeToParent(t->GetPoints(i)); };
  const TFloatPoint p0 = onPage(0), p2 = onPage(2), p3 = onPage(3);
  // Corner 1 dragged 10 mm up through its handle.
  t->CreateHandles();
  t->SetDragHandle(1);
  t->GetHandlePainter()->GetHandles(1)->Drag = TFloatPoint{40, -10};
  t->AcceptDragBorder();
  EXPECT_FLOAT_EQ(t->GetDocHeight(), 40);
  EXPECT_FLOAT_EQ(t->GetDocTop(), 30);
  for (auto [was, now] : {std::pair{p0, onPage(0)}, {p2, onPage(2)}, {p3, onPage(3)}}) {
    EXPECT_NEAR(now.X, was.X, 1e-4);
    EXPECT_NEAR(now.Y, was.Y, 1e-4);
  }
  EXPECT_FLOAT_EQ(t->GetPoints(0).Y, 10);
  EXPECT_FLOAT_EQ(t->GetPoints(1).Y, 0);
  EXPECT_FLOAT_EQ(t->GetFontHeight(), 35);
  // The outline lies inside the quadrilateral's box.
  for (const TFixedPoint& p : allPoints(t->GetPolygon().GetPoints())) {
    ASSERT_GE(p.X, -65536 / 2);
    ASSERT_LE(p.X, 40 * 65536 + 65536 / 2);
  }

  // FontHeight twice its value doubles box and corners.
  t->SetFontHeight(70);
  EXPECT_FLOAT_EQ(t->GetDocWidth(), 80);
  EXPECT_FLOAT_EQ(t->GetDocHeight(), 80);
  EXPECT_FLOAT_EQ(t->GetPoints(3).X, 80);
  EXPECT_FLOAT_EQ(t->GetPoints(3).Y, 80);
  EXPECT_FLOAT_EQ(t->GetFontHeight(), 70);
}

TEST(ProjectiveText, ACornerMovedAcrossASideIsStoredAndTheBoxFollowsTheCorners) {
  TdtpDocument doc;
  TdtpProjectiveText* t = addText<TdtpProjectiveText>(doc, u"Flat");
  const float left = t->GetDocLeft(), top = t->GetDocTop();
  // Corner 0 below corner 2: the left side turns over; the box grows down to it.
  t->SetPoints(0, TFloatPoint{0, 35});
  EXPECT_EQ(t->GetPoints(0).Y, 35);
  EXPECT_FLOAT_EQ(t->GetDocHeight(), 35);
  EXPECT_FLOAT_EQ(t->GetDocTop(), top);
  // Corner 1 left of corner 0: the top side turns over, the box takes the 5 mm on the left and
  // the corners keep their places on the page.
  t->SetPoints(1, TFloatPoint{-5, 0});
  EXPECT_FLOAT_EQ(t->GetDocLeft(), left - 5);
  EXPECT_FLOAT_EQ(t->GetPoints(1).X, 0);
  EXPECT_FLOAT_EQ(t->GetPoints(0).X, 5);
  EXPECT_FLOAT_EQ(t->GetDocWidth(), 45);
  // Stored designs with all corners on one X, or on one Y.
  auto stored = [&doc](const char* axis, float value) {
    auto xml = std::make_unique<xml::TNativeXml>();
    TdtpProjectiveText source;
    xml->LoadFromString(xmlOf(source));
    for (xml::TXmlNode* p : xml->GetRoot()->NodesByName("Point")) p->WriteFloat(axis, value);
    TdtpProjectiveText* loaded = addText<TdtpProjectiveText>(doc, u"");
    loaded->LoadFromXml(xml->GetRoot());
    loaded->SetText(u"Flat");
    return loaded;
  };
  TdtpProjectiveText* thin = stored("X", 0);
  // The box keeps a width, so it goes on following the corners.
  thin->UpdateBoundsFromPoints();
  EXPECT_GT(thin->GetDocWidth(), 0);
  thin->SetPoints(3, TFloatPoint{25, 30});
  EXPECT_FLOAT_EQ(thin->GetDocWidth(), 25);
  thin->SetPoints(1, TFloatPoint{25, 0});
  EXPECT_FLOAT_EQ(thin->GetDocWidth(), 25);
  EXPECT_GT(thin->GetFontHeight(), 0);

  TdtpProjectiveText* flat = stored("Y", 5);
  const TFloatRect box = flat->GetDocRect();
  flat->UpdateBoundsFromPoints();
  EXPECT_EQ(flat->GetDocRect().Bottom, box.Bottom);
  EXPECT_EQ(flat->GetDocRect().Right, box.Right);
  EXPECT_EQ(flat->GetPoints(3).Y, 5);
  EXPECT_EQ(flat->GetPoints(0).Y, 5);
}

TEST(ProjectiveText, FilingUsesTheFirstFourPoints) {
  TdtpProjectiveText t;
  t.SetPoints(2, TFloatPoint{3, 33});
  std::string text = xmlOf(t);
  auto doc = std::make_unique<xml::TNativeXml>();
  doc->LoadFromString(text);
  EXPECT_EQ(doc->GetRoot()->Nodes(0)->GetName(), "Point");
  xml::TXmlNode* extra = doc->GetRoot()->NodeNew("Point");
  extra->WriteFloat("X", 99);
  extra->WriteFloat("Y", 99);
  TdtpProjectiveText back;
  back.LoadFromXml(doc->GetRoot());
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.GetPoints(i).X, t.GetPoints(i).X);
    EXPECT_EQ(back.GetPoints(i).Y, t.GetPoints(i).Y);
  }
}

TEST(TransformedText, FilingRoundTrip) {
  TdtpDocument doc;
  TdtpWavyText* w = addText<TdtpWavyText>(doc, u"Wave");
  w->GetWaveX().SetWaveLength(10);
  w->GetWaveX().SetAmplitude(2);
  w->GetWaveY().SetWaveShift(1.5f);
  TdtpCurvedText* c = addText<TdtpCurvedText>(doc, u"Arc");
  c->SetCurveAngle(-45);
  c->SetTransformMethod(tmPoints);
  for (TdtpShape* s : std::vector<TdtpShape*>{w, c}) {
    const std::string text = xmlOf(*s);
    auto parsed = std::make_unique<xml::TNativeXml>();
    parsed->LoadFromString(text);
    std::unique_ptr<TdtpShape> back = ShapeClassByName(s->ClassName())->Create();
    TdtpShape* b = back.get();
    doc.ShapeAdd(std::move(back));
    b->LoadFromXml(parsed->GetRoot());
    b->Loaded();
    EXPECT_EQ(xmlOf(*b), text) << s->ClassName();
  }
}

}  // namespace
}  // namespace vistrel
