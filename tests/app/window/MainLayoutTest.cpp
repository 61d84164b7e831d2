// test-label: shell
#include "app/window/MainLayout.h"

#include <gtest/gtest.h>

namespace vistrel::app {
namespace {

TEST(MainLayout, FollowsTheWindowSize) {
  struct TCase {
    int32_t width, height;
    bool compact, printTool, printButton, calendar;
    int32_t image, bar, buttonHeight, buttonWidth;
  };
  const TCase cases[] = {
      {815, 578, true, true, false, false, 20, 37, 28, 37},     // the smallest window
      {816, 900, true, false, true, true, 20, 37, 28, 37},      // narrow: compact, print button
      {1000, 700, true, false, true, false, 20, 37, 28, 37},    // compact, 37 high
      {1020, 900, true, false, true, true, 20, 37, 28, 37},     // 1020 wide is still compact
      {1021, 750, true, false, true, false, 20, 37, 28, 37},    // 750 high is still compact
      {1021, 751, false, true, false, true, 24, 47, 38, 48},    // full layout, up to 1030: tool button
      {1030, 900, false, true, false, true, 24, 47, 38, 48},
      {1031, 900, false, false, true, true, 24, 47, 38, 48},    // above 1030: print button
      {1920, 1080, false, false, true, true, 24, 47, 38, 48},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const TMainLayout l = MainLayoutFor(c.width, c.height, 400);
    EXPECT_EQ(l.Compact, c.compact);
    EXPECT_EQ(l.PrintToolButtonVisible, c.printTool);
    EXPECT_EQ(l.PrintButtonVisible, c.printButton);
    EXPECT_EQ(l.CalendarButtonVisible, c.calendar);
    EXPECT_EQ(l.ImageSize, c.image);
    EXPECT_EQ(l.BarHeight, c.bar);
    EXPECT_EQ(l.ButtonHeight, c.buttonHeight);
    EXPECT_EQ(l.ButtonWidth, c.buttonWidth);
  }
}

TEST(MainLayout, InsertButtonsGrowWithTheirPanelUpToACap) {
  // h = (panel / 280 + 1) x 32, at most 88, rounded; the buttons are h - 32 high.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {140, 16}, {280, 32}, {420, 48}, {490, 56}, {100, 11}, {770, 56}, {2000, 56}, {-5, 0},
  };
  for (const auto& [panel, height] : cases)
    EXPECT_EQ(MainLayoutFor(1280, 1024, panel).InsertButtonHeight, height) << panel;
  EXPECT_EQ(MainLayoutFor(1280, 1024, 400).InsertButtonSpacing, 2);
}

}  // namespace
}  // namespace vistrel::app
