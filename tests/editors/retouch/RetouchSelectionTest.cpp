// test-label: retouch
// The retouch selection: the magic wand's contiguous and global modes and tolerance, invert,
// deselect and feather, and the selection operations' bounds.
#include <gtest/gtest.h>

#include "editors/retouch/RetouchSelection.h"

namespace vistrel::editors {
namespace {

using namespace gr32;

int32_t selected(const TRetouchSelection& s) {
  int32_t n = 0;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) n += s.At(x, y) == 255;
  return n;
}

// Two red squares of 10 x 10 apart on white, a ring of near-red around the left one.
void twoRegions(TBitmap32& b) {
  b.SetSize(60, 30);
  b.Clear(clWhite32);
  b.FillRect(4, 4, 20, 20, Color32(230, 20, 20));  // the ring: 16 x 16 less the square
  b.FillRect(7, 7, 17, 17, Color32(255, 0, 0));
  b.FillRect(40, 10, 50, 20, Color32(255, 0, 0));
}

TEST(RetouchSelection, TheMagicWandContiguousAndGlobal) {
  TBitmap32 picture;
  twoRegions(picture);
  TRetouchSelection s;
  s.SetSize(60, 30);
  s.Tolerance = 0;
  struct Case {
    bool contiguous;
    int32_t tolerance;
    int32_t count;
    TRect bounds;
  };
  for (const Case c : {Case{true, 0, 100, {7, 7, 17, 17}},
                       {false, 0, 200, {7, 7, 50, 20}},
                       {true, 20, 256, {4, 4, 20, 20}},  // 25 of 255 levels lie within 20 %
                       {false, 20, 356, {4, 4, 50, 20}},
                       {true, 100, 1800, {0, 0, 60, 30}}}) {
    s.Contiguous = c.contiguous;
    s.Tolerance = c.tolerance;
    s.MagicWand(picture, {10, 10});
    EXPECT_EQ(selected(s), c.count) << c.contiguous << " " << c.tolerance;
    EXPECT_EQ(s.Bounds(), c.bounds) << c.contiguous << " " << c.tolerance;
  }
  s.MagicWand(picture, {-1, 3});  // off the picture: no selection
  EXPECT_FALSE(s.HasSelection());
}

TEST(RetouchSelection, TheWandFollowsWindingRegionsThroughEdgeNeighboursOnly) {
  TBitmap32 picture(9, 9);
  picture.Clear(clWhite32);
  // A spiral of black, and a black pixel touching it only by a corner.
  for (const TPoint p :
       {TPoint{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {4, 4}, {3, 4}, {3, 3}, {6, 5}})
    picture.SetPixel(p.X, p.Y, clBlack32);
  TRetouchSelection s;
  s.SetSize(9, 9);
  s.MagicWand(picture, {3, 3});
  EXPECT_EQ(selected(s), 11);
  EXPECT_EQ(s.At(6, 5), 0);
}

TEST(RetouchSelection, InvertDeselectAndFeather) {
  TRetouchSelection s;
  s.SetSize(40, 40);
  s.Rectangle({10, 10, 30, 30});
  EXPECT_EQ(selected(s), 400);
  s.Invert();
  EXPECT_EQ(selected(s), 1200);
  EXPECT_EQ(s.Bounds(), (TRect{0, 0, 40, 40}));
  s.Invert();
  s.FeatherBy(2);
  EXPECT_EQ(s.At(20, 20), 255);  // deep inside
  EXPECT_GT(s.At(10, 20), 0);    // the edge softened
  EXPECT_LT(s.At(10, 20), 255);
  EXPECT_GT(s.At(8, 20), 0);  // reaching out ...
  EXPECT_EQ(s.At(5, 20), 0);  // ... two radii at most
  EXPECT_EQ(s.Bounds(), (TRect{6, 6, 34, 34}));
  s.Deselect();
  EXPECT_FALSE(s.HasSelection());
  EXPECT_EQ(selected(s), 0);
  s.Rectangle({50, 50, 60, 60});  // wholly off: nothing
  EXPECT_FALSE(s.HasSelection());
}

}  // namespace
}  // namespace vistrel::editors
