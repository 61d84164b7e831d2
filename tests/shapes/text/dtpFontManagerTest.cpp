// test-label: text
// The glyph cache and the document's font manager: sorted lists, outline flattening, reference
// counts, the FNT stream byte for byte, damaged streams, and fonts kept through the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "shapes/text/dtpFontManager.h"

namespace vistrel {
namespace {

// ---------------------------------------------------------------------------------------------
// Sorted lists

struct Item {
  int32_t key;
  int32_t tag;
};

int32_t byKey(const Item* a, const Item* b, void*) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }

std::vector<int32_t> keys(const TSortedList<Item>& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Items(i)->key);
  return out;
}

TEST(SortedList, AddFindAndFindMultipleKeepTheOrder) {
  TSortedList<Item> list;
  list.SetCompareMethod(byKey);
  for (int32_t k : {5, 1, 3, 3, 9, 0, 3}) list.Add(new Item{k, 0});
  EXPECT_EQ(keys(list), (std::vector<int32_t>{0, 1, 3, 3, 3, 5, 9}));
  Item probe{3, 0};
  int32_t index = -1;
  int32_t count = -1;
  list.FindMultiple(&probe, index, count);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(count, 3);
  probe.key = 4;
  EXPECT_FALSE(list.Find(&probe, index));
  EXPECT_EQ(index, 5);  // the insertion point
  list.FindMultiple(&probe, index, count);
  EXPECT_EQ(count, 0);
  // An event wins over the plain function.
  list.SetOnCompare([](const Item* a, const Item* b, void*) { return byKey(b, a, nullptr); });
  list.Sort();
  EXPECT_EQ(keys(list), (std::vector<int32_t>{9, 5, 3, 3, 3, 1, 0}));
}

TEST(SortedList, AddUniqueRaisesOrReplacesAndUnsortedListsRefuseFindMultiple) {
  TSortedList<Item> list;
  list.SetCompareMethod(byKey);
  list.AddUnique(new Item{2, 1}, true);
  list.AddUnique(new Item{1, 1}, true);
  auto* twin = new Item{2, 2};
  EXPECT_THROW(
      {
        try {
          list.AddUnique(twin, true);
        } catch (const rtl::EListError& e) {
          EXPECT_STREQ(e.what(), "Adding non-unique object to list is not allowed");
          throw;
        }
      },
      rtl::EListError);
  list.AddUnique(twin, false);  // replaces, and the list frees the old one
  EXPECT_EQ(keys(list), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(list.Items(1)->tag, 2);
  list.SetSorted(false);
  list.Add(new Item{0, 0});
  EXPECT_EQ(keys(list), (std::vector<int32_t>{1, 2, 0}));
  int32_t index = 0;
  int32_t count = 0;
  try {
    list.FindMultiple(list.Items(0), index, count);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EListError& e) {
    EXPECT_STREQ(e.what(), "List must be sorted");
  }
  Item stranger{1, 0};
  EXPECT_FALSE(list.Find(&stranger, index));  // unsorted: by reference
  EXPECT_EQ(index, 3);
  list.SetSorted(true);
  EXPECT_EQ(keys(list), (std::vector<int32_t>{0, 1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Outlines

TEST(GlyphOutline, QuadraticPiecesSplitToTheFlatnessAndDegeneratePiecesAddTwoPoints) {
  TPolygon32Ex poly;
  const TFixedPoint a{0, 0};
  const TFixedPoint b{100 << 16, 0};
  AddQuadraticCurve(poly, a, a, b);
  EXPECT_EQ(poly.GetPoints().back(), (TArrayOfFixedPoint{a, b}));
  poly.Clear();
  const TFixedPoint p0{0, 0};
  const TFixedPoint p1{500 << 16, 1000 << 16};
  const TFixedPoint p2{1000 << 16, 0};
  AddQuadraticCurve(poly, p0, p1, p2);
  const auto& pts = poly.GetPoints().back();
  ASSERT_GT(pts.size(), 20u);
  EXPECT_EQ(pts.back(), p2);
  // The added control points are never further apart than two flatness steps.
  TFixedPoint prev = p0;
  for (const TFixedPoint& q : pts) {
    EXPECT_LE(std::llabs(int64_t{q.X} - prev.X) + std::llabs(int64_t{q.Y} - prev.Y), 2 * int64_t{cOutlineFlatness});
    prev = q;
  }
}

TEST(GlyphOutline, FontGlyphsAreFlattenedClosedAndYDown) {
  TdtpFontManager manager;
  TdtpFont* font = manager.FontByNameAndStyle("DejaVu Sans", 0, nullptr);
  ASSERT_NE(font, nullptr);
  const TdtpGlyph* o = font->GlyphByChar(u'O');
  ASSERT_NE(o->GetPolygon(), nullptr);
  const auto& contours = o->GetPolygon()->GetPoints();
  ASSERT_EQ(contours.size(), 2u);
  int32_t minY = INT32_MAX;
  for (const auto& c : contours) {
    ASSERT_GE(c.size(), 8u);
    EXPECT_EQ(c.front(), c.back());
    for (const auto& p : c) minY = std::min(minY, p.Y);
  }
  EXPECT_NEAR(minY / 65536.0, -o->GetBlackboxTop(), 1.5);
  EXPECT_NE(o->DetectWindingDirection(), TdtpWindingDirectionType::wdNotSet);
  EXPECT_EQ(font->GlyphByChar(u' ')->GetPolygon(), nullptr);
  EXPECT_EQ(font->GlyphByChar(u' ')->DetectWindingDirection(), TdtpWindingDirectionType::wdNotSet);
  // The cache stays sorted by unsigned character and answers the same glyph.
  font->GlyphByChar(0xFB01);
  font->GlyphByChar(u'A');
  const TdtpGlyphList& glyphs = font->GetGlyphs();
  for (int32_t i = 1; i < glyphs.Count(); ++i) EXPECT_LT(glyphs.Items(i - 1)->GetChar(), glyphs.Items(i)->GetChar());
  EXPECT_EQ(font->GlyphByChar(u'O'), o);
  // Ascent and descent at an em of 1000 are the win metrics (DejaVu: 1901 and 483 of 2048).
  EXPECT_EQ(font->GetAscent(), 928);
  EXPECT_EQ(font->GetDescent(), 236);
}

TEST(GlyphOutline, CubicOutlinesAreFlattenedToo) {
  if (!fonts::MatchFont("Nimbus Sans", false, false).Exact) GTEST_SKIP() << "no CFF font";
  TdtpFontManager manager;
  TdtpFont* font = manager.FontByNameAndStyle("Nimbus Sans", 0, nullptr);
  const TdtpGlyph* o = font->GlyphByChar(u'O');
  ASSERT_NE(o->GetPolygon(), nullptr);
  EXPECT_EQ(o->GetPolygon()->GetPoints().size(), 2u);
  EXPECT_GE(o->GetPolygon()->GetPoints()[0].size(), 16u);
}

TEST(Winding, SignOfTheSummedArea) {
  TdtpGlyph g(nullptr);
  EXPECT_EQ(g.DetectWindingDirection(), TdtpWindingDirectionType::wdNotSet);
  auto square = [](bool clockwise) {
    TArrayOfFixedPoint c{{0, 0}, {10 << 16, 0}, {10 << 16, 10 << 16}, {0, 10 << 16}};
    if (!clockwise) std::reverse(c.begin(), c.end());
    return c;
  };
  auto poly = std::make_unique<TPolygon32Ex>();
  poly->SetPoints({square(true), {{0, 0}, {1, 1}}});
  g.SetPolygon(std::move(poly));
  EXPECT_EQ(g.DetectWindingDirection(), TdtpWindingDirectionType::wdClockwise);
  poly = std::make_unique<TPolygon32Ex>();
  poly->SetPoints({square(false)});
  g.SetPolygon(std::move(poly));
  EXPECT_EQ(g.DetectWindingDirection(), TdtpWindingDirectionType::wdCounterClockwise);
  poly = std::make_unique<TPolygon32Ex>();
  poly->SetPoints({square(true), square(false)});
  g.SetPolygon(std::move(poly));
  EXPECT_EQ(g.DetectWindingDirection(), TdtpWindingDirectionType::wdNotSet);
}

// ---------------------------------------------------------------------------------------------
// Reference counts

TEST(FontManager, ReferencesMoveBetweenFontsAndNamesDifferingInCaseStayApart) {
  TdtpFontManager m;
  EXPECT_EQ(m.FontByNameAndStyle("", 0, nullptr), nullptr);
  TdtpFont* arial = m.FontByNameAndStyle("Arial", 0, nullptr);
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(arial->GetReferenceCount(), 1);
  EXPECT_NE(arial->GetHandle(), nullptr);  // created at once
  EXPECT_EQ(m.FontByNameAndStyle("Arial", 0, arial), arial);
  EXPECT_EQ(arial->GetReferenceCount(), 1);
  // An empty name leaves the old font's count.
  EXPECT_EQ(m.FontByNameAndStyle("", 0, arial), nullptr);
  EXPECT_EQ(arial->GetReferenceCount(), 1);
  TdtpFont* lower = m.FontByNameAndStyle("arial", 0, arial);
  EXPECT_NE(lower, arial);
  EXPECT_EQ(arial->GetReferenceCount(), 0);
  EXPECT_EQ(lower->GetReferenceCount(), 1);
  TdtpFont* bold = m.FontByNameAndStyle("Arial", fonts::fsBold, nullptr);
  EXPECT_NE(bold, arial);
  EXPECT_EQ(m.FontByNameAndStyle("Arial", 0, bold), arial);
  EXPECT_EQ(bold->GetReferenceCount(), 0);
  EXPECT_EQ(arial->GetReferenceCount(), 1);
  EXPECT_EQ(m.GetFontCount(), 3);
  m.RemoveFontReference("Arial", 0);
  EXPECT_EQ(arial->GetReferenceCount(), 0);
  m.RemoveUnusedFonts();
  ASSERT_EQ(m.GetFontCount(), 1);
  EXPECT_EQ(m.GetFonts(0), lower);
  // A font added by name has no face until a glyph asks for one.
  TdtpFont* added = m.AddFont("Tahoma", 0);
  EXPECT_EQ(added->GetHandle(), nullptr);
  EXPECT_GT(added->GlyphByChar(u'T')->GetIncX(), 0);
  EXPECT_NE(added->GetHandle(), nullptr);
  m.ClearFontList();
  EXPECT_EQ(m.GetFontCount(), 0);
}

TEST(FontManager, AFontThatIsNotInstalledDrawsWithTheFallbackAndKeepsItsName) {
  TdtpFontManager m;
  TdtpFont* f = m.FontByNameAndStyle("No Such Family 1234", fonts::fsItalic, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetName(), "No Such Family 1234");
  EXPECT_NE(f->GlyphByChar(u'x')->GetPolygon(), nullptr);
  EXPECT_GT(f->GetAscent(), 0);
}

// ---------------------------------------------------------------------------------------------
// The FNT stream

// A hand-made stream: two fonts, one with no glyphs, one with a blank and an outlined glyph.
std::string handMadeFnt() {
  rtl::TMemoryStream s;
  s.WriteString(std::string("FNT\x00\x01", 5));
  s.WriteUInt32(2);
  // font 1: "Zero", bold + underline, no glyphs
  s.WriteInt32(4);
  s.WriteString("Zero");
  s.WriteByte(1 | 4);
  s.WriteInt32(900);
  s.WriteInt32(200);
  s.WriteInt32(3);
  s.WriteUInt32(0);
  // font 2: "Ünï" in UTF-8, two glyphs in order
  const std::string name = "\xC3\x9Cn\xC3\xAF";
  s.WriteInt32(static_cast<int32_t>(name.size()));
  s.WriteString(name);
  s.WriteByte(0);
  s.WriteInt32(800);
  s.WriteInt32(250);
  s.WriteInt32(0);
  s.WriteUInt32(2);
  auto glyph = [&](uint16_t ch, bool outline) {
    const uint8_t c[2] = {static_cast<uint8_t>(ch & 0xFF), static_cast<uint8_t>(ch >> 8)};
    s.WriteBuffer(c, 2);
    for (int32_t v : {500, 0, -12, 700, 480, 710}) s.WriteInt32(v);
    s.WriteByte(outline ? 1 : 0);
    if (!outline) return;
    s.WriteUInt32(2);
    s.WriteUInt32(3);
    for (int32_t v : {0, 0, 10 << 16, 0, 10 << 16, -(10 << 16)}) s.WriteInt32(v);
    s.WriteUInt32(0);
  };
  glyph(0x0020, false);
  glyph(0xFB01, true);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

rtl::TMemoryStream streamOf(const std::string& bytes) {
  rtl::TMemoryStream s;
  s.WriteString(bytes);
  s.SetPosition(0);
  return s;
}

std::string bytesOf(rtl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

TEST(FntStream, RoundTripsByteForByte) {
  const std::string fnt = handMadeFnt();
  TdtpFontManager m;
  rtl::TMemoryStream in = streamOf(fnt);
  m.LoadFromStream(in);
  ASSERT_EQ(m.GetFontCount(), 2);
  TdtpFont* zero = m.GetFonts(0);
  EXPECT_EQ(zero->GetName(), "Zero");
  EXPECT_EQ(zero->GetStyle(), 5);
  EXPECT_EQ(zero->GetReferenceCount(), 0);  // stored 3, set to 0 after reading
  EXPECT_EQ(zero->GetHandle(), nullptr);    // no face until a glyph the stream lacks is asked for
  TdtpFont* uni = m.GetFonts(1);
  EXPECT_EQ(uni->GetGlyphs().Count(), 2);
  const TdtpGlyph* fi = uni->GlyphByChar(0xFB01);
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(fi->GetBlackboxLeft(), -12);
  EXPECT_EQ(fi->GetPolygon()->GetPoints().size(), 2u);
  EXPECT_EQ(uni->GlyphByChar(u' ')->GetPolygon(), nullptr);
  EXPECT_EQ(uni->GetHandle(), nullptr);
  // Unreferenced fonts from the stream are written again: shapes of unopened pages use them. The
  // written reference count is the one held (0 after reading).
  rtl::TMemoryStream out;
  m.SaveToStream(out);
  std::string expected = fnt;
  expected[5 + 4 + 4 + 4 + 1 + 8] = 0;  // Zero's stored reference count 3 -> 0
  EXPECT_EQ(bytesOf(out), expected);
}

TEST(FntStream, FontsReadFromSystemFacesRoundTripByteForByte) {
  TdtpFontManager a;
  TdtpFont* f = a.FontByNameAndStyle("DejaVu Sans", fonts::fsBold, nullptr);
  for (char16_t c : std::u16string(u"Quartz 9&\u00E9")) f->GlyphByChar(c);
  rtl::TMemoryStream first;
  a.SaveToStream(first);
  TdtpFontManager b;
  first.SetPosition(0);
  b.LoadFromStream(first);
  rtl::TMemoryStream second;
  b.SaveToStream(second);
  // References differ (1 held, 0 after reading); everything else is the same.
  std::string one = bytesOf(first);
  const size_t refAt = 9 + 4 + std::strlen("DejaVu Sans") + 1 + 8;
  ASSERT_EQ(one.substr(refAt, 4), std::string("\x01\x00\x00\x00", 4));
  one.replace(refAt, 4, std::string(4, '\0'));
  EXPECT_EQ(bytesOf(second), one);
  // Reading appends.
  second.SetPosition(0);
  b.LoadFromStream(second);
  EXPECT_EQ(b.GetFontCount(), 2);
}

TEST(FntStream, SavingDropsFontsNoShapeUsesUnlessTheyCameFromTheStream) {
  TdtpFontManager m;
  rtl::TMemoryStream in = streamOf(handMadeFnt());
  m.LoadFromStream(in);
  TdtpFont* used = m.FontByNameAndStyle("DejaVu Sans", 0, nullptr);
  m.FontByNameAndStyle("Liberation Sans", 0, nullptr);
  m.RemoveFontReference("Liberation Sans", 0);
  rtl::TMemoryStream out;
  m.SaveToStream(out);
  ASSERT_EQ(m.GetFontCount(), 3);
  EXPECT_EQ(m.GetFonts(2), used);
  out.SetPosition(5);
  EXPECT_EQ(out.ReadUInt32(), 3u);
}

TEST(FntStream, DamagedStreamsAreClearErrorsAndAddNothing) {
  const std::string good = handMadeFnt();
  auto expectError = [](const std::string& bytes, const char* message) {
    TdtpFontManager m;
    m.AddFont("Kept", 0);
    rtl::TMemoryStream s = streamOf(bytes);
    try {
      m.LoadFromStream(s);
      ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
    } catch (const EdtpFontError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    ASSERT_EQ(m.GetFontCount(), 1);
    EXPECT_EQ(m.GetFonts(0)->GetName(), "Kept");
  };
  const char* corrupt = "Font file is corrupt or incorrect";
  expectError("", corrupt);
  expectError("FNX\x00\x01\x00\x00\x00\x00", corrupt);
  expectError(std::string("FNT\x00\x02\x00\x00\x00\x00", 9), "Font file has unknown version");
  // Every cut short of the end.
  for (size_t n = 3; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    expectError(good.substr(0, n), n == 4 ? corrupt : corrupt);
  }
  // Counts and lengths beyond the bytes left: font count, name length (also negative is fine:
  // no name), glyph count, contour count, point count.
  struct Patch {
    size_t at;
    uint32_t value;
  };
  const size_t font2 = 9 + 4 + 4 + 17;
  const size_t glyphs2 = font2 + 4 + 5 + 13;  // font 2's glyph count
  const size_t glyph2 = glyphs2 + 4 + 27;     // the outlined glyph
  const Patch patches[] = {
      {5, 0xFFFFFFFFu}, {5, 3}, {9, 0x7FFFFFFFu}, {glyphs2, 0x10000000u}, {glyph2 + 27, 0xFFFFFFF0u},
      {glyph2 + 31, 0x20000000u},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.at);
    std::string bad = good;
    for (int i = 0; i < 4; ++i) bad[p.at + static_cast<size_t>(i)] = static_cast<char>((p.value >> (8 * i)) & 0xFF);
    expectError(bad, corrupt);
  }
  // A negative name length is an empty name, not damage.
  std::string noName = good;
  for (int i = 0; i < 4; ++i) noName[9 + static_cast<size_t>(i)] = '\xFF';
  noName.erase(13, 4);
  TdtpFontManager m;
  rtl::TMemoryStream s = streamOf(noName);
  m.LoadFromStream(s);
  EXPECT_EQ(m.GetFonts(0)->GetName(), "");
}

TEST(FntStream, AnEmbeddedFontWhoseFamilyIsMissingKeepsItsGlyphsAndMetrics) {
  TdtpFontManager m;
  rtl::TMemoryStream in = streamOf(handMadeFnt());
  m.LoadFromStream(in);
  TdtpFont* zero = m.GetFonts(0);  // "Zero" is installed nowhere
  // A glyph the stream lacks comes from the fallback face; the stored name and line stay.
  EXPECT_NE(zero->GlyphByChar(u'k')->GetPolygon(), nullptr);
  EXPECT_NE(zero->GetHandle(), nullptr);
  EXPECT_FALSE(zero->GetHandle()->GetMatch().Exact);
  EXPECT_EQ(zero->GetName(), "Zero");
  EXPECT_EQ(zero->GetAscent(), 900);
  EXPECT_EQ(zero->GetDescent(), 200);
  // The font is found by its stored name and style and takes the shape's reference.
  EXPECT_EQ(m.FontByNameAndStyle("Zero", 5, nullptr), zero);
  EXPECT_EQ(zero->GetReferenceCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// The archive

TEST(FontManager, TheDocumentKeepsItsEmbeddedFontsThroughSaveAndOpen) {
  std::string saved;
  {
    TdtpDocument doc;
    doc.SetFontEmbedding(true);
    TdtpFontManager* fonts = FontManagerOf(&doc);
    ASSERT_NE(fonts, nullptr);
    rtl::TMemoryStream in = streamOf(handMadeFnt());
    fonts->LoadFromStream(in);
    TdtpFont* used = fonts->FontByNameAndStyle("Liberation Serif", fonts::fsItalic, nullptr);
    used->GlyphByChar(u'g');
    rtl::TMemoryStream out;
    doc.SaveToStream(out);
    saved = bytesOf(out);
  }
  TdtpDocument doc;
  doc.SetFontEmbedding(true);
  rtl::TMemoryStream in = streamOf(saved);
  doc.LoadFromStream(in);
  TdtpFontManager* fonts = FontManagerOf(&doc);
  // The two read fonts nothing used are gone: every page was loaded when the design was saved.
  ASSERT_EQ(fonts->GetFontCount(), 1);
  EXPECT_EQ(fonts->GetFonts(0)->GetName(), "Liberation Serif");
  EXPECT_NE(fonts->GetFonts(0)->GetGlyphs().GlyphByChar(u'g'), nullptr);
  // The stored glyph is used without opening a face.
  EXPECT_EQ(fonts->GetFonts(0)->GetHandle(), nullptr);
  doc.ClearDoc();
  EXPECT_EQ(fonts->GetFontCount(), 0);
}

TEST(FontManager, ADamagedFontsDatOpensTheDesignWithInstalledFonts) {
  rtl::TMemoryStream saved;
  {
    TdtpDocument doc;
    doc.SetFontEmbedding(true);
    doc.SaveToStream(saved);
  }
  TsdStorage archive;
  saved.SetPosition(0);
  archive.LoadCopyFromStream(saved);
  std::string damaged = handMadeFnt();
  damaged.resize(damaged.size() - 7);
  rtl::TMemoryStream fonts = streamOf(damaged);
  archive.StreamWrite("Fonts.dat", fonts);
  rtl::TMemoryStream again;
  archive.SaveToStream(again);
  TdtpDocument doc;
  again.SetPosition(0);
  EXPECT_NO_THROW(doc.LoadFromStream(again));
  EXPECT_EQ(doc.GetPageCount(), 1);
  EXPECT_EQ(FontManagerOf(&doc)->GetFontCount(), 0);
}

}  // namespace
}  // namespace vistrel
