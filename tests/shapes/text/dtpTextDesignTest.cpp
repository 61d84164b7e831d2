// test-label: text
// Designs holding texts, saved and opened again: a changed alignment is kept, and texts of every
// class whose font family is not installed draw with the fallback and keep the stored name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "platform/rtl/Streams.h"
#include "shapes/text/dtpFontManager.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

// Must name a family that is absent from the machine running the tests, or the fallback is never
// exercised.
const char* const cMissing = "Vistrel Family Nobody Installed";

// The document owns the shape from ShapeAdd on, so the returned pointer is only for use while the
// shape stays in it. Font and text are set after adding, as changes to a shape already in a
// document.
template <class T>
T* addText(TdtpDocument& doc, const std::u16string& text, const std::string& font) {
  auto owned = std::make_unique<T>();
  T* t = owned.get();
  doc.ShapeAdd(std::move(owned));
  t->SetFontName(font);
  t->SetText(text);
  return t;
}

// Ink measured in fully opaque pixels: two half-covered pixels count as about one. A failed export
// gives 0, which the callers' lower bound rejects.
double coverage(TdtpShape& s) {
  std::unique_ptr<gr32::TBitmap32> b = s.ExportToBitmap(240, 80, 4, dtScreen);
  if (!b) return 0;
  double sum = 0;
  // Alpha is the top byte, so 0xFF adds 1.0 and 0x80 about 0.5.
  for (int64_t i = 0, n = int64_t(b->GetWidth()) * b->GetHeight(); i < n; ++i) sum += (b->GetBits()[i] >> 24) / 255.0;
  return sum;
}

void reopen(TdtpDocument& from, TdtpDocument& to) {
  rtl::TMemoryStream file;
  from.SaveToStream(file);
  // Saving leaves the position behind the written data; without the rewind the load would start
  // there.
  file.SetPosition(0);
  to.LoadFromStream(file);
}

TEST(TextDesign, AnAlignmentChangeSurvivesSaveAndReopen) {
  TdtpDocument doc;
  addText<TdtpTextShape>(doc, u"Aligned", "DejaVu Sans");
  addText<TdtpPolygonText>(doc, u"Aligned", "DejaVu Sans");
  TdtpDocument again;
  reopen(doc, again);
  ASSERT_EQ(again.GetShapeCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* t = dynamic_cast<TdtpTextBaseShape*>(again.GetShapes(i));
    ASSERT_NE(t, nullptr);
    // Changed on a loaded shape, not a fresh one, so the second save has to write the new value
    // instead of the one it read.
    t->SetAlignment(taCenter);
  }
  EXPECT_TRUE(again.GetModified());
  TdtpDocument third;
  reopen(again, third);
  for (int32_t i = 0; i < 2; ++i) {
    auto* t = dynamic_cast<TdtpTextBaseShape*>(third.GetShapes(i));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetAlignment(), taCenter) << t->ClassName();
  }
}

// The embedded font of that name and its number of glyphs; -1 when none came from the stream.
int32_t embeddedGlyphs(TdtpDocument& doc, const std::string& name) {
  TdtpFontManager* manager = FontManagerOf(&doc);
  if (!manager) return -1;
  for (int32_t i = 0; i < manager->GetFontCount(); ++i) {
    TdtpFont* f = manager->GetFonts(i);
    // A font of the same name that did not come from the stream is passed over, so -1 stays
    // distinct from an embedded font with 0 glyphs.
    if (f->GetName() == name && f->GetFromStream()) return f->GetGlyphs().Count();
  }
  return -1;
}

TEST(TextDesign, TextsOfEveryClassWithAMissingFamilyDrawWithTheFallback) {
  TdtpDocument doc;
  doc.SetFontEmbedding(true);
  addText<TdtpTextShape>(doc, u"Bitmap text", cMissing);
  addText<TdtpPolygonText>(doc, u"Polygon text", cMissing);
  addText<TdtpCurvedText>(doc, u"Curved text", cMissing)->SetCurveAngle(45);
  TdtpWavyText* wavy = addText<TdtpWavyText>(doc, u"Wavy text", cMissing);
  wavy->GetWaveX().SetWaveLength(12);
  wavy->GetWaveX().SetAmplitude(1);
  addText<TdtpProjectiveText>(doc, u"Projective", cMissing)->SetPoints(1, TFloatPoint{40, 8});
  std::vector<std::string> classes;
  for (int32_t i = 0; i < doc.GetShapeCount(); ++i) {
    classes.push_back(doc.GetShapes(i)->ClassName());
    EXPECT_GT(coverage(*doc.GetShapes(i)), 20) << classes.back();
  }
  TdtpDocument again;
  reopen(doc, again);
  // Stops here on a mismatch, since the loop below indexes classes by shape number.
  ASSERT_EQ(again.GetShapeCount(), static_cast<int32_t>(classes.size()));
  for (int32_t i = 0; i < again.GetShapeCount(); ++i) {
    auto* t = dynamic_cast<TdtpTextBaseShape*>(again.GetShapes(i));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ClassName(), classes[static_cast<size_t>(i)]);
    EXPECT_EQ(t->GetFontName(), cMissing);
    EXPECT_GT(coverage(*t), 20) << classes[static_cast<size_t>(i)];
  }
  // The embedded font came back with the glyphs the outline texts used, and stays through
  // another save.
  const int32_t glyphs = embeddedGlyphs(again, cMissing);
  // No single text here has more than 10 different characters ("Polygon text" has 10 with its
  // blank), so passing takes glyphs from several texts; -1 fails too.
  EXPECT_GT(glyphs, 10);
  TdtpDocument third;
  reopen(again, third);
  // This save starts from a font that was itself loaded, and must neither drop nor add glyphs.
  EXPECT_EQ(embeddedGlyphs(third, cMissing), glyphs);
  EXPECT_EQ(dynamic_cast<TdtpTextBaseShape*>(third.GetShapes(1))->GetFontName(), cMissing);
}

}  // namespace
}  // namespace vistrel
