// test-label: shapes
// A document holding every drawn shape class saved, closed and opened again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "shapes/figures/dtpFreehandShape.h"
#include "shapes/figures/dtpLineShape.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

// Builds a document of varied shapes, renders each one to pixels, then saves, reopens and renders
// again to show that filing loses nothing visible. Shapes are matched by their index in the
// document, so the order must survive the round trip. The reopened page is also run through an XML
// checker where one is installed.
void fill(TdtpDocument& doc) {
  auto place = [&doc](std::unique_ptr<TdtpShape> s, float l, float t, float w, float h) {
    s->SetDocBounds(l, t, w, h);
    // ShapeAdd takes ownership and returns the index, through which the caller gets a plain
    // pointer back for further settings.
    return doc.GetShapes(doc.ShapeAdd(std::move(s)));
  };
  place(std::make_unique<TdtpEllipseShape>(), 5, 5, 30, 20);
  auto* r = static_cast<TdtpRectangleShape*>(place(std::make_unique<TdtpRectangleShape>(), 40, 5, 20, 10));
  r->SetFillAlpha(120);
  r->SetUseStipple(true);
  place(std::make_unique<TdtpTriangleShape>(), 5, 30, 20, 15);
  auto* rr = static_cast<TdtpRoundRectShape*>(place(std::make_unique<TdtpRoundRectShape>(), 30, 30, 25, 15));
  rr->SetCornerPropertiesArePercentage(true);
  rr->SetCornerWidth(30);
  auto* star = static_cast<TdtpStarShape*>(place(std::make_unique<TdtpStarShape>(), 60, 30, 20, 20));
  star->SetStarRamiona(7);
  star->SetDocAngle(15);
  star->EffectAddClass(TdtpEffect::StaticClass(), true);
  // Added without place because its two end points define it, not a box.
  auto line = std::make_unique<TdtpLineShape>();
  TdtpLineShape* l = line.get();
  doc.ShapeAdd(std::move(line));
  l->SetPoints(0, TFloatPoint{10, 60});
  l->SetPoints(1, TFloatPoint{70, 75});
  l->SetLineWidth(1.5f);
  l->GetArrows(0)->SetStyle(asStealthArrow);
  l->GetArrows(1)->SetStyle(asOvalArrow);
  auto* f = static_cast<TdtpFreehandShape*>(place(std::make_unique<TdtpFreehandShape>(), 50, 50, 20, 10));
  f->ClearPolygon();
  f->Add(0, 0);
  f->Add(5, 8);
  f->Add(20, 2);
  // Splits the figure into two strokes, of three points and of two, so the break between them has
  // to survive filing too.
  f->NewLine();
  f->Add(3, 10);
  f->Add(15, 10);
  auto* poly = static_cast<TdtpPolygonShape*>(place(std::make_unique<TdtpPolygonShape>(), 75, 5, 10, 10));
  poly->SetStorePoints(true);
  poly->Add(0, 0);
  poly->Add(10, 5);
  poly->Add(2, 10);
  // A group holding two figures.
  for (float x : {5.0f, 20.0f}) {
    TdtpShape* s = place(std::make_unique<TdtpEllipseShape>(), x, 80, 10, 8);
    // Group() below takes no arguments; the selection marks these two ellipses as its members.
    s->SetSelected(true);
  }
  auto group = std::make_unique<TdtpGroupShape>();
  TdtpGroupShape* g = group.get();
  doc.ShapeAdd(std::move(group));
  g->Group();
}

// Renders each shape by itself, in document order. A failed export leaves an empty entry, so
// indices still line up with the class names.
std::vector<std::vector<gr32::TColor32>> pictures(TdtpDocument& doc) {
  std::vector<std::vector<gr32::TColor32>> all;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i) {
    // The margin of 4 on each side makes the bitmap 168 by 128 pixels, hence the row width of 168
    // used in the comparisons.
    std::unique_ptr<gr32::TBitmap32> b = doc.GetShapes(i)->ExportToBitmap(160, 120, 4, dtScreen);
    all.push_back(b ? test::Pixels(*b) : std::vector<gr32::TColor32>{});
  }
  return all;
}

TEST(ShapesFiling, EveryNewClassPaintsTheSameAfterReopening) {
  TdtpDocument doc;
  fill(doc);
  // Rendered before the save, so the reference owes nothing to the filing code.
  const auto before = pictures(doc);
  std::vector<std::string> classes;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i) classes.push_back(doc.GetShapes(i)->ClassName());
  rtl::TMemoryStream file;
  doc.SaveToStream(file);

  TdtpDocument again;
  // Saving leaves the position at the end of the stream; loading has to start from 0.
  file.SetPosition(0);
  again.LoadFromStream(file);
  // Stops the test on a mismatch, since the loops below index classes and after by position.
  ASSERT_EQ(again.GetShapeCount(), doc.GetShapeCount());
  for (int32_t i = 0; i < again.GetShapeCount(); ++i) EXPECT_EQ(again.GetShapes(i)->ClassName(), classes[i]);
  const auto after = pictures(again);
  for (size_t i = 0; i < before.size(); ++i) {
    // Two failed exports would compare as equal, so an empty picture has to fail here.
    EXPECT_FALSE(before[i].empty());
    EXPECT_EQ(test::FirstDifference(after[i], before[i], 168), "") << classes[i];
  }
  // Something was drawn at all: the ellipse's centre is blue.
  EXPECT_EQ(before[0][static_cast<size_t>(64 * 168 + 84)], 0xFF0000FFu);

  // A non-zero status means the tool cannot be run, and the check is skipped.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    rtl::TMemoryStream page;
    again.GetArchive().StreamRead("Page0001.xml", page);
    test::TempDir dir;
    const std::string path = dir.file("page.xml");
    test::WriteFileBytes(path, page.Bytes());
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  }
}

}  // namespace
}  // namespace vistrel
