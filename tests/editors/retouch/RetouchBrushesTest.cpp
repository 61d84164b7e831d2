// test-label: retouch
// "From File" brushes: a picture file resampled to the stroke's 2r x 2r and painted by its
// darkness; damaged, oversized and missing files refused with a message.
#include <gtest/gtest.h>

#include <fstream>

#include "docengine/raster/dtpGraphics.h"
#include "editors/retouch/RetouchBrushes.h"
#include "editors/retouch/RetouchEngine.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

using namespace gr32;

// Encodes the bitmap to PNG in memory, by way of the imaging bitmap, so a test can cut or patch
// the bytes before they reach a file.
std::string pngBytes(TBitmap32& b) {
  imaging::TIEBitmap ie;
  Bitmap32ToIEBitmap(b, ie);
  rtl::TMemoryStream s;
  imaging::SaveImageToStream(s, ie, imaging::TIOFileType::ioPNG, {});
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// LoadBrushFile reads it; binary mode keeps line-end bytes from being translated.
void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

TEST(RetouchBrushes, A64By64BrushFileAtRadius20PaintsA40By40Square) {
  test::TempDir dir;
  TBitmap32 brush(64, 64);
  brush.Clear(clBlack32);
  writeFile(dir.file("square.png"), pngBytes(brush));
  const TBrushLoadResult loaded = LoadBrushFile(dir.file("square.png"));
  ASSERT_TRUE(loaded.Picture) << loaded.Message;
  EXPECT_EQ(loaded.Error, TBrushLoadError::None);
  EXPECT_EQ(loaded.Picture->GetWidth(), 64);

  TBitmap32 resampled;
  ResampleBrush(*loaded.Picture, 20, resampled);
  EXPECT_EQ(resampled.GetWidth(), 40);
  EXPECT_EQ(resampled.GetHeight(), 40);

  TBitmap32 white(100, 100);
  white.Clear(clWhite32);
  TRetouchEngine e(white);
  e.Brush().Picture = loaded.Picture;
  e.Brush().Radius = 20;
  e.SetPaintColor(clBlack32);
  ASSERT_EQ(e.BeginStroke({50, 50}), TRetouchEngine::TStrokeResult::Painted);
  e.EndStroke();
  // Starts inside out, so the first painted pixel sets all four sides: for x = 30 Left becomes
  // min(100, 30) = 30 and Right max(0, 31) = 31.
  TRect painted{100, 100, 0, 0};
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x)
      if (e.Layer().GetPixel(x, y) != clWhite32) {
        EXPECT_EQ(e.Layer().GetPixel(x, y), clBlack32) << x << "," << y;
        painted = TRect{std::min(painted.Left, x), std::min(painted.Top, y), std::max(painted.Right, x + 1),
                        std::max(painted.Bottom, y + 1)};
      }
  // Centre 50 with radius 20 gives 30 to 70; right and bottom are exclusive, so the square is 40
  // wide.
  EXPECT_EQ(painted, (TRect{30, 30, 70, 70}));
}

TEST(RetouchBrushes, ARotatingBrushTurnsWithThePath) {
  // A bar across the brush: painted along a downward stroke it stays a band as wide as the bar
  // when it turns, and sweeps the brush's whole width when it does not.
  auto bar = std::make_shared<TBitmap32>(40, 40);
  bar->Clear(clWhite32);
  bar->FillRect(0, 18, 40, 22, clBlack32);
  TBitmap32 white(100, 100);
  white.Clear(clWhite32);
  for (const bool rotate : {false, true}) {
    TRetouchEngine e(white);
    e.Brush().Picture = bar;
    e.Brush().Radius = 20;
    e.Brush().RotateBrush = rotate;
    e.SetPaintColor(clBlack32);
    ASSERT_EQ(e.BeginStroke({50, 20}), TRetouchEngine::TStrokeResult::Painted);
    e.StrokeTo({50, 80});
    e.EndStroke();
    // Row 60 lies beyond the first dab, which reaches from 0 to 40 at most, so what is seen here
    // comes from dabs laid while the brush moved down.
    EXPECT_NE(e.Layer().GetPixel(50, 60), clWhite32) << rotate;
    // The level bar covers x from 30 to 70 and so paints 35 and 65; turned upright it is four
    // pixels wide around 50 and leaves both white. Comparing with rotate states both outcomes at
    // once.
    EXPECT_EQ(e.Layer().GetPixel(35, 60) == clWhite32, rotate) << rotate;
    EXPECT_EQ(e.Layer().GetPixel(65, 60) == clWhite32, rotate) << rotate;
  }
}

TEST(RetouchBrushes, BrushWeightIsDarknessTimesAlpha) {
  struct Case {
    TColor32 c;
    uint8_t weight;
  };
  // Darkness here is 255 less the mean of the channels: red gives 255 - 85 = 170 and grey 51 gives
  // 204. Alpha then scales it, so black at alpha 128 weighs 128 and at alpha 0 nothing.
  for (const Case k : {Case{clBlack32, 255},
                       {clWhite32, 0},
                       {Gray32(0, 0), 0},
                       {Gray32(0, 128), 128},
                       {Color32(255, 0, 0), 170},
                       {Gray32(51), 204}})
    EXPECT_EQ(BrushWeight(k.c), k.weight) << std::hex << k.c;
}

TEST(RetouchBrushes, BadFilesAreRefusedWithAMessage) {
  lang::LangManager().SetNoteSink([](const std::string&) {});
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::TempDir dir;
  TBitmap32 small(8, 8);
  small.Clear(clBlack32);
  const std::string good = pngBytes(small);
  // A PNG whose header claims 20000 x 20000 (its CRC left as it was: refused before decoding).
  std::string huge = good;
  // In a PNG, after 8 signature bytes and the first chunk's length and type, bytes 16 to 19 hold
  // the width and 20 to 23 the height, high byte first: 0x4E20 is 20000.
  huge[16] = 0, huge[17] = 0, huge[18] = char(0x4E), huge[19] = char(0x20);
  huge[20] = 0, huge[21] = 0, huge[22] = char(0x4E), huge[23] = char(0x20);
  // One pixel over the side limit and only 2 high: a single long side must be enough to refuse the
  // picture.
  TBitmap32 wide(MaxBrushSide + 1, 2);
  wide.Clear(clBlack32);
  struct Case {
    const char* name;
    std::string bytes;
    TBrushLoadError error;
  };
  const Case cases[] = {
      {"truncated.png", good.substr(0, good.size() / 2), TBrushLoadError::Damaged},
      {"noise.png", std::string(300, char(0x5A)), TBrushLoadError::Damaged},
      {"empty.png", "", TBrushLoadError::Damaged},
      {"huge.png", huge, TBrushLoadError::TooLarge},
      {"wide.png", pngBytes(wide), TBrushLoadError::TooLarge},
      {"big.bmp", "BM" + std::string(MaxBrushFileBytes, '\0'), TBrushLoadError::TooLarge},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.bytes);
    const TBrushLoadResult r = LoadBrushFile(dir.file(c.name));
    EXPECT_EQ(r.Error, c.error) << c.name;
    EXPECT_FALSE(r.Picture) << c.name;
    EXPECT_NE(r.Message.find(c.name), std::string::npos) << c.name << ": " << r.Message;
  }
  const TBrushLoadResult missing = LoadBrushFile(dir.file("none.png"));
  EXPECT_EQ(missing.Error, TBrushLoadError::CannotOpen);
  EXPECT_FALSE(missing.Picture);
  EXPECT_NE(missing.Message.find("cannot be read"), std::string::npos) << missing.Message;
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  EXPECT_NE(
      LoadBrushFile(dir.file("huge.png")).Message.find("jest za duży (najwyżej 1024 x 1024 pikseli i 8 MiB)"),
      std::string::npos);
  // The language manager is shared by the tests of the process, so the folder is opened again
  // after the switch to Polish.
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/");
}

TEST(RetouchBrushes, TheFolderBesideTheProgram) {
  EXPECT_EQ(BrushesFolder("/opt/vistrel"), "/opt/vistrel/brushes");
  // A trailing slash on the program's folder must not be doubled in the result.
  EXPECT_EQ(BrushesFolder("/opt/vistrel/"), "/opt/vistrel/brushes");
}

}  // namespace
}  // namespace vistrel::editors
