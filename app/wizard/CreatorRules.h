// The card creator's small rules that need neither the window nor its state: the size text of
// step 2, the name a design without a format gets, the step caption and the preview's frame.
// No toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gr32/GR32Types.h"

namespace vistrel::app {

// The creator's pages and its preview's places.
inline constexpr int32_t kCreatorLastIndex = 3;
inline constexpr float kCreatorPreviewWidthMm = 90.0f, kCreatorPreviewHeightMm = 50.8f;
inline constexpr uint32_t kCreatorPreviewColor = 0x606060;
inline constexpr int32_t kCreatorPreviewDpi = 300;
struct TCreatorPreviewPlace {
  int32_t Left, Width, Height;
};
// The preview on step index step (0 based; on the first it is hidden).
TCreatorPreviewPlace CreatorPreviewPlace(int32_t step);

// The size text of a "data2" row: "90mm x 50mm" for UNITS "mm" (2 decimals), else inches
// (3 decimals, each followed by '"', " x " between); the vendor "Standard" adds "  ( PAPER )".
// Halves round to even; separator is the system's decimal separator.
std::string CreatorSizeText(double docW, double docH, const std::string& units, const std::string& vendor,
                            const std::string& paper, char separator = '.');

// The format name a design without one is shown with: "Standard " + width + "x" + height, each
// in decimals places (halves to even), with every "." made ",", as the main window names it and
// as the designs it saves carry it.
std::string StandardFormatName(double widthMm, double heightMm, int32_t decimals);

// "strStepDisplay" with two blanks after it, formatted with step + 1 and lastIndex + 1.
std::string CreatorStepCaption(int32_t step, int32_t lastIndex);

// The grey frame around the page: the pen width and the rectangle its centre line follows (half
// a pen outside the page's canvas edges).
struct TPreviewFrame {
  int32_t Pen = 0;
  gr32::TRect Line{};
};
TPreviewFrame CreatorPreviewFrame(const gr32::TRect& pageRect, float pageWidthMm);

}  // namespace vistrel::app
