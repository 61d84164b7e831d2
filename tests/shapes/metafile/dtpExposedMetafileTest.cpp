// test-label: metafile
// The metafile shape: its size from the picture, where the picture lands in the box, the pen and
// brush overrides, its XML, damaged files, and metafiles through the image filer and file drops.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/metafile/Metafile.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "tests/support/MetafileWriter.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using testing::TEmfWriter;

// TColor32 holds a pixel as 0xAARRGGBB, while U_COLORREF lists its bytes as red, green, blue and a
// spare one. The two forms of red and of blue therefore look different but name the same colour,
// which lets a test write with one and compare with the other.
constexpr gr32::TColor32 kWhite = 0xFFFFFFFF;
constexpr gr32::TColor32 kRed = 0xFFFF0000;
constexpr gr32::TColor32 kBlue = 0xFF0000FF;
constexpr U_COLORREF kRedRef{0xFF, 0, 0, 0};
constexpr U_COLORREF kBlueRef{0, 0, 0xFF, 0};

// The rectangle fills the whole picture, so the drawn bounds and the stated size agree whichever
// of the two the shape measures.
std::vector<uint8_t> emfOfSize(int32_t w, int32_t h) {
  TEmfWriter e(w, h);
  e.Select(e.Brush(U_BS_SOLID, kRedRef));
  e.Rectangle(0, 0, w, h);
  return e.Finish();
}

// A red square from (20, 10) to (60, 40) of a 100 x 50 picture, no outline.
std::vector<uint8_t> emfSquare() {
  TEmfWriter e(100, 50);
  e.Select(e.Brush(U_BS_SOLID, kRedRef));
  // With the null pen the figure ends at the polygon's own corners. A pen would widen it and shift
  // the edges that the landing test measures.
  e.Select(U_NULL_PEN | U_STOCK_OBJECT);
  e.Polygon({{20, 10}, {60, 10}, {60, 40}, {20, 40}});
  return e.Finish();
}

// A blue outline of width 4 round (10, 10) to (90, 40), nothing inside.
std::vector<uint8_t> emfOutline() {
  TEmfWriter e(100, 50);
  e.Select(U_NULL_BRUSH | U_STOCK_OBJECT);
  e.Select(e.Pen(U_PS_SOLID, 4, kBlueRef));
  e.Rectangle(10, 10, 90, 40);
  return e.Finish();
}

// The temporary folder lives as long as the fixture, so each test declares it before the shapes
// that read files from it.
struct Fixture {
  test::TempDir Dir;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string file = Dir.file(name);
    test::WriteFileBytes(file, bytes);
    return file;
  }
};

// The page area (0, 0) to (w, h) mm with the shape on it, at dpm pixels per mm, on white.
std::unique_ptr<gr32::TBitmap32> render(TdtpShape& s, float w, float h, float dpm) {
  // The cast cuts off fractions, so callers pass sizes that give whole pixels, such as 40 mm at 10
  // pixels per mm for 400.
  auto b = std::make_unique<gr32::TBitmap32>(static_cast<int32_t>(w * dpm), static_cast<int32_t>(h * dpm));
  b->Clear(kWhite);
  b->SetCombineMode(gr32::cmMerge);
  b->SetDrawMode(gr32::dmBlend);
  TDeviceContext device;
  // Both resolutions are set alike, so a cached painting has the same scale as the output and
  // needs no resampling that would blur the checked pixels.
  device.ActualDpm = device.CacheDpm = dpm;
  s.PaintTo(*b, TFloatRect{0, 0, w, h}, device, false);
  return b;
}

std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

TEST(ExposedMetafile, SizeComesFromTheFirstPictureOnly) {
  Fixture f;
  TdtpExposedMetafile s;
  EXPECT_EQ(s.GetDocWidth(), 0);
  EXPECT_EQ(s.GetDocHeight(), 0);
  // The size is pixels divided by 5.9055118 per mm, which is 150 dpi: 590 gives 99.91 mm and 295
  // gives 49.95 mm.
  s.GetImage()->LoadFromFile(f.Write("a.emf", emfOfSize(590, 295)), 0, 0, 0);
  EXPECT_NEAR(s.GetDocWidth(), 99.9, 0.05);
  EXPECT_NEAR(s.GetDocHeight(), 50.0, 0.05);
  EXPECT_TRUE(s.GetPreserveAspect());
  const float w = s.GetDocWidth(), h = s.GetDocHeight();
  // The second picture is tall where the first was wide, so any resizing would show. The box must
  // stay as the first picture made it.
  s.GetImage()->LoadFromFile(f.Write("b.emf", emfOfSize(100, 300)), 0, 0, 0);
  EXPECT_EQ(s.GetDocWidth(), w);
  EXPECT_EQ(s.GetDocHeight(), h);

  // A placeable WMF: its box at its own units per inch, here 2 x 1 inches, 192 x 96 pixels.
  testing::TWmfWriter wmf(2000, 1000, 1000);
  // 2000 units at 1000 per inch are 2 inches, or 192 pixels at 96 dpi. Those pixels are then
  // counted at 150 dpi, which gives 32.51 mm and not the 50.8 mm of the two inches.
  TdtpExposedMetafile t;
  t.GetImage()->LoadFromFile(f.Write("c.wmf", wmf.Finish()), 0, 0, 0);
  EXPECT_NEAR(t.GetDocWidth(), 192 / 5.9055118, 0.01);
  EXPECT_NEAR(t.GetDocHeight(), 96 / 5.9055118, 0.01);
}

TEST(ExposedMetafile, PolygonLandsWhereTheBoxSays) {
  Fixture f;
  TdtpExposedMetafile s;
  s.GetImage()->LoadFromFile(f.Write("a.emf", emfSquare()), 0, 0, 0);
  s.SetDocBounds(10, 5, 20, 10);  // 100 x 50 picture units into 20 x 10 mm
  const auto b = render(s, 40, 20, 10);
  // The square covers x 14..22 mm and y 7..13 mm: pixels 140..220 and 70..130.
  EXPECT_EQ(b->GetPixel(143, 73), kRed);
  // The sampled points lie three pixels inside or outside an edge, for example 217 and 223 around
  // 220, so smoothing along the edge cannot change the result.
  EXPECT_EQ(b->GetPixel(217, 127), kRed);
  EXPECT_EQ(b->GetPixel(137, 100), kWhite);
  EXPECT_EQ(b->GetPixel(223, 100), kWhite);
  EXPECT_EQ(b->GetPixel(180, 67), kWhite);
  EXPECT_EQ(b->GetPixel(180, 133), kWhite);
  EXPECT_TRUE(s.GetPlayError().empty());
}

TEST(ExposedMetafile, OverridePenRecoloursOutlinesAndSwitchingOffRestoresThem) {
  Fixture f;
  TdtpExposedMetafile s;
  s.GetImage()->LoadFromFile(f.Write("a.emf", emfOutline()), 0, 0, 0);
  // 100 x 50 units in 20 x 10 mm at 5 pixels per mm make one picture unit one pixel. So (10, 25)
  // lies on the left outline, (50, 10) on the top one and (50, 25) in the empty middle.
  s.SetDocBounds(0, 0, 20, 10);
  vcl::TPen red;
  red.SetColor(vcl::clRed);
  red.SetWidth(4);
  s.SetPen(red);
  EXPECT_EQ(render(s, 20, 10, 5)->GetPixel(10, 25), kBlue);  // pen set, override still off
  s.SetOverridePen(true);
  const auto on = render(s, 20, 10, 5);
  EXPECT_EQ(on->GetPixel(10, 25), kRed);
  EXPECT_EQ(on->GetPixel(50, 10), kRed);
  EXPECT_EQ(on->GetPixel(50, 25), kWhite);
  // The override must act while painting and leave the stored picture alone, or the blue could not
  // come back.
  s.SetOverridePen(false);
  EXPECT_EQ(render(s, 20, 10, 5)->GetPixel(10, 25), kBlue);

  // The brush override fills what the metafile leaves empty.
  vcl::TBrush green;
  green.SetColor(vcl::clLime);
  s.SetBrush(green);
  s.SetOverrideBrush(true);
  EXPECT_EQ(render(s, 20, 10, 5)->GetPixel(50, 25), 0xFF00FF00u);
}

TEST(ExposedMetafile, XmlWritesPenAndBrushOnlyWhenOverridden) {
  Fixture f;
  TdtpExposedMetafile s;
  // Neither override is on yet, so the flags are written but the pen and brush elements are left
  // out.
  s.GetImage()->LoadFromFile(f.Write("a.emf", emfSquare()), 0, 0, 0);
  std::string text = xmlOf(s);
  EXPECT_NE(text.find("<Image>"), std::string::npos);
  EXPECT_NE(text.find("<OverridePen>false</OverridePen>"), std::string::npos);
  EXPECT_EQ(text.find("<Pen>"), std::string::npos);
  EXPECT_EQ(text.find("<Brush>"), std::string::npos);
  EXPECT_EQ(text.find("BrushBitmap"), std::string::npos);

  s.SetOverrideBrush(true);
  text = xmlOf(s);
  EXPECT_NE(text.find("<Brush>"), std::string::npos);
  EXPECT_EQ(text.find("BrushBitmap"), std::string::npos);  // no pattern bitmap

  auto pattern = std::make_shared<vcl::TBitmap>();
  pattern->SetSize(8, 8);
  // One marked pixel away from the corner and the diagonal's ends shows later that the pattern
  // itself came back, not just a bitmap of the right size.
  pattern->SetPixel32(3, 3, 0xFF00FF00);
  vcl::TBrush brush;
  brush.SetBitmap(pattern);
  s.SetBrush(brush);
  s.SetOverridePen(true);
  text = xmlOf(s);
  EXPECT_NE(text.find("<Pen>"), std::string::npos);
  EXPECT_NE(text.find("BrushBitmap"), std::string::npos);

  // Read back: the picture, the overrides and the pattern.
  xml::TNativeXml doc;
  doc.LoadFromString(text);
  TdtpExposedMetafile t;
  t.LoadFromXml(doc.GetRoot());
  EXPECT_TRUE(t.GetOverridePen());
  EXPECT_TRUE(t.GetOverrideBrush());
  ASSERT_TRUE(t.GetBrush().GetBitmap());
  // The mask drops the alpha byte, so only the colour has to survive the round trip.
  EXPECT_EQ(t.GetBrush().GetBitmap()->GetPixel32(3, 3) & 0xFFFFFF, 0x00FF00u);
  // Both shapes get the same box, so the two renders are 100 x 50 pixels each and can be compared
  // byte by byte.
  t.SetDocBounds(0, 0, 20, 10);
  s.SetDocBounds(0, 0, 20, 10);
  const auto a = render(s, 20, 10, 5), b = render(t, 20, 10, 5);
  EXPECT_EQ(std::memcmp(a->GetBits(), b->GetBits(), size_t(a->GetWidth()) * a->GetHeight() * 4), 0);
}

// The element holds a pen although its override is off, and a brush with no bitmap although the
// shape has one. The pen in the file must be ignored, while the old pattern must go, since
// otherwise it would hide the colour just read.
TEST(ExposedMetafile, ReadingKeepsThePenWithoutOverrideAndClearsAMissingPattern) {
  TdtpExposedMetafile s;
  vcl::TPen green;
  green.SetColor(vcl::clGreen);
  s.SetPen(green);
  auto pattern = std::make_shared<vcl::TBitmap>();
  pattern->SetSize(2, 2);
  vcl::TBrush brush;
  brush.SetBitmap(pattern);
  s.SetBrush(brush);

  xml::TNativeXml doc;
  doc.LoadFromString(
      "<Shape><OverridePen>false</OverridePen><Pen><Color>$000000FF</Color></Pen>"
      "<OverrideBrush>true</OverrideBrush><Brush><Color>$00FF0000</Color></Brush></Shape>");
  s.LoadFromXml(doc.GetRoot());
  EXPECT_EQ(s.GetPen().GetColor(), vcl::clGreen);
  EXPECT_FALSE(s.GetBrush().GetBitmap());
  // Colours in the XML are in blue, green, red order, so $00FF0000 is blue.
  EXPECT_EQ(s.GetBrush().GetColor(), vcl::clBlue);
}

TEST(ExposedMetafile, DamagedFilesAreRefusedOrDrawnUpToTheDamage) {
  Fixture f;
  TdtpExposedMetafile s;
  // A file that cannot be recognised throws while loading, and the shape keeps its zero size, so a
  // later good picture still counts as the first.
  EXPECT_THROW(s.GetImage()->LoadFromFile(f.Write("junk.emf", test::RandomBytes(300, 7)), 0, 0, 0),
               metafile::EMetafileError);
  EXPECT_EQ(s.GetDocWidth(), 0);

  // The second of two records cut short: the first is drawn, the error kept.
  TEmfWriter e(100, 50);
  e.Select(e.Brush(U_BS_SOLID, kRedRef));
  e.Rectangle(0, 0, 50, 50);
  e.Polygon({{50, 0}, {100, 0}, {100, 50}, {50, 50}});
  std::vector<uint8_t> bytes = e.Finish();
  // The 40 bytes reach past the closing record into the polygon but stop short of the rectangle. A
  // smaller cut might remove only the closing record and leave both figures whole.
  bytes.resize(bytes.size() - 40);
  TdtpExposedMetafile t;
  // Unlike the junk file, this one loads without an exception. The damage shows up only in
  // GetPlayError after painting.
  t.GetImage()->LoadFromFile(f.Write("cut.emf", bytes), 0, 0, 0);
  t.SetDocBounds(0, 0, 20, 10);
  const auto b = render(t, 20, 10, 5);
  EXPECT_EQ(b->GetPixel(25, 25), kRed);
  // x 75 lies in the half that the lost polygon would have covered, so white means that it was not
  // drawn even in part.
  EXPECT_EQ(b->GetPixel(75, 25), kWhite);
  EXPECT_NE(t.GetPlayError().find("Damaged metafile record"), std::string::npos);
}

TEST(ExposedMetafile, MetafilesOpenThroughTheFilerAndAsDroppedFiles) {
  Fixture f;
  // The extension is in capitals on purpose, so the drop below also checks that case does not
  // matter.
  const std::string file = f.Write("clip.EMF", emfSquare());
  EXPECT_NE(GetRasterOpenFilter().find("*.emf"), std::string::npos);
  EXPECT_NE(GetRasterOpenFilter().find("*.wmf"), std::string::npos);
  rtl::TFileStream stream(file, rtl::fmOpenRead);
  gr32::TBitmap32 bitmap;
  LoadDibFromStream(stream, ".emf", bitmap, 0, 0, 0, 0, gr32::TPoint{0, 0});
  EXPECT_EQ(bitmap.GetWidth(), 100);
  EXPECT_EQ(bitmap.GetHeight(), 50);
  EXPECT_EQ(bitmap.GetPixel(40, 25), kRed);
  EXPECT_EQ(bitmap.GetPixel(5, 5) >> 24, 0u);  // transparent around the figure

  auto shape = CreateShapeForDroppedFile(file);
  ASSERT_TRUE(shape);
  EXPECT_NEAR(shape->GetDocWidth(), 100 / 5.9055118, 0.05);
  // The shape for metafiles is not offered for other files, so the caller gets a null pointer and
  // has to check for it.
  EXPECT_FALSE(CreateShapeForDroppedFile(f.Write("a.png", {1, 2, 3})));
  EXPECT_EQ(ShapeClassByName("TdtpExposedMetafile"), TdtpExposedMetafile::StaticClass());
}

}  // namespace
}  // namespace vistrel
