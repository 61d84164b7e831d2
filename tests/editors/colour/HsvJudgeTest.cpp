// test-label: colourui
// The HSV conversions judged from outside: the colour field's whole-number formulas against a
// second transcription of them over the whole grid and against Python's colorsys, the dialog's
// hexcone against colorsys over a grid of RGB values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "editors/colour/ColorDialogRules.h"
#include "editors/colour/HSVBoxRules.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// The field's HSV to RGB written out a second way: the four levels by name, each sector's order
// from a table, and the byte rounded with integers (L x 255 / 99 never ends in a half).
vcl::TColor referenceHsv99(int h, int v, int s) {
  auto byte = [](int level) { return (level * 255 * 2 + 99) / (2 * 99); };
  if (s == 0) return byte(v) * 0x010101;
  const int f = h % 60;
  const int levels[4] = {v, v - s * v * (60 - f) / 5940, v - s * v * f / 5940, v - s * v / 99};  // v t q p
  static const int order[6][3] = {{0, 1, 3}, {2, 0, 3}, {3, 0, 1}, {3, 2, 0}, {1, 3, 0}, {0, 3, 2}};
  const int* o = order[h / 60];
  return byte(levels[o[0]]) | byte(levels[o[1]]) << 8 | byte(levels[o[2]]) << 16;
}

std::string judge(const std::string& mode, const std::string& file) {
  std::string out;
  EXPECT_TRUE(test::RunCommand("python3 '" VISTREL_SOURCE_DIR
                               "/tests/editors/colour/check_hsv_colorsys.py' " +
                                   mode + " '" + file + "' 2>&1",
                               out))
      << out;
  return out;
}

TEST(HsvJudge, TheFieldsFormulasOverTheWholeGrid) {
  test::TempDir dir;
  const std::string file = dir.file("box.bin");
  std::string bytes;
  bytes.reserve(360 * 100 * 100 * 3);
  for (int h = 0; h < 360; ++h)
    for (int s = 0; s < 100; ++s)
      for (int v = 0; v < 100; ++v) {
        const vcl::TColor c = Hsv99ToColor(h, v, s);
        ASSERT_EQ(c, referenceHsv99(h, v, s)) << h << " " << s << " " << v;
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8 & 0xFF);
        bytes += static_cast<char>(c >> 16 & 0xFF);
      }
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string out = judge("box", file);
  EXPECT_NE(out.find("field colours within"), std::string::npos) << out;
}

TEST(HsvJudge, TheDialogsHueSaturationAndBrightnessAreColorsys) {
  test::TempDir dir;
  const std::string file = dir.file("dialog.txt");
  {
    std::ofstream out(file);
    auto add = [&](int r, int g, int b) {
      const THsvHexcone hsv = RgbToHexcone(r, g, b);
      const int h = hsv.Hue, s = static_cast<int>(std::nearbyint(hsv.Sat * 100)),
                v = static_cast<int>(std::nearbyint(hsv.Val * 100));
      const TRgbBytes back = HexconeToRgb(h, s / 100.0, v / 100.0);
      out << r << ' ' << g << ' ' << b << ' ' << h << ' ' << s << ' ' << v << ' ' << int(back.R) << ' '
          << int(back.G) << ' ' << int(back.B) << '\n';
    };
    for (int r = 0; r < 256; r += 15)
      for (int g = 0; g < 256; g += 15)
        for (int b = 0; b < 256; b += 15) add(r, g, b);
    for (int i = 0; i < 256; ++i) add(255, i, 0), add(i, 1, 2), add(128, 128, i);
  }
  const std::string out = judge("dialog", file);
  EXPECT_NE(out.find("dialog colours agree"), std::string::npos) << out;
}

}  // namespace
}  // namespace vistrel::editors
