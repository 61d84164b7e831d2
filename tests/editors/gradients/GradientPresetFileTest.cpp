// test-label: gradients
// Gradient presets: what Save writes comes back through Apply for every palette method, the text
// xmllint sees, the roots readers accept, and damaged files, which change nothing.
#include "editors/gradients/GradientPresetFile.h"

#include <gtest/gtest.h>

#include "tests/editors/gradients/GradientTestSupport.h"

#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// Takes a gradient effect through its preset form and back, then feeds the reader text that it
// must accept or refuse. sample() fills an effect with recognisable values, which go out through
// SaveGradientPreset or GradientPresetText. They come back in two calls: reading or parsing makes
// a preset, and ApplyGradientPreset writes it into an effect. The damaged cases rest on that
// split, since an effect must stay as it was whichever of the two calls throws. Files live in a
// temporary folder belonging to the test.
void writeText(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The settings and both stop lists are filled whatever the method, so a test can tell which of
// them a preset carries. Color1 is half transparent to show that alpha is not lost on the way.
void sample(TdtpGradientEffect& e, TdtpPaletteMethodType method) {
  e.SetColor1(0x80FF7A00);
  e.SetColor2(0xFF102030);
  e.SetDirection(8);
  e.SetFillMethod(3);
  e.SetPreset(17);
  e.GetStops().AddStop(0xFF0000FF, 0);
  e.GetStops().AddStop(0xFF00FF00, 0.25);
  e.GetStops().AddStop(0xFFFF0000, 1);
  e.GetStopsAlpha().AddStop(0xFF000000, 0);
  e.GetStopsAlpha().AddStop(0xFF7F7F7F, 1);
  // The largest product is 1023 * 4099 = 0x3FFBFD, below the alpha byte, so the entries stay
  // opaque and no two are alike.
  for (size_t i = 0; i < 1024; ++i) e.GetCustomPalette()[i] = 0xFF000000u | uint32_t(i * 4099);
  e.SetPaletteMethod(method);
  // Under pmCustom the table filled above is itself the data. The other methods derive the palette
  // from the settings, so the build comes after they and the method are set.
  if (method != pmCustom) e.BuildPalette();
}

std::string stops(const TdtpColorStopList& list) { return test::StopsText(list); }

TEST(GradientPresetFile, SaveThenApplyGivesTheGradientBackForEveryPaletteMethod) {
  test::TempDir dir;
  for (TdtpPaletteMethodType method : {pmTwoColors, pmPreset, pmColorStops, pmCustom}) {
    SCOPED_TRACE(method);
    TdtpGradientEffect saved;
    sample(saved, method);
    SaveGradientPreset(saved, dir.file("p.vsg"));
    TdtpGradientEffect applied;  // white to black, nothing else set
    ApplyGradientPreset(ReadGradientPresetFile(dir.file("p.vsg")), applied);
    EXPECT_EQ(applied.GetColor1(), saved.GetColor1());
    EXPECT_EQ(applied.GetColor2(), saved.GetColor2());
    EXPECT_EQ(applied.GetDirection(), 8);
    EXPECT_EQ(applied.GetFillMethod(), 3);
    EXPECT_EQ(applied.GetPaletteMethod(), method);
    // The number is compared under pmPreset alone; for the other methods nothing is asked of it.
    if (method == pmPreset) {
      EXPECT_EQ(applied.GetPreset(), 17);
    }
    if (method == pmColorStops) {
      EXPECT_EQ(stops(applied.GetStops()), stops(saved.GetStops()));
      EXPECT_EQ(stops(applied.GetStopsAlpha()), stops(saved.GetStopsAlpha()));
    }
    // Nobody calls BuildPalette on the applied effect, so a loaded preset has to yield its
    // finished palette without further help.
    EXPECT_TRUE(applied.GetPalette() == saved.GetPalette());
  }
}

TEST(GradientPresetFile, TextHasNoDeclarationAndXmllintReadsIt) {
  TdtpGradientEffect gold;
  sample(gold, pmPreset);
  const std::string text = GradientPresetText(gold);
  // rfind with position 0 can match at the start only, so 0 means that the text begins with the
  // nameless root and has no declaration before it.
  EXPECT_EQ(text.rfind("<><ClassName>TdtpGradientEffect</ClassName>", 0), 0u) << text;
  // sample() gave the effect five stops; under pmPreset none of them may reach the text.
  EXPECT_EQ(text.find("Stop"), std::string::npos);
  EXPECT_NE(text.find("<Color1>$80FF7A00</Color1>"), std::string::npos);
  // Direction 8 and fill method 3 are stored by name, not by number.
  EXPECT_NE(text.find("<Direction>FromCenter</Direction><FillMethod>Col2-Col1-Col2</FillMethod>"), std::string::npos);

  // xmllint does not take the kit's nameless root: the same text with it named.
  test::TempDir dir;
  std::string named = text;
  // Swaps the two characters of "<>" at the front; the next line swaps the three of "</>" at the
  // back, which relies on nothing following the closing tag.
  named.replace(0, 2, "<r>");
  named.replace(named.size() - 3, 3, "</r>");
  writeText(dir.file("gold.xml"), named);
  std::string out;
  // On the preceding-sibling axis [1] is the nearest element, so the last field names what stands
  // directly before Preset.
  ASSERT_TRUE(test::RunCommand("xmllint --xpath 'concat(/r/PaletteMethod, \"|\", /r/Preset, \"|\", count(//Stop), "
                               "\"|\", name(/r/Preset/preceding-sibling::*[1]))' " + dir.file("gold.xml"), out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(out, "1|Gold|0|PaletteMethod");
}

TEST(GradientPresetFile, RootsAndNamesTheReaderAccepts) {
  // The two colours use both accepted notations: $ with hex digits, and signed decimal, where
  // -16776961 is 0xFF0000FF read as a 32-bit integer.
  const std::string body =
      "<Color1>$FF00FF00</Color1><Color2>-16776961</Color2><Direction>Vertical</Direction>"
      "<FillMethod>Col2 to Col1</FillMethod><PaletteMethod>1</PaletteMethod><Preset>Gold</Preset>";
  // Holds a text and what the effect must show afterwards. In the last two rows no colour is found
  // and both are expected as 0, while direction 5 and preset 4 survive: absent colours are not
  // kept, unlike absent names.
  struct TCase {
    std::string text;
    TColor32 color1, color2;
    int32_t direction, preset;
  } cases[] = {
      {"<>" + body + "</>", 0xFF00FF00, 0xFF0000FF, 1, 17},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><Gradient>" + body + "</Gradient>", 0xFF00FF00, 0xFF0000FF, 1, 17},
      // Another root is wrapped: its values lie one level down and are not found.
      {"<Other>" + body + "</Other>", 0, 0, 5, 4},
      // Names outside the tables keep what the effect had.
      {"<><Direction>Sideways</Direction><PaletteMethod>1</PaletteMethod><Preset>Plaid</Preset></>", 0, 0, 5, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TdtpGradientEffect e;
    // 5 and 4 differ from the 1 and 17 in the body, so a kept value cannot be mistaken for a
    // loaded one.
    e.SetDirection(5);
    e.SetPreset(4);
    ApplyGradientPreset(ParseGradientPreset(c.text), e);
    EXPECT_EQ(e.GetColor1(), c.color1);
    EXPECT_EQ(e.GetColor2(), c.color2);
    EXPECT_EQ(e.GetDirection(), c.direction);
    EXPECT_EQ(e.GetPreset(), c.preset);
  }
}

TEST(GradientPresetFile, DamagedPresetIsNamedAndChangesNothing) {
  test::TempDir dir;
  std::string palette;
  // 1023 entries, one fewer than the 1024 that sample() fills.
  for (int i = 0; i < 1023; ++i) palette += "<C>$FF000000</C>";
  const std::string cases[] = {
      "<><Color1>$FF00",                                                   // cut off
      "<><Color1>red</Color1></>",                                         // no number
      "<><PaletteMethod>7</PaletteMethod></>",                             // no such method
      "<><PaletteMethod>3</PaletteMethod></>",                             // method 3 without its palette
      "<><PaletteMethod>3</PaletteMethod><Palette>" + palette + "</Palette></>",  // one entry short
      std::string(MaxGradientPresetBytes + 1, ' '),
  };
  for (const std::string& text : cases) {
    // Some cases run to many kilobytes, so the trace shows just their start.
    SCOPED_TRACE(text.substr(0, 60));
    writeText(dir.file("bad.vsg"), text);
    TdtpGradientEffect e;
    // Starts from a filled effect, so that a partial load would have stops and colours to spoil.
    sample(e, pmColorStops);
    const std::string before = stops(e.GetStops());
    try {
      ApplyGradientPreset(ReadGradientPresetFile(dir.file("bad.vsg")), e);
      // ADD_FAILURE does not leave the test, so the checks below and the remaining cases still
      // run.
      ADD_FAILURE() << "read";
    } catch (const EGradientPresetError& error) {
      // The message has to carry the full path, since that is how a user learns which preset is
      // bad.
      EXPECT_NE(std::string(error.what()).find(dir.file("bad.vsg")), std::string::npos) << error.what();
    }
    EXPECT_EQ(stops(e.GetStops()), before);
    EXPECT_EQ(e.GetColor1(), 0x80FF7A00u);
  }
  // A file that is not there ends in the same exception type as a damaged one, so callers need one
  // handler.
  EXPECT_THROW(ReadGradientPresetFile(dir.file("missing.vsg")), EGradientPresetError);
}

}  // namespace
}  // namespace vistrel::editors
