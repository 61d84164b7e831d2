// The main window's adaptive layout: what its size makes of the tool bar and of the left insert
// panel. No toolkit; the window applies the parts it has.
#pragma once

#include <cstdint>

namespace vistrel::app {

// The form's smallest client size in pixels.
inline constexpr int32_t MainMinWidth = 815;
inline constexpr int32_t MainMinHeight = 578;

struct TMainLayout {
  bool Compact = false;            // at most 750 high or at most 1020 wide
  bool PrintToolButtonVisible = false;  // ToolButton21
  bool PrintButtonVisible = false;      // sprintbuton
  int32_t ImageSize = 24;          // tool bar images, square
  int32_t BarHeight = 47;          // sPanel2 and ToolBar1
  int32_t ButtonHeight = 38;
  int32_t ButtonWidth = 48;
  bool CalendarButtonVisible = false;  // slmen7
  int32_t InsertButtonHeight = 0;  // slmen1 to slmen7
  int32_t InsertButtonSpacing = 2;
};

// The layout for a window of width x height pixels whose left insert panel is panelHeight high.
TMainLayout MainLayoutFor(int32_t width, int32_t height, int32_t panelHeight);

}  // namespace vistrel::app
