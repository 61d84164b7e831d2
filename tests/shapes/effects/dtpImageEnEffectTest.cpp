// test-label: colour
// The recipe effect: the recipe grammar against a processor that records its calls (lines, fields,
// scaling, damaged lines), and the image operations the real processor runs (identities, errors,
// bounds).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpImageOps.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "tests/shapes/effects/ColourTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;

// std::to_string prints each channel as a decimal number even if its type is a single byte, which
// a stream would write as a character.
std::string rgb(TdtpRGB c) {
  return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

// Writes every call as a line of text.
class TRecordingProcessor : public TdtpImageProcessor {
 public:
  // The width is the only value a recipe can read back from the processor. Tests without geometric
  // steps can leave it at 100, as nothing they record depends on it.
  explicit TRecordingProcessor(int32_t width = 100) : FWidth(width) {}
  // Default stream formatting shapes the expected texts: 1.5 is written as "1.5" and a bool as 1
  // or 0, so True in a Wave line shows up as a trailing 1.
  std::ostringstream Calls;
  int32_t GetWidth() const override { return FWidth; }
  void Contrast(double a) override { Calls << "Contrast " << a << "\n"; }
  void IntensityRGBall(int32_t r, int32_t g, int32_t b) override {
    Calls << "RGB " << r << " " << g << " " << b << "\n";
  }
  void HSVvar(int32_t h, int32_t s, int32_t v) override {
    Calls << "HSV " << h << " " << s << " " << v << "\n";
  }
  void HSLvar(int32_t h, int32_t s, int32_t l) override {
    Calls << "HSL " << h << " " << s << " " << l << "\n";
  }
  void ApplyFilter(const std::array<int32_t, 9>& k, int32_t d) override {
    Calls << "Filter";
    for (int32_t v : k) Calls << " " << v;
    Calls << " / " << d << "\n";
  }
  void Threshold(TdtpRGB lo, TdtpRGB hi, TdtpRGB below, TdtpRGB above) override {
    Calls << "Threshold " << rgb(lo) << " " << rgb(hi) << " " << rgb(below) << " " << rgb(above) << "\n";
  }
  void HistEqualize(TdtpRGB lo, TdtpRGB hi) override {
    Calls << "HistEqualize " << rgb(lo) << " " << rgb(hi) << "\n";
  }
  void HistAutoEqualize() override { Calls << "HistAutoEqualize\n"; }
  void BumpMapping(int32_t l, int32_t t, int32_t w, int32_t h, int32_t i, TdtpRGB c) override {
    Calls << "Bump " << l << " " << t << " " << w << " " << h << " " << i << " " << rgb(c) << "\n";
  }
  void Lens(int32_t x, int32_t y, int32_t w, int32_t h, double r) override {
    Calls << "Lens " << x << " " << y << " " << w << " " << h << " " << r << "\n";
  }
  void Wave(int32_t a, int32_t w, int32_t p, bool r) override {
    Calls << "Wave " << a << " " << w << " " << p << " " << r << "\n";
  }
  void GammaCorrect(double g, uint32_t c) override { Calls << "Gamma " << g << " " << c << "\n"; }
  void Sharpen(int32_t i, int32_t n) override { Calls << "Sharpen " << i << " " << n << "\n"; }

 private:
  int32_t FWidth;
};

// Each call gets a fresh processor, so the text holds this recipe's calls alone, in the order they
// were made. A recipe that runs no step gives an empty string.
std::string replay(const std::string& recipe, int32_t width = 100) {
  TRecordingProcessor p(width);
  RunImageRecipe(recipe, p);
  return p.Calls.str();
}

TEST(ImageEnRecipe, ExtractField) {
  // Fields count from 1. Index 0 and an index past the last field both give an empty string, not
  // an error.
  EXPECT_EQ(ExtractField(';', "Contrast;20;Brightness;10", 1), "Contrast");
  EXPECT_EQ(ExtractField(';', "Contrast;20;Brightness;10", 4), "10");
  EXPECT_EQ(ExtractField(';', "Contrast;20;Brightness;10", 5), "");
  // Two separators in a row enclose an empty field that still counts: "a;;c;" has an empty field 2
  // and "c" as field 3.
  EXPECT_EQ(ExtractField(';', "a;;c;", 2), "");
  EXPECT_EQ(ExtractField(';', "a;;c;", 3), "c");
  EXPECT_EQ(ExtractField(';', "a;;c;", 4), "");
  EXPECT_EQ(ExtractField(';', "", 1), "");
  EXPECT_EQ(ExtractField(';', "abc", 0), "");
}

TEST(ImageEnRecipe, LinesAndTheLastOneSkipped) {
  // A line runs only if another follows it, hence the closing "x" in many recipes and no calls for
  // the single line "brak". Brightness 10 arrives as an equal shift of all three channels. In the
  // Threshold rows " 1 ,x,300" reads as 1,0,255: blanks are trimmed, a non-number becomes 0 and
  // 300 is clamped. Only "(Equalize)" with its brackets adds the automatic equalising. The gamma
  // flags True;false;1 set bits 0 and 2, giving 1 + 4 = 5.
  struct Case {
    const char* recipe;
    const char* calls;
  } cases[] = {
      {"brak", ""},
      {"", ""},
      {"Contrast;20;Brightness;10\r\nContrast;20;Brightness;10", "Contrast 20\nRGB 10 10 10\n"},
      // A break at the very end adds no line: the second line is the last.
      {"HSL;1;2;3\nHSV;4;5;6\n", "HSL 1 2 3\n"},
      {"HSL;1;2;3\n\nHSV;4;5;6", "HSL 1 2 3\n"},
      {"HSL;1;2;3\rHSV;4;5;6\rx", "HSL 1 2 3\nHSV 4 5 6\n"},
      // Names are compared exactly.
      {"Blur;3\nhsl;1;2;3\nHSL;1;2;3\nx", "HSL 1 2 3\n"},
      {"Filter;1;2;3;4;5;6;7;8;9;10\nFilter;0;0;0;0;1;0;0;0;0;1\nFilter;0;0;0;0;1;0;0;0;0;1",
       "Filter 1 2 3 4 5 6 7 8 9 / 10\nFilter 0 0 0 0 1 0 0 0 0 / 1\n"},
      {"Threshold;10,20,30;200,210,220;5,5,5;250,250,250;(Equalize)\nx",
       "Threshold 10,20,30 200,210,220 0,0,0 255,255,255\nHistEqualize 5,5,5 "
       "250,250,250\nHistAutoEqualize\n"},
      {"Threshold; 1 ,x,300;junk;;9;Equalize\nx",
       "Threshold 1,0,255 0,0,0 0,0,0 255,255,255\nHistEqualize 0,0,0 9,0,0\n"},
      {"GammaCorrection;1.5;True;false;1\nSharpen;15;8\nx", "Gamma 1.5 5\nSharpen 15 8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(replay(c.recipe), c.calls) << c.recipe;
}

TEST(ImageEnRecipe, ADamagedFieldEndsOnlyItsLine) {
  // The bad second value stops the whole RGB call, so nothing is recorded for that line. HSL
  // appears once because its second copy is the skipped last line.
  EXPECT_EQ(replay("RGB;10;x;5\nHSL;1;2;3\nHSL;1;2;3"), "HSL 1 2 3\n");
  // The contrast already ran when the brightness turned out to be no number.
  EXPECT_EQ(replay("Contrast;20;Brightness;ten\nSharpen;1;4\nx"), "Contrast 20\nSharpen 1 4\n");
  // A flag that is no boolean is damage as well: the gamma step is dropped whole, not run with
  // that channel off.
  EXPECT_EQ(replay("GammaCorrection;1.5;True;maybe;True\nSharpen;1;4\nx"), "Sharpen 1 4\n");
  // A filter needs nine weights and a divisor; with three numbers it is not run with zeros in the
  // missing places.
  EXPECT_EQ(replay("Filter;1;2;3\nSharpen;1;4\nx"), "Sharpen 1 4\n");
  // A scaled value beyond 32 bits is damage too, not a wrapped number.
  EXPECT_EQ(replay("Lens;2000000000;0;0;0;1;1e30\nSharpen;1;4\nx"), "Sharpen 1 4\n");
}

TEST(ImageEnRecipe, GeometricStepsScaleWithTheWidth) {
  // s = 1190 x 1 / 119 = 10: 20 becomes 20 / 2 x 10 = 100 pixels.
  EXPECT_EQ(replay("Lens;20;40;60;80;1.5;1\nx", 1190), "Lens 100 200 300 400 1.5\n");
  EXPECT_EQ(replay("Lens;20;40;60;80;1,5;1,0\nx", 1190), "Lens 100 200 300 400 1.5\n");  // decimal commas
  // The half of an odd value is not lost before scaling: -3 / 2 x 10 gives -15, where dividing in
  // whole numbers first would give -10. The 90 passes through unscaled.
  EXPECT_EQ(replay("Wave;20;-3;90;True;1\nx", 1190), "Wave 100 -15 90 1\n");  // truncated towards zero
  // The last field halves the scale: s = 1190 x 0.5 / 119 = 5, so 2, 4, 6, 8 become 5, 10, 15, 20.
  // The 50 and the colour are no lengths and stay as written.
  EXPECT_EQ(replay("Bumpmap;2;4;6;8;50;255,128,0;0.5\nx", 1190), "Bump 5 10 15 20 50 255,128,0\n");
}

TEST(ImageEnEffect, RunsOnTheBitmapAndRecordsItsRecipe) {
  TdtpImageEnEffect e;
  // The default recipe is a single line, so the first Apply has no step to run and must return the
  // same pixels.
  EXPECT_EQ(e.GetImageEnEffect(), "brak");
  TBitmap32 b(6, 3);
  test::FillRandom(b, 5);
  const auto before = test::Pixels(b);
  e.Apply(b, TDeviceContext{});
  EXPECT_EQ(test::Pixels(b), before);
  // The line is written twice because the last one never runs; the channels therefore shift by 10
  // once, not by 20.
  e.SetImageEnEffect("RGB;10;-10;0\nRGB;10;-10;0");
  e.Apply(b, TDeviceContext{});
  // The shift saturates instead of wrapping: a red of 250 ends at 255 and a green of 5 at 0.
  // Alpha, in the top byte, stays as it was.
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(b.GetBits()[i] >> 24, before[i] >> 24);
    EXPECT_EQ(test::Channel(b.GetBits()[i], 16), std::min(255, test::Channel(before[i], 16) + 10));
    EXPECT_EQ(test::Channel(b.GetBits()[i], 8), std::max(0, test::Channel(before[i], 8) - 10));
  }

  TdtpDocument doc;
  auto s = test::hostShape(10, 10);
  // The document takes over the shape in ShapeAdd, so the plain pointer is fetched before the move
  // empties s.
  TdtpEffectShape* shape = s.get();
  doc.ShapeAdd(std::move(s));
  auto* r = static_cast<TdtpImageEnEffect*>(shape->EffectAddClass(TdtpImageEnEffect::StaticClass(), true));
  // Clearing here keeps the adding of shape and effect out of the history, so the Undo below has
  // just the property change to take back.
  doc.UndoClear();
  doc.BeginUndo();
  r->SetPropertyByName("ImageEnEffect", "HSL;1;2;3\nx");
  doc.EndUndo();
  EXPECT_EQ(r->GetImageEnEffect(), "HSL;1;2;3\nx");
  doc.Undo();
  EXPECT_EQ(r->GetImageEnEffect(), "brak");
}

// --- the operations -------------------------------------------------------------------------------

TEST(ImageOps, NeutralArgumentsChangeNothing) {
  // Each entry pairs a name for the failure message with a call whose arguments should leave a
  // random bitmap exactly as it was, alpha included.
  const std::vector<std::pair<const char*, std::function<void(TBitmap32&)>>> ops{
      {"contrast 0", [](TBitmap32& b) { ImageContrast(b, 0); }},
      {"intensity 0", [](TBitmap32& b) { ImageIntensityRGB(b, 0, 0, 0); }},
      {"filter identity",
       [](TBitmap32& b) {
         // A centre weight of 2 over a divisor of 2 is the identity only if the sum is divided
         // before it is clamped: 200 x 2 = 400, then 400 / 2 = 200. Clamping first would give 127.
         ImageApplyFilter(b, {0, 0, 0, 0, 2, 0, 0, 0, 0}, 2);
       }},
      {"threshold 0..255",
       [](TBitmap32& b) {
         // No channel lies below 0 or above 255, so the two replacement colours of 9 must not
         // appear anywhere.
         ImageThreshold(b, {0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {9, 9, 9});
       }},
      {"equalise 0..255",
       [](TBitmap32& b) {
         ImageHistEqualize(b, {0, 0, 0}, {255, 255, 255});
       }},
      {"lens 1", [](TBitmap32& b) { ImageLens(b, 2, 2, 20, 10, 1.0); }},
      {"wave 0", [](TBitmap32& b) { ImageWave(b, 0, 10, 30, true); }},
      {"gamma 1", [](TBitmap32& b) { ImageGammaCorrect(b, 1.0, 7); }},
      {"gamma no channel", [](TBitmap32& b) { ImageGammaCorrect(b, 2.2, 0); }},
      {"sharpen 0", [](TBitmap32& b) { ImageSharpen(b, 0, 8); }},
      {"bump 0",
       [](TBitmap32& b) {
         // The 30 x 30 area reaches past the 24 x 14 bitmap, so this also covers clipping at the
         // right and bottom edges.
         ImageBumpMapping(b, 0, 0, 30, 30, 0, {255, 255, 255});
       }},
      {"white balance white",
       [](TBitmap32& b) {
         ImageWhiteBalance(b, {255, 255, 255});
       }},
  };
  for (const auto& [name, op] : ops) {
    TBitmap32 b(24, 14);
    test::FillRandom(b, 31);
    const auto before = test::Pixels(b);
    op(b);
    EXPECT_EQ(test::FirstDifference(test::Pixels(b), before, 24), "") << name;
  }
}

TEST(ImageOps, ValuesAndErrors) {
  TBitmap32 b(4, 1);
  test::SetPixels(b, 4, 1, {0xFF000000, 0xFF404040, 0x80C0C0C0, 0x00FFFFFF});
  // At -100 the channels all collapse onto one level, 128 here. Alpha stays, and even the fully
  // transparent pixel has its colour changed.
  ImageContrast(b, -100);
  EXPECT_EQ(test::Pixels(b), (std::vector<TColor32>{0xFF808080, 0xFF808080, 0x80808080, 0x00808080}));
  // The operations write into the bitmap itself, so the same four pixels are set again before each
  // one.
  test::SetPixels(b, 4, 1, {0xFF000000, 0xFF404040, 0x80C0C0C0, 0x00FFFFFF});
  // Black is below the lower bound and takes 1, 2, 3. The level 0x40 equals that bound and is
  // kept, while 0xC0 and 0xFF exceed the upper one and take 4, 5, 6.
  ImageThreshold(b, {0x40, 0x40, 0x40}, {0x80, 0x80, 0x80}, {1, 2, 3}, {4, 5, 6});
  EXPECT_EQ(test::Pixels(b), (std::vector<TColor32>{0xFF010203, 0xFF404040, 0x80040506, 0x00040506}));
  test::SetPixels(b, 4, 1, {0xFF000000, 0xFF404040, 0x80C0C0C0, 0x00FFFFFF});
  ImageHistAutoEqualize(b);  // the three visible levels spread over the range; alpha 0 not counted
  // Order counts here, not distance: 0, 64 and 192 hold one visible pixel each and land on 0, 128
  // and 255.
  EXPECT_EQ(test::Pixels(b), (std::vector<TColor32>{0xFF000000, 0xFF808080, 0x80FFFFFF, 0x00FFFFFF}));

  // A zero divisor, a gamma of 0, a negative lens factor and a 0 as the wave's second number each
  // raise the operation's own error type instead of leaving an undefined result.
  EXPECT_THROW(ImageApplyFilter(b, {}, 0), EdtpImageOperationError);
  EXPECT_THROW(ImageGammaCorrect(b, 0, 7), EdtpImageOperationError);
  EXPECT_THROW(ImageLens(b, 0, 0, 4, 1, -1), EdtpImageOperationError);
  EXPECT_THROW(ImageWave(b, 3, 0, 0, false), EdtpImageOperationError);
}

TEST(ImageOps, ArgumentsFarOutsideTheBitmapStayInside) {
  TBitmap32 b(9, 7);
  test::FillRandom(b, 2);
  const std::vector<TColor32> source = test::Pixels(b);
  const std::set<TColor32> sourceSet(source.begin(), source.end());
  // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int.
  // With both extremes, sums such as big + big overflow 32 bits unless they are widened or
  // limited.
  const int32_t big = 2147483647, small = -2147483647 - 1;
  // The lens and the wave move whole pixels: whatever the arguments, each pixel is one of the
  // bitmap's own, never one read from beside it.
  const std::function<void()> moves[] = {
      [&] { ImageLens(b, small, small, big, big, 100); },
      [&] { ImageLens(b, big, big, big, big, 0.01); },
      [&] { ImageWave(b, big, 1, big, true); },
      [&] { ImageWave(b, small, big, small, false); },
  };
  for (size_t i = 0; i < std::size(moves); ++i) {
    // Starting each case from the source keeps one operation's result from hiding or causing a
    // failure in the next.
    test::SetPixels(b, 9, 7, source);
    moves[i]();
    ASSERT_EQ(b.GetWidth(), 9);
    ASSERT_EQ(b.GetHeight(), 7);
    for (TColor32 c : test::Pixels(b)) EXPECT_TRUE(sourceSet.count(c)) << "case " << i << std::hex << " pixel " << c;
  }
  // The colour operations keep every pixel's alpha, however far their arguments go.
  const std::function<void()> colours[] = {
      [&] { ImageBumpMapping(b, small, small, big, big, big, {255, 0, 0}); },
      [&] { ImageSharpen(b, big, 4); },
      [&] { ImageIntensityRGB(b, big, small, big); },
      [&] { ImageHSVVar(b, big, small, big); },
      [&] { ImageHSLVar(b, small, big, small); },
      [&] { ImageApplyFilter(b, {big, big, big, big, big, big, big, big, big}, 1); },
  };
  for (size_t i = 0; i < std::size(colours); ++i) {
    test::SetPixels(b, 9, 7, source);
    colours[i]();
    const std::vector<TColor32> after = test::Pixels(b);
    // This has to be an ASSERT: the loop below indexes after by the source's size and would read
    // past its end if the bitmap had shrunk.
    ASSERT_EQ(after.size(), source.size());
    for (size_t p = 0; p < source.size(); ++p) EXPECT_EQ(after[p] >> 24, source[p] >> 24) << "case " << i << " pixel " << p;
  }
  // A bitmap without pixels must pass through with no error and remain empty.
  TBitmap32 empty;
  ImageWave(empty, 5, 5, 5, true);
  ImageSharpen(empty, 5, 8);
  ImageAutoWhiteBalance(empty);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
}  // namespace vistrel
