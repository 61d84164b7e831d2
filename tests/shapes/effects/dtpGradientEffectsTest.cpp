// test-label: decor
// Gradient effects: the palette from two colours, presets, stops and the spectrum; the nine
// directions; the replacement write; filing; the alpha-to-colour effect.
#include "shapes/effects/dtpGradientEffects.h"

#include <gtest/gtest.h>

#include "docengine/raster/dtpComposition.h"
#include "platform/rtl/SysUtils.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

TEST(GradientPalette, TwoColoursFillMethodsAndTheSpectrum) {
  TdtpGradientEffect g;
  // BuildPalette follows each change of settings here, before the palette is read.
  g.BuildPalette();
  EXPECT_EQ(g.GetPalette()[0], 0xFFFFFFFFu);
  // Entry 511 lies 511/1023 of the way from white to black, and 255 x 512/1023 = 127.6 rounds to
  // 0x80.
  EXPECT_EQ(g.GetPalette()[511], 0xFF808080u);
  EXPECT_EQ(g.GetPalette()[1023], 0xFF000000u);
  // Fill method 1 is the same ramp with its ends exchanged.
  g.SetFillMethod(1);
  g.BuildPalette();
  EXPECT_EQ(g.GetPalette()[0], 0xFF000000u);
  g.SetFillMethod(2);  // Color1 at both ends, Color2 in the middle
  g.BuildPalette();
  EXPECT_EQ(g.GetPalette()[0], 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPalette()[1023], 0xFFFFFFFFu);
  // The two halves mirror each other, so the middle pair, 511 and 512, is equal.
  EXPECT_EQ(g.GetPalette()[512], g.GetPalette()[511]);
  EXPECT_EQ(g.GetPalette()[511], 0xFF000000u);  // B[1022] rounds to black
  // Color2 at both ends and Color1 in the middle. The middle comes from entry 1 of the ramp, where
  // 255 x 1022/1023 = 254.7 rounds to full white.
  g.SetFillMethod(3);
  g.BuildPalette();
  EXPECT_EQ(g.GetPalette()[0], 0xFF000000u);
  EXPECT_EQ(g.GetPalette()[511], 0xFFFFFFFFu);  // B[1]

  // Entries of the spectrum, worked out from the wavelength formula on the side.
  TdtpGradientPalette spectrum;
  FillSpectrumPalette(spectrum);
  // Index and RGB without alpha; the loop adds the opaque alpha before comparing.
  const std::pair<int, uint32_t> entries[] = {{0, 0x610061},   {100, 0x6C00FC}, {256, 0x00D5FF}, {300, 0x00FFB3},
                                              {512, 0xFFFF00}, {700, 0xFF0000}, {1023, 0x620000}};
  for (auto [i, rgb] : entries) EXPECT_EQ(spectrum[size_t(i)], 0xFF000000u | rgb) << i;
}

TEST(GradientPalette, PresetsAsOneTable) {
  // The position in the table is the preset number, so the order of the rows matters as much as
  // their values.
  struct Preset {
    const char* name;
    uint32_t first, last;  // RGB of the first and the last stop
  };
  const Preset table[] = {
      {"EarlySunset", 0x000082, 0xFF7E00}, {"LateSunset", 0x000000, 0xFFBF00}, {"Nightfall", 0x000000, 0x8B3C93},
      {"Daybreak", 0x5E9EFF, 0xFFEBFA},    {"Horizon", 0xDAEAF4, 0x582A20},    {"Desert", 0xFC9FC9, 0xF8B049},
      {"Ocean", 0x03D4A8, 0x005CBF},       {"CalmWater", 0xCCCCFF, 0xCCCCFF},  {"Fire", 0xFFF200, 0x4F0808},
      {"Fog", 0x8488C4, 0x96AB94},         {"Moss", 0xDDEBCF, 0x156B13},       {"Peacock", 0x3399FF, 0x006699},
      {"Wheat", 0xFBEAC7, 0xFEE6EF},       {"Parchment", 0xFFEFD1, 0xD1C39F},  {"Mahogany", 0xD6B29C, 0x683113},
      {"Rainbow", 0, 0},                   {"RainbowII", 0xFF3399, 0x3366FF},  {"Gold", 0xE6DCAC, 0xE5DBAA},
      {"Gold2", 0xFAE3AC, 0xFAE3B7},       {"Brass", 0x845700, 0xFDA600},      {"Chrome", 0xFEFEFE, 0x818181},
      {"ChromeII", 0xCBCBCB, 0xEAEAEA},    {"Silver", 0xFFFFFF, 0xE4E4E4},     {"Sapphire", 0x000183, 0x0046FE},
  };
  ASSERT_EQ(GradientPresetCount(), 24);
  for (int32_t i = 0; i < 24; ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(GradientPresetName(i), table[i].name);
    // A new effect for each preset, so stops left by the one before cannot make this one pass.
    TdtpGradientEffect g;
    g.SetPaletteMethod(pmPreset);
    g.SetPreset(i);
    g.BuildPalette();
    // Rainbow takes the computed spectrum and has no stops. Its two zeros in the table are never
    // compared.
    if (i == 15) {
      EXPECT_EQ(g.GetStops().GetCount(), 0);
      TdtpGradientPalette spectrum;
      FillSpectrumPalette(spectrum);
      EXPECT_EQ(g.GetPalette(), spectrum);
      continue;
    }
    // The preset's stops stay in Stops.
    ASSERT_GE(g.GetStops().GetCount(), 3);
    EXPECT_EQ(g.GetPalette()[0], 0xFF000000u | table[i].first);
    EXPECT_EQ(g.GetPalette()[1023], 0xFF000000u | table[i].last);
  }
  // The first number past the table gives an empty name instead of an error.
  EXPECT_EQ(GradientPresetName(24), "");
  // A preset number outside the table gives the two-colour mix.
  TdtpGradientEffect g;
  g.SetPaletteMethod(pmPreset);
  g.SetPreset(40);
  g.BuildPalette();
  EXPECT_EQ(g.GetPalette()[0], 0xFFFFFFFFu);
}

TEST(ColorStops, OrderFillingAndRoundTrip) {
  TdtpColorStopList stops;
  // Added out of order on purpose: the list sorts by position, giving blue at 0, green and then
  // black at 0.5, and red at 1.
  stops.AddStop(gr32::clRed32, 1);
  stops.AddStop(gr32::clBlue32, 0);
  stops.AddStop(gr32::clGreen32, 0.5);
  stops.AddStop(gr32::clBlack32, 0.5);  // after the equal one
  ASSERT_EQ(stops.GetCount(), 4);
  EXPECT_EQ(stops.GetItems(1)->Color, gr32::clGreen32);
  EXPECT_EQ(stops.GetItems(2)->Color, gr32::clBlack32);
  // An index past the end gives null, so a caller has to check before using the stop.
  EXPECT_EQ(stops.GetItems(4), nullptr);

  TdtpGradientPalette p{};
  stops.FillPalette(p);
  EXPECT_EQ(p[0], gr32::clBlue32);
  EXPECT_EQ(p[1023], gr32::clRed32);
  // Entry 511 sits at 0.4995, just before the pair of stops at 0.5, so it still mixes blue with
  // green. Dividing by the 0.5 between those two stops gives a green share of 0.999.
  EXPECT_EQ(p[511], MixColor32(gr32::clBlue32, gr32::clGreen32, 511.0f / 1023 / 0.5f));

  // Opacity is 255 minus red: black opaque, white transparent.
  TdtpColorStopList alpha;
  alpha.AddStop(gr32::clBlack32, 0);
  alpha.AddStop(gr32::clWhite32, 1);
  // Works on the palette that the colour stops have already filled and replaces the alpha alone,
  // which is why the last entry is still red underneath. The colour stops therefore have to be
  // applied first.
  alpha.FillPaletteAlpha(p);
  EXPECT_EQ(p[0] >> 24, 255u);
  EXPECT_EQ(p[1023] >> 24, 0u);
  EXPECT_EQ(p[1023] & 0xFFFFFF, 0xFF0000u);
  // Fewer than two alpha stops leave the alpha as the colour stops gave it.
  TdtpColorStopList one;
  one.AddStop(gr32::clWhite32, 0.5);
  TdtpGradientPalette q{};
  stops.FillPalette(q);
  // With a single alpha stop there is nothing to interpolate, so the last entry stays opaque red.
  one.FillPaletteAlpha(q);
  EXPECT_EQ(q[1023], gr32::clRed32);

  auto doc = NewXmlDocument("stops");
  stops.SaveToXml(doc->GetRoot());
  const std::string text = doc->GetRoot()->WriteToString();
  // Colours are filed as signed 32-bit numbers: opaque black, 0xFF000000, is written as -16777216.
  EXPECT_NE(text.find("Color=\"-16777216\""), std::string::npos);
  TdtpColorStopList again;
  // Loading has to replace this stop and not add to it, or the count below would be 5.
  again.AddStop(gr32::clWhite32, 0.3);
  again.LoadFromXml(doc->GetRoot());
  ASSERT_EQ(again.GetCount(), 4);
  EXPECT_EQ(again.GetItems(0)->Color, gr32::clBlue32);
  EXPECT_EQ(again.GetItems(3)->Position, 1.0);
  again.LoadFromXml(nullptr);  // a missing element leaves the list
  EXPECT_EQ(again.GetCount(), 4);
}

TEST(GradientEffect, NewGradientRampsLeftToRightKeepingTheSilhouette) {
  // 10 x 2 mm at 10 dots per mm without curbs, so the ramp runs over columns 0 to 99.
  PlacedShape p(10, 2, 10, 0, gr32::clRed32);
  p.Bitmap.SetPixel(50, 10, gr32::Color32(255, 0, 0, 100));
  p.Bitmap.SetPixel(60, 10, 0);
  auto* g = p.add(std::make_unique<TdtpGradientEffect>());
  p.apply(*g);
  EXPECT_EQ(p.Bitmap.GetPixel(0, 5), 0xFFFFFFFFu);
  EXPECT_EQ(p.Bitmap.GetPixel(99, 5), 0xFF000000u);
  // Entry round(50 x 1023 / 99) = 517 of the ramp, with the pixel's own alpha.
  const uint32_t mid = MixColor32(gr32::clWhite32, gr32::clBlack32, 517.0f / 1023);
  EXPECT_EQ(p.Bitmap.GetPixel(50, 10), (mid & 0xFFFFFF) | (100u << 24));
  EXPECT_EQ(p.Bitmap.GetPixel(60, 10), 0u);
}

TEST(GradientEffect, ReplaceRedBlendsHalfOverTheOldPixel) {
  PlacedShape p(1, 1, 4, 0, gr32::Color32(128, 0, 0, 200));
  auto* g = p.add(std::make_unique<TdtpGradientEffect>());
  g->SetReplace(rtReplaceRed);
  // Every pixel then takes the same colour, so the check below depends on the blending and not on
  // the position.
  g->SetDirection(99);  // no such direction: Color1 everywhere
  p.apply(*g);
  // The gradient colour goes over the old pixel at strength 128 of 255, and then the pixel gets
  // its own alpha of 200 back.
  const gr32::TColor32 want = gr32::SetAlpha(BlendColorOver(gr32::clWhite32, gr32::Color32(128, 0, 0, 200), 128), 200);
  EXPECT_EQ(p.Bitmap.GetPixel(2, 2), want);
}

// Runs of equal pixels (where neighbours share colour but not the ramp's entry, and the reverse)
// take each pixel's own replacement, for every replace mode.
TEST(GradientEffect, RunsOfEqualPixelsTakeEachPixelsOwnReplacement) {
  // Includes two transparent pixels with different hidden colours and one with alpha 1, so that
  // neither alpha 0 nor equal visible colour can stand for equal pixels.
  const gr32::TColor32 colours[] = {0, 0x00FFFFFF, gr32::Color32(128, 0, 0, 200), gr32::clRed32,
                                    gr32::Color32(10, 200, 30, 255), gr32::Color32(0, 0, 255, 1)};
  uint32_t seed = 7;
  // A small generator with a fixed start, so the runs are the same on every platform. The product
  // wraps in unsigned arithmetic, which is well defined, and only the upper 16 bits are used.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  // The 99 matches none of the named modes and checks what happens to an unknown one.
  for (const int32_t replace : {int32_t(rtReplaceRed), int32_t(rtReplaceGreen), int32_t(rtReplaceBlue),
                                int32_t(rtReplaceAlpha), int32_t(rtReplaceAny), 99}) {
    PlacedShape p(60, 3, 1);
    for (int32_t y = 0; y < p.Bitmap.GetHeight(); ++y)
      for (int32_t x = 0; x < p.Bitmap.GetWidth();) {
        const gr32::TColor32 c = colours[next() % 6];
        // Runs are 1 to 9 pixels long and are cut at the end of the row. The same colour may be
        // drawn twice in a row, which makes a longer run.
        for (int32_t run = 1 + int32_t(next() % 9); run > 0 && x < p.Bitmap.GetWidth(); --run) p.Bitmap.SetPixel(x++, y, c);
      }
    // Copied before the effect overwrites the bitmap, because the expected values start from the
    // old pixels.
    std::vector<gr32::TColor32> before(p.Bitmap.GetBits(), p.Bitmap.GetBits() + 60 * 3);
    auto* g = p.add(std::make_unique<TdtpGradientEffect>());
    g->SetColor1(0xFF102030);
    // Its alpha is 0x80 while that of Color1 is 0xFF, so the palette varies in alpha as well as in
    // colour.
    g->SetColor2(0x80F0E0D0);
    g->SetReplace(replace);
    p.apply(*g);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 60; ++x) {
        // Starts as the old pixel. GetReplaceValues derives alpha and strength from the mode and
        // that pixel, and ReplacePixel then changes it in place, so the order of the two calls
        // matters.
        gr32::TColor32 want = before[size_t(y * 60 + x)];
        int32_t alpha, strength;
        TdtpReplacementEffect::GetReplaceValues(replace, want, alpha, strength);
        // Columns 0 to 59 are stretched over entries 0 to 1023: column 1 gives 17.3 and takes
        // entry 17, and column 59 takes 1023.
        TdtpReplacementEffect::ReplacePixel(want, g->GetPalette()[size_t(std::nearbyint(x * 1023.0 / 59))], alpha,
                                            strength);
        ASSERT_EQ(p.Bitmap.GetPixel(x, y), want) << "replace " << replace << " at " << x << ", " << y;
      }
  }
}

TEST(GradientEffect, FromCenterMakesSquareRingsInTheStretchedScale) {
  PlacedShape p(100, 50, 1, 0, gr32::clBlue32);
  auto* g = p.add(std::make_unique<TdtpGradientEffect>());
  g->SetDirection(8);
  p.apply(*g);
  const auto& pal = g->GetPalette();
  // Rings 0 to 50 are stretched over the palette, so ring 26 takes entry 532, from 531.96.
  auto entry = [&](int i) { return pal[size_t(std::nearbyint(i * (1023.0 / 50)))]; };  // 51 entries
  EXPECT_EQ(p.Bitmap.GetPixel(50, 25), pal[0]);
  EXPECT_EQ(p.Bitmap.GetPixel(0, 25), pal[1023]);
  EXPECT_EQ(p.Bitmap.GetPixel(50, 0), pal[1023]);
  // Ring 26: 26 columns or 13 rows from the centre.
  EXPECT_EQ(p.Bitmap.GetPixel(76, 25), entry(26));
  EXPECT_EQ(p.Bitmap.GetPixel(50, 12), entry(26));
  // The ring is the larger of the two distances, with rows counted twice because the bitmap is
  // twice as wide as it is high. Here both give 26: 76 - 50, and (25 - 12) x 2.
  EXPECT_EQ(p.Bitmap.GetPixel(76, 12), entry(26));
  // If neighbouring rings had equal colours, the checks above could not tell ring 26 from ring 25.
  EXPECT_NE(entry(26), entry(25));
}

TEST(GradientEffect, EveryDirectionStartsAndEndsWhereItsNameSays) {
  struct Case {
    int32_t direction;
    int32_t x0, y0;  // a pixel that takes entry 0
    int32_t x1, y1;  // a pixel that takes the last table entry reached
  };
  // Directions 2 and 4 share their corners, as do 3 and 5, so this table does not tell those
  // apart.
  const Case cases[] = {{0, 0, 5, 39, 5},  {1, 5, 0, 5, 19},  {2, 0, 0, 39, 19}, {3, 39, 0, 0, 19},
                        {4, 0, 0, 39, 19}, {5, 39, 0, 0, 19}, {6, 0, 19, 39, 0}, {7, 39, 19, 0, 0},
                        {8, 20, 10, 0, 0}};
  for (const Case& c : cases) {
    PlacedShape p(40, 20, 1, 0, gr32::clWhite32);
    auto* g = p.add(std::make_unique<TdtpGradientEffect>());
    g->SetDirection(c.direction);
    p.apply(*g);
    EXPECT_EQ(p.Bitmap.GetPixel(c.x0, c.y0), 0xFFFFFFFFu) << c.direction;
    // The ramp runs from white to black, so a value below 8 means entry 993 or later. The end is
    // not held to exact black.
    EXPECT_LT(p.Bitmap.GetPixel(c.x1, c.y1) & 0xFF, 8u) << c.direction;
  }
  // A table of one entry (a one-pixel-wide bitmap) takes the first entry instead of dividing by 0.
  PlacedShape thin(1, 5, 1, 0, gr32::clRed32);
  auto* g = thin.add(std::make_unique<TdtpGradientEffect>());
  thin.apply(*g);
  EXPECT_EQ(thin.Bitmap.GetPixel(0, 3), 0xFFFFFFFFu);
}

// Asked for some rows (a band of a print), the gradient makes those as a run over every row
// does, and leaves the others.
TEST(GradientEffect, RowsAskedForComeOutAsTheWholeRunGivesThem) {
  // One direction across, one down, one from a corner and the one from the centre.
  for (int32_t direction : {0, 1, 3, 8}) {
    PlacedShape whole(30, 20, 1, 0, gr32::clRed32), part(30, 20, 1, 0, gr32::clRed32);
    auto* g = whole.add(std::make_unique<TdtpGradientEffect>());
    auto* h = part.add(std::make_unique<TdtpGradientEffect>());
    g->SetDirection(direction);
    h->SetDirection(direction);
    whole.apply(*g);
    // The range is half open: rows 7 to 11 are painted and row 12 is not. The ramp must still be
    // laid out over the full height of 20, or a band would start its own gradient.
    h->ApplyToRows(part.Bitmap, part.Device, gr32::TPixelRows{7, 12});
    int32_t differing = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 30; ++x)
        differing += part.Bitmap.GetPixel(x, y) != (y >= 7 && y < 12 ? whole.Bitmap.GetPixel(x, y) : gr32::clRed32);
    EXPECT_EQ(differing, 0) << direction;
  }
}

TEST(GradientEffect, FilingNamesAndTheCustomPalette) {
  TdtpGradientEffect g;
  // Direction, fill method and preset are filed as names: 7 becomes FromRightBottom, 2 becomes
  // Col1-Col2-Col1 and 20 becomes Chrome.
  g.SetDirection(7);
  g.SetFillMethod(2);
  g.SetPaletteMethod(pmPreset);
  g.SetPreset(20);
  g.SetColor1(0x80112233);
  const std::string text = test::EffectXml(g);
  for (const char* part : {"<Direction>FromRightBottom</Direction>", "<FillMethod>Col1-Col2-Col1</FillMethod>",
                           "<Preset>Chrome</Preset>", "<Color1>$80112233</Color1>", "<Replace>3</Replace>"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("ColorStops"), std::string::npos);
  // Comparing text with text covers every filed property without naming it.
  TdtpGradientEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_EQ(test::EffectXml(again), text);

  // Names that match nothing keep the current values.
  again.LoadFromXml(test::XmlFrom("<effect><Direction>Sideways</Direction><FillMethod>col1 to col2</FillMethod>"
                                  "<PaletteMethod>1</PaletteMethod><Preset>Plaid</Preset></effect>")
                        ->GetRoot());
  EXPECT_EQ(again.GetDirection(), 7);
  EXPECT_EQ(again.GetFillMethod(), 2);
  EXPECT_EQ(again.GetPreset(), 20);
  // The second text has no Replace element, so the value from the first load stays.
  EXPECT_EQ(again.GetReplace(), rtReplaceRed);

  // More than 1024 entries: the first 1024 are taken, the rest ignored; no number reads as 0.
  std::string palette = "<effect><PaletteMethod>3</PaletteMethod><Palette>";
  // Each entry holds its own index in its low bits, so a shifted or lost entry shows. Entry 3 is
  // no number but still has to take up its place.
  for (int i = 0; i < 1030; ++i) palette += i == 3 ? "<C>none</C>" : "<C>$" + rtl::IntToHex(0xFF000000 + i, 8) + "</C>";
  palette += "</Palette></effect>";
  TdtpGradientEffect custom;
  custom.LoadFromXml(test::XmlFrom(palette)->GetRoot());
  custom.BuildPalette();
  EXPECT_EQ(custom.GetPalette()[1023], 0xFF000000u + 1023);
  EXPECT_EQ(custom.GetPalette()[3], 0u);
  const std::string saved = test::EffectXml(custom);
  // Entry 1023 is 0x3FF, so this is the last one that was taken.
  EXPECT_NE(saved.find("<C>$FF0003FF</C>"), std::string::npos);
  TdtpGradientEffect reread;
  reread.LoadFromXml(test::XmlFrom(saved)->GetRoot());
  EXPECT_EQ(test::EffectXml(reread), saved);

  // Colour stops are filed only for pmColorStops.
  TdtpGradientEffect withStops;
  withStops.SetPaletteMethod(pmColorStops);
  withStops.GetStops().AddStop(gr32::clRed32, 0);
  withStops.GetStops().AddStop(gr32::clBlue32, 1);
  // A lone alpha stop survives filing but does not alter the palette, so its first entry is still
  // opaque red below.
  withStops.GetStopsAlpha().AddStop(gr32::clBlack32, 0);
  const std::string stopsText = test::EffectXml(withStops);
  TdtpGradientEffect stopsAgain;
  stopsAgain.LoadFromXml(test::XmlFrom(stopsText)->GetRoot());
  ASSERT_EQ(stopsAgain.GetStops().GetCount(), 2);
  EXPECT_EQ(stopsAgain.GetStopsAlpha().GetCount(), 1);
  stopsAgain.BuildPalette();
  EXPECT_EQ(stopsAgain.GetPalette()[0], gr32::clRed32);
}

TEST(AlphaToColorEffect, MixesTheColoursByAlpha) {
  // The grey of this pixel should not matter, since only the alpha, 128, decides the mix.
  PlacedShape p(2, 1, 1, 0, gr32::Color32(9, 9, 9, 128));
  p.Bitmap.SetPixel(1, 0, gr32::clRed32);
  auto* e = p.add(std::make_unique<TdtpAlphaToColorEffect>());
  p.apply(*e);
  // The alpha is the share of the foreground: 128 of 255 black over white leaves about 127. The
  // result itself is opaque.
  EXPECT_EQ(p.Bitmap.GetPixel(0, 0), CombineColor32(gr32::clBlack32, gr32::clWhite32, 128));
  EXPECT_EQ(p.Bitmap.GetPixel(0, 0) >> 24, 255u);
  EXPECT_NEAR(int(p.Bitmap.GetPixel(0, 0) & 0xFF), 127, 1);
  // A fully opaque pixel turns into the pure foreground colour, whatever colour it had.
  EXPECT_EQ(p.Bitmap.GetPixel(1, 0), gr32::clBlack32);
  // Nothing of its own is filed.
  e->SetFgColor(gr32::clRed32);
  TdtpAlphaToColorEffect again;
  again.LoadFromXml(test::XmlFrom(test::EffectXml(*e))->GetRoot());
  // The reloaded effect has the black of a new one, not the red set before filing.
  EXPECT_EQ(again.GetFgColor(), gr32::clBlack32);
}

}  // namespace
}  // namespace vistrel
