// test-label: textframes
// The symbol dialog judged from outside: the characters it inserts against python3's cp1252
// codec, its cells for DejaVu Sans and Wine's Wingdings against fc-query's character sets, and a
// symbol face's text drawn with the face's own glyphs.
#include "editors/text/SymbolDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <set>
#include <sstream>

#include "editors/text/TextVariantRules.h"
#include "platform/fonts/Fonts.h"
#include "platform/rtl/Windows1252.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// fc-query's character set of a font file: "20-7e a0-17f ..." in hexadecimal.
std::set<char32_t> fcCharset(const std::string& file) {
  std::string out;
  EXPECT_TRUE(test::RunCommand("fc-query --format '%{charset}' '" + file + "'", out)) << file;
  std::set<char32_t> chars;
  std::istringstream in(out);
  std::string range;
  while (in >> range) {
    const size_t dash = range.find('-');
    const auto from = static_cast<char32_t>(std::stoul(range.substr(0, dash), nullptr, 16));
    const auto to = dash == std::string::npos ? from : static_cast<char32_t>(std::stoul(range.substr(dash + 1), nullptr, 16));
    for (char32_t c = from; c <= to; ++c) chars.insert(c);
  }
  return chars;
}

TEST(SymbolDialog, InsertedCharactersAreWhatPythonsCp1252Decodes) {
  std::string out;
  ASSERT_TRUE(test::RunCommand(
      "python3 -c \"\nfor c in range(0x20, 0x100):\n  try: print(ord(bytes([c]).decode('cp1252')))\n  except "
      "UnicodeDecodeError: print(-1)\"",
      out));
  std::istringstream in(out);
  TmxSymbolDlg dialog;
  dialog.SetFontName("DejaVu Sans");
  int32_t undefined = 0;
  for (int32_t code = 0x20; code <= 0xFF; ++code) {
    SCOPED_TRACE(code);
    long expected = -2;
    ASSERT_TRUE(in >> expected);
    const std::u16string inserted = TPolygonTextRules::SymbolText(static_cast<uint8_t>(code));
    const TSymbolCell& cell = dialog.Cells()[static_cast<size_t>(code - 0x20)];
    EXPECT_EQ(cell.Code, code);
    if (expected < 0) {
      ++undefined;
      EXPECT_TRUE(inserted.empty());
      EXPECT_FALSE(cell.Offered);
      EXPECT_FALSE(dialog.SelectCode(static_cast<uint8_t>(code)));
      continue;
    }
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(static_cast<long>(inserted[0]), expected);
    EXPECT_EQ(static_cast<long>(cell.Character), expected);
    EXPECT_EQ(rtl::UnicodeToWindows1252(inserted[0]), code);
  }
  EXPECT_EQ(undefined, 5);
}

TEST(SymbolDialog, CellsAreEnabledExactlyForWhatFcQueryReportsOfTheFace) {
  struct TCase {
    const char* family;
    // A symbol face's glyphs stand at U+F000 + the code.
    bool symbol;
  };
  for (const TCase& c : {TCase{"DejaVu Sans", false}, TCase{"Wingdings", true}}) {
    SCOPED_TRACE(c.family);
    TmxSymbolDlg dialog;
    dialog.SetFontName(c.family);
    const auto face = fonts::TFontFace::Find(c.family, 0);
    ASSERT_TRUE(face->GetMatch().Exact) << face->GetMatch().File;
    const std::set<char32_t> charset = fcCharset(face->GetMatch().File);
    ASSERT_FALSE(charset.empty());
    int32_t enabled = 0, disabled = 0;
    for (const TSymbolCell& cell : dialog.Cells()) {
      if (!cell.Offered) continue;
      SCOPED_TRACE(cell.Code);
      const char32_t key = c.symbol ? 0xF000 + cell.Code : cell.Character;
      EXPECT_EQ(cell.Enabled, charset.count(key) == 1);
      (cell.Enabled ? enabled : disabled)++;
      EXPECT_EQ(dialog.SelectCode(cell.Code), cell.Enabled);
    }
    // Both kinds of cell are there, so the comparison says something.
    EXPECT_GT(enabled, 0);
    if (c.symbol) {
      EXPECT_GT(disabled, 0);
    }
  }
}

TEST(SymbolDialog, InsertHandsBackTheChosenByte) {
  TmxSymbolDlg dialog;
  dialog.SetFontName("DejaVu Sans");
  std::vector<int32_t> inserted;
  dialog.OnInsertSymbol = [&](uint8_t code) { inserted.push_back(code); };
  EXPECT_FALSE(dialog.InsertButton().isEnabled());
  ASSERT_TRUE(dialog.SelectCode(0x61));
  dialog.InsertButton().click();
  ASSERT_TRUE(dialog.SelectCode(0x80));
  dialog.InsertButton().click();
  EXPECT_EQ(inserted, (std::vector<int32_t>{0x61, 0x80}));
  // A family no face has still offers the fallback face's cells.
  dialog.SetFontName("No Such Family 42");
  EXPECT_TRUE(dialog.SelectCode(0x61));
}

TEST(SymbolFaces, ASymbolFaceDrawsItsOwnGlyphsForTheBytesItsTextStandsFor) {
  const auto wingdings = fonts::TFontFace::Find("Wingdings", 0);
  const auto dejavu = fonts::TFontFace::Find("DejaVu Sans", 0);
  ASSERT_TRUE(wingdings->GetMatch().Exact);
  // Wine's Wingdings has a few glyphs: 'G' (0x47) is its hand, 'l' (0x6C) its dot.
  for (char32_t c : {char32_t(u'G'), char32_t(u'l'), char32_t(0xF047)}) {
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_TRUE(wingdings->HasGlyph(c));
    EXPECT_EQ(&wingdings->FaceFor(c), wingdings.get());
    const fonts::TGlyphOutline own = wingdings->GetGlyphOutline(c, 1000);
    ASSERT_FALSE(own.empty());
    const fonts::TGlyphOutline letter = dejavu->GetGlyphOutline(c == 0xF047 ? U'G' : c, 1000);
    EXPECT_NE(own.size() == letter.size() && own.front().Start.X == letter.front().Start.X &&
                  own.front().Start.Y == letter.front().Start.Y,
              true);
  }
  // The same glyph by its byte and by its private-use character.
  EXPECT_EQ(wingdings->GetGlyphMetrics(U'G', 1000).BlackBoxWidth, wingdings->GetGlyphMetrics(0xF047, 1000).BlackBoxWidth);
  // What the code page cannot write is drawn from a face that has it.
  EXPECT_NE(&wingdings->FaceFor(U'\u0416'), wingdings.get());
  EXPECT_FALSE(wingdings->HasGlyph(U'\u0416'));
  EXPECT_FALSE(wingdings->HasGlyph(U'J'));
}

}  // namespace
}  // namespace vistrel::editors
