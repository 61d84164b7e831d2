// test-label: shell
#include "app/files/DesignFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/app/files/DesignFixture.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;
using test::TDesignFixture;

// Packs bytes with the production compressor alone, with no container around them, which is how
// the tests make the bare zlib form of a design.
std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
  rtl::TMemoryStream s;
  DeflateDesignStream(bytes.data(), bytes.size(), s);
  return s.Bytes();
}

// Saving must also take over the file name and clear the modified flag. The order of the two
// streams is checked by index, so a container holding the same streams the other way round fails.
// The numbers handed to the script are the expected thumbnail size: 90 x 50 mm at 3 pixels per mm
// is 270 x 150.
TEST_F(TDesignFixture, ASavedCardHoldsThumbThenPageAndOutsideToolsAgree) {
  makeCard(90, 50);
  const std::string file = dir.file("card.vsl");
  files.SaveDocument(file);
  EXPECT_EQ(files.FileName(), file);
  EXPECT_FALSE(doc.GetModified());

  TsdStorage container;
  container.LoadCopyFromFile(file);
  ASSERT_EQ(container.GetStreamCount(), 2);
  EXPECT_EQ(container.GetStreamNames(0), "thumb");
  EXPECT_EQ(container.GetStreamNames(1), "page");

  const std::string python = test::PythonWith("PIL");
  // The skip returns from the test at once, so the checks that need no Python stand before it and
  // count on every machine.
  if (python.empty()) GTEST_SKIP() << "no python3 with PIL";
  std::string out;
  // The error output is folded into the captured text, so a Python traceback appears in the
  // failure message, and a stray warning breaks the exact comparison with "ok".
  ASSERT_TRUE(test::RunCommand(python + " " VISTREL_SOURCE_DIR "/tests/app/files/check_design_file.py '" + file +
                                   "' 270 150 2>&1",
                               out))
      << out;
  EXPECT_EQ(out, "ok\n");
}

// The picture size follows the orientation of the page, not its exact proportions: wide pages give
// 270 x 150, tall ones 150 x 270, square ones 150 x 150. The 200 x 50 case has a ratio of 4:1 and
// still gets the same picture size as 90 x 50.
TEST_F(TDesignFixture, TheThumbnailFollowsThePageShape) {
  struct TCase {
    float W, H;
    int32_t PixelsW, PixelsH;
  };
  for (const TCase c : {TCase{90, 50, 270, 150}, TCase{50, 90, 150, 270}, TCase{55, 55, 150, 150},
                        TCase{200, 50, 270, 150}}) {
    makeCard(c.W, c.H);
    const std::vector<uint8_t> jpeg = RenderDesignThumb(doc);
    imaging::TIEBitmap picture;
    imaging::TIOParams params;
    imaging::LoadImageFromBuffer(jpeg.data(), jpeg.size(), picture, params);
    EXPECT_EQ(picture.GetWidth(), c.PixelsW) << c.W << " x " << c.H;
    EXPECT_EQ(picture.GetHeight(), c.PixelsH) << c.W << " x " << c.H;
  }
  // 200 x 50 covers 270 x 67.5: the rest shows the page's handle-edge colour, white after the repairs.
  makeCard(200, 50);
  // Colours carry red in their lowest byte, so this is pure red. Scan lines hold blue, green, red
  // per pixel, which is why red is read at offset 2 below.
  doc.GetPages(0)->SetPageColor(0x0000FF);
  const std::vector<uint8_t> jpeg = RenderDesignThumb(doc);
  imaging::TIEBitmap picture;
  imaging::TIOParams params;
  imaging::LoadImageFromBuffer(jpeg.data(), jpeg.size(), picture, params);
  // JPEG is lossy, so a channel may miss its exact value by up to 23. The conversion to int keeps
  // the difference from wrapping around.
  const auto near = [](uint8_t a, int b) { return std::abs(int(a) - b) < 24; };
  // The page is scaled by 270 / 200 = 1.35, so it fills rows 0 to about 67. Row 10 lies inside it
  // and row 140 well below. Column 100 is about 74 mm from the left, clear of the marker that
  // starts at 188 mm and is red as well.
  const uint8_t* top = picture.ScanLine(10);
  EXPECT_TRUE(near(top[100 * 3 + 2], 255) && near(top[100 * 3 + 1], 0)) << "the page is red at the top";
  const uint8_t* bottom = picture.ScanLine(140);
  EXPECT_TRUE(near(bottom[100 * 3], 255) && near(bottom[100 * 3 + 1], 255) && near(bottom[100 * 3 + 2], 255))
      << "white below the page: " << int(bottom[300]) << " " << int(bottom[301]) << " " << int(bottom[302]);
}

// The page stream is zlib's own stream of the archive at its default level, byte for byte, also
// when the archive lies in its working file and reaches the compressor piece by piece.
TEST_F(TDesignFixture, ThePageStreamIsZlibsStreamOfTheArchive) {
  // The cache is far smaller than the 400000 byte body written next, so the archive cannot stay in
  // memory and saving has to feed the compressor from the working file.
  doc.GetArchive().SetMemoryCache(64 * 1024);
  std::vector<uint8_t> body = test::RandomBytes(400000, 11);
  // In each block of 8192 bytes the first 64 are noise, repeated up to byte 4096, and the second
  // half stays noise. The compressor therefore meets both long matches and data it cannot shrink.
  for (size_t i = 0; i < body.size(); i += 8192)  // compressible runs between the noise
    for (size_t k = i + 64; k < std::min(body.size(), i + 4096); ++k) body[k] = body[k - 64];
  rtl::TBorrowedMemoryStream bodyStream(body.data(), static_cast<int64_t>(body.size()));
  doc.GetArchive().StreamWrite("body.bin", bodyStream);
  const std::string file = dir.file("body.vsl");
  files.SaveDocument(file);

  TsdStorage container;
  container.LoadCopyFromFile(file);
  rtl::TMemoryStream page;
  container.StreamRead(DesignPageStream, page);
  rtl::TMemoryStream archive;
  InflateDesignStream(page.Memory(), static_cast<size_t>(page.GetSize()), archive);
  // The body alone is 400000 bytes, so only an archive larger than that can hold it whole together
  // with its own bookkeeping.
  ASSERT_GT(archive.GetSize(), int64_t(body.size()));
  // compressBound gives the worst-case size, which the buffer needs before packing. compress2 then
  // overwrites size with the real length, and the buffer has to be cut to it before the two
  // streams can be compared.
  uLongf size = compressBound(static_cast<uLong>(archive.GetSize()));
  std::vector<uint8_t> expected(size);
  ASSERT_EQ(compress2(expected.data(), &size, archive.Memory(), static_cast<uLong>(archive.GetSize()),
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  expected.resize(size);
  EXPECT_EQ(page.Bytes(), expected);
  files.LoadDocument(file);
  rtl::TMemoryStream back;
  doc.GetArchive().StreamRead("body.bin", back);
  EXPECT_EQ(back.Bytes(), body);

  // Saving again packs into the memory the opening inflated in, and twice over: nothing of either
  // is left in the new file.
  for (const char* again : {"again.vsl", "twice.vsl"}) {
    files.SaveDocument(dir.file(again));
    files.LoadDocument(dir.file(again));
    // Emptied first, so that bytes of the round before cannot satisfy the comparison.
    back.Clear();
    doc.GetArchive().StreamRead("body.bin", back);
    EXPECT_EQ(back.Bytes(), body) << again;
  }
  // About half of the body is noise, so a left-over copy of it would add some 200000 bytes even
  // when packed. The 4096 bytes leave room only for small differences.
  EXPECT_LT(std::filesystem::file_size(dir.file("twice.vsl")), std::filesystem::file_size(file) + 4096);
}

// A design can be read as a container with a "page" stream, as a bare zlib stream, or as a bare
// archive. Everything else must raise EDesignFileError and leave an empty, unnamed document,
// whatever was open before.
TEST_F(TDesignFixture, TheThreeReadFormsAndGarbage) {
  makeCard(90, 50);
  files.SaveDocument(dir.file("design.vsl"));
  rtl::TMemoryStream archiveStream;
  doc.SaveToStream(archiveStream);
  const std::vector<uint8_t> archive = archiveStream.Bytes();
  test::WriteFileBytes(dir.file("bare.zlib"), deflated(archive));
  test::WriteFileBytes(dir.file("bare.stor"), archive);
  // Half a zlib stream still begins with a valid header, so the damage shows only when the input
  // ends too early, after part of the archive has been inflated.
  std::vector<uint8_t> cut = deflated(archive);
  cut.resize(cut.size() / 2);
  test::WriteFileBytes(dir.file("cut.zlib"), cut);
  test::WriteFileBytes(dir.file("garbage.vsl"), test::RandomBytes(3000, 7));
  test::WriteFileBytes(dir.file("empty.vsl"), {});
  // The signature of a storage file followed by noise: the first four bytes alone must not be
  // enough to accept a file.
  std::vector<uint8_t> badStor = test::RandomBytes(200, 9);
  std::copy_n("STOR", 4, badStor.begin());
  test::WriteFileBytes(dir.file("badstor.vsl"), badStor);
  // A container whose "page" is no zlib stream.
  {
    TsdStorage container;
    rtl::TBorrowedMemoryStream junk("not zlib", 8);
    container.StreamWrite("PAGE", junk);
    container.SaveToFile(dir.file("badpage.vsl"));
  }
  // A folder with a design's name exists on disk but cannot be read as a file, which is a
  // different failure from the missing file.
  fs::create_directory(dir.file("folder.vsl"));

  struct TCase {
    const char* File;
    bool Reads;
    TDesignForm Form;
  };
  // The form is compared only for files that read, so the failing ones leave it at its default.
  const TCase cases[] = {
      {"design.vsl", true, TDesignForm::dfDesign},      {"bare.zlib", true, TDesignForm::dfBareZlib},
      {"bare.stor", true, TDesignForm::dfBareArchive},  {"garbage.vsl", false, {}},
      {"cut.zlib", false, {}},                          {"empty.vsl", false, {}},
      {"badstor.vsl", false, {}},                       {"badpage.vsl", false, {}},
      {"missing.vsl", false, {}},                       {"folder.vsl", false, {}},
  };
  // Twice: the second time every design is read after others, failed ones among them, have left
  // their bytes in the memory opening keeps from one design to the next.
  for (int pass = 0; pass < 2; ++pass)
    for (const TCase& c : cases) {
      // This also sets the refresh counter back to 0, so the single refresh expected below belongs
      // to the load. The design left open has a "marker" too, and it is the width, 90 against 55,
      // that proves the file's own design was read.
      makeCard(55, 55);  // a different design open before, modified
      doc.SetModified(true);
      files.SetFileName(dir.file("before.vsl"));
      if (c.Reads) {
        EXPECT_EQ(files.LoadDocument(dir.file(c.File)), c.Form) << c.File;
        EXPECT_EQ(files.FileName(), dir.file(c.File)) << c.File;
        EXPECT_NE(named(0, "marker"), nullptr) << c.File;
        EXPECT_FLOAT_EQ(doc.GetPages(0)->GetPageWidth(), 90) << c.File;
      } else {
        EXPECT_THROW(files.LoadDocument(dir.file(c.File)), EDesignFileError) << c.File;
        EXPECT_EQ(files.FileName(), "") << c.File << ": a Save must not overwrite it";
        // After a failure the document is neither the design open before nor a half-read one: it
        // has two pages, and the first is empty.
        EXPECT_EQ(doc.GetPageCount(), 2) << c.File;
        EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), 0) << c.File;
      }
      EXPECT_FALSE(doc.GetModified()) << c.File;
      EXPECT_TRUE(doc.GetVisible()) << c.File;
      EXPECT_EQ(refreshes, 1) << c.File;
      refreshes = 0;
      // The load's update ended on every path: one more EndUpdate is one too many.
      rtl::TSafeAssertCatcher catcher;
      // The surplus call both raises a safe assertion and throws. The catcher has to exist before
      // it, to take the assertion and count it.
      EXPECT_THROW(doc.EndUpdate(), EVistrelError) << c.File;
      EXPECT_EQ(catcher.Count(), 1) << c.File;
    }
}

TEST_F(TDesignFixture, TheErrorNamesTheFile) {
  test::WriteFileBytes(dir.file("garbage.vsl"), test::RandomBytes(100, 3));
  try {
    files.LoadDocument(dir.file("garbage.vsl"));
    FAIL();
  } catch (const EDesignFileError& e) {
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix. The reason that follows the colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open the design \"" + dir.file("garbage.vsl") + "\": ", 0), 0u)
        << e.what();
  }
}

// The bleed is stored as the left margin of the second page. Values from 0 to 5 mm are accepted, 5
// included; 5.01, 10 and -1 read as no bleed. Whatever the value, the margin itself is back at 0
// after opening.
TEST_F(TDesignFixture, TheBleedTravelsInTheSecondPage) {
  struct TCase {
    float Margin;
    float Bleed;
  };
  for (const TCase c : {TCase{2.5f, 2.5f}, TCase{5, 5}, TCase{0, 0}, TCase{5.01f, 0}, TCase{10, 0}, TCase{-1, 0}}) {
    makeCard(95, 55);
    doc.GetPages(1)->SetMarginLeft(c.Margin);
    // Written directly, because SaveDocument would store the bleed of the shared state, which is 0
    // here, in place of the margin under test.
    WriteDesignFile(doc, dir.file("b.vsl"));
    files.LoadDocument(dir.file("b.vsl"));
    EXPECT_FLOAT_EQ(state.BleedMm, c.Bleed) << c.Margin;
    EXPECT_FLOAT_EQ(state.PrevBleedMm, c.Bleed) << c.Margin;
    EXPECT_FLOAT_EQ(doc.GetPages(0)->GetMarginLeft(), 0) << c.Margin;
    EXPECT_FLOAT_EQ(doc.GetPages(1)->GetMarginLeft(), 0) << c.Margin;
    // The page includes the bleed on both sides, while the card size leaves it out and counts in
    // hundredths of a millimetre. With 2.5 mm, 95 - 5 = 90 mm gives 9000; with a refused margin of
    // 10 the full 95 mm gives 9500.
    EXPECT_FLOAT_EQ(state.CardWidth100, (95 - 2 * c.Bleed) * 100) << c.Margin;
    EXPECT_FLOAT_EQ(state.CardHeight100, (55 - 2 * c.Bleed) * 100) << c.Margin;
    EXPECT_FLOAT_EQ(doc.GetDefaultPageWidth(), 95) << c.Margin;
  }
  // Saving stores the bleed; reading takes it back.
  makeCard(95, 55);
  state.BleedMm = 2.5f;
  files.SaveDocument(dir.file("s.vsl"));
  // Cleared so that the 2.5 checked after loading can only have come from the file.
  state.BleedMm = 0;
  files.LoadDocument(dir.file("s.vsl"));
  EXPECT_FLOAT_EQ(state.BleedMm, 2.5f);
  EXPECT_FLOAT_EQ(doc.GetPages(1)->GetMarginLeft(), 0);
  EXPECT_EQ(state.ShowLength(state.BleedMm), "2.50");

  // A one-page design saves (its missing second page is no crash) and reads as bleed 0.
  makeCard(90, 50);
  // This removes the page that carries the bleed, so the 3 mm set next has nowhere to be stored
  // and is gone after reading.
  doc.SetPageCount(1);
  state.BleedMm = 3;
  ASSERT_NO_THROW(files.SaveDocument(dir.file("one.vsl")));
  files.LoadDocument(dir.file("one.vsl"));
  EXPECT_EQ(doc.GetPageCount(), 1);
  EXPECT_FLOAT_EQ(state.BleedMm, 0);
}

// Each shape gets colours of its own, so the handle-edge colour found after opening tells which
// rule chose it. The file is written with values that opening has to change, such as the page's
// edge colour and the 150 DPI.
TEST_F(TDesignFixture, OpeningRepairsTheDesign) {
  makeCard(90, 50);
  TdtpPage* page = doc.GetPages(0);
  page->SetPageColor(0x00FF00);
  page->SetBHandleEdgeColor(0x123456);


  // Of the shapes named "tlo", the one that cannot be moved is stretched over its whole page, from
  // 3, 3, 10, 10 to 0, 0, 90, 50. The movable one on the second page is the counter-example and
  // keeps its place.
  auto lockedBack = std::make_unique<TdtpRectangleShape>();
  lockedBack->SetName("tlo");
  lockedBack->SetDocBounds(3, 3, 10, 10);
  lockedBack->SetAllowMove(false);
  page->ShapeAdd(std::move(lockedBack));
  auto movableBack = std::make_unique<TdtpRectangleShape>();
  movableBack->SetName("tlo");
  movableBack->SetDocBounds(4, 4, 10, 10);
  doc.GetPages(1)->ShapeAdd(std::move(movableBack));

  auto outlined = std::make_unique<TdtpTextShape>();
  outlined->SetName("outlined");
  outlined->SetFontColor(0x111111);
  outlined->SetFontOutlineColor(0x222222);
  outlined->SetFontUseOutline(true);
  page->ShapeAdd(std::move(outlined));
  auto plainText = std::make_unique<TdtpTextShape>();
  plainText->SetName("plaintext");
  plainText->SetFontColor(0x333333);
  page->ShapeAdd(std::move(plainText));

  auto filled = std::make_unique<TdtpRectangleShape>();
  filled->SetName("filled");
  filled->SetFillColor(0x444444);
  filled->SetOutlineColor(0x555555);
  // The outline colour is set but switched off, so the fill colour must win over it.
  filled->SetUseOutline(false);
  page->ShapeAdd(std::move(filled));
  auto gradient = std::make_unique<TdtpRectangleShape>();
  gradient->SetName("gradient");
  gradient->SetOutlineColor(0x666666);
  gradient->SetUseOutline(true);
  // With the gradient effect neither the fill nor the outline counts, although the outline is
  // switched on: the shape takes the page colour.
  gradient->EffectAddClass(TdtpGradientEffect::StaticClass(), true);
  page->ShapeAdd(std::move(gradient));
  page->ShapeAdd(test::box(1, 1, 5, 5, "plain"));
  doc.SetRenderDPI(150);

  WriteDesignFile(doc, dir.file("r.vsl"));
  files.LoadDocument(dir.file("r.vsl"));
  // Fetched again, since the pointer taken before the load belongs to the design that was
  // replaced.
  page = doc.GetPages(0);
  EXPECT_EQ(page->GetBHandleEdgeColor(), 0xFFFFFF);

  TdtpShape* tlo = named(0, "tlo");
  EXPECT_FLOAT_EQ(tlo->GetDocLeft(), 0);
  EXPECT_FLOAT_EQ(tlo->GetDocTop(), 0);
  EXPECT_FLOAT_EQ(tlo->GetDocWidth(), 90);
  EXPECT_FLOAT_EQ(tlo->GetDocHeight(), 50);
  doc.GetPages(1)->LoadPageAsNeeded();
  EXPECT_FLOAT_EQ(named(1, "tlo")->GetDocLeft(), 4) << "a movable background stays";

  EXPECT_EQ(named(0, "outlined")->GetBHandleEdgeColor(), 0x222222);
  EXPECT_EQ(named(0, "plaintext")->GetBHandleEdgeColor(), 0x333333);
  EXPECT_EQ(named(0, "filled")->GetBHandleEdgeColor(), 0x444444);
  EXPECT_EQ(named(0, "gradient")->GetBHandleEdgeColor(), 0x00FF00);
  EXPECT_EQ(named(0, "marker")->GetBHandleEdgeColor(), 0) << "an outlined polygon takes its outline colour";
  EXPECT_EQ(named(0, "plain")->GetBHandleEdgeColor(), 0x00FF00) << "a plain shape takes the page colour";

  EXPECT_FLOAT_EQ(doc.GetRenderDPI(), 300);
  // The repairs changed shapes, yet none of it may be undone by the user, and undo must be working
  // again afterwards.
  EXPECT_EQ(doc.GetUndoCount(), 0);
  EXPECT_TRUE(doc.GetUndoEnabled());
  EXPECT_TRUE(doc.GetFontEmbedding());
  EXPECT_EQ(doc.GetThumbnailWidth(), 40);
  EXPECT_EQ(doc.GetThumbnailHeight(), 40);
  EXPECT_FALSE(doc.GetStoreThumbnails());

  // A horizontal line, as a drag along the ruler draws it, is no damage.
  auto flat = std::make_unique<TdtpLineShape>();
  // The plain pointer is taken before the move, because the page owns the shape from then on and
  // the unique_ptr is empty.
  TdtpShape* line = flat.get();
  page->ShapeAdd(std::move(flat));
  line->SetDocBounds(10, 10, 20, 0);
  // Called directly on the open document, without a file in between. A height of 0 must neither be
  // enlarged nor make the line hidden.
  RepairDesign(doc);
  EXPECT_FLOAT_EQ(line->GetDocWidth(), 20);
  EXPECT_FLOAT_EQ(line->GetDocHeight(), 0);
  EXPECT_TRUE(line->GetVisible());
}

// The replacement must take over the name, the bounds' picture and the place in the drawing order,
// and must leave nothing to undo.
TEST_F(TDesignFixture, OpeningTurnsPlainPicturesIntoCropPicturesInPlace) {
  gr32::TBitmap32 picture;
  picture.SetSize(48, 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) picture.SetPixel(x, y, gr32::Color32(uint8_t(x * 5), uint8_t(y * 7), 90));
  TdtpPage* page = doc.GetPages(0);
  auto plain = std::make_unique<TdtpBitmapShape>();
  TdtpBitmapShape* p = plain.get();
  // Inserted below the marker, with another box added on top later, so a converted picture
  // appended at the end would show up as a wrong order.
  page->ShapeInsert(0, std::move(plain));
  p->SetName("picture");
  p->SetStorage(rsArchive);
  p->GetImage()->SetBitmap(&picture);
  // 24 x 16 mm has the 3:2 proportions of the 48 x 32 pixel picture, and the crop rectangle
  // expected after opening is the whole picture, in pixels.
  p->SetDocBounds(3, 4, 24, 16);
  page->ShapeAdd(test::box(1, 1, 5, 5, "last"));
  WriteDesignFile(doc, dir.file("p.vsl"));

  files.LoadDocument(dir.file("p.vsl"));
  page = doc.GetPages(0);
  ASSERT_EQ(page->GetShapeCount(), 3);
  EXPECT_EQ(page->GetShapes(0)->ClassName(), "TdtpCropBitmap");
  EXPECT_EQ(page->GetShapes(0)->GetName(), "picture");
  EXPECT_EQ(page->GetShapes(1)->GetName(), "marker");
  EXPECT_EQ(page->GetShapes(2)->GetName(), "last");
  auto* crop = static_cast<TdtpCropBitmap*>(page->GetShapes(0));
  EXPECT_EQ(crop->GetCropRect(), (gr32::TRect{0, 0, 48, 32}));
  EXPECT_EQ(crop->GetBHandleEdgeColor(), 0xFFFFFF);
  EXPECT_EQ(doc.GetUndoCount(), 0);

  // Saved and opened again, the crop picture keeps its rectangle through the crop repair.
  crop->SetCropRect(gr32::TRect{4, 2, 40, 26});
  // The new rectangle is 36 x 24 pixels, again 3:2 but smaller than the picture, so a repair that
  // reset it to the full size would be noticed.
  WriteDesignFile(doc, dir.file("c.vsl"));
  files.LoadDocument(dir.file("c.vsl"));
  crop = dynamic_cast<TdtpCropBitmap*>(doc.GetPages(0)->GetShapes(0));
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(crop->GetCropRect(), (gr32::TRect{4, 2, 40, 26}));
}

// The mode is read from the shared state at each load. Both steps are replaced by recorders whose
// counts run on over the two loads, so "applied" staying at 1 means that the second load did not
// call it.
TEST_F(TDesignFixture, TheBrowserModeDecidesNameAndAdaptation) {
  makeCard(90, 50);
  doc.SetRenderDPI(150);
  WriteDesignFile(doc, dir.file("t.vsl"));
  std::vector<std::string> recent;
  files.Steps().AddRecentFile = [&](const std::string& name) { recent.push_back(name); };
  int applied = 0;
  files.Steps().ApplySettingsToDocument = [&] { ++applied; };

  state.BrowserMode = "nowy";
  files.LoadDocument(dir.file("t.vsl"));
  EXPECT_EQ(files.FileName(), "") << "a new design from a template saves under a new name";
  EXPECT_TRUE(recent.empty());
  EXPECT_EQ(applied, 1);

  state.BrowserMode = "style";
  files.LoadDocument(dir.file("t.vsl"));
  EXPECT_EQ(files.FileName(), dir.file("t.vsl"));
  EXPECT_EQ(recent.size(), 1u);
  EXPECT_EQ(applied, 1) << "a style is not adapted to the window";
  // The resolution stays as stored here, whereas opening without a browser mode raises it to 300.
  EXPECT_FLOAT_EQ(doc.GetRenderDPI(), 150);
}

TEST(DesignSideCar, OnlyForVslNames) {
  struct TCase {
    const char* Name;
    const char* SideCar;  // nullptr: none
  };
  // The extension is matched in any case and only the last one is replaced. A name without it has
  // no side-car, nor has one that is nothing but the extension, and a ".vsl" in the folder part
  // does not count.
  for (const TCase c : {TCase{"/d/card.vsl", "/d/card.jpg"}, TCase{"/d/card.VSL", "/d/card.jpg"},
                        TCase{"/d/card.jpg", nullptr}, TCase{"/d/mycard", nullptr}, TCase{"/d/.vsl", nullptr},
                        TCase{"/d/a.b.vsl", "/d/a.b.jpg"}, TCase{"/d.vsl/card", nullptr}}) {
    // The message for an unexpected side-car dereferences the result, which is sound because the
    // text is evaluated only when the check fails, and then there is a value.
    const auto got = DesignSideCarName(c.Name);
    if (c.SideCar)
      EXPECT_EQ(got.value_or("none"), c.SideCar) << c.Name;
    else
      EXPECT_FALSE(got) << c.Name << " gave " << *got;
  }
}

TEST_F(TDesignFixture, SavingDeletesOnlyTheDesignsOwnSideCar) {
  makeCard(90, 50);
  const std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF};
  test::WriteFileBytes(dir.file("card.jpg"), picture);
  // "mycard" with its last four characters cut off is "my", so this file would vanish if the
  // extension were removed without being checked.
  test::WriteFileBytes(dir.file("my.jpg"), picture);
  test::WriteFileBytes(dir.file("other.jpg"), picture);

  files.SaveDocument(dir.file("card.vsl"));
  EXPECT_FALSE(fs::exists(dir.file("card.jpg")));

  // A design saved under a ".jpg" name is the file itself, and "mycard" has no side-car.
  files.SaveDocument(dir.file("other.jpg"));
  files.SaveDocument(dir.file("mycard"));
  EXPECT_TRUE(fs::exists(dir.file("my.jpg")));
  TsdStorage container;
  // Opening it as a container shows that the file was replaced by the design and not deleted
  // afterwards as its own side-car.
  container.LoadCopyFromFile(dir.file("other.jpg"));
  EXPECT_TRUE(container.StreamExists("page"));
}

TEST_F(TDesignFixture, SavingReplacesTheOldContainerWhole) {
  // An old file with streams of its own (an old index kept would leave them in).
  {
    TsdStorage old;
    rtl::TBorrowedMemoryStream body("old", 3);
    old.StreamWrite("old", body);
    old.SaveToFile(dir.file("x.vsl"));
  }
  makeCard(90, 50);
  files.SaveDocument(dir.file("x.vsl"));
  TsdStorage container;
  container.LoadCopyFromFile(dir.file("x.vsl"));
  EXPECT_EQ(container.GetStreamCount(), 2);
  EXPECT_FALSE(container.StreamExists("old"));

  // Over a bare zlib design as well, and nothing is left beside the file.
  rtl::TMemoryStream archive;
  doc.SaveToStream(archive);
  test::WriteFileBytes(dir.file("z.vsl"), deflated(archive.Bytes()));
  files.LoadDocument(dir.file("z.vsl"));
  files.SaveDocument(dir.file("z.vsl"));
  // The form changes from bare zlib to a full container, since saving writes the container
  // whatever form was opened.
  EXPECT_EQ(files.LoadDocument(dir.file("z.vsl")), TDesignForm::dfDesign);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // Just x.vsl and z.vsl: a temporary file left by any of the saves would raise the count.
  EXPECT_EQ(entries, 2);
}

TEST_F(TDesignFixture, AFailedSaveKeepsNameModifiedAndOldFile) {
  makeCard(90, 50);
  files.SaveDocument(dir.file("keep.vsl"));
  const std::vector<uint8_t> before = test::ReadFileBytes(dir.file("keep.vsl"));
  // The first save cleared the flag, so it is set again to make its survival visible.
  doc.SetModified(true);
  // The target folder does not exist, so the save fails at creating the file, and the name of the
  // last good save must stay in force.
  EXPECT_THROW(files.SaveDocument(dir.file("no-such-folder/new.vsl")), rtl::EFCreateError);
  EXPECT_EQ(files.FileName(), dir.file("keep.vsl"));
  EXPECT_TRUE(doc.GetModified());

  ::chmod(dir.file("keep.vsl").c_str(), 0444);
  EXPECT_THROW(files.SaveDocument(dir.file("keep.vsl")), rtl::EFCreateError) << "a read-only file is not replaced";
  // Comparing the contents shows that the refused save did not shorten or partly overwrite the old
  // file.
  EXPECT_EQ(test::ReadFileBytes(dir.file("keep.vsl")), before);
  ::chmod(dir.file("keep.vsl").c_str(), 0644);
}

}  // namespace
}  // namespace vistrel::app
