// test-label: text
// The font layer: finding faces with fallback, the em and cell height rule, metrics against
// fontTools' reading of the same files, native outlines (quadratic and cubic), glyph bitmaps, text
// output and display order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/fonts/Bidi.h"
#include "platform/fonts/Fonts.h"
#include "tests/support/CodePaths.h"
#include "tests/support/ReferenceTextOut.h"
#include "tests/support/TestSupport.h"

namespace vistrel::fonts {
namespace {

constexpr const char* cDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* cLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* cNimbusCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

bool exists(const char* file) { return std::filesystem::exists(file); }

TEST(FontMatch, StoredNamesFindMetricCompatibleFacesAndUnknownOnesFallBack) {
  struct Case {
    const char* family;
    const char* expectFamily;  // nil: any fallback
    bool exact;
  };
  const Case cases[] = {
      {"Arial", "Liberation Sans", true},
      {"Times New Roman", "Liberation Serif", true},
      {"Courier New", "Liberation Mono", true},
      {"Tahoma", "Tahoma", true},
      {"DejaVu Sans", "DejaVu Sans", true},
      {"No Such Family 1234", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const TFontMatch m = MatchFont(c.family, false, false);
    EXPECT_FALSE(m.File.empty());
    EXPECT_EQ(m.Exact, c.exact);
    if (c.expectFamily) {
      EXPECT_EQ(m.Family, c.expectFamily);
    }
  }
  // Weight and slant pick the face of the family.
  EXPECT_NE(MatchFont("Arial", true, false).File, MatchFont("Arial", false, false).File);
  EXPECT_NE(MatchFont("Arial", false, true).File, MatchFont("Arial", false, false).File);
}

TEST(FontFace, AFamilyThatIsNotInstalledDrawsWithTheFallbackAndKeepsItsName) {
  const auto face = TFontFace::Find("No Such Family 1234", fsBold);
  EXPECT_EQ(face->GetRequestedFamily(), "No Such Family 1234");
  EXPECT_FALSE(face->GetMatch().Exact);
  EXPECT_TRUE(face->HasGlyph(U'A'));
  EXPECT_GT(face->GetGlyphMetrics(U'A', 1000).IncX, 0);
  // Opened once per family and style.
  EXPECT_EQ(face, TFontFace::Find("No Such Family 1234", fsBold | fsUnderline));
  EXPECT_THROW(TFontFace::OpenFile("/nonexistent/font.ttf"), EFontError);
}

TEST(FontFace, CharactersAFaceLacksAreDrawnFromAnInstalledFaceThatHasThem) {
  const auto arial = TFontFace::Find("Arial", 0);  // Liberation Sans: no Arabic
  ASSERT_FALSE(arial->HasGlyph(U'\u0628'));
  const TFontFace& lender = arial->FaceFor(U'\u0628');
  EXPECT_NE(&lender, arial.get());
  EXPECT_TRUE(lender.HasGlyph(U'\u0628'));
  EXPECT_FALSE(arial->GetGlyphOutline(U'\u0628', 1000).empty());
  EXPECT_EQ(arial->GetGlyphMetrics(U'\u0628', 1000).IncX, lender.GetGlyphMetrics(U'\u0628', 1000).IncX);
  EXPECT_GT(arial->RenderGlyph(U'\u0628', 40).Width, 0);
  // Its own characters stay its own; a character no face has keeps the missing-glyph box.
  EXPECT_EQ(&arial->FaceFor(U'A'), arial.get());
  EXPECT_EQ(&arial->FaceFor(U'\U0010FFFD'), arial.get());
}

TEST(FontFace, BlankGlyphsHaveAOneByOneBlackBox) {
  const auto face = TFontFace::Find("DejaVu Sans", 0);
  const TGlyphMetrics space = face->GetGlyphMetrics(U' ', 1000);
  EXPECT_GT(space.IncX, 0);
  EXPECT_EQ(space.BlackBoxWidth, 1);
  EXPECT_EQ(space.BlackBoxHeight, 1);
  EXPECT_TRUE(face->GetGlyphOutline(U' ', 1000).empty());
  const TGlyphMetrics o = face->GetGlyphMetrics(U'O', 1000);
  EXPECT_GT(o.BlackBoxWidth, 500);
  EXPECT_GT(o.BlackBoxTop, 600);
}

// fontTools reads advances and the OS/2 win metrics of the same files; ours, at an em of 1000
// units, must be the same values x 1000 / unitsPerEm, rounded.
TEST(FontFace, MetricsEqualWhatFontToolsReads) {
  const std::string python = test::PythonWith("fontTools");
  if (python.empty()) GTEST_SKIP() << "no python3 with fontTools";
  const std::string chars = "AVWagjklmoqxyz019.,;!?@&()[] ";
  test::TempDir dir;
  const std::string script = dir.file("metrics.py");
  {
    std::ofstream py(script);
    py << "import sys\n"
          "from fontTools.ttLib import TTFont\n"
          "f = TTFont(sys.argv[1])\n"
          "upm = f['head'].unitsPerEm\n"
          "os2 = f['OS/2']\n"
          "print('asc', round(os2.usWinAscent * 1000 / upm))\n"
          "print('desc', round(os2.usWinDescent * 1000 / upm))\n"
          "cmap = f.getBestCmap()\n"
          "for ch in sys.argv[2]:\n"
          "    adv = f['hmtx'][cmap[ord(ch)]][0]\n"
          "    print(ord(ch), round(adv * 1000 / upm))\n";
  }
  for (const char* file : {cDejaVu, cLiberation}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(exists(file));
    std::string out;
    ASSERT_TRUE(test::RunCommand(python + " " + script + " " + file + " '" + chars + "'", out));
    const auto face = TFontFace::OpenFile(file);
    std::istringstream lines(out);
    std::string key;
    int32_t value = 0;
    int32_t checked = 0;
    while (lines >> key >> value) {
      if (key == "asc") {
        EXPECT_EQ(face->CellAscent(1000), value);
      } else if (key == "desc") {
        EXPECT_EQ(face->CellDescent(1000), value);
      } else {
        const auto c = static_cast<char32_t>(std::stoul(key));
        EXPECT_EQ(face->GetGlyphMetrics(c, 1000).IncX, value) << "U+" << std::hex << static_cast<uint32_t>(c);
      }
      ++checked;
    }
    EXPECT_EQ(checked, static_cast<int32_t>(chars.size()) + 2);
  }
}

TEST(Font, NegativeHeightIsTheEmAndPositiveTheCell) {
  const auto face = TFontFace::Find("DejaVu Sans", 0);
  const TFaceMetrics& m = face->GetMetrics();
  const TFont em("DejaVu Sans", -100, 0);
  EXPECT_DOUBLE_EQ(em.GetEmPixels(), 100);
  EXPECT_EQ(em.GetAscent(), face->CellAscent(100));
  EXPECT_EQ(em.GetDescent(), face->CellDescent(100));
  const TFont cell("DejaVu Sans", 100, 0);
  EXPECT_DOUBLE_EQ(cell.GetEmPixels(), 100.0 * m.UnitsPerEm / (m.WinAscent + m.WinDescent));
  EXPECT_EQ(cell.GetAscent() + cell.GetDescent(), 100);
  // Extents are the win ascent + descent high, and the sum of the hinted advances wide.
  const gr32::TPoint e = em.TextExtent(u"Hello");
  EXPECT_EQ(e.Y, em.GetAscent() + em.GetDescent());
  int32_t sum = 0;
  for (char32_t c : std::u32string(U"Hello")) sum += em.CharWidth(c);
  EXPECT_EQ(e.X, sum);
  EXPECT_EQ(em.TextExtent(u"").X, 0);
  // Hinted advances are whole pixels close to the design advance.
  EXPECT_NEAR(em.CharWidth(U'H'), face->GetGlyphMetrics(U'H', 100).IncX, 1);
}

TEST(FontFace, TrueTypeOutlinesAreQuadraticAndCffOutlinesCubic) {
  const auto tt = TFontFace::OpenFile(cDejaVu);
  const TGlyphOutline o = tt->GetGlyphOutline(U'O', 1000);
  ASSERT_EQ(o.size(), 2u);
  bool quadratic = false;
  for (const auto& contour : o)
    for (const auto& curve : contour.Curves) {
      quadratic = quadratic || curve.Kind == TCurveKind::QSpline;
      EXPECT_NE(curve.Kind, TCurveKind::CSpline);
    }
  EXPECT_TRUE(quadratic);
  // Points are 16.16 at the em asked for: the O reaches about its black box top, Y up.
  int32_t top = INT32_MIN;
  for (const auto& contour : o)
    for (const auto& curve : contour.Curves)
      for (const auto& p : curve.Points) top = std::max(top, p.Y);
  EXPECT_NEAR(top / 65536.0, tt->GetGlyphMetrics(U'O', 1000).BlackBoxTop, 1.0);
  if (!exists(cNimbusCff)) GTEST_SKIP() << "no CFF font";
  const auto cff = TFontFace::OpenFile(cNimbusCff);
  bool cubic = false;
  for (const auto& contour : cff->GetGlyphOutline(U'O', 1000))
    for (const auto& curve : contour.Curves) {
      cubic = cubic || curve.Kind == TCurveKind::CSpline;
      if (curve.Kind == TCurveKind::CSpline) {
        EXPECT_EQ(curve.Points.size() % 3, 0u);
      }
    }
  EXPECT_TRUE(cubic);
}

TEST(Font, TextOutBlendsCoverageIntoTheCell) {
  const TFont font("DejaVu Sans", -40, fsUnderline);
  gr32::TBitmap32 bmp;
  bmp.SetSize(200, 60);
  bmp.Clear(0);
  font.TextOut(bmp, 10, 5, u"Hi", 0xFFFFFFFF);
  const gr32::TPoint extent = font.TextExtent(u"Hi");
  int32_t inked = 0;
  for (int32_t y = 0; y < bmp.GetHeight(); ++y)
    for (int32_t x = 0; x < bmp.GetWidth(); ++x) {
      const uint32_t blue = *bmp.GetPixelPtr(x, y) & 0xFF;
      const bool inside = x >= 10 && x < 10 + extent.X && y >= 5 && y < 5 + extent.Y;
      if (blue) ++inked;
      if (!inside) {
        EXPECT_EQ(blue, 0u) << x << "," << y;
      }
      // Alpha is left as it was.
      EXPECT_EQ(*bmp.GetPixelPtr(x, y) >> 24, 0u);
    }
  EXPECT_GT(inked, 100);
  // The underline runs under the whole text.
  bool underline = false;
  for (int32_t y = 5 + font.GetAscent(); y < 5 + extent.Y && !underline; ++y) {
    bool full = true;
    for (int32_t x = 10; x < 10 + extent.X; ++x) full = full && (*bmp.GetPixelPtr(x, y) & 0xFF) == 0xFF;
    underline = full;
  }
  EXPECT_TRUE(underline);
}

// The cached glyphs and the row-wise blend draw what FreeType's fresh glyphs blended pixel by
// pixel drew: random texts, sizes, places (partly or wholly outside), clips and colours over a
// random background; with the widest blend this processor takes and with the baseline one.
class TextOutDifferential : public test::TBothCodePaths {};
VISTREL_BOTH_CODE_PATHS(TextOutDifferential);

TEST_P(TextOutDifferential, TextOutEqualsTheUncachedPerPixelOutput) {
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(lib, cDejaVu, 0, &face), 0);
  std::mt19937 random(20261216);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  const std::u16string alphabet = u"AaBbgjpqyW.,;-_0123456789 fiflMmQ";
  for (int round = 0; round < 200; ++round) {
    const int32_t em = pick(4, 90);
    const TFont font("DejaVu Sans", -em, 0);
    if (font.GetFace().GetMatch().File != cDejaVu) GTEST_SKIP() << "DejaVu Sans is not the face found";
    std::u16string text;
    for (int n = pick(1, 12); n > 0; --n) text += alphabet[size_t(pick(0, int32_t(alphabet.size()) - 1))];
    gr32::TBitmap32 ours(pick(1, 160), pick(1, 90)), theirs;
    for (int32_t i = 0; i < ours.GetWidth() * ours.GetHeight(); ++i) ours.GetBits()[i] = random();
    if (round % 3 == 0)
      ours.SetClipRect({pick(-10, 60), pick(-10, 40), pick(0, 200), pick(0, 120)});
    theirs.SetSize(ours.GetWidth(), ours.GetHeight());
    std::copy_n(ours.GetBits(), ours.GetWidth() * ours.GetHeight(), theirs.GetBits());
    theirs.SetClipRect(ours.GetClipRect());
    const int32_t x = pick(-100, 150), y = pick(-100, 80);
    const gr32::TColor32 color = random();
    font.TextOut(ours, x, y, text, color);
    test::ReferenceTextOut(face, em, font.GetAscent(), theirs, x, y, text, color);
    ASSERT_TRUE(std::equal(ours.GetBits(), ours.GetBits() + ours.GetWidth() * ours.GetHeight(), theirs.GetBits()))
        << "round " << round << " em " << em << " at " << x << "," << y;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// Coverage drawn into the alpha alone equals white text drawn over a bitmap whose blue bytes are
// that alpha, and leaves the colour bytes as they were: random texts of an upright and a slanted
// face (whose glyphs overlap), underlined and struck out, at random sizes, places and clips over
// random pixels, with the widest code and the portable one.
TEST_P(TextOutDifferential, CoverageOutAddsToAlphaAsWhiteTextToAChannel) {
  std::mt19937 random(20261217);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  const std::u16string alphabet = u"AaBbgjpqyW.,;-_0123456789 fiflMmQ\u0105\u0142\u017C/\\";
  const TFontStyles styles[] = {0, fsItalic | fsUnderline, fsBold | fsStrikeOut, fsUnderline | fsStrikeOut};
  for (int round = 0; round < 300; ++round) {
    const TFont font(round % 2 ? "DejaVu Serif" : "DejaVu Sans", -pick(3, 120), styles[round % 4]);
    std::u16string text;
    for (int n = pick(1, 14); n > 0; --n) text += alphabet[size_t(pick(0, int32_t(alphabet.size()) - 1))];
    gr32::TBitmap32 ours(pick(1, 300), pick(1, 160)), white(ours.GetWidth(), ours.GetHeight());
    const int64_t n = int64_t(ours.GetWidth()) * ours.GetHeight();
    for (int64_t i = 0; i < n; ++i) {
      // Mostly clear alpha, as a paint starts, and some of every value.
      ours.GetBits()[i] = round % 3 ? random() & 0x00FFFFFF : random();
      white.GetBits()[i] = 0xFF000000 | (ours.GetBits()[i] >> 24);
    }
    if (round % 4 == 1) ours.SetClipRect({pick(-10, 80), pick(-10, 60), pick(0, 320), pick(0, 180)});
    white.SetClipRect(ours.GetClipRect());
    const int32_t x = pick(-150, 250), y = pick(-120, 140);
    gr32::TBitmap32 before(ours.GetWidth(), ours.GetHeight());
    std::copy_n(ours.GetBits(), n, before.GetBits());
    font.CoverageOut(ours, x, y, text);
    font.TextOut(white, x, y, text, 0xFFFFFFFF);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(ours.GetBits()[i] >> 24, white.GetBits()[i] & 0xFF) << "round " << round << " pixel " << i;
      ASSERT_EQ(ours.GetBits()[i] & 0xFFFFFF, before.GetBits()[i] & 0xFFFFFF) << "round " << round;
    }
  }
}

// The cache is held to its bound, a glyph drawn after the cache started again equals the first
// drawing, and another size or face is never served the glyph of the one before.
TEST(FontFace, GlyphCacheStaysBoundedAndNeverStale) {
  const auto dejavu = TFontFace::OpenFile(cDejaVu);
  const TGlyphBitmap first = dejavu->RenderGlyph(U'g', 40);
  // A font keeps the glyphs it drew; after the cache has started again it draws the same.
  const TFont font("DejaVu Sans", -40, 0);
  gr32::TBitmap32 early(120, 60), late(120, 60);
  early.Clear(0);
  late.Clear(0);
  font.CoverageOut(early, 2, 2, u"gQ\u0142");
  EXPECT_NE(dejavu->RenderGlyph(U'g', 41).Coverage, first.Coverage);
  EXPECT_NE(dejavu->RenderGlyph(U'g', 40, false).Coverage, first.Coverage);
  if (exists(cLiberation)) {
    const auto liberation = TFontFace::OpenFile(cLiberation);
    EXPECT_NE(liberation->RenderGlyph(U'g', 40).Coverage, first.Coverage);
  }
  // Far more glyphs than fit: the cache starts again and stays within its bytes.
  bool restarted = false;
  for (int em = 60; em < 3000 && !restarted; em += 7)
    for (char32_t c = U'A'; c <= U'Z' && !restarted; ++c) {
      const size_t before = GlyphCacheBytes();
      dejavu->Glyph(c, em);
      ASSERT_LE(GlyphCacheBytes(), size_t{32} << 20);
      restarted = GlyphCacheBytes() < before;
    }
  EXPECT_TRUE(restarted);
  font.CoverageOut(late, 2, 2, u"gQ\u0142");
  EXPECT_TRUE(std::equal(early.GetBits(), early.GetBits() + 120 * 60, late.GetBits()));
  const TGlyphBitmap again = dejavu->RenderGlyph(U'g', 40);
  EXPECT_EQ(again.Coverage, first.Coverage);
  EXPECT_EQ(again.Left, first.Left);
  EXPECT_EQ(again.Top, first.Top);
  EXPECT_EQ(again.AdvanceX, first.AdvanceX);
}

TEST(Bidi, RightToLeftRunsAreReversedForDisplay) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"\u05D0\u05D1\u05D2", u"\u05D2\u05D1\u05D0"},
      {u"ab \u05D0\u05D1 cd", u"ab \u05D1\u05D0 cd"},
      {u"\u0627\u0644\u0639", u"\u0639\u0644\u0627"},
      // An RTL paragraph: the LTR run keeps its order but goes to the left.
      {u"\u05D0 ab", u"ab \u05D0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReorderForDisplay(c.in), c.out);
}

}  // namespace
}  // namespace vistrel::fonts
