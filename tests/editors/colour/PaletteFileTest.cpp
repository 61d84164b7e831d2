// test-label: colourui
// Palette files and the hex texts: the grammar of a palette line, line ends, limits, damaged and
// missing files.
#include <gtest/gtest.h>

#include <fstream>

#include "editors/colour/PaletteFile.h"
#include "editors/colour/SwatchGrid.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

TEST(PaletteFile, ALineReadsAsBlueGreenRed) {
  struct Case {
    const char* Line;
    vcl::TColor Color;
  } cases[] = {
      {"0000FF", vcl::clRed},             // $BBGGRR: red in a file
      {"ff0000", vcl::clBlue},            // either case
      {"0000FFH", vcl::clRed},            // a trailing H dropped
      {"80h", 0x80},                      // ... in either case
      {"00FF00 spring green", 0x00FF00},  // only the first word
      {"", vcl::clBlack},
      {"H", vcl::clBlack},
      {"00GG00", vcl::clBlack},  // any other character: black
      {"$00FF00", vcl::clBlack},
      {" 00FF00", vcl::clBlack},  // a leading blank ends an empty word
      {"0x00FF00", vcl::clBlack},
      {"FF00FF00", 0x00FF00},       // eight digits fit; the colour keeps 24 bits
      {"123456789", vcl::clBlack},  // nine do not
  };
  for (const Case& c : cases) EXPECT_EQ(PaletteLineColor(c.Line), c.Color) << '"' << c.Line << '"';
  // The hex edits show the opposite order.
  EXPECT_EQ(ParseHexText("0000FF"), vcl::clBlue);
  EXPECT_EQ(HexTextOf(vcl::clRed), "FF0000");
  EXPECT_EQ(ParseHexText("0000F"), std::nullopt);
  EXPECT_EQ(ParseHexText("0000FG"), std::nullopt);
}

TEST(PaletteFile, LinesEndWithCrLfOrEitherAloneAndStopAtTheSwatches) {
  EXPECT_EQ(SplitPaletteLines("A\r\nB\nC\rD", 10), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(SplitPaletteLines("A\r\rB\n\n", 10), (std::vector<std::string>{"A", "", "B", ""}));
  EXPECT_EQ(SplitPaletteLines("A\nB\nC\n", 2), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(SplitPaletteLines("", 5).empty());

  // Swatches beyond the lines are white, lines beyond the swatches ignored.
  TSwatchGrid grid(2, 2, 8, 8, 1);
  grid.SetColors({"0000FF", "zz"});
  EXPECT_EQ(grid.Texts(), (std::vector<std::string>{"0000FF", "zz", "FFFFFF", "FFFFFF"}));
  EXPECT_EQ(grid.ColorOf(0), vcl::clRed);
  EXPECT_EQ(grid.ColorOf(1), vcl::clBlack);
  EXPECT_EQ(grid.ColorOf(3), vcl::clWhite);
  grid.SetColors({"1", "2", "3", "4", "5"});
  EXPECT_EQ(grid.Texts().size(), 4u);
}

TEST(PaletteFile, DamagedHugeAndMissingFilesGiveBlackOrWhiteSwatches) {
  test::TempDir dir;
  const std::string binary = dir.file("binary.pal");
  test::WriteFileBytes(binary, test::RandomBytes(1 << 16, 7));
  const std::string million = dir.file("million.pal");
  {
    std::ofstream out(million, std::ios::binary);
    for (int i = 0; i < 1000000; ++i) out << "00FF00 line " << i << "\r\n";
  }
  const std::string oneLine = dir.file("one-line.pal");
  {
    std::ofstream out(oneLine, std::ios::binary);
    out << "FF0000";
    out << std::string(20 << 20, 'x');  // one line of 20 MiB
  }
  TSwatchGrid grid(17, 17, 8, 8, 1);
  grid.SetColors(ReadPaletteFile(binary, 289));
  for (int32_t i = 0; i < grid.Count(); ++i) {
    const vcl::TColor c = grid.ColorOf(i);
    EXPECT_TRUE(c == vcl::clWhite || c == vcl::clBlack || PaletteLineColor(grid.Texts()[i]) == c);
  }
  const auto lines = ReadPaletteFile(million, 289);
  ASSERT_EQ(lines.size(), 289u);
  EXPECT_EQ(PaletteLineColor(lines[288]), 0x00FF00);
  const auto cut = ReadPaletteFile(oneLine, 289);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_LE(cut[0].size(), 256u);
  EXPECT_EQ(PaletteLineColor(cut[0]), vcl::clBlack);  // "FF0000xxx..." is no hex word
  EXPECT_TRUE(ReadPaletteFile(dir.file("missing.pal"), 289).empty());
  EXPECT_TRUE(ReadPaletteFile(dir.path().string(), 289).empty());  // a folder
}

TEST(PaletteFile, TheHexEditTakesHexDigitsAndTheControlKeys) {
  for (char32_t key : {U'0', U'9', U'A', U'F', U'a', U'f', char32_t{1}, char32_t{3}, char32_t{8}, char32_t{13},
                       char32_t{22}, char32_t{27}, char32_t{127}})
    EXPECT_TRUE(IsHexEditKey(key)) << static_cast<int>(key);
  for (char32_t key :
       {U'G', U'g', U' ', U'-', U'x', char32_t{9}, char32_t{24}, U'\u00E9', U'\uFF10'})
    EXPECT_FALSE(IsHexEditKey(key)) << static_cast<int>(key);
}

}  // namespace
}  // namespace vistrel::editors
