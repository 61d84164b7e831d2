/*
 * Keeps the guide lines of a page, finds the one near a point and draws them with an exclusive-or
 * pen. Guides stay in page millimetres and become pixels only in PaintGuide, where all the
 * painting calls end. A new guide has almost no length until UpdateAllGuides or UpdateGuide sets
 * its end, so one of these has to follow AddGuide before the line spans the page.
 */
#include "docengine/model/dtpGuides.h"

#include <algorithm>

#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

constexpr float cGuideTolerance = 0.25f;

}  // namespace

// Red (0x0000FF) gives 0xFFFF00: its red byte is above 128 and becomes 0, the other two become
// 255. Drawn exclusive-or over white, that pen shows red again. Since channels end up as 0 or 255,
// a mid-tone does not survive SetGuideColor and GetGuideColor: 0x808080 reads back as black.
vcl::TColor XorGuideColor(vcl::TColor color) {
  const auto c = static_cast<uint32_t>(vcl::ColorToRGB(color));
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    if (((c >> shift) & 0xFF) <= 128) out |= 0xFFu << shift;
  return static_cast<vcl::TColor>(out);
}

TdtpPageGuides::TdtpPageGuides(TdtpPage* owner) : FOwnerPage(owner), FGuideColor(XorGuideColor(vcl::clRed)) {}

TdtpPageGuides::~TdtpPageGuides() = default;

int32_t TdtpPageGuides::AddGuide(bool horizontalDirection) {
  auto g = std::make_unique<TdtpGuide>();
  g->StartPoint = {0, 0};
  // The tiny offset fixes the direction. With both ends at the origin, IsHorizontal would hold for
  // a vertical guide too, and UpdateAllGuides would then stretch it along the wrong axis.
  g->EndPoint = horizontalDirection ? gr32::TFloatPoint{-0.001f, 0} : gr32::TFloatPoint{0, -0.001f};
  FGuides.push_back(std::move(g));
  return GetGuideCount() - 1;
}

TdtpGuide* TdtpPageGuides::GuideByIndex(int32_t index) const {
  return index >= 0 && index < GetGuideCount() ? FGuides[static_cast<size_t>(index)].get() : nullptr;
}

TdtpGuide* TdtpPageGuides::GuideByPoint(gr32::TFloatPoint p, int32_t& index) const {
  const float t = cGuideTolerance;
  for (int32_t i = 0; i < GetGuideCount(); ++i) {
    const TdtpGuide& g = *FGuides[static_cast<size_t>(i)];
    bool hit = false;
    // The limits are strict: a vertical guide at x = 10 is hit at 9.8 but not at 9.75. The span
    // test expects the start to be the smaller end, and a slanted guide matches neither branch.
    if (g.StartPoint.X == g.EndPoint.X) {
      const float x = g.StartPoint.X;
      hit = x - t < p.X && p.X < x + t && g.StartPoint.Y - t < p.Y && p.Y < g.EndPoint.Y + t;
    } else if (g.StartPoint.Y == g.EndPoint.Y) {
      const float y = g.StartPoint.Y;
      hit = y - t < p.Y && p.Y < y + t && g.StartPoint.X - t < p.X && p.X < g.EndPoint.X + t;
    }
    if (hit) {
      index = i;
      return FGuides[static_cast<size_t>(i)].get();
    }
  }
  index = -1;
  return nullptr;
}

void TdtpPageGuides::DeleteAllGuides() {
  while (!FGuides.empty()) FGuides.pop_back();
}

void TdtpPageGuides::DeleteGuideByIndex(int32_t index) {
  // Later guides move down one index, while pointers to them stay valid because each guide is
  // allocated on its own.
  if (index >= 0 && index < GetGuideCount()) FGuides.erase(FGuides.begin() + index);
}

void TdtpPageGuides::DeleteGuide(TdtpGuide* guide) {
  if (!guide) return;
  // Compares addresses only, so a pointer that is not in the list removes nothing.
  FGuides.erase(
      std::remove_if(FGuides.begin(), FGuides.end(), [&](const auto& g) { return g.get() == guide; }),
      FGuides.end());
}

void TdtpPageGuides::UpdateAllGuides(float pageWidth, float pageHeight) {
  for (const auto& g : FGuides) {
    if (g->IsHorizontal())
      g->EndPoint.X = pageWidth;
    else
      g->EndPoint.Y = pageHeight;
  }
}

void TdtpPageGuides::UpdateGuide(TdtpGuide* guide, gr32::TFloatPoint startPoint, gr32::TFloatPoint endPoint) {
  if (!guide) return;
  guide->StartPoint = startPoint;
  guide->EndPoint = endPoint;
}

void TdtpPageGuides::UpdateGuideByIndex(int32_t index, gr32::TFloatPoint startPoint,
                                        gr32::TFloatPoint endPoint) {
  UpdateGuide(GuideByIndex(index), startPoint, endPoint);
}

void TdtpPageGuides::PaintAllGuides(vcl::TCanvas& canvas) {
  for (int32_t i = 0; i < GetGuideCount(); ++i) PaintGuideByIndex(canvas, i);
}

void TdtpPageGuides::PaintGuideByIndex(vcl::TCanvas& canvas, int32_t index) {
  if (TdtpGuide* g = GuideByIndex(index)) PaintGuide(canvas, g);
}

void TdtpPageGuides::PaintGuide(vcl::TCanvas& canvas, const TdtpGuide* guide) {
  if (!guide) return;
  if (!FOwnerPage) throw EdtpError("Page must be assigned");
  vcl::TPen& pen = canvas.GetPen();
  pen.SetColor(FGuideColor);
  pen.SetStyle(vcl::psSolid);
  pen.SetWidth(1);
  // The canvas keeps this mode afterwards; later drawing that should not be exclusive-or has to
  // set its own.
  pen.SetMode(vcl::pmXor);
  const gr32::TPoint a = FOwnerPage->ShapeToPoint(guide->StartPoint);
  const gr32::TPoint b = FOwnerPage->ShapeToPoint(guide->EndPoint);
  canvas.MoveTo(a.X, a.Y);
  canvas.LineTo(b.X, b.Y);
}

void TdtpPageGuides::PaintDraggedGuide(vcl::TCanvas& canvas, const TdtpGuide* guide) {
  PaintGuide(canvas, guide);
}

void TdtpPageGuides::PaintDraggedGuideByIndex(vcl::TCanvas& canvas, int32_t index) {
  TdtpGuide* g = GuideByIndex(index);
  // Stricter than PaintGuideByIndex, which passes over an unknown index silently.
  if (!g) throw rtl::EListError(rtl::Format("List index out of bounds (%d)", index));
  PaintDraggedGuide(canvas, g);
}

}  // namespace vistrel
