// A control that scrolls a virtual box of any pixel size inside its client area. It holds no
// child windows: a descendant paints the visible part of the box and hears of every change of
// the scroll position through DoUpdateScrollPosition. Scroll bar ranges are scaled down for boxes
// above 30000 pixels, the most a scroll bar message can carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/Controls.h"

namespace vistrel {

enum class TsdBoxPlacement { bpCenter, bpLeftTop };
enum class TsdWarnStyle { wsInfo, wsHint, wsWarn, wsFail };

class TsdVirtualScrollBox : public vcl::TCustomControl {
 public:
  TsdVirtualScrollBox();
  ~TsdVirtualScrollBox() override;

  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value);
  vcl::TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(vcl::TBorderStyle value);
  // A single border is a sunken edge of two pixels.
  int32_t GetBorderWidth() const override { return FBorderStyle == vcl::TBorderStyle::bsSingle ? 2 : 0; }
  TsdBoxPlacement GetBoxPlacement() const { return FBoxPlacement; }
  void SetBoxPlacement(TsdBoxPlacement value);
  // Pixels per line step of a scroll bar.
  int32_t GetIncrement() const { return FIncrement; }
  void SetIncrement(int32_t value) { FIncrement = value; }
  // Follow the thumb while it is dragged.
  bool GetTracking() const { return FTracking; }
  void SetTracking(bool value) { FTracking = value; }

  // Client position of the box origin, negated: box x = client x + ScrollLeft.
  int32_t GetScrollLeft() const { return FScrollLeft; }
  int32_t GetScrollTop() const { return FScrollTop; }
  // Size of the virtual box in pixels.
  int32_t GetScrollWidth() const { return FScrollWidth; }
  int32_t GetScrollHeight() const { return FScrollHeight; }
  // Box pixels to scroll bar units.
  float GetScrollScale() const { return FScrollScale; }

  // The state of a scroll bar as the host should show it (an empty range hides it).
  const vcl::TScrollInfo& GetScrollInfo(vcl::TScrollBarKind kind) const {
    return kind == vcl::TScrollBarKind::sbHorizontal ? FHorzBar : FVertBar;
  }

  virtual void DoUpdateScrollPosition();
  virtual void ScrollBy(int32_t deltaX, int32_t deltaY);
  virtual void SetScrollBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  // Box coordinates of a client point; false (and (0, 0) for an empty box) outside the box.
  bool ClientToBox(int32_t x, int32_t y, int32_t& boxX, int32_t& boxY) const;
  void DoDebugOut(TsdVirtualScrollBox* sender, TsdWarnStyle warnStyle, const std::string& message);
  // Removes both scroll bars (an all-zero range), as when the page is zoomed into the client.
  void HideScrollBars();

  // A scroll bar message from the host: code and, for the thumb codes, the bar position.
  void ScrollMessage(vcl::TScrollBarKind kind, vcl::TScrollCode code, int32_t position);

  std::function<void(TsdVirtualScrollBox* sender)> OnUpdateScrollPosition;
  std::function<void(TsdVirtualScrollBox* sender, vcl::TCanvas& canvas)> OnPaint;
  std::function<void(TsdVirtualScrollBox* sender, TsdWarnStyle warnStyle, const std::string& message)>
      OnDebugOut;

 protected:
  void Paint() override;
  void Resize() override;
  void UpdateScrollBars();

 private:
  int32_t ClampScroll(int32_t pos, int32_t extent, int32_t client) const;
  void SetBar(vcl::TScrollBarKind kind, int32_t max, int32_t page, int32_t pos);
  void SetBarPos(vcl::TScrollBarKind kind, int32_t pos);

  bool FAutoScroll = true;
  vcl::TBorderStyle FBorderStyle = vcl::TBorderStyle::bsSingle;
  TsdBoxPlacement FBoxPlacement = TsdBoxPlacement::bpCenter;
  int32_t FScrollLeft = 0;
  int32_t FScrollTop = 0;
  int32_t FScrollWidth = 0;
  int32_t FScrollHeight = 0;
  float FScrollScale = 1.0f;
  bool FTracking = true;
  int32_t FIncrement = 9;
  vcl::TScrollInfo FHorzBar;
  vcl::TScrollInfo FVertBar;
};

}  // namespace vistrel
