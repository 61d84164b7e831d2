// test-label: pictures
// ImageMagick judges CropBitmapToSize: the draft and Lanczos results of cropping a picture into a
// size agree with `convert -crop ... -filter Box|Lanczos -resize` of the same PNG (written by
// libpng) within the tolerances below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;

// A smooth picture: resampling filters of the same kind differ little on it, a wrong one a lot.
void smoothPicture(TBitmap32& b, int32_t w, int32_t h) {
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double r = 128 + 100 * std::sin(x / 9.0) * std::cos(y / 13.0);
      const double g = 255.0 * x / (w - 1);
      const double bl = 128 + 110 * std::sin((x + 2 * y) / 17.0);
      b.SetPixel(x, y, gr32::Color32(uint8_t(std::lround(r)), uint8_t(std::lround(g)), uint8_t(std::lround(bl))));
    }
}

std::string imageMagick() {
  std::string out;
  for (const char* tool : {"magick", "convert"})
    if (test::RunCommand(std::string("command -v ") + tool + " 2>/dev/null", out) && !out.empty()) return tool;
  return {};
}

struct Difference {
  double mean = 0;
  int32_t max = 0;
};

Difference compare(const TBitmap32& ours, const std::vector<uint8_t>& rgba) {
  Difference d;
  const int32_t n = ours.GetWidth() * ours.GetHeight();
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const gr32::TColor32 c = ours.GetBits()[i];
    const int32_t mine[3] = {int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF)};
    for (int k = 0; k < 3; ++k) {
      const int32_t diff = std::abs(mine[k] - int32_t(rgba[size_t(i) * 4 + k]));
      sum += diff;
      d.max = std::max(d.max, diff);
    }
  }
  d.mean = double(sum) / (3.0 * n);
  return d;
}

TEST(CropJudge, DraftAndLanczosAgreeWithImageMagick) {
  const std::string tool = imageMagick();
  if (tool.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup)";
  test::TempDir dir;
  TBitmap32 picture;
  smoothPicture(picture, 300, 200);
  const std::string png = dir.file("picture.png");
  ASSERT_TRUE(test::WritePngWithLibpng(png, picture));
  const gr32::TRect crop{30, 20, 270, 167};

  struct Case {
    const char* filter;
    int32_t quality;
    int32_t w, h;
    // Mean and largest difference of a channel, in levels of 255.
    double meanTolerance;
    int32_t maxTolerance;
  };
  const Case cases[] = {
      {"Box", 2, 96, 59, 1.0, 6},       // draft shrinking: block averages
      {"Lanczos", 0, 96, 59, 1.0, 6},   // printing quality, shrinking
      {"Lanczos", 0, 480, 294, 1.0, 6}, // and enlarging
  };
  for (const Case& c : cases) {
    const std::string raw = dir.file(std::string(c.filter) + std::to_string(c.w) + ".rgba");
    const std::string command =
        rtl::Format("%s '%s' -crop %dx%d+%d+%d +repage -filter %s -resize '%dx%d!' -depth 8 'rgba:%s' 2>&1", tool.c_str(),
                    png.c_str(), crop.Width(), crop.Height(), crop.Left, crop.Top, c.filter, c.w, c.h, raw.c_str());
    std::string output;
    ASSERT_TRUE(test::RunCommand(command, output)) << command << "\n" << output;
    const std::vector<uint8_t> expected = test::ReadFileBytes(raw);
    ASSERT_EQ(expected.size(), size_t(c.w) * c.h * 4) << command;

    TBitmap32 ours;
    SetBitmapResampler(ours, c.quality);
    CropBitmapToSize(picture, ours, crop, c.w, c.h);
    const Difference d = compare(ours, expected);
    EXPECT_LE(d.mean, c.meanTolerance) << c.filter << " " << c.w << "x" << c.h;
    EXPECT_LE(d.max, c.maxTolerance) << c.filter << " " << c.w << "x" << c.h;
    std::printf("%s %dx%d: mean %.3f, max %d\n", c.filter, c.w, c.h, d.mean, d.max);
  }
}

}  // namespace
}  // namespace vistrel
