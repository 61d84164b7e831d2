// test-label: limits
// Designs whose stored sizes and counts go beyond any card: each is refused with its message or
// drawn within the render bounds, and a shape that cannot be read is reported and saved back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using TEdit = std::function<void(xml::TXmlNode& root)>;

// The text of the element name below node, made when missing.
void setValue(xml::TXmlNode& node, const std::string& name, const std::string& text) {
  node.NodeFindOrCreate(name)->SetValue(text);
}

xml::TXmlNode& firstShape(xml::TXmlNode& page) { return *page.NodeByName("Shape"); }

std::string streamText(TsdStorage& archive, const std::string& name) {
  rtl::TMemoryStream body;
  archive.StreamRead(name, body);
  return std::string(reinterpret_cast<const char*>(body.Memory()), static_cast<size_t>(body.GetSize()));
}

void writeStream(TsdStorage& archive, const std::string& name, const std::string& text) {
  rtl::TBorrowedMemoryStream body(text.data(), static_cast<int64_t>(text.size()));
  archive.StreamWrite(name, body);
}

// doc saved, with the index element and page 1's element changed by the edits.
rtl::TMemoryStream editedDesign(TdtpDocument& doc, const TEdit& editPage, const TEdit& editIndex = {}) {
  rtl::TMemoryStream saved;
  doc.SaveToStream(saved);
  saved.SetPosition(0);
  TsdStorage archive;
  archive.LoadCopyFromStream(saved);
  for (auto [name, edit] : {std::pair{"Page0001.xml", editPage}, std::pair{"Index.xml", editIndex}}) {
    if (!edit) continue;
    xml::TNativeXml x;
    x.LoadFromString(streamText(archive, name));
    edit(*x.GetRoot());
    writeStream(archive, name, x.SaveToString());
  }
  rtl::TMemoryStream out;
  archive.SaveToStream(out);
  out.SetPosition(0);
  return out;
}

// A design of one page holding one rectangle.
void oneRectangle(TdtpDocument& doc) {
  doc.SetPageCount(1);
  auto r = std::make_unique<TdtpRectangleShape>();
  r->SetDocBounds(10, 10, 30, 20);
  r->SetName("box");
  doc.ShapeAdd(std::move(r));
}

std::string openError(rtl::TMemoryStream& design, TdtpDocument& into) {
  return test::errorOf([&] { into.LoadFromStream(design); });
}

// The page painted whole at dpm dots per mm; false when a paint raised.
bool paintsPage(TdtpDocument& doc, float dpm) {
  TdtpPage* page = doc.GetCurrentPage();
  const int32_t w = RoundPixel(page->GetDocWidth() * dpm), h = RoundPixel(page->GetDocHeight() * dpm);
  gr32::TBitmap32 bitmap(w, h);
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = dpm;
  try {
    page->PaintTo(bitmap, TFloatRect{0, 0, page->GetDocWidth(), page->GetDocHeight()}, device, true);
  } catch (...) {
    return false;
  }
  return true;
}

TEST(DamagedDesign, PageSidesBeyondAnySheetAreRefusedWithTheirMessage) {
  const std::string inf = "INF", big = "1E30", twoTo32 = "4294967296", tiny = "0.01", negative = "-5", nan = "NAN";
  struct Case {
    const char* where;  // the element changed
    std::string value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"DocWidth", big, "Damaged design: a page width of 1e+30 mm is outside 0.1 mm to 5000 mm"},
      {"DocHeight", inf, "Damaged design: a page height of inf mm is outside 0.1 mm to 5000 mm"},
      {"PageWidth", twoTo32, "Damaged design: a page width of 4.29497e+09 mm is outside 0.1 mm to 5000 mm"},
      {"PageHeight", tiny, "Damaged design: a page height of 0.01 mm is outside 0.1 mm to 5000 mm"},
      {"PageWidth", negative, "Damaged design: a page width of -5 mm is outside 0.1 mm to 5000 mm"},
      {"DocWidth", nan, "Damaged design: a page width of nan mm is outside 0.1 mm to 5000 mm"},
      {"DefaultPageWidth", big, "Damaged design: a default page width of 1e+30 mm is outside 0.1 mm to 5000 mm"},
  };
  for (const Case& c : cases) {
    TdtpDocument doc;
    oneRectangle(doc);
    doc.GetCurrentPage()->SetIsDefaultPage(false);
    const std::string where = c.where;
    rtl::TMemoryStream design =
        where == "DefaultPageWidth"
            ? editedDesign(doc, {}, [&](xml::TXmlNode& index) { setValue(index, where, c.value); })
            : editedDesign(doc, [&](xml::TXmlNode& page) { setValue(page, where, c.value); });
    TdtpDocument opened;
    EXPECT_EQ(openError(design, opened), c.message) << c.where << " " << c.value;
  }
  // The largest side still opens and its view fits the integers.
  TdtpDocument doc;
  oneRectangle(doc);
  doc.GetCurrentPage()->SetIsDefaultPage(false);
  rtl::TMemoryStream design = editedDesign(doc, [](xml::TXmlNode& page) {
    setValue(page, "PageWidth", "5000");
    setValue(page, "DocWidth", "5000");
  });
  TdtpDocument opened;
  EXPECT_EQ(openError(design, opened), "");
  EXPECT_FLOAT_EQ(opened.GetCurrentPage()->GetPageWidth(), 5000);
}

TEST(DamagedDesign, HugeOutlineWidthsAreHeldAndEveryCacheStaysWithinTheRenderBounds) {
  for (const char* width : {"2147483647", "100000", "INF"}) {
    TdtpDocument doc;
    oneRectangle(doc);
    rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
      setValue(firstShape(page), "OutlineWidth", width);
      setValue(firstShape(page), "UseOutline", "True");
    });
    TdtpDocument opened;
    ASSERT_EQ(openError(design, opened), "") << width;
    auto* box = static_cast<TdtpPolygonShape*>(opened.GetCurrentPage()->GetShapes(0));
    EXPECT_LE(box->GetOutlineWidth(), cMaxStoredStrokeMm) << width;
    EXPECT_TRUE(paintsPage(opened, 4)) << width;
  }
  // A shape of 20 m at 1200 dpi asks for a cache of 940,000 pixels a side: it is cached smaller.
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape* strip = owned.get();
  strip->SetDocBounds(0, 0, 20000, 5);
  strip->SetMustCache(true);
  doc.ShapeAdd(std::move(owned));
  gr32::TBitmap32 target(100, 100);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = 47.24f;
  strip->PaintTo(target, TFloatRect{0, 0, 2, 2}, device, true);
  ASSERT_NE(strip->GetCacheDIB(), nullptr);
  EXPECT_LE(strip->GetCacheDIB()->GetWidth(), cMaxRenderSide);
  EXPECT_LE(int64_t(strip->GetCacheDIB()->GetWidth()) * strip->GetCacheDIB()->GetHeight(), cMaxRenderPixels);
}

TEST(DamagedDesign, TextGeometryIsHeldToItsBounds) {
  TdtpDocument doc;
  doc.SetPageCount(1);
  auto owned = std::make_unique<TdtpWavyText>();
  TdtpWavyText* wavy = owned.get();
  doc.ShapeAdd(std::move(owned));
  wavy->SetDocBounds(5, 5, 60, 15);
  wavy->SetFontName("DejaVu Sans");
  wavy->SetText(u"Wavy");
  wavy->GetWaveX().SetAmplitude(2);
  wavy->GetWaveX().SetWaveLength(10);
  rtl::TMemoryStream design = editedDesign(doc, [](xml::TXmlNode& page) {
    xml::TXmlNode& shape = firstShape(page);
    setValue(*shape.NodeByName("WaveX"), "Amplitude", "1E30");
    setValue(*shape.NodeByName("WaveX"), "WaveLength", "-1E30");
    setValue(*shape.NodeFindOrCreate("WaveY"), "Amplitude", "INF");
    setValue(*shape.NodeFindOrCreate("WaveY"), "WaveLength", "1E-30");
    setValue(shape, "FontHeight", "1E30");
    setValue(shape, "CharacterSpacing", "-1E30");
    setValue(shape, "LineHeight", "1E38");
    setValue(shape, "FontOutlineWidth", "1E30");
  });
  TdtpDocument opened;
  ASSERT_EQ(openError(design, opened), "");
  auto* read = static_cast<TdtpWavyText*>(opened.GetCurrentPage()->GetShapes(0));
  EXPECT_LE(std::fabs(read->GetWaveX().GetAmplitude()), cMaxStoredShapeMm);
  EXPECT_LE(std::fabs(read->GetWaveX().GetWaveLength()), cMaxStoredShapeMm);
  EXPECT_LE(read->GetFontHeight(), cMaxStoredFontHeightMm);
  EXPECT_LE(read->GetFontOutlineWidth(), cMaxStoredStrokeMm);
  EXPECT_TRUE(paintsPage(opened, 4));
}

TEST(DamagedDesign, EffectCountsBeyondTheBoundRefuseTheDesign) {
  struct Case {
    int32_t shapes, effectsEach;
    const char* message;
  };
  const Case cases[] = {
      {1, 65, "Damaged design: a shape holds 65 effects, a shape may have at most 64"},
      {17, 64, "Damaged design: a page holds 1088 effects, a page may have at most 1024"},
      {16, 64, ""},
  };
  for (const Case& c : cases) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    for (int32_t s = 0; s < c.shapes; ++s) {
      auto r = std::make_unique<TdtpRectangleShape>();
      r->SetDocBounds(1, 1, 5, 5);
      doc.ShapeAdd(std::move(r));
    }
    // Written into the file, as a damaged design would hold them, not added one by one.
    rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
      for (xml::TXmlNode* shape : page.NodesByName("Shape"))
        for (int32_t e = 0; e < c.effectsEach; ++e) setValue(*shape->NodeNew("Effect"), "ClassName", "TdtpEffect");
    });
    TdtpDocument opened;
    EXPECT_EQ(openError(design, opened), c.message) << c.shapes << " x " << c.effectsEach;
  }
}

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A PNG whose header claims sides of w x h pixels, with no picture data behind it.
std::vector<uint8_t> pngHeaderOnly(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&out](const char* type, std::vector<uint8_t> data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(n >> (8 * k)));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(crc >> (8 * k)));
  };
  std::vector<uint8_t> ihdr(13, 0);
  for (int k = 0; k < 4; ++k) ihdr[k] = uint8_t(w >> (8 * (3 - k))), ihdr[4 + k] = uint8_t(h >> (8 * (3 - k)));
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  EXPECT_EQ(bigEndian(ihdr.data()), w);
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return out;
}

// A picture kept in a file of its own is read while its shape is; a 20000 x 20000 one is refused
// there, and the refusal used to take the shape away unannounced.
TEST(DamagedDesign, AShapeThatCannotBeReadIsNamedAndSavedBackAsStored) {
  test::TempDir dir;
  const std::string picture = dir.file("huge.png");
  test::WriteFileBytes(picture, pngHeaderOnly(20000, 20000));
  TdtpDocument doc;
  oneRectangle(doc);
  rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
    xml::TXmlNode* shape = page.NodeNew("Shape");
    setValue(*shape, "ClassName", "TdtpBitmapShape");
    setValue(*shape, "Name", "logo");
    setValue(*shape, "DocWidth", "20");
    setValue(*shape, "DocHeight", "20");
    xml::TXmlNode* image = shape->NodeNew("Image");
    setValue(*image, "Storage", "External");
    setValue(*image, "FileName", picture);
    // And one placed a kilometre away, which is damage of the shape alone.
    xml::TXmlNode* far = page.NodeNew("Shape");
    setValue(*far, "ClassName", "TdtpRectangleShape");
    setValue(*far, "DocLeft", "1E6");
  });

  TdtpDocument opened;
  std::vector<std::string> heard;
  opened.OnLoadError = [&](TdtpDocument*, TdtpShape*, const std::string& message) { heard.push_back(message); };
  ASSERT_EQ(openError(design, opened), "");
  ASSERT_EQ(opened.GetLoadErrors().size(), 2u);
  EXPECT_EQ(heard, opened.GetLoadErrors());
  EXPECT_EQ(opened.GetLoadErrors()[0],
            "Shape \"logo\" (TdtpBitmapShape) could not be read: Picture too large (20000 x 20000)");
  EXPECT_EQ(opened.GetLoadErrors()[1],
            "A shape (TdtpRectangleShape) could not be read: Damaged shape: a place or size of 1e+06 mm lies "
            "beyond 100000 mm");
  EXPECT_EQ(opened.GetCurrentPage()->GetShapeCount(), 1);
  EXPECT_EQ(opened.GetCurrentPage()->GetUnreadShapes().size(), 2u);

  // A save writes them back in their places; the next open names them again.
  opened.GetCurrentPage()->GetShapes(0)->SetName("box moved");
  opened.GetCurrentPage()->SetModified(true);
  rtl::TMemoryStream saved;
  opened.SaveToStream(saved);
  saved.SetPosition(0);
  TsdStorage archive;
  archive.LoadCopyFromStream(saved);
  xml::TNativeXml page;
  page.LoadFromString(streamText(archive, "Page0001.xml"));
  const std::vector<xml::TXmlNode*> shapes = page.GetRoot()->NodesByName("Shape");
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0]->ReadString("Name"), "box moved");
  EXPECT_EQ(shapes[1]->ReadString("Name"), "logo");
  EXPECT_EQ(shapes[1]->NodeByName("Image")->ReadString("FileName"), picture);
  EXPECT_EQ(shapes[2]->ReadString("DocLeft"), "1E6");
  for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shapes[i]->ReadAttributeInteger("Index"), int32_t(i + 1));

  saved.SetPosition(0);
  TdtpDocument again;
  ASSERT_EQ(openError(saved, again), "");
  EXPECT_EQ(again.GetLoadErrors().size(), 2u);
}

// The stored curbs of a star whose values make no star say nothing of the star the reader builds
// in its box: measured again, one reaching past what a design holds is damage, kept for the save.
TEST(DamagedDesign, AStarWhoseOutlineReadReachesPastADesignIsNotRead) {
  TdtpDocument doc;
  oneRectangle(doc);
  rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
    xml::TXmlNode* star = page.NodeNew("Shape");
    setValue(*star, "ClassName", "TdtpStarShape");
    setValue(*star, "DocWidth", "100000");
    setValue(*star, "DocHeight", "-100000");
    setValue(*star, "UseOutline", "true");
    setValue(*star, "StarOuter", "0");
  });
  TdtpDocument opened;
  ASSERT_EQ(openError(design, opened), "");
  ASSERT_EQ(opened.GetLoadErrors().size(), 1u);
  EXPECT_EQ(opened.GetLoadErrors()[0].rfind("A shape (TdtpStarShape) could not be read: Damaged shape: ", 0), 0u)
      << opened.GetLoadErrors()[0];
  EXPECT_EQ(opened.GetCurrentPage()->GetShapeCount(), 1);
  opened.GetCurrentPage()->SetModified(true);
  rtl::TMemoryStream saved;
  EXPECT_EQ(test::errorOf([&] { opened.SaveToStream(saved); }), "");
}

// A picture stream named only by a shape that could not be read stays in the archive when the
// readable shape sharing it is deleted, and through a save.
TEST(DamagedDesign, AStreamOfAnUnreadShapeStaysInTheArchive) {
  gr32::TBitmap32 picture(24, 16);
  picture.Clear(0xFF3366CC);
  TdtpDocument doc;
  doc.SetPageCount(1);
  auto owned = std::make_unique<TdtpBitmapShape>();
  TdtpBitmapShape* shown = owned.get();
  doc.ShapeAdd(std::move(owned));
  shown->SetStorage(rsArchive);
  shown->GetImage()->SetBitmap(&picture);
  shown->SetDocBounds(5, 5, 20, 12);
  std::string stream;
  rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
    xml::TXmlNode& first = firstShape(page);
    stream = first.NodeByName("Image")->ReadString("ArchiveName");
    xml::TXmlNode* twin = page.NodeNew("Shape");
    setValue(*twin, "ClassName", "TdtpBitmapShape");
    setValue(*twin, "DocLeft", "1E6");
    xml::TXmlNode* image = twin->NodeNew("Image");
    setValue(*image, "Storage", "Archive");
    setValue(*image, "ArchiveName", stream);
  });
  ASSERT_FALSE(stream.empty());

  TdtpDocument opened;
  ASSERT_EQ(openError(design, opened), "");
  TdtpPage* page = opened.GetCurrentPage();
  ASSERT_EQ(page->GetShapeCount(), 1);
  ASSERT_EQ(page->GetUnreadShapes().size(), 1u);
  EXPECT_TRUE(opened.ArchiveStreamInUse(stream, page->GetShapes(0)));
  page->ShapeDelete(0);
  EXPECT_TRUE(opened.GetArchive().StreamExists(stream));

  rtl::TMemoryStream saved;
  opened.SaveToStream(saved);
  saved.SetPosition(0);
  TsdStorage archive;
  archive.LoadCopyFromStream(saved);
  EXPECT_TRUE(archive.StreamExists(stream));
}

// The lines a text stores name pieces of its text; reading lays the text out again, so a line
// reaching outside it is never used to index the text.
TEST(DamagedDesign, StoredLinesOutsideTheTextAreLaidOutAgain) {
  using TLines = std::vector<std::pair<int32_t, int32_t>>;
  auto open = [](const char* pos, const char* count, TLines& lines) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    auto owned = std::make_unique<TdtpTextShape>();
    TdtpTextShape* text = owned.get();
    doc.ShapeAdd(std::move(owned));
    text->SetFontName("DejaVu Sans");
    text->SetDocBounds(5, 5, 60, 15);
    text->SetText(u"Hello\nworld");
    rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
      if (!pos) return;
      xml::TXmlNode* span = firstShape(page).NodeByName("Span");
      ASSERT_NE(span, nullptr);
      setValue(*span, "CharPos", pos);
      setValue(*span, "CharCount", count);
    });
    TdtpDocument opened;
    ASSERT_EQ(openError(design, opened), "");
    auto* read = static_cast<TdtpTextShape*>(opened.GetCurrentPage()->GetShapes(0));
    for (int32_t i = 0; i < read->GetSpanCount(); ++i)
      lines.emplace_back(read->GetSpans(i)->GetCharPos(), read->GetSpans(i)->GetCharCount());
    EXPECT_TRUE(paintsPage(opened, 4));
  };
  TLines reference;
  open(nullptr, nullptr, reference);
  ASSERT_FALSE(reference.empty());
  const std::pair<const char*, const char*> cases[] = {
      {"2147483647", "2147483647"}, {"0", "5"}, {"-2147483648", "3"}, {"1", "-1"}, {"3", "999"}};
  for (auto [pos, count] : cases) {
    TLines lines;
    open(pos, count, lines);
    EXPECT_EQ(lines, reference) << pos << " " << count;
  }
}

// Each pixel of a motion blur costs twice its length, and a blur works on the shape's box grown by
// its radius: a stored 2^31 used to paint for hours, and is held to its bound; a negative value
// still draws nothing.
TEST(DamagedDesign, BlurLengthsAreHeld) {
  auto blurOf = [](TdtpEffect* e) {
    if (auto* m = dynamic_cast<TdtpMotionBlurEffect*>(e)) return m->GetBlur();
    if (auto* b = dynamic_cast<TdtpBlurEffect*>(e)) return b->GetBlur();
    return -999;
  };
  for (const char* kind : {"TdtpMotionBlurEffect", "TdtpBlurEffect"})
    for (auto [stored, held] : {std::pair{"2147483647", cMaxStoredBlur}, std::pair{"20", 20}, std::pair{"-7", -7}}) {
      TdtpDocument doc;
      oneRectangle(doc);
      rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
        xml::TXmlNode* effect = firstShape(page).NodeNew("Effect");
        setValue(*effect, "ClassName", kind);
        setValue(*effect, "Enabled", "True");
        setValue(*effect, "Blur", stored);
      });
      TdtpDocument opened;
      ASSERT_EQ(openError(design, opened), "");
      auto* shape = static_cast<TdtpEffectShape*>(opened.GetCurrentPage()->GetShapes(0));
      ASSERT_EQ(shape->GetEffectCount(), 1);
      TdtpEffect* blur = shape->GetEffects(0);
      EXPECT_EQ(blurOf(blur), held) << kind << " " << stored;
      // The setter refuses what the reader would hold: the value stays as read.
      try {
        blur->SetPropertyByName("Blur", stored);
      } catch (const EVistrelError&) {
      }
      EXPECT_EQ(blurOf(blur), held) << kind << " " << stored;
      EXPECT_TRUE(paintsPage(opened, 4));
    }
}

// Counts alone let a page ask hours of work (1,024 card-sized blurs); the work its effects ask,
// in renders of the page, is bounded too, a motion blur weighing by its length.
TEST(DamagedDesign, EffectWorkBeyondTheBoundRefusesTheDesign) {
  struct Case {
    int32_t shapes, effectsEach;
    const char* kind;
    int32_t length;
    const char* message;
  };
  const Case cases[] = {
      {16, 64, "TdtpBlurEffect", 3,
       "Damaged design: the effects of a page ask the work of 1056 renders of it, a page may ask at most 128"},
      {15, 8, "TdtpBlurEffect", 3, ""},
      {1, 3, "TdtpMotionBlurEffect", 200,
       "Damaged design: the effects of a page ask the work of 158 renders of it, a page may ask at most 128"},
      {1, 20, "TdtpMotionBlurEffect", 20, ""},
  };
  for (const Case& c : cases) {
    TdtpDocument doc;
    doc.SetPageCount(1);
    doc.GetCurrentPage()->SetDocWidth(90);
    doc.GetCurrentPage()->SetDocHeight(50);
    for (int32_t i = 0; i < c.shapes; ++i) {
      auto r = std::make_unique<TdtpRectangleShape>();
      r->SetDocBounds(0, 0, 90, 50);
      doc.ShapeAdd(std::move(r));
    }
    rtl::TMemoryStream design = editedDesign(doc, [&](xml::TXmlNode& page) {
      for (xml::TXmlNode* shape : page.NodesByName("Shape"))
        for (int32_t e = 0; e < c.effectsEach; ++e) {
          xml::TXmlNode* effect = shape->NodeNew("Effect");
          setValue(*effect, "ClassName", c.kind);
          setValue(*effect, "Enabled", "True");
          setValue(*effect, "Blur", rtl::IntToStr(c.length));
        }
    });
    TdtpDocument opened;
    EXPECT_EQ(openError(design, opened), c.message) << c.shapes << " x " << c.effectsEach << " " << c.kind;
  }
}

}  // namespace
}  // namespace vistrel
