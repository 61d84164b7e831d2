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

// The window-height rule of the left panel and the contacts panel, run when a property frame's
// scroll box resizes: at most 740 pixels high with the left panel 275 wide, the narrow layout;
// at least 740 high with it 295 wide, the wide one; otherwise nothing changes.
inline constexpr int32_t kContactsRuleHeight = 740;
inline constexpr int32_t kLeftPanelWide = 275;   // pnlLeft of the wide layout
inline constexpr int32_t kLeftPanelNarrow = 295;  // pnlLeft of the narrow layout

struct TContactsPanelLayout {
  bool Changed = false;
  bool Narrow = false;            // the frame's vertical scroll bar is shown
  int32_t LeftPanelWidth = 0;     // pnlLeft
  int32_t PanelWidth = 0;         // Panel3 (pnlDocument changes by the same amount)
  int32_t PanelDelta = 0;         // -20 narrow, +20 wide
  int32_t EditWidth = 0;          // sDBEdit1 to sDBEdit14
  int32_t Edit15Width = 0;        // sDBEdit15
  int32_t LabelLeft = 0;          // sLabel10 to sLabel16
  int32_t RightEditLeft = 0;      // sDBEdit6 to sDBEdit10, sDBEdit13, sDBEdit14
  int32_t NavigatorLeft = 0;      // sDBNavigator1
  int32_t NavigatorWidth = 0;
};

// For a window windowHeight pixels high whose left panel is leftPanelWidth and contacts panel
// panelWidth pixels wide; each value rounded to the nearest integer, halves to even.
TContactsPanelLayout ContactsPanelLayoutFor(int32_t windowHeight, int32_t leftPanelWidth, int32_t panelWidth);

}  // namespace vistrel::app
