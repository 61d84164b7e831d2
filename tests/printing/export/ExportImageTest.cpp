// test-label: export
#include "printing/export/ExportImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "printing/sheets/CutMarks.h"
#include "printing/export/ExportWriters.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/support/ReferenceBandRenderer.h"
#include "tests/support/TenUpSheet.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

// The document's page, side x side mm.
TdtpPage& squarePage(TdtpDocument& doc, float side) {
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(side);
  page.SetDocHeight(side);
  return page;
}

// Bounds are in mm, and a TColor holds red in its low byte, so 0x0000FF is red and 0xFF0000 blue.
// The turn comes after the bounds are set. The page takes ownership of the box; the returned
// reference stays usable as long as the page keeps the shape.
TdtpRectangleShape& addBox(TdtpPage& page, float x, float y, float w, float h, vcl::TColor color, float angle = 0) {
  auto box = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape& b = *box;
  b.SetDocBounds(x, y, w, h);
  b.SetUseFill(true);
  b.SetUseOutline(false);
  b.SetFillColor(color);
  if (angle != 0) b.DocRotate(angle);
  page.ShapeAdd(std::move(box));
  return b;
}

// A 90 x 50 card with 3 mm bleed: a page of 96 x 56 with a red box and a turned blue one.
void makeCard(TdtpDocument& doc) {
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(96);
  page.SetDocHeight(56);
  addBox(page, 5, 5, 40, 20, 0x0000FF);
  addBox(page, 50, 20, 30, 25, 0xFF0000, 30);
}

// Reads an exported file back through the program's own loader. params is filled on the way, and
// its DpiX is how the tests see the resolution stored in the file.
imaging::TIEBitmap loadPicture(const std::string& fileName, imaging::TIOParams& params) {
  rtl::TFileStream in(fileName, rtl::fmOpenRead);
  imaging::TIEBitmap bitmap;
  imaging::LoadImageFromStream(in, bitmap, params);
  return bitmap;
}

// Binary mode keeps every byte as it stands, which the comparisons need. A file that cannot be
// opened gives an empty string.
std::string readAll(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ExportSizes, PixelsAndPointsFollowTheResolution) {
  struct Case {
    double Mm, Dpi;
    int32_t Pixels;
  };
  // The sizes round to the nearest pixel, up or down: 96 mm at 300 dpi is 1133.86 and becomes
  // 1134, while 56 mm is 661.4 and becomes 661.
  const Case cases[] = {{96, 300, 1134},  {56, 300, 661},   {116, 300, 1370}, {76, 300, 898},
                        {96, 1200, 4535}, {56, 1200, 2646}, {90, 300, 1063},  {50, 300, 591},
                        {90, 600, 2126},  {50, 600, 1181},  {96, 72, 272},    {56, 72, 159}};
  for (const Case& c : cases) EXPECT_EQ(ExportPixels(c.Mm, c.Dpi), c.Pixels) << c.Mm << " mm at " << c.Dpi;
  // Points are pixels at 72 to the inch: 96 mm is 272.1 and 116 mm is 328.8, so the second value
  // would be 328 if the fraction were cut off.
  EXPECT_EQ(ExportPoints(96), 272);
  EXPECT_EQ(ExportPoints(116), 329);
}

TEST(ExportNames, OnlyTheDesignExtensionIsTakenOff) {
  // The folder goes, and so does a last .vsl in either case. Any other ending stays, as does a
  // name that is nothing but the extension, since taking it off would leave no name.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/ann/cards/card.vsl", "card"}, {"card.VSL", "card"},      {"/home/ann/my.card", "my.card"},
      {"a.vsl.bak", "a.vsl.bak"},          {".vsl", ".vsl"},           {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(ProposedExportName(in), out) << in;
}

// Stands in for the main window. The host's callbacks write into the fixture's fields, so a test
// sets the answers before Save and reads afterwards what the model asked for and changed.
class ExportModelTest : public ::testing::Test {
 protected:
  TdtpDocument main;
  test::TempDir dir;
  std::string folder = "/start/";
  bool bleed = true;
  // Every write in order, because the final value alone would not show that the bleed was switched
  // off and on again.
  std::vector<bool> bleedWrites;
  // The path the save question answers with; empty means the user cancelled.
  std::string chosen;
  TExportSaveRequest asked;

  // The callbacks hold this and ExportFolder points at a field, so a host must not be used after
  // its fixture is gone.
  TExportImageHost host() {
    TExportImageHost h;
    h.GetShowBleed = [this] { return bleed; };
    h.SetShowBleed = [this](bool v) {
      bleed = v;
      bleedWrites.push_back(v);
    };
    h.AskSaveFile = [this](const TExportSaveRequest& r) {
      asked = r;
      return chosen;
    };
    // Passed as a pointer because the model also writes to it: after a save it holds the folder
    // the user picked.
    h.ExportFolder = &folder;
    h.DesignFileName = "/home/ann/card.vsl";
    h.CardWidth = 96;
    h.CardHeight = 56;
    h.Bleed = 3;
    return h;
  }
};

TEST_F(ExportModelTest, SideButtonsFollowTheBackPage) {
  makeCard(main);
  {
    TExportImageModel model(main, host());
    model.FormShow();
    EXPECT_FALSE(model.PreviousEnabled());
    EXPECT_FALSE(model.NextEnabled());  // one-sided: both off
  }
  // The page is added before the second model is built, so that model's copy has both sides. The
  // first model has already left its scope.
  main.SetPageCount(2);
  addBox(*main.GetPages(1), 10, 10, 20, 20, 0x00FF00);
  TExportImageModel model(main, host());
  model.FormShow();
  EXPECT_FALSE(model.PreviousEnabled());
  EXPECT_TRUE(model.NextEnabled());
  // Moving to the back swaps the two buttons: on the last side only the way back is open.
  model.NextSide();
  EXPECT_EQ(model.Copy().GetCurrentPageIndex(), 1);
  EXPECT_TRUE(model.PreviousEnabled());
  EXPECT_FALSE(model.NextEnabled());
  model.PreviousSide();
  EXPECT_EQ(model.Copy().GetCurrentPageIndex(), 0);
}

TEST_F(ExportModelTest, SavedPictureHasThePageSizeAtTheChosenResolution) {
  makeCard(main);
  TExportImageModel model(main, host());
  model.FormShow();
  // The copy's own resolution, to be found unchanged after both saves although each one renders at
  // 300 dpi.
  const float own = model.Copy().GetRenderDpm();
  struct Case {
    bool Cutmarks;
    int32_t Width, Height, Dpi;
  };
  // One model saves both pictures, so the second also shows that the first save left it usable.
  // The marks add 20 mm each way: 96 x 56 becomes 116 x 76, hence 1370 x 898 pixels.
  for (const Case& c : {Case{false, 1134, 661, 300}, Case{true, 1370, 898, 300}}) {
    model.SetCutmarks(c.Cutmarks);
    model.Dpi = c.Dpi;
    chosen = dir.file(c.Cutmarks ? "marks.png" : "plain.png");
    ASSERT_TRUE(model.Save());
    imaging::TIOParams params;
    const imaging::TIEBitmap picture = loadPicture(chosen, params);
    EXPECT_EQ(picture.GetWidth(), c.Width);
    EXPECT_EQ(picture.GetHeight(), c.Height);
    EXPECT_EQ(params.DpiX, c.Dpi);
  }
  // The proposal comes from the host's design file, /home/ann/card.vsl, without its folder and
  // extension.
  EXPECT_EQ(asked.ProposedName, "card");
  EXPECT_EQ(asked.DefaultExtension, ".jpg");
  // The folder is taken from the path the user chose and ends in a slash.
  EXPECT_EQ(folder, dir.path().string() + "/");
  // Exact equality is meant here: the old value has to be put back, not worked out again with a
  // rounding error.
  EXPECT_EQ(model.Copy().GetRenderDpm(), own);
  EXPECT_TRUE(bleed);
  // Two saves, each switching the bleed off for the rendering and back on afterwards. A missing
  // restore would show as a shorter list or a wrong order.
  EXPECT_EQ(bleedWrites, (std::vector<bool>{false, true, false, true}));
}

// The dialog's 0.2 mm marks stay out of the picture; the printed marks are two pixels wide.
TEST_F(ExportModelTest, PictureHoldsThePrintedMarksAndNotTheThinLines) {
  // The card is left without boxes, so the only dark pixels on the line scanned below are those of
  // a mark.
  main.GetCurrentPage()->SetDocWidth(96);
  main.GetCurrentPage()->SetDocHeight(56);
  TExportImageModel model(main, host());
  model.FormShow();
  model.SetCutmarks(true);
  model.Dpi = 600;  // a 0.2 mm line would be about 5 pixels wide
  // BMP keeps the pixels exactly; the blur of a JPEG could change the count of dark pixels.
  chosen = dir.file("marks.bmp");
  ASSERT_TRUE(model.Save());
  imaging::TIOParams params;
  const imaging::TIEBitmap picture = loadPicture(chosen, params);
  ASSERT_EQ(picture.GetWidth(), ExportPixels(116, 600));
  // Across the top left vertical mark (x = 13 mm, from y 2 to 9 mm), at y = 5 mm.
  const int32_t y = ExportPixels(5, 600);
  // The mark stands at 13 mm because the page has grown by 10 mm on the left and the bleed takes 3
  // mm more.
  int32_t dark = 0, first = -1;
  // The scan covers 2 mm on either side of the mark: at 600 dpi, columns 260 to 353, with the mark
  // expected near 307. One colour channel is enough to tell a dark mark from the light page.
  for (int32_t x = ExportPixels(11, 600); x < ExportPixels(15, 600); ++x)
    if ((picture.GetPixelRGB(x, y) & 0xFF) < 128) {
      ++dark;
      if (first < 0) first = x;
    }
  // Two pixels is the printed mark alone. A thin line of the dialog left visible would add its own
  // width of nearly five.
  EXPECT_EQ(dark, 2);
  EXPECT_NEAR(first, ExportPixels(13, 600), 3);
  // Afterwards the dialog shows its thin marks again and the printed ones are hidden.
  TdtpPage& page = *model.Copy().GetCurrentPage();
  // Both kinds of mark are shapes of the same page, told apart by name. Save swaps their
  // visibility and has to swap it back, or the dialog would go on showing the printed marks.
  for (int32_t i = 0; i < page.GetShapeCount(); ++i) {
    const TdtpShape& s = *page.GetShapes(i);
    if (s.GetName() == CutMarkName) {
      EXPECT_FALSE(s.GetVisible());
    }
    if (s.GetName() == ExportMarkName) {
      EXPECT_TRUE(s.GetVisible());
    }
  }
}

TEST_F(ExportModelTest, CancelAndFailureLeaveTheMainWindowAsItWas) {
  makeCard(main);
  TExportImageModel model(main, host());
  model.FormShow();
  const float own = model.Copy().GetRenderDpm();
  // An empty answer ends Save with false, before the remembered folder is touched.
  chosen.clear();
  EXPECT_FALSE(model.Save());
  EXPECT_EQ(folder, "/start/");
  EXPECT_TRUE(bleed);
  // The main document's undo must be on after Save, whichever way Save ends.
  EXPECT_TRUE(main.GetUndoEnabled());

  chosen = dir.file("card.xyz");  // no format we write
  // The failure leaves Save as an exception, so the bleed, undo and resolution checked next must
  // be restored while the stack unwinds, not only at the end of a good save.
  EXPECT_THROW(model.Save(), EVistrelError);
  EXPECT_TRUE(bleed);
  EXPECT_TRUE(main.GetUndoEnabled());
  EXPECT_EQ(model.Copy().GetRenderDpm(), own);
  EXPECT_FALSE(fs::exists(chosen));
}

// An export renders at the dpi it is given and leaves the document at the resolution it had,
// also when the save fails; so does the dialog's copy of the main document.
TEST_F(ExportModelTest, ExportsLeaveTheDocumentsOwnResolution) {
  TdtpDocument doc;
  makeCard(doc);
  // 200 dpi differs from each resolution exported below, so one left behind by an export would
  // show.
  doc.SetRenderDPI(200);
  const float own = doc.GetRenderDpm();
  TdtpPage& page = *doc.GetCurrentPage();
  imaging::TIOParams params;
  ExportPageToFile(doc, page, 150, dir.file("card.png"));
  // The picture has the export's size, 96 mm at 150 dpi being 567 pixels, while the document is
  // back at its own resolution.
  EXPECT_EQ(doc.GetRenderDpm(), own);
  EXPECT_EQ(loadPicture(dir.file("card.png"), params).GetWidth(), ExportPixels(96, 150));
  EXPECT_EQ(params.DpiX, 150);
  EXPECT_THROW(ExportPageToFile(doc, page, 150, dir.file("card.xyz")), EVistrelError);
  EXPECT_EQ(doc.GetRenderDpm(), own);

  // Keeps the request for the checks and answers with whatever chosen holds at that moment, so the
  // same callback serves both the save and the cancel.
  const auto ask = [&](const TExportSaveRequest& r) {
    asked = r;
    return chosen;
  };
  chosen = dir.file("sheet.bmp");
  ASSERT_TRUE(ExportSheetAsImage(doc, 600, ask, "/sheets/"));
  EXPECT_EQ(asked.Folder, "/sheets/");
  // Unlike the dialog, the sheet export proposes no name; it passes on only the folder it was
  // given.
  EXPECT_EQ(asked.ProposedName, "");
  EXPECT_EQ(loadPicture(chosen, params).GetWidth(), ExportPixels(96, 600));
  EXPECT_EQ(doc.GetRenderDpm(), own);
  chosen.clear();
  EXPECT_FALSE(ExportSheetAsImage(doc, 600, ask, "/sheets/"));

  makeCard(main);
  // Set before the model is built, so that the copy can take the resolution over from the main
  // document.
  main.SetRenderDPI(150);
  TExportImageModel model(main, host());
  model.FormShow();
  const float copied = model.Copy().GetRenderDpm();
  EXPECT_FLOAT_EQ(copied, main.GetRenderDpm());
  // 600 dpi is used for the saved picture only; the copy goes back to the 150 it took from main.
  model.Dpi = 600;
  chosen = dir.file("model.png");
  ASSERT_TRUE(model.Save());
  EXPECT_EQ(loadPicture(chosen, params).GetWidth(), ExportPixels(96, 600));
  EXPECT_EQ(model.Copy().GetRenderDpm(), copied);
}

TEST(ExportWriters, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string target = dir.file("card.png");
  { std::ofstream(target) << "old picture"; }
  TExportPicture p;
  p.Width = 8;
  p.Height = 20;
  // One row of 8 pixels, three bytes each. The same buffer can serve all rows, as the picture is
  // never finished.
  std::vector<uint8_t> row(8 * 3, 200);
  // Each of these writers has taken rows 0 to 4 when row 5 throws, so the failure falls in the
  // middle of the picture and not before any output.
  for (const TExportFormat format : {TExportFormat::efPng, TExportFormat::efTiff, TExportFormat::efPdf}) {
    EXPECT_THROW(WriteExportPicture(target, format, p,
                                    [&](int32_t y) -> const uint8_t* {
                                      if (y == 5) throw std::runtime_error("render failed");
                                      return row.data();
                                    }),
                 std::runtime_error);
    // The old bytes must survive, so the target may not be overwritten before the whole picture
    // has been produced.
    EXPECT_EQ(readAll(target), "old picture");
    // The old picture is the single entry allowed in the folder; a half-written file left beside
    // it would make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

// Band by band gives the picture one band gives, byte for byte.
TEST(ExportBands, NarrowBandsGiveTheSamePicture) {
  TdtpDocument doc;
  makeCard(doc);
  const int32_t w = ExportPixels(96, 150), h = ExportPixels(56, 150);
  // The document's resolution must match the one w and h were worked out with, so it is set before
  // a renderer is made.
  doc.SetRenderDpm(ExportRenderDpm(150));
  // The last argument is a budget in pixels: w * h lets the whole picture fit into one band.
  TPageBandRenderer whole(*doc.GetCurrentPage(), w, h, int64_t(w) * h);
  std::vector<std::vector<uint8_t>> rows;
  // Row is called twice for the same y and must give the same pointer both times, as the two calls
  // bound one range. The rows are copied, so the comparison does not depend on how long that
  // pointer stays valid.
  for (int32_t y = 0; y < h; ++y) rows.emplace_back(whole.Row(y), whole.Row(y) + w * 3);
  // A budget of w * 7 pixels gives bands of 7 rows.
  TPageBandRenderer bands(*doc.GetCurrentPage(), w, h, int64_t(w) * 7);
  std::vector<double> done;
  bands.OnBand = [&](double d) { done.push_back(d); };
  int32_t differing = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bands.Row(y);
    differing += !std::equal(row, row + w * 3, rows[size_t(y)].begin());
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(bands.BandRows(), 7);
  // Rounded up: the 331 rows make 47 full bands and a last one of 2 rows, 48 in all.
  EXPECT_EQ(bands.BandsRendered(), (h + 6) / 7);
  // OnBand is called once for each band with the share done so far, which must not fall and must
  // end at exactly 1.
  ASSERT_EQ(done.size(), size_t(bands.BandsRendered()));
  EXPECT_DOUBLE_EQ(done.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  // Red where the red box is, the page's white outside.
  const uint8_t* r = bands.Row(ExportPixels(15, 150));
  // Column 118 at 20 mm, and row 89 at 15 mm, lie well inside the box that spans 5 to 45 mm across
  // and 5 to 25 mm down. The row's bytes run red, green, blue.
  const int32_t x = ExportPixels(20, 150);
  EXPECT_EQ(r[x * 3], 255);
  EXPECT_LT(r[x * 3 + 1], 10);
}

// A card of random shapes: boxes and ellipses (some turned, some with a gradient or a shadow),
// texts with shadows from sharp to wider than the wide-shadow threshold, pictures, shapes
// reaching past the page.
void randomCard(TdtpDocument& doc, std::mt19937& random) {
  // All draws come from the caller's generator. The standard leaves the distributions' exact
  // results to the library, so cards can differ between platforms; that does no harm, because both
  // renderers draw the same document.
  auto real = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
  auto whole = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  TdtpPage& page = *doc.GetCurrentPage();
  const float pw = real(40, 90), ph = real(30, 55);
  page.SetDocWidth(pw);
  page.SetDocHeight(ph);
  page.SetPageColor(whole(0, 0xFFFFFF));
  // The cast relies on EffectAddClass returning an object of the class it was asked for, so the
  // two class names must be changed together.
  auto shadow = [&](TdtpEffectShape& s) {
    auto* e = static_cast<TdtpShadowEffect*>(s.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    e->SetDeltaX(real(-1, 1));
    e->SetDeltaY(real(-1, 1));
    // About one shadow in four gets a wide blur of 0.9 to 1.5, the others at most 0.4, so that
    // both ways of drawing a shadow come up.
    e->SetBlur(whole(0, 3) == 0 ? real(0.9f, 1.5f) : real(0, 0.4f));
    e->SetIntensity(real(0.2f, 1));
    e->SetColor(whole(0, 0xFFFFFF));
  };
  for (int i = 0, n = whole(3, 7); i < n; ++i) {
    // A shape can start up to 5 mm above or left of the page and also run over the far edges: on a
    // page 60 mm wide, one at x = 55 may be 40 mm wide.
    const float x = real(-5, pw - 5), y = real(-5, ph - 5), w = real(3, pw / 1.5f), h = real(3, ph / 1.5f);
    // Two of the four values lead to a box or ellipse, so these make up about half of the shapes,
    // with texts and pictures a quarter each.
    switch (whole(0, 3)) {
      case 0:
      case 1: {
        std::unique_ptr<TdtpPolygonShape> box;
        if (whole(0, 1))
          box = std::make_unique<TdtpRectangleShape>();
        else
          box = std::make_unique<TdtpEllipseShape>();
        box->SetDocBounds(x, y, w, h);
        box->SetFillColor(whole(0, 0xFFFFFF));
        box->SetUseOutline(whole(0, 1) != 0);
        if (whole(0, 2) == 0) box->DocRotate(real(-60, 60));
        if (whole(0, 2) == 0) {
          auto* g = static_cast<TdtpGradientEffect*>(box->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
          // The top byte is the opacity, set to full; only the colour below it is random.
          g->SetColor1(0xFF000000u | uint32_t(whole(0, 0xFFFFFF)));
          g->SetColor2(0xFF000000u | uint32_t(whole(0, 0xFFFFFF)));
          g->SetDirection(whole(0, 8));
        }
        if (whole(0, 2) == 0) shadow(*box);
        page.ShapeAdd(std::move(box));
        break;
      }
      case 2: {
        auto text = std::make_unique<TdtpTextShape>();
        text->SetDocBounds(x, y, w, h);
        text->SetFontName("DejaVu Sans");
        text->SetFontHeightPts(real(5, 24));
        text->SetFontColor(whole(0, 0xFFFFFF));
        text->SetText(whole(0, 1) ? u"Anna Kowalska" : u"anna@example.org +48 600");
        shadow(*text);
        page.ShapeAdd(std::move(text));
        break;
      }
      default: {
        gr32::TBitmap32 pixels(whole(8, 60), whole(8, 60));
        // The pattern changes from pixel to pixel and wraps at 256, so px = 30 gives 270 - 256 =
        // 14. A row or column drawn out of place would show, and i makes the pictures of one card
        // differ.
        for (int32_t py = 0; py < pixels.GetHeight(); ++py)
          for (int32_t px = 0; px < pixels.GetWidth(); ++px)
            pixels.SetPixel(px, py, gr32::Color32(uint8_t(px * 9), uint8_t(py * 5 + i), uint8_t((px ^ py) * 3)));
        auto picture = std::make_unique<TdtpBitmapShape>();
        picture->SetDocBounds(x, y, w, h);
        picture->GetImage()->SetBitmap(&pixels);
        page.ShapeAdd(std::move(picture));
      }
    }
  }
}

// Every row of the export's bands, byte for byte those of the band rendering kept from before
// the bands shared their caches and let them go, drawing the picture in one band: bands of any
// height give the picture drawn at once.
TEST(ExportBands, RandomCardsGiveThePixelsTheyGaveBefore) {
  // A fixed seed, so a failing card comes back on the next run.
  std::mt19937 random(20261216);
  for (int card = 0; card < 8; ++card) {
    TdtpDocument doc;
    // The cards share one generator, so each depends on those drawn before it: to get card 5
    // again, cards 0 to 4 have to be made first.
    randomCard(doc, random);
    TdtpPage& page = *doc.GetCurrentPage();
    // Even cards are drawn at 120 dpi and odd ones at 200, so the same code meets two pixel sizes.
    const int32_t dpi = card % 2 ? 200 : 120;
    const int32_t w = ExportPixels(page.GetDocWidth(), dpi), h = ExportPixels(page.GetDocHeight(), dpi);
    doc.SetRenderDpm(ExportRenderDpm(dpi));
    reference::TBandRenderer before(page, w, h, int64_t(w) * h);
    std::vector<uint8_t> old;
    // The rows are laid end to end without padding, so row y starts at byte y * w * 3, as the
    // comparison below counts on.
    for (int32_t y = 0; y < h; ++y) old.insert(old.end(), before.Row(y), before.Row(y) + w * 3);
    // The whole picture at once, then 37 and 5 rows: heights that cut shapes and shadows at many
    // different places.
    for (const int64_t band : {int64_t(w) * h, int64_t(w) * 37, int64_t(w) * 5}) {
      // A new renderer for each height, on the same page. Caches left by the previous one must not
      // change the result.
      TPageBandRenderer after(page, w, h, band);
      int32_t differing = 0;
      for (int32_t y = 0; y < h; ++y)
        differing += !std::equal(old.begin() + ptrdiff_t(y) * w * 3, old.begin() + ptrdiff_t(y + 1) * w * 3, after.Row(y));
      EXPECT_EQ(differing, 0) << "card " << card << ", band of " << band << " pixels";
    }
  }
}

// A ten-up sheet stamps its card into the cells: band by band, whatever the band, it is the sheet
// drawn at once.
TEST(ExportBands, ASheetInBandsIsTheSheetDrawnAtOnce) {
  TdtpDocument doc;
  TdtpPage& sheet = *doc.GetCurrentPage();
  // The callback draws the card once, and the sheet repeats it. Its gradient box covers the full
  // 90 x 50 mm, so every cell has colour right up to its edges.
  test::BuildTenUpSheet(sheet, {}, [](TdtpPage& card) {
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(0, 0, 90, 50);
    auto* g = static_cast<TdtpGradientEffect*>(box->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFF1E3A5F);
    g->SetColor2(0xFF3C7DBF);
    g->SetDirection(3);
    card.ShapeAdd(std::move(box));
    auto text = std::make_unique<TdtpTextShape>();
    text->SetDocBounds(8, 12, 60, 9);
    text->SetFontName("DejaVu Sans");
    text->SetFontHeightPts(14);
    text->SetText(u"Anna Kowalska");
    static_cast<TdtpShadowEffect*>(text->EffectAddClass(TdtpShadowEffect::StaticClass(), true))
        ->SetDeltaY(0.6f);
    card.ShapeAdd(std::move(text));
  });
  // A sheet of 210 x 297 mm at 60 dpi is 496 x 702 pixels, small enough to be drawn three times
  // quickly.
  const int32_t dpi = 60, w = ExportPixels(210, dpi), h = ExportPixels(297, dpi);
  doc.SetRenderDpm(ExportRenderDpm(dpi));
  TPageBandRenderer whole(sheet, w, h, int64_t(w) * h);
  std::vector<uint8_t> once;
  for (int32_t y = 0; y < h; ++y) once.insert(once.end(), whole.Row(y), whole.Row(y) + w * 3);
  // The cells repeat every 55 mm, about 130 rows, which neither 23 nor 4 divides, so band edges
  // fall at different heights in different cells.
  for (const int64_t band : {int64_t(w) * 23, int64_t(w) * 4}) {
    TPageBandRenderer bands(sheet, w, h, band);
    int32_t differing = 0;
    for (int32_t y = 0; y < h; ++y)
      differing += !std::equal(once.begin() + ptrdiff_t(y) * w * 3, once.begin() + ptrdiff_t(y + 1) * w * 3,
                               bands.Row(y));
    EXPECT_EQ(differing, 0) << "band of " << band << " pixels";
  }
  // The card is there: the gradient's dark corner in the last cell, the page's white between.
  const uint8_t* row = whole.Row(ExportPixels(15 + 4 * 55 + 1, dpi));
  // One millimetre in from the right edge and the top of the last cell. The gradient's two colours
  // have red values of 30 and 60, so anything below 100 is the card and not the page's 255.
  EXPECT_LT(row[ExportPixels(110 + 89, dpi) * 3], 100);
  EXPECT_EQ(row[ExportPixels(105, dpi) * 3], 255);
}

// A shape's cache goes with the first band below it; one reaching into the bands still to come
// keeps its cache for them.
TEST(ExportBands, ACacheGoesOnceTheBandsHavePassedItsShape) {
  TdtpDocument doc;
  TdtpPage& page = squarePage(doc, 50);
  // The boxes lie apart, at 2 to 12 mm and 30 to 45 mm, so there is a stretch of bands where the
  // first is done and the second has not begun.
  TdtpRectangleShape& upper = addBox(page, 5, 2, 20, 10, 0x0000FF);
  TdtpRectangleShape& lower = addBox(page, 5, 30, 20, 15, 0xFF0000);
  // Plain fills are told to cache, so that HasCache has something to report.
  upper.SetMustCache(true);
  lower.SetMustCache(true);
  const int32_t w = ExportPixels(50, 100), h = ExportPixels(50, 100);
  doc.SetRenderDpm(ExportRenderDpm(100));
  // Bands of 20 rows, about 5 mm at 100 dpi: each box reaches over several of them.
  TPageBandRenderer bands(page, w, h, int64_t(w) * 20);
  // The first band ends at about 5 mm, inside the upper box, so its cache is made and still
  // needed.
  bands.Row(0);
  EXPECT_TRUE(upper.HasCache());
  // Row 79 is well below the upper box, which ends near row 47. The rows between need not be asked
  // for one by one.
  bands.Row(ExportPixels(20, 100));
  EXPECT_FALSE(upper.HasCache());
  bands.Row(ExportPixels(35, 100));
  EXPECT_TRUE(lower.HasCache());
  // Row 157 is in a later band, but the lower box goes on to about row 177, so its cache has to
  // stay.
  bands.Row(ExportPixels(40, 100));
  EXPECT_TRUE(lower.HasCache());
}

// The bands make a gradient box's cache a few rows at a time; it is not offered as the shape's
// picture then, and the next paint of the whole page makes it whole again.
TEST(ExportBands, ACacheMadeByTheBandsIsMadeWholeForTheNextPaint) {
  TdtpDocument doc;
  TdtpPage& page = squarePage(doc, 50);
  TdtpRectangleShape& box = addBox(page, 5, 3, 40, 44, 0x00FF00);
  auto* g = static_cast<TdtpGradientEffect*>(box.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  g->SetColor1(0xFF102030);
  g->SetColor2(0xFFF0E0D0);
  g->SetDirection(2);
  const int32_t w = ExportPixels(50, 100), h = ExportPixels(50, 100);
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  // 100 dpi in pixels per mm, about 3.94, the same scale as the bands below. With another scale
  // the two paints and the bands would not be dealing with the same cache size.
  device.ActualDpm = device.CacheDpm = 100 / 25.4f;
  // Paints the page into a fresh bitmap and returns a copy of its pixels, so the paints before and
  // after the bands can be compared whole.
  auto paint = [&] {
    gr32::TBitmap32 pixels(w, h);
    page.PaintTo(pixels, TFloatRect{0, 0, 50, 50}, device, true);
    return std::vector<gr32::TColor32>(pixels.GetBits(), pixels.GetBits() + size_t(w) * h);
  };
  const std::vector<gr32::TColor32> before = paint();
  // The first paint may have left a complete cache; without dropping it the bands would find one
  // ready and not make their own.
  box.CacheDrop();
  doc.SetRenderDpm(ExportRenderDpm(100));
  {
    TPageBandRenderer bands(page, w, h, int64_t(w) * 16);
    // Stops after 98 of 197 rows, while the box runs to about row 185, so the lower part of its
    // cache has not been made.
    for (int32_t y = 0; y < h / 2; ++y) bands.Row(y);
  }
  EXPECT_TRUE(box.HasCache());
  // A cache exists but is incomplete, and a caller asking for the bitmap must get null, not a
  // picture with rows missing.
  EXPECT_EQ(box.GetCacheDIB(), nullptr);
  EXPECT_TRUE(paint() == before);
  // This depends on the paint in the check before it, which completed the cache; the order of the
  // two cannot be changed.
  EXPECT_NE(box.GetCacheDIB(), nullptr);
}

// A cache made whole after the bands made some of its rows, in the same bitmap, is a plain one
// again: its drawing reads and writes no row a sparse bitmap does not hold.
TEST(ExportBands, ACacheMadeWholeAfterTheBandsHoldsEveryRow) {
  TdtpDocument doc;
  TdtpPage& page = squarePage(doc, 50);
  TdtpRectangleShape& box = addBox(page, 5, 3, 40, 44, 0x00FF00);
  // The gradient keeps its default colours, as only the state of the cache matters here.
  box.EffectAddClass(TdtpGradientEffect::StaticClass(), true);
  const int32_t w = ExportPixels(50, 100), h = ExportPixels(50, 100);
  doc.SetRenderDpm(ExportRenderDpm(100));
  {
    TPageBandRenderer bands(page, w, h, int64_t(w) * 16);
    // Leaves the cache half made, and the renderer is gone before the page is painted.
    for (int32_t y = 0; y < h / 2; ++y) bands.Row(y);
  }
  ASSERT_TRUE(box.HasCache());
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = 100 / 25.4f;
  gr32::TBitmap32 pixels(w, h);
  // Set up just before the paint, so that it counts the failed assertions of this paint and not
  // those of the bands.
  rtl::TSafeAssertCatcher caught;
  page.PaintTo(pixels, TFloatRect{0, 0, 50, 50}, device, true);
  EXPECT_EQ(caught.Count(), 0);
  // Asserted, because the next line follows the pointer.
  ASSERT_NE(box.GetCacheDIB(), nullptr);
  EXPECT_FALSE(box.GetCacheDIB()->IsSparse());
}

// PackBits as RunLengthDecode reads it.
std::string unpackRunLength(const std::string& coded) {
  std::string out;
  for (size_t i = 0; i < coded.size();) {
    // Through uint8_t, since a plain char may be signed and codes from 128 up would come out
    // negative.
    const int n = static_cast<uint8_t>(coded[i++]);
    if (n < 128) {
      // Codes 0 to 127 are followed by n + 1 bytes to be copied as they are.
      out += coded.substr(i, size_t(n) + 1);
      i += size_t(n) + 1;
    } else if (n > 128) {
      // Codes above 128 repeat the next byte 257 - n times: 254 followed by an x gives xxx. Code
      // 128 adds nothing.
      out.append(size_t(257 - n), coded[i++]);
    }
  }
  return out;
}

TEST(ExportWriters, RunLengthCodingRoundTrips) {
  // The lengths sit around the limit of one code: 128 equal bytes fit into a single run, 129 leave
  // one over, and 300 need three codes.
  std::vector<std::string> cases = {"", "a", "ab", "aa", "aab", "abb", std::string(128, 'x'), std::string(129, 'x'),
                                    std::string(300, 'y')};
  std::string literal;
  // Steps of 7 modulo 256 put no two equal bytes side by side, so these 300 bytes hold no run and
  // must be split into literal blocks.
  for (int i = 0; i < 300; ++i) literal.push_back(static_cast<char>(i * 7));
  cases.push_back(literal);
  // A short run right after a full block of 128 literals, then 129 more, which again go one past a
  // block.
  cases.push_back(literal.substr(0, 128) + "zz" + literal.substr(0, 129));
  for (const std::string& c : cases) {
    std::string coded;
    AppendRunLength(reinterpret_cast<const uint8_t*>(c.data()), c.size(), coded);
    EXPECT_EQ(unpackRunLength(coded), c) << c.size();
    // The worst case is one extra byte for each 128 begun: 300 bytes may grow to 303. For empty
    // input the limit is 0, so no end code may be added either.
    EXPECT_LE(coded.size(), c.size() + (c.size() + 127) / 128);
  }
}

// --- outside judges --------------------------------------------------------------------------------

// A 40 x 24 picture of known colours: a left half of (200, 30, 30), a right half of (20, 90, 220).
std::vector<uint8_t> patternRow(int32_t width) {
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int32_t x = 0; x < width; ++x) {
    // At a width of 40, columns 0 to 19 are the left colour and 20 to 39 the right one.
    const bool left = x < width / 2;
    row[size_t(x) * 3] = left ? 200 : 20;
    row[size_t(x) * 3 + 1] = left ? 30 : 90;
    row[size_t(x) * 3 + 2] = left ? 30 : 220;
  }
  return row;
}

// The extension picks the format. The page size in points is passed only by the PDF and PostScript
// tests and is 0 otherwise.
void writePattern(const std::string& fileName, int32_t dpi, int32_t wpt = 0, int32_t hpt = 0) {
  TExportPicture p;
  p.Width = 40;
  p.Height = 24;
  p.Dpi = dpi;
  p.PageWidthPt = wpt;
  p.PageHeightPt = hpt;
  const std::vector<uint8_t> row = patternRow(p.Width);
  // Every row is the same, so the callback ignores its argument and hands out one buffer, which
  // lives until the writer returns.
  WriteExportPicture(fileName, ExportFormatOfFile(fileName), p, [&](int32_t) { return row.data(); });
}

TEST(ExportJudges, PilReadsTheSizeTheResolutionAndTheColours) {
  const std::string python = test::PythonWith("PIL");
  if (python.empty()) GTEST_SKIP() << "python3 with PIL is not installed";
  test::TempDir dir;
  std::string files;
  for (const char* ext : {"png", "jpg", "tif", "bmp"})
    for (int32_t dpi : {300, 600, 1200}) {
      // The name carries the resolution, as in p300.png, and the check below reads it back from
      // there.
      const std::string name = dir.file(std::string("p") + std::to_string(dpi) + "." + ext);
      writePattern(name, dpi);
      files += " " + name;
    }
  const std::string script = dir.file("judge.py");
  // The script prints one line per file: name, size, resolution and the colours at (5, 5) and (35,
  // 20), both well away from the colour edge at column 20. The resolution is rounded because PNG
  // stores pixels per metre, which gives 300 dpi back as 299.9994.
  std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                           "for f in sys.argv[1:]:\n"
                           "    im = Image.open(f)\n"
                           "    d = im.info.get('dpi', (0, 0))\n"
                           "    l = im.convert('RGB').getpixel((5, 5)); r = im.convert('RGB').getpixel((35, 20))\n"
                           "    print(f.rsplit('/', 1)[1], im.size[0], im.size[1], round(float(d[0])), round(float(d[1])),"
                           " *l, *r)\n";
  std::string out;
  ASSERT_TRUE(test::RunCommand(python + " " + script + files, out)) << out;
  std::istringstream lines(out);
  std::string name;
  int32_t n = 0;
  int w, h, dx, dy, lr, lg, lb, rr, rg, rb;
  // Ends at the first line that does not hold all eleven fields, so unexpected output stops the
  // loop and is caught by the count after it.
  while (lines >> name >> w >> h >> dx >> dy >> lr >> lg >> lb >> rr >> rg >> rb) {
    ++n;
    const int32_t dpi = std::stoi(name.substr(1));
    EXPECT_EQ(w, 40) << name;
    EXPECT_EQ(h, 24) << name;
    EXPECT_EQ(dx, dpi) << name;
    EXPECT_EQ(dy, dpi) << name;
    // JPEG is lossy, so its colours may be off by 3; the other formats must match exactly.
    const int tolerance = name.ends_with(".jpg") ? 3 : 0;
    EXPECT_NEAR(lr, 200, tolerance) << name;
    EXPECT_NEAR(lg, 30, tolerance) << name;
    EXPECT_NEAR(rb, 220, tolerance) << name;
    EXPECT_NEAR(rg, 90, tolerance) << name;
    (void)lb, (void)rr;
  }
  // Four formats at three resolutions. Without this, a script that printed nothing would pass.
  EXPECT_EQ(n, 12) << out;
}

// python3's zlib inflates the PNG of a card with boxes and a text, and its rows, unfiltered by
// whatever filter each row took, are the rendered rows byte for byte.
TEST(ExportJudges, ZlibInflatesThePngToTheRenderedRows) {
  const std::string python = test::PythonWith("zlib");
  if (python.empty()) GTEST_SKIP() << "no python3";
  TdtpDocument doc;
  makeCard(doc);
  TdtpPage& page = *doc.GetCurrentPage();
  auto text = std::make_unique<TdtpTextShape>();
  text->SetDocBounds(8, 30, 50, 10);
  text->SetFontName("DejaVu Sans");
  text->SetFontHeightPts(14);
  text->SetText(u"Anna Kowalska");
  page.ShapeAdd(std::move(text));
  test::TempDir dir;
  const std::string png = dir.file("card.png"), raw = dir.file("card.rgb");
  ExportPageToFile(doc, page, 150, png);
  const int32_t w = ExportPixels(96, 150), h = ExportPixels(56, 150);
  {
    // The export has put the document's own resolution back, so 150 dpi is set again to render the
    // rows it should have written.
    doc.SetRenderDpm(ExportRenderDpm(150));
    TPageBandRenderer rows(page, w, h);
    std::ofstream out(raw, std::ios::binary);
    // Bare rows of w * 3 bytes with no header or padding, the form the script rebuilds from the
    // PNG.
    for (int32_t y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(rows.Row(y)), std::streamsize(w) * 3);
  }
  const std::string script = dir.file("judge.py");
  // The script skips the 8-byte signature and steps 12 + n bytes per chunk: length, kind, body and
  // checksum. The IDAT bodies are joined before inflating, as they form one stream. Each row
  // starts with its filter number, and undoing it needs the bytes 3 to the left and the row above
  // in their already restored form.
  std::ofstream(script) << "import sys, struct, zlib\n"
                           "data = open(sys.argv[1], 'rb').read(); want = open(sys.argv[2], 'rb').read()\n"
                           "pos, idat = 8, b''\n"
                           "while pos < len(data):\n"
                           "    n, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
                           "    body = data[pos + 8:pos + 8 + n]\n"
                           "    if kind == b'IHDR': w, h, depth, colour = struct.unpack('>IIBB', body[:10])\n"
                           "    if kind == b'IDAT': idat += body\n"
                           "    pos += 12 + n\n"
                           "raw = zlib.decompress(idat); stride = w * 3; prev = bytearray(stride); got = bytearray()\n"
                           "for y in range(h):\n"
                           "    f = raw[y * (stride + 1)]; line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])\n"
                           "    for i in range(stride):\n"
                           "        a = line[i - 3] if i >= 3 else 0; b = prev[i]; c = prev[i - 3] if i >= 3 else 0\n"
                           "        if f == 1: line[i] = (line[i] + a) & 255\n"
                           "        elif f == 2: line[i] = (line[i] + b) & 255\n"
                           "        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255\n"
                           "        elif f == 4:\n"
                           "            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)\n"
                           "            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
                           "    got += line; prev = line\n"
                           "print(w, h, depth, colour, 'same' if bytes(got) == want else 'different')\n";
  std::string out;
  ASSERT_TRUE(test::RunCommand(python + " " + script + " " + png + " " + raw, out)) << out;
  // 8 bits per channel and colour type 2, which is RGB without alpha: 567 331 8 2 same.
  EXPECT_EQ(out, std::to_string(w) + " " + std::to_string(h) + " 8 2 same\n");
}

TEST(ExportJudges, PdfinfoShowsThePageInPointsAndOurCreator) {
  if (std::system("command -v pdfinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is not installed";
  test::TempDir dir;
  const std::string pdf = dir.file("card.pdf");
  // The page size is given in points, 272 x 159 for the 96 x 56 mm card, and is independent of the
  // 40 x 24 pixels inside it.
  writePattern(pdf, 300, ExportPoints(96), ExportPoints(56));
  std::string out;
  ASSERT_TRUE(test::RunCommand("pdfinfo " + pdf, out)) << out;
  EXPECT_NE(out.find("Creator:         Vistrel"), std::string::npos) << out;
  EXPECT_NE(out.find("Page size:       272 x 159 pts"), std::string::npos) << out;
  // Uncompressed: the picture's bytes stand in the file as they are.
  const std::string bytes = readAll(pdf);
  // With no filter named anywhere in the file, the search for a raw row below is a fair one.
  EXPECT_EQ(bytes.find("/Filter"), std::string::npos);
  const std::vector<uint8_t> row = patternRow(40);
  // One row is 120 bytes; finding them in sequence shows that the channels keep their order.
  EXPECT_NE(bytes.find(std::string(row.begin(), row.end())), std::string::npos);
}

TEST(ExportJudges, GhostscriptDrawsOurPostScriptAsThePicture) {
  const std::string python = test::PythonWith("PIL");
  if (std::system("command -v gs > /dev/null 2>&1") != 0 || python.empty())
    GTEST_SKIP() << "ghostscript or PIL is not installed";
  test::TempDir dir;
  const std::string ps = dir.file("card.ps");
  // 40 x 24 points at 72 dpi: one picture pixel a device pixel.
  writePattern(ps, 72, 40, 24);
  const std::string png = dir.file("gs.png");
  std::string out;
  // At -r72 one point is one pixel. Error output is joined to out, so it appears in the message if
  // the command fails.
  ASSERT_TRUE(test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -o " + png + " " + ps + " 2>&1",
                               out))
      << out;
  ASSERT_TRUE(test::RunCommand(python + " -c \"from PIL import Image; im = Image.open('" + png +
                                   "').convert('RGB'); print(im.size[0], im.size[1], *im.getpixel((5, 5)), "
                                   "*im.getpixel((35, 20)))\"",
                               out))
      << out;
  // The size and both colours must be exact: nothing on this way is lossy, and no scaling takes
  // place.
  EXPECT_EQ(out, "40 24 200 30 30 20 90 220\n");
}

}  // namespace
}  // namespace vistrel::printing
