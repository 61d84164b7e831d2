// test-label: pictures
// The picture shapes: sizing from a picture, the snap picture's empty state, the placeholder, the
// crop picture's rectangle, painting, turning on reading, its dialog through fake hooks, and the
// conversion of plain pictures in a design.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Controls.h"
#include "platform/xml/NativeXml.h"
#include "shapes/dtpKit.h"
#include "shapes/dtpAppServices.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/pictures/dtpPlaceHolder.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TRect;

void solid(TBitmap32& b, int32_t w, int32_t h, gr32::TColor32 c) {
  b.SetSize(w, h);
  b.Clear(c);
}

std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

// The document is local and gone on return, so the shape may not hold on to its nodes after
// LoadFromXml.
void readXml(TdtpShape& s, const std::string& text) {
  xml::TNativeXml doc;
  doc.LoadFromString(text);
  s.LoadFromXml(doc.GetRoot());
}

// Width x height of the shape's decoded picture; (0, 0) without one.
std::pair<int32_t, int32_t> pictureSize(TdtpBitmapShape& s) {
  // The pointer from GetBitmap is used only while the access object is in scope, and the sizes are
  // copied out before it ends. Tests that read pixels directly follow the same order.
  TdtpResourceAccess access(*s.GetImage());
  const TBitmap32* b = s.GetImage()->GetBitmap();
  return b ? std::pair{b->GetWidth(), b->GetHeight()} : std::pair{0, 0};
}

// The shape rendered straight at dpm over its box.
std::unique_ptr<TBitmap32> render(TdtpShape& s, float dpm) {
  auto owned = std::make_unique<TBitmap32>();
  TBitmap32& b = *owned;
  // The size is rounded, not cut, so a box whose millimetres are slightly below a whole pixel does
  // not lose a row or column.
  b.SetSize(static_cast<int32_t>(std::lround(s.GetDocWidth() * dpm)),
            static_cast<int32_t>(std::lround(s.GetDocHeight() * dpm)));
  // The buffer starts fully transparent, so an alpha of 0 afterwards means that nothing was
  // painted there.
  b.Clear(0);
  b.SetDrawMode(gr32::dmBlend);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  s.PaintTo(b, TFloatRect{0, 0, s.GetDocWidth(), s.GetDocHeight()}, device, true);
  return owned;
}

// --- plain and snap pictures ------------------------------------------------------------------------

TEST(BitmapShape, LoadedFileTakesItsSizeAt150DpiWithTheAspectKept) {
  test::TempDir dir;
  const std::string file = test::WritePatternPng(dir.file("wide.png"), 1500, 900);
  ASSERT_FALSE(file.empty());
  TdtpBitmapShape s;
  EXPECT_EQ(s.GetInsertCursor(), -38);
  s.GetImage()->LoadFromFile(file, 0, 0, 0);
  // At 150 dpi 1500 pixels are 10 inches, or 254 mm, and 900 pixels are 6 inches, or 152.4 mm.
  EXPECT_NEAR(s.GetDocWidth(), 254.0, 1e-3);
  EXPECT_NEAR(s.GetDocHeight(), 152.4, 1e-3);
  EXPECT_TRUE(s.GetPreserveAspect());
  EXPECT_NEAR(s.GetAspectRatio(), 1500.0 / 900.0, 1e-5);
  // The pixels libpng wrote are the ones the shape holds.
  TdtpResourceAccess access(*s.GetImage());
  const TBitmap32* b = s.GetImage()->GetBitmap();
  ASSERT_NE(b, nullptr);
  // Three corners and an inner point catch swapped colour channels, flipped rows and a wrong row
  // length, since the pattern differs from place to place.
  for (auto [x, y] : {std::pair{0, 0}, {1499, 0}, {700, 450}, {1499, 899}})
    EXPECT_EQ(b->GetPixel(x, y), test::PatternPixel(x, y)) << x << "," << y;
}

TEST(BitmapShape, WithoutPicturePaintsNothingAndSavesAnEmptyImage) {
  TdtpBitmapShape s;
  s.SetDocBounds(0, 0, 10, 10);
  const auto rendered = render(s, 4);
  const TBitmap32& b = *rendered;
  for (gr32::TColor32 c : test::Pixels(b)) ASSERT_EQ(c, 0u);
  xml::TNativeXml doc;
  doc.LoadFromString(xmlOf(s));
  // The image element is still written for an empty shape and names its resource class.
  const xml::TXmlNode* image = doc.GetRoot()->NodeByName("Image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->ReadString("ClassName"), "TdtpBitmapResource");
}

TEST(BitmapShape, PaintsThePictureStretchedAndBlendedIntoTheBox) {
  TdtpBitmapShape s;
  TBitmap32 picture;
  // The picture has one colour, so stretching 2 x 2 pixels to 40 x 20 cannot change it and only
  // the blending is measured.
  solid(picture, 2, 2, gr32::Color32(0, 0, 255, 128));
  s.GetImage()->SetBitmap(&picture);
  s.SetDocBounds(0, 0, 10, 5);
  TBitmap32 b;
  b.SetSize(40, 20);
  b.Clear(gr32::Color32(255, 0, 0));
  b.SetDrawMode(gr32::dmBlend);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = 4;
  s.PaintTo(b, TFloatRect{0, 0, 10, 5}, device, true);
  const gr32::TColor32 mid = b.GetPixel(20, 10);
  // Alpha 128 leaves 127 of 255 parts of the red and adds 128 of the blue. The tolerance of 2
  // allows for rounding in the blend.
  EXPECT_NEAR(test::Channel(mid, 16), 127, 2) << "half the red stays under the half-opaque blue";
  EXPECT_NEAR(test::Channel(mid, 0), 128, 2);
}

TEST(BitmapShape, UnreadablePictureFileLeavesTheOldPictureWithAClearMessage) {
  test::TempDir dir;
  // The bytes are a complete PNG signature followed by a header chunk that breaks off, so the file
  // is recognised as a PNG and fails only while being decoded.
  test::WriteFileBytes(dir.file("broken.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'});
  TdtpBitmapShape s;
  TBitmap32 old;
  solid(old, 30, 20, gr32::clWhite32);
  s.GetImage()->LoadFromBitmap(&old, ".png");
  const float width = s.GetDocWidth();
  // A damaged and a missing file must end alike: an error with the full path, and the old picture
  // and width untouched. That requires the new picture to be read completely before the old one is
  // given up.
  for (const std::string name : {"broken.png", "missing.png"}) {
    try {
      s.LoadPictureFile(dir.file(name), 0, 0, 0);
      ADD_FAILURE() << name << " loaded";
    } catch (const EdtpError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot read the picture \"" + dir.file(name) + "\""), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(pictureSize(s), (std::pair{30, 20})) << name;
    EXPECT_FLOAT_EQ(s.GetDocWidth(), width);
  }
  const std::string good = test::WritePatternPng(dir.file("good.png"), 60, 30);
  // A good file after two failures shows that they left nothing behind that blocks loading.
  s.LoadPictureFile(good, 0, 0, 0);
  EXPECT_EQ(pictureSize(s), (std::pair{60, 30}));
}

TEST(SnapBitmap, EmptyStateThenAPictureKeepsTheAreaAndCentre) {
  TdtpSnapBitmap s;
  EXPECT_FLOAT_EQ(s.GetDocWidth(), 120);
  EXPECT_FLOAT_EQ(s.GetDocHeight(), 80);
  ASSERT_NE(s.GetFrame(), nullptr);
  ASSERT_NE(s.GetMemo(), nullptr);
  EXPECT_TRUE(s.GetFrame()->GetAutoCreated());
  EXPECT_EQ(s.GetMemo()->GetText(), u"Place image here");
  EXPECT_EQ(s.GetMemo()->GetFontName(), "Tahoma");
  EXPECT_NEAR(s.GetMemo()->GetFontHeightPts(), 8, 1e-4);
  // The text keeps 2 mm free on each side of the 120 mm box, which leaves 116.
  EXPECT_FLOAT_EQ(s.GetMemo()->GetDocLeft(), 2);
  EXPECT_FLOAT_EQ(s.GetMemo()->GetDocWidth(), 116);
  EXPECT_TRUE(s.GetPlaceholderVisible());
  EXPECT_TRUE(s.GetMemo()->GetVisible());

  s.SetDocBounds(10, 20, 120, 80);
  TBitmap32 square;
  solid(square, 1000, 1000, gr32::clWhite32);
  s.GetImage()->LoadFromBitmap(&square, ".png");
  // The empty box covers 120 x 80 = 9600 square mm. A square picture of that area has sides of
  // 97.98 mm, and the centre stays at (10 + 60, 20 + 40).
  EXPECT_NEAR(s.GetDocWidth(), 97.98, 0.01);
  EXPECT_NEAR(s.GetDocHeight(), 97.98, 0.01);
  EXPECT_NEAR(s.GetDocLeft() + s.GetDocWidth() / 2, 70, 1e-3);
  EXPECT_NEAR(s.GetDocTop() + s.GetDocHeight() / 2, 60, 1e-3);
  EXPECT_FALSE(s.GetPlaceholderVisible());
  EXPECT_FALSE(s.GetMemo()->GetVisible());
  EXPECT_TRUE(s.GetPreserveAspect());

  const float left = s.GetDocLeft(), width = s.GetDocWidth();
  // Loading through the image does not throw for a missing file, unlike LoadPictureFile. The shape
  // goes back to its empty state but keeps the place and size that the square picture gave it.
  s.GetImage()->LoadFromFile("/nonexistent/folder/none.png", 0, 0, 0);
  EXPECT_TRUE(s.GetPlaceholderVisible());
  EXPECT_TRUE(s.GetMemo()->GetVisible());
  EXPECT_FLOAT_EQ(s.GetDocLeft(), left);
  EXPECT_FLOAT_EQ(s.GetDocWidth(), width);
}

TEST(SnapBitmap, DoubleClickOnTheEmptyStateTextReportsThePicture) {
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpSnapBitmap>();
  // The document takes ownership in ShapeAdd, so the plain pointer has to be taken before the
  // move.
  TdtpSnapBitmap* s = owned.get();
  doc.ShapeAdd(std::move(owned));
  s->SetDocBounds(10, 10, 120, 80);
  const gr32::TFloatPoint centre = doc.DocToScreen(gr32::TFloatPoint{70, 50});
  TdtpShape* hit = nullptr;
  s->GetHitTestInfoDblClickAt(TPoint{int32_t(centre.X), int32_t(centre.Y)}, hit);
  // The click falls on the text inside the shape, yet the picture is reported, so a double click
  // there can open the picture's own editing.
  EXPECT_EQ(hit, s);
  const gr32::TFloatPoint outside = doc.DocToScreen(gr32::TFloatPoint{5, 5});
  s->GetHitTestInfoDblClickAt(TPoint{int32_t(outside.X), int32_t(outside.Y)}, hit);
  // The variable still held the shape from the first call, so null shows that a miss clears it.
  EXPECT_EQ(hit, nullptr);
}

TEST(PlaceHolder, CreatePlaceholderBuildsTheWhiteFrameWithItsText) {
  StartKit();
  TdtpShape owner;
  owner.CreatePlaceholder();
  ASSERT_EQ(owner.GetShapeCount(), 1);
  auto* holder = dynamic_cast<TdtpPlaceHolder*>(owner.GetShapes(0));
  ASSERT_NE(holder, nullptr);
  EXPECT_FLOAT_EQ(holder->GetDocWidth(), 40);
  EXPECT_FLOAT_EQ(holder->GetDocHeight(), 30);
  ASSERT_EQ(holder->GetShapeCount(), 2);
  // The frame comes before the text in the list. With the order reversed, these casts would give
  // null.
  auto* frame = dynamic_cast<TdtpRectangleShape*>(holder->GetShapes(0));
  auto* memo = dynamic_cast<TdtpMemoShape*>(holder->GetShapes(1));
  ASSERT_TRUE(frame && memo);
  EXPECT_EQ(frame->GetFillColor(), 0xFFFFFF);
  EXPECT_EQ(memo->GetText(), u"Place image here");
  EXPECT_NEAR(memo->GetFontHeightPts(), 12, 1e-4);
  EXPECT_FALSE(memo->GetAllowEdit());
  EXPECT_TRUE(memo->GetAutoCreated());
}

TEST(PictureClasses, RegisteredInOrderAndThePlaceholderIsNot) {
  StartKit();
  EXPECT_EQ(ShapeClassByName("TdtpBitmapShape"), TdtpBitmapShape::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpSnapBitmap"), TdtpSnapBitmap::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpCropBitmap"), TdtpCropBitmap::StaticClass());
  // The holder's name gives the base shape class, which is how the lookup answers here for a class
  // that is not registered.
  EXPECT_EQ(ShapeClassByName("TdtpPlaceHolder"), TdtpShape::StaticClass());
}

// --- the crop rectangle --------------------------------------------------------------------------------

TEST(CropBitmap, NewCropPictureIsAnEmptyEmbeddedSnapPicture) {
  TdtpCropBitmap s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(s.GetPlaceholderVisible());
  EXPECT_EQ(s.GetStorage(), rsEmbedded);
  EXPECT_TRUE(s.GetMustCacheFlag());
  EXPECT_EQ(s.GetBHandleEdgeColor(), 0xFFFFFF);
  // Without a picture there is nothing to cut from, so both rectangles are empty rather than
  // invalid.
  EXPECT_EQ(s.GetCropRect(), TRect{});
  EXPECT_EQ(s.GetDefaultCropRect(), TRect{});
}

TEST(CropBitmap, DefaultCropRectTable) {
  struct Case {
    int32_t w, h;
    float boxW, boxH;
    TRect expected;
  };
  // The largest rectangle with the box's proportions is centred in the picture. For 3000 x 2000 in
  // 90 x 55, the width allows 33.33 pixels per mm and the height 36.36; the smaller wins, so 55 mm
  // take 1833 rows. Of the 167 rows left over, 83 go above, which gives 83 to 1916. For 400 x 400
  // in 60 x 40 the height is 266.67, rounded to 267, and lies from 66 to 333.
  const Case cases[] = {
      {3000, 2000, 90, 55, {0, 83, 3000, 1916}},
      {200, 300, 9, 5.5f, {0, 89, 200, 211}},
      {600, 400, 60, 40, {0, 0, 600, 400}},
      {400, 400, 60, 40, {0, 66, 400, 333}},
      // A box without a side: k is 1, the rectangle the box's own size in pixels.
      {300, 200, 0, 55, {150, 72, 150, 127}},
      {300, 200, 0, 0, {150, 100, 150, 100}},
  };
  for (const Case& c : cases) {
    TdtpCropBitmap s;
    TBitmap32 picture;
  solid(picture, c.w, c.h, gr32::clWhite32);
    s.GetImage()->SetBitmap(&picture);
    // The box is set after the picture, so the rectangle asked for next is worked out from the
    // table's box, whatever size the picture may have given.
    s.SetDocBounds(0, 0, c.boxW, c.boxH);
    EXPECT_EQ(s.GetDefaultCropRect(), c.expected) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
  }
}

TEST(CropBitmap, LoadedPictureIsCroppedToTheBoxOrTheBoxAdapts) {
  TBitmap32 picture;
  solid(picture, 3000, 2000, gr32::clWhite32);
  TdtpCropBitmap cropped;
  cropped.SetDocBounds(10, 10, 90, 55);
  cropped.GetImage()->LoadFromBitmap(&picture, ".png");
  // By default the box wins: it stays 90 mm wide and the picture loses rows at the top and bottom.
  EXPECT_EQ(cropped.GetCropRect(), (TRect{0, 83, 3000, 1916}));
  EXPECT_FLOAT_EQ(cropped.GetDocWidth(), 90);
  EXPECT_FALSE(cropped.GetPlaceholderVisible());

  TdtpCropBitmap adapted;
  // The choice between cutting the picture and changing the box is made while loading, so the flag
  // has to be set first.
  adapted.SetAdaptAspectToImage(true);
  adapted.SetDocBounds(10, 10, 90, 55);
  adapted.GetImage()->LoadFromBitmap(&picture, ".png");
  EXPECT_EQ(adapted.GetCropRect(), (TRect{0, 0, 3000, 2000}));
  // The area stays at 90 x 55 = 4950 square mm and takes the picture's 3:2 proportions: the height
  // is the root of 4950 / 1.5, or 57.45, and the width 86.17.
  EXPECT_NEAR(adapted.GetDocWidth(), 86.17, 0.01);
  EXPECT_NEAR(adapted.GetDocHeight(), 57.45, 0.01);
  EXPECT_NEAR(adapted.GetDocWidth() * adapted.GetDocHeight(), 4950, 0.1);
  EXPECT_NEAR(adapted.GetDocLeft() + adapted.GetDocWidth() / 2, 55, 1e-3);
  EXPECT_NEAR(adapted.GetDocTop() + adapted.GetDocHeight() / 2, 37.5, 1e-3);
}

TEST(CropBitmap, DialogMarginTable) {
  struct Case {
    int32_t w, h;
    float boxW, boxH;
    int32_t scale;
  };
  // Each expected margin is 20 mm in picture pixels. 600 pixels over 60 mm are 10 per mm, so 200.
  // 300 dpi is 11.81 per mm, so 236. For 300 x 100 in 60 x 40 the axes give 5 and 2.5 per mm; the
  // smaller counts, so 50.
  const Case cases[] = {
      {600, 400, 60, 40, 200},
      // 100 pixels per mm, as 6000 x 4000 in 60 x 40 mm: held to 300 dpi.
      {600, 400, 6, 4, 236},
      {300, 100, 60, 40, 50},
      // A box without a side counts one pixel a millimetre.
      {600, 400, 0, 40, 20},
      {600, 400, 0, 0, 20},
  };
  for (const Case& c : cases) {
    TdtpCropBitmap s;
    TBitmap32 picture;
  solid(picture, c.w, c.h, gr32::clWhite32);
    s.GetImage()->SetBitmap(&picture);
    s.SetDocBounds(0, 0, c.boxW, c.boxH);
    EXPECT_EQ(s.DialogScale(), c.scale) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
  }
}

struct PictureOnPage {
  TdtpDocument doc;
  // This pointer does not own the shape; the document does, and both go together with the struct.
  TdtpCropBitmap* crop = nullptr;
  PictureOnPage() {
    auto owned = std::make_unique<TdtpCropBitmap>();
    crop = owned.get();
    doc.ShapeAdd(std::move(owned));
    crop->SetDocBounds(5, 5, 90, 55);
    TBitmap32 picture;
  solid(picture, 3000, 2000, gr32::clWhite32);
    crop->GetImage()->LoadFromBitmap(&picture, ".png");
    // Adding the shape and loading its picture may record steps of their own. Clearing them lets
    // the tests count from zero.
    doc.UndoClear();
  }
};

TEST(CropBitmap, SetCropRectIsOneUndoStepAndReplaysBack) {
  PictureOnPage f;
  const TRect first = f.crop->GetCropRect();
  f.crop->SetCropRect({100, 100, 1000, 650});
  // The count goes by recorded values, not by steps. All four sides differ from the first
  // rectangle, (0, 83, 3000, 1916), so four entries are recorded, and a single Undo has to take
  // them all back.
  EXPECT_EQ(f.doc.GetUndoCount(), 4);
  f.crop->SetCropRect({100, 100, 1000, 650});
  EXPECT_EQ(f.doc.GetUndoCount(), 4) << "the same rectangle records nothing";
  f.doc.Undo();
  EXPECT_EQ(f.doc.GetUndoCount(), 0) << "the four sides are one step";
  EXPECT_EQ(f.crop->GetCropRect(), first);
  f.doc.Redo();
  EXPECT_EQ(f.crop->GetCropRect(), (TRect{100, 100, 1000, 650}));
  // The property is found by its lower-case name and takes its value as text. Only the left side
  // changes, and a negative value is allowed because the rectangle may reach beyond the picture.
  f.crop->SetPropertyByName("croprectleft", "-20");
  EXPECT_EQ(f.crop->GetCropRect(), (TRect{-20, 100, 1000, 650}));
  f.crop->SetImageRotate(90);
  f.doc.Undo();
  EXPECT_EQ(f.crop->GetImageRotate(), 0);
}

// A step of SetCropRect that fails: the undo recording.
class TFailingCrop : public TdtpCropBitmap {
 public:
  // The switch is off at first, so a test can set up its picture before any recording fails.
  bool fail = false;
  void AddUndoInteger(TdtpCommandType command, const std::string& prop, int32_t value) override {
    if (fail) throw EdtpError("undo list full");
    TdtpCropBitmap::AddUndoInteger(command, prop, value);
  }
};

TEST(CropBitmap, FailedSetCropRectReportsAndKeepsTheOldRectangle) {
  TFailingCrop s;
  s.SetDocBounds(0, 0, 90, 55);
  TBitmap32 picture;
  solid(picture, 300, 200, gr32::clWhite32);
  s.GetImage()->LoadFromBitmap(&picture, ".png");
  const TRect kept = s.GetCropRect();
  // If the old rectangle were empty, the comparisons below could pass for a shape that had lost
  // its rectangle.
  ASSERT_FALSE(kept.IsEmpty());
  s.fail = true;
  // The exception has to reach the caller, and the rectangle must not be left with some new and
  // some old sides. SetCropRectSimple is held to the same rule below.
  EXPECT_THROW(s.SetCropRect({1, 2, 30, 40}), EdtpError);
  EXPECT_EQ(s.GetCropRect(), kept);
  EXPECT_THROW(s.SetCropRectSimple({1, 2, 30, 40}), EdtpError);
  EXPECT_EQ(s.GetCropRect(), kept);
  // And it still paints its picture.
  s.fail = false;
  const auto rendered = render(s, 2);
  const TBitmap32& b = *rendered;
  EXPECT_EQ(b.GetPixel(b.GetWidth() / 2, b.GetHeight() / 2), gr32::clWhite32);
}

// --- CropBitmapToSize and painting -------------------------------------------------------------------

TEST(CropBitmapToSize, PartsOutsideThePictureStayTransparent) {
  TBitmap32 src;
  solid(src, 10, 10, gr32::Color32(200, 10, 10));
  struct Case {
    TRect crop;
    int32_t w, h;
    TRect painted;  // where Dst holds the picture; transparent elsewhere
  };
  // The painted part follows from scaling the crop to the target. (-5, -5) to (15, 15) into 20 x
  // 20 has factor 1, so the picture lands at 5 to 15. (5, 0) to (15, 10) holds just the picture's
  // right half, which lands in columns 0 to 4. An empty or reversed crop still gives a bitmap of
  // the full size, but a transparent one.
  const Case cases[] = {
      {{0, 0, 10, 10}, 20, 20, {0, 0, 20, 20}},
      {{-5, -5, 15, 15}, 20, 20, {5, 5, 15, 15}},
      {{5, 0, 15, 10}, 10, 10, {0, 0, 5, 10}},
      // Each axis by its own factor: 2 across, 1 down.
      {{0, -10, 10, 20}, 20, 30, {0, 10, 20, 20}},
      {{20, 20, 30, 30}, 10, 10, {0, 0, 0, 0}},
      {{0, 0, 0, 0}, 10, 10, {0, 0, 0, 0}},
      {{8, 8, 2, 2}, 10, 10, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TBitmap32 dst;
    // A reused bitmap of the same size starts transparent all the same.
    dst.SetSize(c.w, c.h);
    dst.Clear(gr32::clWhite32);
    // The source has a single colour, so even averaged pixels must match it exactly. A blend with
    // the transparent surroundings at the picture's edge would show as a wrong value.
    SetBitmapResampler(dst, 2);
    CropBitmapToSize(src, dst, c.crop, c.w, c.h);
    ASSERT_EQ(dst.GetWidth(), c.w);
    ASSERT_EQ(dst.GetHeight(), c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        const bool inside = x >= c.painted.Left && x < c.painted.Right && y >= c.painted.Top && y < c.painted.Bottom;
        ASSERT_EQ(dst.GetPixel(x, y), inside ? src.GetPixel(0, 0) : 0u)
            << "crop " << c.crop.Left << "," << c.crop.Top << "," << c.crop.Right << "," << c.crop.Bottom << " at "
            << x << "," << y;
      }
  }
  TBitmap32 dst;
  // A negative size must not reach the allocation. The result is an empty bitmap and no exception.
  CropBitmapToSize(src, dst, {0, 0, 10, 10}, -3, 5);
  EXPECT_TRUE(dst.Empty());
}

TEST(CropBitmap, PaintsTheCropRectangleAtTheRenderResolution) {
  TdtpCropBitmap s;
  s.SetDocBounds(0, 0, 20, 10);
  TBitmap32 picture;
  picture.SetSize(40, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 40; ++x) picture.SetPixel(x, y, x < 20 ? gr32::Color32(255, 0, 0) : gr32::Color32(0, 0, 255));
  s.GetImage()->LoadFromBitmap(&picture, ".png");
  // The rectangle starts exactly where red turns to blue. Every pixel must be pure blue, so a
  // filter that reads one column beyond the rectangle would fail the test by mixing in red.
  s.SetCropRect({20, 0, 40, 10});
  for (float dpm : {2.0f, 5.0f}) {
    // A cache of another resolution would be sampled instead.
    s.Regenerate();
    const auto rendered = render(s, dpm);
    const TBitmap32& b = *rendered;
    ASSERT_EQ(b.GetWidth(), int32_t(20 * dpm));
    for (int32_t i = 0; i < b.GetWidth() * b.GetHeight(); ++i)
      ASSERT_EQ(b.GetBits()[i], gr32::Color32(0, 0, 255)) << dpm << " at " << i % b.GetWidth() << "," << i / b.GetWidth();
  }
  // Half of the band beyond the picture paints transparent.
  s.SetCropRect({30, 0, 50, 10});
  const auto rendered = render(s, 2);
  const TBitmap32& b = *rendered;
  EXPECT_EQ(b.GetPixel(5, 10), gr32::Color32(0, 0, 255));
  EXPECT_EQ(b.GetPixel(35, 10) >> 24, 0u);
}

// --- filing -------------------------------------------------------------------------------------------

TEST(CropBitmap, ElementRoundTripsAndAskedForAnUpgradeByTheOldForm) {
  TdtpCropBitmap s;
  s.SetDocBounds(1, 2, 30, 20);
  TBitmap32 picture;
  solid(picture, 60, 40, gr32::clWhite32);
  s.GetImage()->LoadFromBitmap(&picture, ".png");
  // The left side is negative on purpose: reading must not clip the rectangle to the picture.
  s.SetCropRect({-3, 4, 50, 39});
  s.SetAdaptAspectToImage(true);
  s.SetImageRotate(180);
  const std::string saved = xmlOf(s);
  TdtpCropBitmap back;
  readXml(back, saved);
  EXPECT_EQ(back.GetCropRect(), (TRect{-3, 4, 50, 39}));
  EXPECT_TRUE(back.GetAdaptAspectToImage());
  EXPECT_EQ(back.GetImageRotate(), 0) << "an embedded picture's turn is not read";
  EXPECT_EQ(pictureSize(back), (std::pair{60, 40}));
  EXPECT_FALSE(back.GetPlaceholderVisible());
  // The two children are the frame and the text of the empty state. Reading must not add the saved
  // ones to those that the constructor made.
  EXPECT_EQ(back.GetShapeCount(), 2);

  TdtpDocument doc;
  auto owned = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap* old = owned.get();
  doc.ShapeAdd(std::move(owned));
  std::string withTemp = saved;
  // The last closing tag belongs to the root. The first one could close a child shape and would
  // put the element in the wrong place.
  withTemp.insert(withTemp.rfind("</Shape>"), "<TempImage>x</TempImage>");
  readXml(*old, withTemp);
  EXPECT_EQ(old->GetCropRect(), (TRect{-3, 4, 50, 39}));
  // The extra element is accepted on reading but not written again, so a saved design loses it.
  EXPECT_EQ(xmlOf(*old).find("TempImage"), std::string::npos);
}

TEST(CropBitmap, TurnOnReadingAppliesOnlyToLinkedFilesAndSurvivesADrop) {
  test::TempDir dir;
  const std::string file = test::WritePatternPng(dir.file("linked.png"), 30, 20);
  for (int32_t turn : {90, 180, 270, 360}) {
    TdtpCropBitmap s;
    // The storage is set before loading, so that the picture is kept as a link to the file and its
    // pixels are read from there again.
    s.GetImage()->SetStorage(rsExternal);
    s.GetImage()->LoadFromFile(file, 0, 0, 0);
    s.SetImageRotate(turn);
    const std::string saved = xmlOf(s);
    TdtpCropBitmap back;
    readXml(back, saved);
    ASSERT_EQ(back.GetStorage(), rsExternal);
    // 360 comes back as 360 and is not reduced to 0, although the pixels are the same as without a
    // turn.
    EXPECT_EQ(back.GetImageRotate(), turn);
    const bool quarter = turn == 90 || turn == 270;
    EXPECT_EQ(pictureSize(back), (quarter ? std::pair{20, 30} : std::pair{30, 20})) << turn;
    // What the top-left pixel of the file became.
    {
      TdtpResourceAccess access(*back.GetImage());
      const TBitmap32* b = back.GetImage()->GetBitmap();
      ASSERT_NE(b, nullptr);
      // The file has 30 x 20 pixels and the turns go clockwise. A quarter turn makes it 20 x 30
      // and takes the first pixel to the top right, (19, 0); a half turn takes it to (29, 19), and
      // three quarters to the bottom left, (0, 29).
      const std::pair<int32_t, int32_t> at = turn == 90 ? std::pair{19, 0}
                                             : turn == 180 ? std::pair{29, 19}
                                             : turn == 270 ? std::pair{0, 29}
                                                           : std::pair{0, 0};
      EXPECT_EQ(b->GetPixel(at.first, at.second), test::PatternPixel(0, 0)) << turn;
    }
    // The cache thread gives up what it can have again; the turned pixels are not that.
    back.GetImage()->Drop();
    // The access object above is closed before the drop, so the pixels are free to go. If they
    // were simply read from the file again, the quarter turns would show 30 x 20 here.
    EXPECT_EQ(pictureSize(back), (quarter ? std::pair{20, 30} : std::pair{30, 20})) << turn << " after a drop";
  }
}

// --- the dialogs, through fake hooks ---------------------------------------------------------------

TEST(CropEditing, AsksForAPictureThenSetsTheChosenRectangleAsOneStep) {
  test::TempDir dir;
  const std::string file = test::WritePatternPng(dir.file("photo.png"), 600, 400);
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap* s = owned.get();
  doc.ShapeAdd(std::move(owned));
  s->SetDocBounds(10, 10, 60, 30);
  s->SetAdaptAspectToImage(true);
  // The mask effect is added before the dialog, which has to receive this very object in its
  // request.
  s->EffectAddClass(TdtpMaskEffect::StaticClass(), true);
  doc.UndoClear();

  std::string askedFolder;
  TdtpCropDialogRequest seen;
  TdtpAppServices services;
  services.BackgroundsFolder = [] { return std::string("/srv/backgrounds"); };
  services.OpenPicture = [&](const std::string& folder) {
    askedFolder = folder;
    return std::optional<std::string>(file);
  };
  services.CropPicture = [&](const TdtpCropDialogRequest& r) {
    // The request is kept for the checks after Edit, but its picture is looked at here, while the
    // dialog call is still running and the pointer is sure to be valid.
    seen = r;
    EXPECT_EQ(r.Picture->GetWidth(), 600);
    // The chosen rectangle is 600 x 300, in the box's 2:1 proportions, and reaches 20 pixels
    // beyond the left edge.
    return std::optional<TRect>(TRect{-20, 0, 580, 300});
  };
  // The hooks are in force while this object lives, so it is created after all of them have been
  // filled in.
  TdtpAppServicesScope scope(services);
  s->Edit();
  EXPECT_EQ(askedFolder, "/srv/backgrounds");
  // Loaded cropped to the box even though the box adapts to new pictures otherwise.
  EXPECT_EQ(seen.CropRect, (TRect{0, 50, 600, 350}));
  EXPECT_FLOAT_EQ(s->GetDocWidth(), 60);
  EXPECT_TRUE(s->GetAdaptAspectToImage());
  // 10 pixels per mm times the margin of 20 mm.
  EXPECT_EQ(seen.Scale, 200);
  EXPECT_EQ(seen.Shape, s);
  EXPECT_EQ(seen.Mask, s->GetEffects(0));
  EXPECT_EQ(seen.Caption, lang::LangConstant("strselcrop"));
  EXPECT_EQ(seen.OkCaption, lang::LangConstant("dlgok"));
  EXPECT_EQ(s->GetCropRect(), (TRect{-20, 0, 580, 300}));
  EXPECT_FALSE(s->GetPreview());
  doc.Undo();
  // One Undo takes back only the choice made in the dialog. The picture stays loaded, with the
  // rectangle it had when the dialog opened.
  EXPECT_EQ(s->GetCropRect(), (TRect{0, 50, 600, 350}));
}

TEST(CropEditing, CancelledOrUnreadableLeavesEverythingAsItWas) {
  test::TempDir dir;
  // The bytes begin like a JPEG and then break off, so the failure comes from reading the picture
  // and not from its name.
  test::WriteFileBytes(dir.file("junk.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpCropBitmap>();
  TdtpCropBitmap* s = owned.get();
  doc.ShapeAdd(std::move(owned));
  s->SetDocBounds(10, 10, 60, 30);
  s->SetAdaptAspectToImage(true);
  int cropDialogs = 0;
  TdtpAppServices services;
  services.OpenPicture = [&](const std::string&) { return std::optional<std::string>(dir.file("junk.jpg")); };
  services.CropPicture = [&](const TdtpCropDialogRequest&) {
    ++cropDialogs;
    return std::optional<TRect>();
  };
  {
    // The block ends the hooks' scope before the next part, which needs to run without them.
    TdtpAppServicesScope scope(services);
    EXPECT_THROW(s->ShowCropDialog(), EdtpError);
  }
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_TRUE(s->GetPlaceholderVisible());
  // Loading for the dialog keeps the box even with this flag on, so the flag and the cursor must
  // be right again on the way out of an exception too, not only after success.
  EXPECT_TRUE(s->GetAdaptAspectToImage());
  EXPECT_EQ(vcl::GetScreenCursor(), vcl::crDefault);
  EXPECT_EQ(cropDialogs, 0);

  // Without hooks: no picture asked for, nothing shown.
  ResetAppServices();
  // With no hook to ask for a picture, Edit has to return quietly and leave the shape empty.
  s->Edit();
  EXPECT_TRUE(s->IsEmpty());

  // With a picture, a cancelled dialog keeps the rectangle.
  TBitmap32 picture;
  solid(picture, 600, 400, gr32::clWhite32);
  s->GetImage()->LoadFromBitmap(&picture, ".png");
  const TRect before = s->GetCropRect();
  // The same hooks still offer junk.jpg, so asking for a picture again would throw. That this
  // passes shows that a shape with a picture goes straight to the crop dialog.
  TdtpAppServicesScope scope(services);
  s->ShowCropDialog();
  EXPECT_EQ(cropDialogs, 1);
  EXPECT_EQ(s->GetCropRect(), before);
}

TEST(CropEditing, ADoubleClickHandlerRunsInsteadOfTheDialog) {
  TdtpCropBitmap s;
  TBitmap32 picture;
  solid(picture, 60, 40, gr32::clWhite32);
  // The shape has a picture, so only the handler can be the reason that no dialog opens.
  s.GetImage()->LoadFromBitmap(&picture, ".png");
  int handled = 0, dialogs = 0;
  s.OnDblClick = [&](TdtpShape*) { ++handled; };
  TdtpAppServices services;
  services.CropPicture = [&](const TdtpCropDialogRequest&) {
    ++dialogs;
    return std::optional<TRect>();
  };
  TdtpAppServicesScope scope(services);
  s.Edit();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(dialogs, 0);
}

// --- conversion ----------------------------------------------------------------------------------------

TEST(ConvertBitmapShapesToCrop, ReplacesOnlyPlainTopLevelPicturesAndKeepsArchivePictures) {
  TBitmap32 picture;
  test::FillPattern(picture, 48, 32);
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  // Each plain picture is filed in the archive, so the storage is set before the pixels. The box
  // is the picture's size at 150 dpi, which keeps its 48:32 proportions; the crop rectangle after
  // the conversion is therefore the whole picture.
  auto addPlain = [&](TdtpShape& parent) {
    auto owned = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape* s = owned.get();
    parent.ShapeAdd(std::move(owned));
    s->SetStorage(rsArchive);
    s->GetImage()->SetBitmap(&picture);
    s->SetDocBounds(3, 4, 48 / cPixelsPerMm150, 32 / cPixelsPerMm150);
    return s;
  };
  addPlain(*page);
  page->ShapeAdd(std::make_unique<TdtpSnapBitmap>());
  page->ShapeAdd(std::make_unique<TdtpCropBitmap>());
  auto group = std::make_unique<TdtpGroupShape>();
  // The page takes the group over in the next call, so the pointer is taken first and the child
  // added afterwards.
  TdtpGroupShape* g = group.get();
  page->ShapeAdd(std::move(group));
  addPlain(*g);
  // A plain picture whose stream is damaged stays as it is.
  TdtpBitmapShape* damaged = addPlain(*page);
  rtl::TMemoryStream junk;
  junk.Write("not a picture", 13);
  // Writing leaves the position at the end; without going back, the image would read an empty
  // stream instead of a damaged one.
  junk.SetPosition(0);
  damaged->GetImage()->LoadFromStream(&junk, ".png", 0);
  const std::string archiveName = page->GetShapes(0) ? dynamic_cast<TdtpBitmapShape*>(page->GetShapes(0))->GetImage()->GetArchiveName() : "";
  ASSERT_FALSE(archiveName.empty());

  TdtpAppServices services;
  services.Document = [&doc] { return &doc; };
  TdtpAppServicesScope scope(services);
  ConvertBitmapShapesToCrop();

  // The count and the positions stay the same, so each new shape takes the exact place of the old
  // one and the painting order does not change.
  ASSERT_EQ(page->GetShapeCount(), 5);
  auto* crop = dynamic_cast<TdtpCropBitmap*>(page->GetShapes(0));
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->GetCropRect(), (TRect{0, 0, 48, 32}));
  EXPECT_EQ(crop->GetStorage(), rsArchive);
  EXPECT_NEAR(crop->GetDocLeft(), 3, 1e-4);
  EXPECT_FALSE(crop->GetPlaceholderVisible());
  // ClassType compares the exact class, where a dynamic_cast would also accept a derived one and
  // could miss a wrong replacement.
  EXPECT_EQ(page->GetShapes(1)->ClassType(), TdtpSnapBitmap::StaticClass());
  EXPECT_EQ(page->GetShapes(2)->ClassType(), TdtpCropBitmap::StaticClass());
  EXPECT_EQ(g->GetShapes(0)->ClassType(), TdtpBitmapShape::StaticClass()) << "children of groups stay";
  // This compares the object itself: the damaged picture was not replaced by another shape of the
  // same class.
  EXPECT_EQ(page->GetShapes(4), damaged);

  // The picture lives on in the archive: dropped, read back, saved and reopened.
  crop->GetImage()->Drop();
  // The pixels were dropped just before, so this read has to fetch them from the archive. It fails
  // if the old shape took its archive entry along when it was removed.
  EXPECT_EQ(test::Pixels(*crop->GetImage()->GetBitmap()), test::Pixels(picture));
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  TdtpDocument reopened;
  // Saving left the position at the end of the stream, so it goes back to the start before the
  // second document reads it.
  file.SetPosition(0);
  reopened.LoadFromStream(file);
  auto* again = dynamic_cast<TdtpCropBitmap*>(reopened.GetCurrentPage()->GetShapes(0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetCropRect(), (TRect{0, 0, 48, 32}));
  TdtpResourceAccess access(*again->GetImage());
  const TBitmap32* b = again->GetImage()->GetBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(test::Pixels(*b), test::Pixels(picture));
}

}  // namespace
}  // namespace vistrel
