// test-label: retouch
// Pillow judges the retouch engine: a full-strength dab in Multiply, Screen, Difference, Overlay
// and Hardlight against ImageChops, and the rectangle, circle and lasso selections against
// ImageDraw's masks away from their edges.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "editors/retouch/RetouchEngine.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

using namespace gr32;

std::string rgbBytes(const TBitmap32& b) {
  std::string out;
  for (int32_t y = 0; y < b.GetHeight(); ++y)
    for (int32_t x = 0; x < b.GetWidth(); ++x) {
      const TColor32 c = b.GetPixel(x, y);
      out += char(RedComponent(c));
      out += char(GreenComponent(c));
      out += char(BlueComponent(c));
    }
  return out;
}

std::string judge(const std::string& arguments) {
  const std::string python = test::PythonWith("PIL");
  if (python.empty()) return "";
  std::string out;
  EXPECT_TRUE(test::RunCommand(
      python + " '" VISTREL_SOURCE_DIR "/tests/editors/retouch/check_retouch_pil.py' " + arguments + " 2>&1",
      out))
      << out;
  return out;
}

TEST(RetouchJudge, FullStrengthBlendModesAreImageChops) {
  if (test::PythonWith("PIL").empty()) GTEST_SKIP() << "python3-pil is not installed";
  // Every level in red and green, blue mixed, so each formula meets both of its branches.
  TBitmap32 base(256, 12);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 256; ++x)
      base.SetPixel(x, y, Color32(uint8_t(x), uint8_t(255 - x), uint8_t(x * 7 + y * 21)));
  test::TempDir dir;
  std::ofstream(dir.file("base.rgb"), std::ios::binary) << rgbBytes(base);
  struct Mode {
    int32_t blend;
    const char* pil;
  };
  const Mode modes[] = {{rbmMultiply, "multiply"},
                        {rbmScreen, "screen"},
                        {rbmDifference, "difference"},
                        {rbmOverlay, "overlay"},
                        {rbmHardlight, "hard_light"}};
  for (const TColor32 paint : {Color32(200, 60, 130), Color32(30, 220, 127), Color32(128, 0, 255)}) {
    std::ostringstream args;
    args << "chops 256 12 '" << dir.file("base.rgb") << "' " << int(RedComponent(paint)) << " "
         << int(GreenComponent(paint)) << " " << int(BlueComponent(paint));
    for (const Mode& m : modes) {
      TRetouchEngine e(base);
      e.Brush().BlendMode = m.blend;
      e.Brush().Radius = 150;  // one dab covers the whole picture
      e.Brush().Feather = 0;
      e.Brush().Opacity = 100;
      e.SetPaintColor(paint);
      ASSERT_EQ(e.BeginStroke({128, 6}), TRetouchEngine::TStrokeResult::Painted);
      e.EndStroke();
      const std::string file = dir.file(std::string(m.pil) + ".rgb");
      std::ofstream(file, std::ios::binary) << rgbBytes(e.Layer());
      args << " " << m.pil << " '" << file << "'";
    }
    const std::string out = judge(args.str());
    for (const Mode& m : modes) {
      const std::size_t at = out.find(std::string(m.pil) + " max ");
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_LE(std::stoi(out.substr(at + std::string(m.pil).size() + 5)), 1)
          << m.pil << " " << std::hex << paint;
    }
  }
}

TEST(RetouchJudge, SelectionMasksAreImageDrawsAwayFromTheirEdges) {
  if (test::PythonWith("PIL").empty()) GTEST_SKIP() << "python3-pil is not installed";
  const int32_t w = 90, h = 70;
  TRetouchSelection s;
  s.SetSize(w, h);
  std::string masks;
  auto keep = [&] { masks.append(reinterpret_cast<const char*>(s.Mask().GetBits()), std::size_t(w * h)); };
  // Our rectangles are exclusive of their right and bottom; PIL's corners are inclusive.
  s.Rectangle({12, 9, 61, 50});
  keep();
  s.Circle({5, 4, 80, 66});
  keep();
  s.Circle({30, 20, 41, 31});  // a small one
  keep();
  // A star that crosses itself (filled even-odd, as ImageDraw does) and a concave shape.
  const std::vector<TPoint> star{{45, 2}, {60, 66}, {4, 24}, {86, 24}, {30, 66}};
  s.Lasso(star);
  keep();
  const std::vector<TPoint> hook{{5, 5}, {85, 5}, {85, 65}, {50, 65}, {50, 25}, {20, 25}, {20, 65}, {5, 65}};
  s.Lasso(hook);
  keep();
  test::TempDir dir;
  std::ofstream(dir.file("masks.bin"), std::ios::binary) << masks;
  auto list = [](const std::vector<TPoint>& points) {
    std::string out;
    for (const TPoint p : points)
      out += (out.empty() ? "" : ",") + std::to_string(p.X) + "," + std::to_string(p.Y);
    return out;
  };
  const std::string out =
      judge("draw 90 70 '" + dir.file("masks.bin") + "' rect:12,9,60,49 circle:5,4,79,65 " +
            "circle:30,20,40,30 lasso:" + list(star) + " lasso:" + list(hook));
  std::istringstream lines(out);
  std::string kind, word;
  int mismatches = -1, compared = 0, count = 0;
  while (lines >> kind >> word >> mismatches >> word >> compared) {
    EXPECT_EQ(mismatches, 0) << kind << " (" << count << ") of " << compared << "\n" << out;
    EXPECT_GT(compared, 1000) << kind;
    ++count;
  }
  EXPECT_EQ(count, 5) << out;
}

}  // namespace
}  // namespace vistrel::editors
