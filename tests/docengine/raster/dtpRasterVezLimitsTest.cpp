// test-label: limits
// VEZ writes only what its reader opens again: a picture beyond the reader's sides is refused at
// once, before any plane is made, and the stream keeps nothing of it.
#include <gtest/gtest.h>

#include "docengine/raster/dtpRasterVez.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"
#include "tests/docengine/ShapeTestHelpers.h"

namespace vistrel {
namespace {

TEST(VezLimits, APictureTheReaderWouldRefuseIsNotWritten) {
  for (auto [w, h] : {std::pair{imaging::kMaxImageSide + 1, 1}, std::pair{1, imaging::kMaxImageSide + 1}}) {
    gr32::TBitmap32 wide(w, h);
    rtl::TMemoryStream s;
    EXPECT_EQ(test::errorOf([&] { TVezImage().SaveImageToStream(s, wide); }),
              "Picture too large to store (" + std::to_string(w) + " x " + std::to_string(h) + ")");
    EXPECT_EQ(s.GetSize(), 0);
  }
  // The largest side the reader takes still goes through.
  gr32::TBitmap32 edge(imaging::kMaxImageSide, 1);
  edge.Clear(0xFF336699);
  rtl::TMemoryStream s;
  TVezImage().SaveImageToStream(s, edge);
  s.SetPosition(0);
  gr32::TBitmap32 back;
  TVezImage().LoadImageFromStream(s, back, {0, 0}, 0, 0, 0, 0);
  EXPECT_EQ(back.GetWidth(), imaging::kMaxImageSide);
  EXPECT_EQ(back.GetPixel(100, 0), 0xFF336699u);
}

}  // namespace
}  // namespace vistrel
