// The guide lines of a page: horizontal and vertical lines in page millimetres, hit-tested with a
// quarter-millimetre tolerance and drawn with an exclusive-or pen, so that drawing a guide twice
// restores the pixels under it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gr32/GR32Types.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

namespace vcl {
class TCanvas;
}
class TdtpPage;

// A guide is horizontal when both y values are equal, vertical otherwise.
struct TdtpGuide {
  gr32::TFloatPoint StartPoint;
  gr32::TFloatPoint EndPoint;
  bool IsHorizontal() const { return StartPoint.Y == EndPoint.Y; }
};

// Each of red, green and blue becomes 255 when it is 128 or less, else 0 (system colours resolved).
vcl::TColor XorGuideColor(vcl::TColor color);

class TdtpPageGuides {
 public:
  // owner is the page whose paint transform places the guides; it may be nil (not owned).
  explicit TdtpPageGuides(TdtpPage* owner);
  virtual ~TdtpPageGuides();
  TdtpPageGuides(const TdtpPageGuides&) = delete;
  TdtpPageGuides& operator=(const TdtpPageGuides&) = delete;

  int32_t GetGuideCount() const { return static_cast<int32_t>(FGuides.size()); }
  // Read: the colour the guides show; the field holds its complement for the exclusive-or pen.
  vcl::TColor GetGuideColor() const { return XorGuideColor(FGuideColor); }
  void SetGuideColor(vcl::TColor value) { FGuideColor = XorGuideColor(value); }
  // The stored complement.
  vcl::TColor GetPenColor() const { return FGuideColor; }

  // Appends a guide at the origin, horizontal or vertical; answers its index.
  int32_t AddGuide(bool horizontalDirection);
  TdtpGuide* GuideByIndex(int32_t index) const;
  // The first guide within 0.25 mm of the point (mm); nil and index -1 when none is hit.
  TdtpGuide* GuideByPoint(gr32::TFloatPoint point, int32_t& index) const;
  void DeleteAllGuides();
  void DeleteGuideByIndex(int32_t index);
  void DeleteGuide(TdtpGuide* guide);
  // Every vertical guide ends at pageHeight, every horizontal one at pageWidth.
  void UpdateAllGuides(float pageWidth, float pageHeight);
  void UpdateGuide(TdtpGuide* guide, gr32::TFloatPoint startPoint, gr32::TFloatPoint endPoint);
  void UpdateGuideByIndex(int32_t index, gr32::TFloatPoint startPoint, gr32::TFloatPoint endPoint);

  // Drawing through the owner page's paint transform; EdtpError "Page must be assigned" without one.
  virtual void PaintAllGuides(vcl::TCanvas& canvas);
  void PaintGuideByIndex(vcl::TCanvas& canvas, int32_t index);
  void PaintGuide(vcl::TCanvas& canvas, const TdtpGuide* guide);
  void PaintDraggedGuide(vcl::TCanvas& canvas, const TdtpGuide* guide);
  // rtl::EListError for an index outside the list.
  void PaintDraggedGuideByIndex(vcl::TCanvas& canvas, int32_t index);

 private:
  std::vector<std::unique_ptr<TdtpGuide>> FGuides;
  TdtpPage* FOwnerPage;
  vcl::TColor FGuideColor;
};

}  // namespace vistrel
