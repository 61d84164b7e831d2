// test-label: spine
#include "docengine/model/dtpPage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

// Checks the page model without looking at painted pages: which values a page takes from its
// document, the paper table, snapping, names, the XML element and the guides. A page obtained from
// a document follows its defaults until it is changed, while a page built alone shows what remains
// without a document. Guides are made in two steps: AddGuide returns an index, and
// UpdateGuideByIndex then sets the end points. The XML tests save into a fresh root element and
// compare text or read it back into another page. The guide tests cover hit testing, colours,
// resizing and drawing by xor.
TEST(Page, DefaultPageRule) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  // A default page shows the document's values, so these changes appear on it without the page
  // being touched.
  doc.SetDefaultMarginTop(12);
  doc.SetDefaultGridColor(vcl::clSilver);
  EXPECT_TRUE(page->GetIsDefaultPage());
  EXPECT_FLOAT_EQ(page->GetMarginTop(), 12);
  EXPECT_EQ(page->GetGridColor(), vcl::clSilver);
  // Writing what the page already shows keeps it a default page.
  page->SetGridColor(vcl::clSilver);
  EXPECT_TRUE(page->GetIsDefaultPage());
  // The first real change turns the page into one with its own values. It takes over everything it
  // showed until then, so the top margin stays 12 and the grid silver even when the document's
  // defaults change below.
  page->SetMarginLeft(7);
  EXPECT_FALSE(page->GetIsDefaultPage());
  EXPECT_FLOAT_EQ(page->GetMarginLeft(), 7);
  EXPECT_FLOAT_EQ(page->GetMarginTop(), 12);
  EXPECT_EQ(page->GetGridColor(), vcl::clSilver);
  EXPECT_FLOAT_EQ(page->GetGridSize(), 5);
  EXPECT_EQ(page->GetPageColor(), vcl::clWhite);
  doc.SetDefaultMarginTop(20);
  doc.SetDefaultPageColor(vcl::clYellow);
  EXPECT_FLOAT_EQ(page->GetMarginTop(), 12);
  EXPECT_EQ(page->GetPageColor(), vcl::clWhite);
  // The right and bottom margins are still 10 mm: 210 - 10 = 200 and 297 - 10 = 287.
  EXPECT_EQ(page->MarginRect(), (TFloatRect{7, 12, 200, 287}));
  // Back to the defaults: the document's page size and values again.
  doc.SetDefaultPageWidth(90);
  EXPECT_FLOAT_EQ(page->GetPageWidth(), 210);
  page->SetIsDefaultPage(true);
  EXPECT_FLOAT_EQ(page->GetPageWidth(), 90);
  EXPECT_FLOAT_EQ(page->GetMarginTop(), 20);
  // Without a document the page keeps its own values and cannot become a default page again.
  TdtpPage lone;
  lone.SetMarginLeft(3);
  EXPECT_FLOAT_EQ(lone.GetMarginLeft(), 3);
  // The flag stays set here, while the same call on a page in a document clears it.
  EXPECT_TRUE(lone.GetIsDefaultPage());
}

TEST(Page, PaperTable) {
  struct Row {
    const char* name;
    float w, h;
  };
  const Row rows[] = {{"A3", 297, 420},
                      {"A4", 210, 297},
                      {"A5", 148, 210},
                      {"Letter", 215.9f, 279.4f},
                      {"SRA3", 320, 450},
                      {"SRA3+", 330, 480},
                      {"Executive", 184.1f, 266.7f},
                      {"SingleBC", 91, 55},
                      {"Custom", 210, 297}};
  ASSERT_EQ(DefaultPaperSizes.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_STREQ(DefaultPaperSizes[i].Name, rows[i].name);
    EXPECT_FLOAT_EQ(DefaultPaperSizes[i].Width, rows[i].w);
    EXPECT_FLOAT_EQ(DefaultPaperSizes[i].Height, rows[i].h);
    // The last entry is left out because its index, 8, is also the answer for an unknown name.
    if (i < 8) {
      EXPECT_EQ(DefaultPageIndexFromName(rows[i].name), static_cast<int32_t>(i));
    }
  }
  // Names must match exactly: another case, a trailing space or an empty name gives the last
  // entry.
  for (const char* name : {"letter", "", "Custom", "A4 ", "a4"})
    EXPECT_EQ(DefaultPageIndexFromName(name), 8) << name;
}

TEST(Page, GridNamesAndIndex) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  // With a 5 mm grid each coordinate rounds to the nearest multiple, ties to even: 7.5 / 5 = 1.5
  // goes to 2, hence 10, while 2.5 / 5 = 0.5 goes to 0 and 12.5 / 5 = 2.5 goes to 2, hence 10.
  const std::pair<TFloatPoint, TFloatPoint> snaps[] = {
      {{7.5f, 12.4f}, {10, 10}}, {{2.5f, 0}, {0, 0}}, {{-2.6f, 12.5f}, {-5, 10}}};
  for (auto [in, want] : snaps) EXPECT_EQ(page->AdjustToGrid(in), want);
  // A grid size of zero turns snapping off and the point comes back unchanged.
  page->SetGridSize(0);
  EXPECT_EQ(page->AdjustToGrid({7.5f, 12.4f}), (TFloatPoint{7.5f, 12.4f}));
  doc.PageAdd(nullptr);
  // An unnamed page is called by its index plus one: index 1 gives "Page 2", and the -1 of a page
  // without a document gives "Page 0" below.
  EXPECT_EQ(doc.GetPages(1)->GetName(), "Page 2");
  EXPECT_EQ(doc.GetPages(1)->GetPageIndex(), 1);
  doc.GetPages(1)->SetName("Back");
  EXPECT_EQ(doc.GetPages(1)->GetName(), "Back");
  TdtpPage lone;
  EXPECT_EQ(lone.GetName(), "Page 0");
  EXPECT_EQ(lone.GetPageIndex(), -1);
  EXPECT_EQ(lone.GetViewStyle(), vsNormal);
  EXPECT_FALSE(lone.GetShowMargins());
  EXPECT_EQ(lone.GetHelperMethod(), hmNone);
  EXPECT_FLOAT_EQ(lone.GetPageWidth(), 210);
  EXPECT_FLOAT_EQ(lone.GetPageHeight(), 297);
  lone.SetModified(false);
  lone.SetIsThumbnailModified(false);
  // Both flags are cleared first, so the thumbnail flag can only have been set by this call.
  lone.SetModified(true);
  EXPECT_TRUE(lone.GetIsThumbnailModified());
}

// Returns the page's element as text, so that tests can check which children are written and also
// which are absent.
std::string pageText(TdtpPage& page) {
  auto xml = NewXmlDocument("Page");
  page.SaveToXml(xml->GetRoot());
  return xml->SaveToString();
}

TEST(Page, ElementOfADefaultPageHoldsOnlyTheFlagAndGuides) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  const std::string bare = pageText(*page);
  EXPECT_NE(bare.find("<IsDefaultPage>true</IsDefaultPage>"), std::string::npos) << bare;
  EXPECT_EQ(bare.find("PageGuides"), std::string::npos);
  EXPECT_EQ(bare.find("MarginLeft"), std::string::npos);
  auto& guides = page->GetPageGuides();
  // Adding guides does not end the default state: the page's size and colours are still missing
  // from the text below.
  for (int i = 0; i < 3; ++i)
    guides.UpdateGuideByIndex(guides.AddGuide(i == 1), {0, 10.0f * i}, {90, 10.0f * i});
  const std::string text = pageText(*page);
  // Each guide is a child named by its index and holds only its four coordinates. The direction
  // passed to AddGuide is not among them.
  EXPECT_NE(text.find("<PageGuides><Cnt>3</Cnt><0><SPX>0</SPX><SPY>0</SPY><EPX>90</EPX><EPY>0</EPY></0><1>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<2>"), std::string::npos);
  EXPECT_EQ(text.find("PageWidth"), std::string::npos);
  EXPECT_EQ(text.find("GridColor"), std::string::npos);
}

TEST(Page, ElementRoundTrip) {
  TdtpDocument doc;
  doc.SetGuideColor(vcl::clBlue);
  TdtpPage* page = doc.GetCurrentPage();
  // This ends the default state, and with it the page's own values are written, including the grid
  // colour that was never set here.
  page->SetMarginLeft(7);
  page->SetGridSize(2.5f);
  page->SetPageColor(0x102030);
  page->SetPageWidth(90);
  page->SetPageHeight(50);
  page->GetPageGuides().UpdateGuideByIndex(page->GetPageGuides().AddGuide(true), {0, 20}, {90, 20});
  page->GetPageGuides().UpdateGuideByIndex(page->GetPageGuides().AddGuide(false), {30, 0}, {30, 50});
  auto xml = NewXmlDocument("Page");
  page->SaveToXml(xml->GetRoot());
  const std::string text = xml->SaveToString();
  for (const char* element :
       {"<IsDefaultPage>false</IsDefaultPage>", "<MarginLeft>7</MarginLeft>", "<GridSize>2.5</GridSize>",
        "<PageColor>$00102030</PageColor>", "<GridColor>$00FFFFC0</GridColor>", "<PageWidth>90</PageWidth>",
        "<PageHeight>50</PageHeight>"})
    EXPECT_NE(text.find(element), std::string::npos) << element << "\n" << text;

  // Read into a page that already has a guide: the stored ones are added to it.
  doc.PageAdd(nullptr);
  TdtpPage* copy = doc.GetPages(1);
  // This guide keeps index 0, so the stored ones arrive at 1 and 2.
  copy->GetPageGuides().AddGuide(true);
  auto in = std::make_unique<xml::TNativeXml>();
  in->LoadFromString(text);
  copy->LoadFromXml(in->GetRoot());
  EXPECT_FALSE(copy->GetIsDefaultPage());
  EXPECT_FLOAT_EQ(copy->GetMarginLeft(), 7);
  // Never set on the source page: it is the value taken over when the margin change ended the
  // default state.
  EXPECT_FLOAT_EQ(copy->GetMarginTop(), 10);
  EXPECT_FLOAT_EQ(copy->GetGridSize(), 2.5f);
  EXPECT_EQ(copy->GetPageColor(), 0x102030);
  EXPECT_FLOAT_EQ(copy->GetPageWidth(), 90);
  EXPECT_FLOAT_EQ(copy->GetPageHeight(), 50);
  ASSERT_EQ(copy->GetPageGuides().GetGuideCount(), 3);
  const TdtpGuide* v = copy->GetPageGuides().GuideByIndex(2);
  EXPECT_EQ(v->StartPoint, (TFloatPoint{30, 0}));
  EXPECT_EQ(v->EndPoint, (TFloatPoint{30, 50}));
  // The guide colour is not set on the copy. It matches the colour given to the document that owns
  // both pages.
  EXPECT_EQ(copy->GetPageGuides().GetGuideColor(), vcl::clBlue);
  // Loading changes sizes and colours and still leaves the thumbnail flag clear.
  EXPECT_FALSE(copy->GetIsThumbnailModified());
  // xmllint reads what we wrote as well-formed XML.
  if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
    test::TempDir dir;
    // Guide children are named by number, which XML does not allow; the rest must pass.
    auto plain = NewXmlDocument("Page");
    TdtpPage noGuides;
    noGuides.SetMarginLeft(1);
    noGuides.SaveToXml(plain->GetRoot());
    plain->SaveToFile(dir.file("page.xml"));
    EXPECT_EQ(std::system(("xmllint --noout " + dir.file("page.xml")).c_str()), 0);
  }
}

TEST(Page, GuideCountIsOutsideInput) {
  struct Case {
    const char* guides;
    int want;
  };
  // The count is only an upper limit on the indices looked up. A huge count with one child gives
  // one guide, and a negative or unreadable count gives none even if a child exists. With a count
  // of 3 the indices 0 to 2 are tried, so 0 and 2 are found and 7 is out of reach.
  const Case cases[] = {
      {"<PageGuides><Cnt>1000000000</Cnt><0><SPX>1</SPX><EPX>1</EPX><EPY>5</EPY></0></PageGuides>", 1},
      {"<PageGuides><Cnt>-5</Cnt><0><SPX>1</SPX></0></PageGuides>", 0},
      {"<PageGuides><Cnt>3</Cnt><0/><2/><7/></PageGuides>", 2},  // "1" missing: skipped
      {"<PageGuides><Cnt>x</Cnt><0/></PageGuides>", 0},
      {"<PageGuides/>", 0},
  };
  for (const Case& c : cases) {
    TdtpDocument doc;
    auto in = std::make_unique<xml::TNativeXml>();
    in->LoadFromString(std::string("<Page><IsDefaultPage>true</IsDefaultPage>") + c.guides + "</Page>");
    doc.GetCurrentPage()->LoadFromXml(in->GetRoot());
    EXPECT_EQ(doc.GetCurrentPage()->GetPageGuides().GetGuideCount(), c.want) << c.guides;
  }
  TdtpPage page;
  EXPECT_THROW(page.LoadFromXml(nullptr), EdtpError);
}

TEST(Guides, HitTable) {
  TdtpPageGuides guides(nullptr);
  guides.UpdateGuideByIndex(guides.AddGuide(true), {0, 20}, {90, 20});
  guides.UpdateGuideByIndex(guides.AddGuide(false), {45, 0}, {45, 50});
  struct Case {
    TFloatPoint p;
    int index;
  };
  // A guide is hit from less than 0.25 mm away, also past its ends: 20.2 hits and 20.25 no longer
  // does. Where two guides cross, the lower index wins, as at (45, 20).
  const Case cases[] = {{{45, 20.2f}, 0}, {{-0.2f, 20}, 0}, {{60, 20.25f}, -1}, {{90.3f, 20}, -1},
                        {{45.1f, 30}, 1}, {{45, 50.2f}, 1}, {{45, 20}, 0},      {{10, 10}, -1}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a miss has to write -1 itself.
    int32_t index = 99;
    TdtpGuide* g = guides.GuideByPoint(c.p, index);
    EXPECT_EQ(index, c.index) << c.p.X << "," << c.p.Y;
    EXPECT_EQ(g, guides.GuideByIndex(c.index));
  }
}

TEST(Guides, ColoursListAndResize) {
  // Each channel is stored as its opposite extreme: up to 0x80 it becomes FF, above that 00. Red
  // is 0x0000FF in this byte order and so becomes 0xFFFF00.
  const std::pair<vcl::TColor, vcl::TColor> colours[] = {
      {vcl::clRed, 0xFFFF00}, {0x808080, 0xFFFFFF}, {0x818181, 0x000000}, {vcl::clBtnFace, 0x000000}};
  for (auto [in, stored] : colours) EXPECT_EQ(XorGuideColor(in), stored) << in;
  TdtpPageGuides guides(nullptr);
  EXPECT_EQ(guides.GetPenColor(), 0xFFFF00);
  EXPECT_EQ(guides.GetGuideColor(), vcl::clRed);
  guides.SetGuideColor(0x808080);
  // Reading converts the stored pen colour back, so a middle grey does not survive: 0x808080 is
  // stored as white and read as black.
  EXPECT_EQ(guides.GetGuideColor(), 0);
  guides.SetGuideColor(0x818181);
  EXPECT_EQ(guides.GetGuideColor(), vcl::clWhite);

  TdtpPage page;
  page.SetPageWidth(90);
  page.SetPageHeight(50);
  auto& g = page.GetPageGuides();
  g.UpdateGuideByIndex(g.AddGuide(true), {0, 20}, {90, 20});
  g.UpdateGuideByIndex(g.AddGuide(false), {30, 0}, {30, 50});
  EXPECT_EQ(g.GuideByIndex(2), nullptr);
  // Resizing the page carries the guides along: the horizontal one ends at the new width, the
  // vertical one at the new height.
  page.SetPageWidth(100);
  page.SetPageHeight(60);
  EXPECT_FLOAT_EQ(g.GuideByIndex(0)->EndPoint.X, 100);
  EXPECT_FLOAT_EQ(g.GuideByIndex(1)->EndPoint.Y, 60);
  // An index out of range and a null guide are ignored, so only the third call removes something.
  g.DeleteGuideByIndex(5);
  g.DeleteGuide(nullptr);
  g.DeleteGuide(g.GuideByIndex(0));
  EXPECT_EQ(g.GetGuideCount(), 1);
  // Cleared first, so that the flag seen at the end must come from deleting the guides.
  page.SetModified(false);
  page.DeleteAllGuides();
  EXPECT_EQ(g.GetGuideCount(), 0);
  EXPECT_TRUE(page.GetModified());
}

TEST(Guides, DrawingTwiceRestoresThePixels) {
  TdtpPage page;
  page.SetPageWidth(90);
  page.SetPageHeight(50);
  TdtpMatrix m;
  m.A = m.D = 2;  // 2 pixels per mm
  page.SetTransformMatrix(m);
  auto& g = page.GetPageGuides();
  g.UpdateGuideByIndex(g.AddGuide(true), {0, 20}, {90, 20});
  // Holds the whole 90 x 50 mm page at 2 pixels a mm. The guide at 20 mm falls on row 40.
  gr32::TBitmap32 bmp(180, 100);
  bmp.Clear(gr32::clWhite32);
  vcl::TCanvas canvas(&bmp);
  g.PaintAllGuides(canvas);
  // White xor the stored complement of red shows red.
  EXPECT_EQ(bmp.GetPixel(10, 40), 0xFFFF0000u);
  EXPECT_EQ(bmp.GetPixel(10, 41), 0xFFFFFFFFu);
  // The pen combines with the pixels by xor, so drawing the same line again has to bring the white
  // back.
  g.PaintDraggedGuideByIndex(canvas, 0);
  for (int x = 0; x < 180; ++x) ASSERT_EQ(bmp.GetPixel(x, 40), 0xFFFFFFFFu) << x;
  // Painting throws on an index out of range, whereas deleting ignores one.
  EXPECT_THROW(g.PaintDraggedGuideByIndex(canvas, 3), rtl::EListError);
  // Painting needs the page, so a guide list without one reports an error when it has to draw.
  TdtpPageGuides orphan(nullptr);
  orphan.AddGuide(true);
  try {
    orphan.PaintAllGuides(canvas);
    FAIL();
  } catch (const EdtpError& e) {
    EXPECT_STREQ(e.what(), "Page must be assigned");
  }
}

}  // namespace
}  // namespace vistrel
