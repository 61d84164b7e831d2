// The document control's page view: the mapping between millimetres and screen pixels, painting
// through the paint buffer, zoom, the scroll area, the rulers, the wheel and hot-zone scrolling.
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/view/dtpRsRuler.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

int32_t roundPx(double v) { return RoundPixel(v); }

// A scale the view can use.
bool usableScale(double dpm) { return std::isfinite(dpm) && dpm > 0; }

// Holds a flag raised for a scope.
class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

TRect TdtpDocument::DocRectToScreen(TFloatPoint origin, TFloatPoint delta) const {
  const TFloatPoint a = DocToScreen(origin);
  const TFloatPoint b = DocToScreen(TFloatPoint{origin.X + delta.X, origin.Y + delta.Y});
  return TRect{roundPx(a.X), roundPx(a.Y), roundPx(b.X), roundPx(b.Y)};
}

// --- scroll area and position -----------------------------------------------------------------------

void TdtpDocument::AdjustScrollArea() {
  if (FIsAdjusting) return;
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  TFlagGuard adjusting(FIsAdjusting);
  const double dpm = FScreenDpm;
  if (FViewStyle == vsPrintLayout) {
    const TFloatRect r = page->ParentRect(true);
    SetScrollBounds(0, 0, roundPx((r.Right - r.Left) * dpm + 20), roundPx((r.Bottom - r.Top) * dpm + 20));
    // Ten pixels of the scroll area around the page.
    page->AdjustLeftTop(static_cast<float>(10 / dpm), static_cast<float>(10 / dpm));
  } else {
    const TFloatRect r = page->ParentRect(false);
    SetScrollBounds(0, 0, roundPx((r.Right - r.Left) * dpm), roundPx((r.Bottom - r.Top) * dpm));
    page->AdjustLeftTop(0, 0);
  }
  // The scroll change told the rulers of the page where it was before.
  UpdateRulers();
}

void TdtpDocument::DoUpdateScrollPosition() {
  FWindowLeft = static_cast<float>(GetScrollLeft() / static_cast<double>(FScreenDpm));
  FWindowTop = static_cast<float>(GetScrollTop() / static_cast<double>(FScreenDpm));
  UpdateRulers();
  if (TdtpPage* page = GetCurrentPage()) page->Invalidate();
  TsdBufferScrollbox::DoUpdateScrollPosition();
}

void TdtpDocument::UpdateRulers() {
  if (FConnectingPageToRulers) return;
  TdtpPage* page = GetCurrentPage();
  if (!page || (!FRulerTop && !FRulerLeft && !FRulerCorner)) return;
  // The rulers line up with the window's outer edge, outside its border.
  const int32_t edge = -GetBorderWidth();
  const TFloatPoint p = page->ScreenToShape(TPoint{edge, edge});
  if (FRulerTop) {
    FRulerTop->SetUnits(FRulerUnits);
    FRulerTop->SetOffset(static_cast<double>(FScreenDpm) * p.X);
    FRulerTop->SetScreenDpm(FScreenDpm);
  }
  if (FRulerLeft) {
    FRulerLeft->SetUnits(FRulerUnits);
    FRulerLeft->SetOffset(static_cast<double>(FScreenDpm) * p.Y);
    FRulerLeft->SetScreenDpm(FScreenDpm);
  }
  if (FRulerCorner) FRulerCorner->SetUnits(FRulerUnits);
}

void TdtpDocument::attachRuler(TdtpRsRuler*& slot, TdtpRsRuler* value) {
  if (value == slot) return;
  if (slot) slot->OnRulerEvent = nullptr;
  slot = value;
  // A ruler attached later pulls guides onto the page shown now.
  if (TdtpPage* page = GetCurrentPage()) ConnectPageToRulers(page, true);
  UpdateRulers();
}

void TdtpDocument::SetRulerTop(TdtpRsRuler* value) { attachRuler(FRulerTop, value); }

void TdtpDocument::SetRulerLeft(TdtpRsRuler* value) { attachRuler(FRulerLeft, value); }

void TdtpDocument::SetRulerCorner(TdtpRsRulerCorner* value) {
  if (value == FRulerCorner) return;
  FRulerCorner = value;
  UpdateRulers();
}

void TdtpDocument::SetRulerUnits(TRulerUnit value) {
  if (value == FRulerUnits) return;
  FRulerUnits = value;
  UpdateRulers();
}

// --- zoom ---------------------------------------------------------------------------------------------

void TdtpDocument::ZoomIn() {
  if (FZoomPercent >= 400) return;
  FZoomPercent = static_cast<float>(FZoomPercent * 1.1);
  ZoomBy(1.1f);
}

void TdtpDocument::ZoomOut() {
  if (FZoomPercent <= 25) return;
  FZoomPercent = static_cast<float>(FZoomPercent / 1.1);
  ZoomBy(0.90909094f);
}

void TdtpDocument::ZoomBy(float factor) {
  const double f = factor;
  const double w = GetClientWidth(), h = GetClientHeight();
  const int32_t sl = GetScrollLeft(), st = GetScrollTop();
  const double sw = GetScrollWidth(), sh = GetScrollHeight();
  SetScreenDpm(static_cast<float>(f * FScreenDpm));
  double left = 0, top = 0;
  if (sl != 0 || st != 0) {
    // The point at the centre of the view stays there.
    left = (w * 0.5 + sl) * f - w * 0.5;
    top = (h * 0.5 + st) * f - h * 0.5;
  }
  SetScrollBounds(roundPx(left), roundPx(top), roundPx(f * sw), roundPx(f * sh));
  // An unchanged position announces nothing, yet it now stands for other millimetres.
  FWindowLeft = static_cast<float>(GetScrollLeft() / static_cast<double>(FScreenDpm));
  FWindowTop = static_cast<float>(GetScrollTop() / static_cast<double>(FScreenDpm));
  Invalidate();
  UpdateRulers();
}

void TdtpDocument::ZoomPage() {
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  const double m = FViewStyle == vsPrintLayout ? 23 : 1;
  double w = 0;
  // The second pass sees the client without the scroll bars the first one may have changed.
  for (int pass = 0; pass < 2; ++pass) {
    HideScrollBars();
    w = GetClientWidth();
    const double h = GetClientHeight();
    const double dpm = std::min((h - m) / page->GetDocHeight(), (w - m) / page->GetDocWidth());
    if (usableScale(dpm)) SetScreenDpm(static_cast<float>(dpm));
    AdjustScrollArea();
  }
  const double percent = page->GetDocWidth() * static_cast<double>(FScreenDpm) / (w - m) * 100;
  if (page->GetDocWidth() > 0 && w - m > 0 && std::isfinite(percent))
    FZoomPercent = static_cast<float>(percent);
}

void TdtpDocument::FitPageWidth() {
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  const bool layout = FViewStyle == vsPrintLayout;
  const double m = layout ? 22 : 2;
  const double pageWidth = layout ? page->GetCurbedWidth() : page->GetDocWidth();
  auto fit = [&](double clientWidth) {
    const double dpm = (clientWidth - m) / pageWidth;
    if (usableScale(dpm)) SetScreenDpm(static_cast<float>(dpm));
    AdjustScrollArea();
  };
  HideScrollBars();
  const int32_t w = GetClientWidth();
  fit(w);
  // A vertical scroll bar that appeared narrows the client: once more with its width.
  if (GetClientWidth() < w) fit(GetClientWidth());
}

void TdtpDocument::ZoomWidth() {
  SetZoomPercent(100);
  FitPageWidth();
}

void TdtpDocument::ColorChanged() {
  for (const auto& page : FPages) page->SetIsThumbnailModified(true);
}

void TdtpDocument::Resize() {
  if (GetWidth() != FPrevWidth) {
    FPrevWidth = GetWidth();
    if (FAutoWidth && FZoomPercent == 100) SetZoomPercent(FZoomPercent);
  }
  TsdBufferScrollbox::Resize();
}

// --- painting -----------------------------------------------------------------------------------------

void TdtpDocument::Paint() {
  if (GetIsPrinting() || FIsLoading) return;
  vcl::TCanvas& canvas = GetCanvas();
  PaintPage(canvas);
  PaintSelectionBorders(canvas);
}

void TdtpDocument::PaintPage(vcl::TCanvas& canvas) {
  const TRect clip = canvas.GetClipRect();
  const int32_t cw = clip.Right - clip.Left, ch = clip.Bottom - clip.Top;
  if (cw <= 0 || ch <= 0) return;
  gr32::TBitmap32* target = canvas.GetBitmap();
  if (!target) return;
  const gr32::TColor32 background = gr32::SetAlpha(gr32::Color32(GetColor()), 255);
  TdtpPage* page = GetCurrentPage();
  if (!page) {
    target->FillRectS(clip, background);
    return;
  }
  TdtpClipScratch scratch;  // released with the paint, as the paint buffer is
  TDeviceContext device;
  device.ClipScratch = &scratch;
  device.DeviceType = dtScreen;
  device.ActualDpm = FScreenDpm;
  device.CacheDpm = FRenderDpm;
  device.Quality = FQuality;
  device.Background = gr32::SetAlpha(gr32::Color32(page->GetPageColor()), 255);
  device.DropCacheAfterRender = false;
  device.ForceResolution = false;

  // Effects of the page may run row workers: neither bitmap may change size under them.
  target->Lock();
  gr32::TBitmap32& buffer = GetBuffer();
  // A paint of the whole window is composed in the window's bitmap itself, in the buffer's modes,
  // which spares the buffer's fresh pages and the copy; a part of it goes through the buffer.
  const bool direct = clip == target->GetBoundsRect() && target->GetClipRect() == clip &&
                      target->GetWindowTop() == 0 && target->GetWindowBottom() == ch &&
                      target->GetMasterAlpha() == buffer.GetMasterAlpha() &&
                      target->GetOuterColor() == buffer.GetOuterColor();
  gr32::TBitmap32& composed = direct ? *target : buffer;
  const gr32::TDrawMode drawMode = composed.GetDrawMode();
  const gr32::TCombineMode combineMode = composed.GetCombineMode();
  {
    gr32::TBitmap32UpdateGuard update(composed);
    if (direct) {
      composed.SetDrawMode(buffer.GetDrawMode());
      composed.SetCombineMode(buffer.GetCombineMode());
    } else {
      buffer.Lock();
      buffer.SetSize(cw, ch);
    }
    composed.Clear(background);
    const TFloatPoint a =
        ScreenToDoc(TFloatPoint{static_cast<float>(clip.Left), static_cast<float>(clip.Top)});
    const TFloatPoint b =
        ScreenToDoc(TFloatPoint{static_cast<float>(clip.Right), static_cast<float>(clip.Bottom)});
    const auto restore = [&] {
      if (direct) {
        composed.SetDrawMode(drawMode);
        composed.SetCombineMode(combineMode);
      } else {
        buffer.Unlock();
      }
    };
    try {
      page->PaintTo(composed, TFloatRect{a.X, a.Y, b.X, b.Y}, device, false);
    } catch (...) {
      restore();
      target->Unlock();
      throw;
    }
    restore();
  }
  if (!direct) {
    // A plain copy, as the window system puts a bitmap onto a window.
    const int32_t x0 = std::max(clip.Left, 0), y0 = std::max(clip.Top, 0);
    const int32_t x1 = std::min(clip.Right, target->GetWidth()),
                  y1 = std::min(clip.Bottom, target->GetHeight());
    if (x1 > x0)
      for (int32_t y = y0; y < y1; ++y)
        std::memcpy(target->GetPixelPtr(x0, y), buffer.GetPixelPtr(x0 - clip.Left, y - clip.Top),
                    static_cast<size_t>(x1 - x0) * sizeof(gr32::TColor32));
    // The buffer holds no memory between paints.
    buffer.SetSize(0, 0);
  }
  target->Unlock();
  // The start-up cursor stays until the first page has been seen.
  if (vcl::GetScreenCursor() == vcl::crAppStart) SetWindowsCursor(GetCursor());
}

void TdtpDocument::PaintSelectionBorders(vcl::TCanvas& canvas) {
  if (FReadOnly) return;
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* shape = page->GetShapes(i);
    if (shape->GetSelected() && shape->GetAllowSelect()) shape->PaintSelectionBorder(canvas);
  }
  if (FState == vsEdit && FEditedShape && !FEditedShape->GetSelected())
    FEditedShape->PaintSelectionBorder(canvas);
}

void TdtpDocument::InvalidateShape(TdtpShape* shape) {
  if (!shape || !GetParent()) return;
  InvalidateRect(shape->HandlesBoundsRect(), false);
}

void TdtpDocument::InvalidateShapeRect(TdtpShape* shape, const TFloatRect& rect) {
  if (!shape || !GetParent()) return;
  const TFloatPoint corners[4] = {
      shape->ShapeToScreen({rect.Left, rect.Top}), shape->ShapeToScreen({rect.Right, rect.Top}),
      shape->ShapeToScreen({rect.Right, rect.Bottom}), shape->ShapeToScreen({rect.Left, rect.Bottom})};
  float minX = corners[0].X, maxX = corners[0].X, minY = corners[0].Y, maxY = corners[0].Y;
  for (const TFloatPoint& c : corners) {
    minX = std::min(minX, c.X);
    maxX = std::max(maxX, c.X);
    minY = std::min(minY, c.Y);
    maxY = std::max(maxY, c.Y);
  }
  InvalidateRect(TRect{roundPx(minX - 0.5), roundPx(minY - 0.5), roundPx(maxX + 0.5), roundPx(maxY + 0.5)},
                 false);
}

// --- wheel --------------------------------------------------------------------------------------------

bool TdtpDocument::DoMouseWheel(vcl::TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
  TsdBufferScrollbox::DoMouseWheel(shift, wheelDelta, mousePos);
  // A page-wise wheel setting answers a huge count: keep the motion bounded.
  const int32_t steps = 5 * std::clamp(GetWheelScrollLines(), 0, 100);
  const bool across = (shift & vcl::ssShift) != 0;
  for (int32_t i = 1; i <= steps; ++i) {
    // Towards the user 1, 2, ... pixels; away from the user -steps ... -1.
    const int32_t d = wheelDelta <= 0 ? i : i - steps - 1;
    if (across)
      ScrollBy(d, 0);
    else
      ScrollBy(0, d);
    Update();
  }
  return true;
}

// --- hot zones ----------------------------------------------------------------------------------------

uint32_t TdtpDocument::HotzoneTick() const { return rtl::GetTickCount(); }

void TdtpDocument::SetHotzoneScrolling(TdtpHZScrollingType v) {
  FHotzoneScrolling = v;
  if (v == hzsNoScroll) {
    FHotzoneTimer.reset();
    return;
  }
  if (FHotzoneTimer) return;
  FHotzoneActive = false;
  FHotzoneTimer = std::make_unique<vcl::TTimer>(*this);
  FHotzoneTimer->SetInterval(50);
  FHotzoneTimer->SetEnabled(true);
  FHotzoneTimer->OnTimer = [this](vcl::TTimer*) { HotzoneTimerTick(); };
}

void TdtpDocument::HotzoneTimerTick() {
  if (FHotzoneActive) HotzoneStep();
}

void TdtpDocument::HotzoneStep() {
  if (FState == vsInsert || FState == vsEdit) return;
  const uint32_t now = HotzoneTick();
  const uint32_t dt = std::clamp<uint32_t>(now - FHotzoneLastTick, 1, 200);
  FHotzoneLastTick = now;

  TPoint p{0, 0};
  if (!GetClientCursorPos(p)) {
    FHotzoneActive = false;
    return;
  }
  const double speed = std::hypot(double(p.X - FHotzoneOldPos.X), double(p.Y - FHotzoneOldPos.Y)) / dt * 1000;
  FHotzoneOldPos = p;
  // A pointer passing by does not start scrolling.
  if (!FHotzoneActive && speed > 30) return;

  const vcl::TControl* parent = GetParent();
  const int32_t pw = parent ? parent->GetClientWidth() : GetClientWidth();
  const int32_t ph = parent ? parent->GetClientHeight() : GetClientHeight();
  if (p.X < 0 || p.Y < 0 || p.X >= pw || p.Y >= ph) {
    FHotzoneActive = false;
    return;
  }

  // -1 at the left or top edge, 0 at the zone's inner border, 1 at the right or bottom edge.
  auto factor = [](double pos, double size) {
    const double zone = 0.07 * size;
    if (pos < zone) return pos / zone - 1;
    if (size - pos < zone) return 1 - (size - pos) / zone;
    return 0.0;
  };
  double fx = factor(p.X, GetClientWidth());
  double fy = factor(p.Y, GetClientHeight());
  if (fx == 0 && fy == 0) {
    FHotzoneActive = false;
    return;
  }
  fx *= std::abs(fx);
  fy *= std::abs(fy);
  FHotzoneDuration = FHotzoneActive ? FHotzoneDuration + dt : 10;
  // The speed ramps up over 0.7 s.
  const double limit = FHotzoneDuration / 700.0;
  fx = std::clamp(fx, -limit, limit);
  fy = std::clamp(fy, -limit, limit);
  const int32_t dx = roundPx(dt * fx * 2), dy = roundPx(dt * fy * 2);

  if (FDragBordersDrawn) {
    // The outlines are exclusive-or lines: drawn again they go, and they come back after the view
    // has been painted at its new position.
    auto outlines = [this] {
      TdtpPage* page = GetCurrentPage();
      if (!page) return;
      vcl::TCanvas& canvas = GetCanvas();
      for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
        TdtpShape* s = page->GetShapes(i);
        if (!s->GetSelected() || !s->GetAllowSelect() || !s->GetVisible()) continue;
        canvas.GetPen().SetMode(vcl::pmXor);
        canvas.GetBrush().SetStyle(vcl::bsClear);
        s->PaintDragBorder(canvas);
      }
    };
    outlines();
    ScrollBy(dx, dy);
    Update();
    outlines();
    SurfaceChanged(GetClientRect());
  } else if (FHotzoneScrolling == hzsAlways) {
    ScrollBy(dx, dy);
  }
  FHotzoneActive = true;
}

// --- guides pulled out of the rulers ------------------------------------------------------------

void TdtpDocument::ConnectPageToRulers(TdtpPage* page, bool connect) {
  if (!page) return;
  if (!connect && FRulerPage != page) {
    page->SetConnectedToRulers(false);
    return;
  }
  for (TdtpRsRuler* ruler : {FRulerLeft, FRulerTop}) {
    if (!ruler) continue;
    if (connect)
      ruler->OnRulerEvent = [this, page](TdtpRsRuler* sender, vcl::TMessage& msg) {
        pageRulerEvent(page, sender, msg);
      };
    else
      ruler->OnRulerEvent = nullptr;
  }
  FRulerPage = connect ? page : nullptr;
  page->SetConnectedToRulers(connect);
}

void TdtpDocument::pageRulerEvent(TdtpPage* page, TdtpRsRuler* sender, vcl::TMessage& msg) {
  if (!sender || !page) return;
  // Ruler pixels to the document control's client pixels: the rulers lie against its top and
  // left edges.
  TPoint p = vcl::LParamToPoint(msg.LParam);
  const bool top = sender->GetDirection() == TRulerDir::rdTop;
  if (top)
    p.Y -= sender->GetHeight();
  else
    p.X -= sender->GetWidth();
  switch (msg.Msg) {
    case vcl::WM_MOUSEMOVE: {
      page->MoveSelectedGuide(page->ScreenToShape(p));
      if (FRulerLeft) FRulerLeft->SetHairLinePos(p.Y);
      if (FRulerTop) FRulerTop->SetHairLinePos(p.X);
      if (OnMouseMove) {
        // The button and modifier bits of a mouse message.
        vcl::TShiftState shift = 0;
        if (msg.WParam & 0x0001) shift |= vcl::ssLeft;
        if (msg.WParam & 0x0002) shift |= vcl::ssRight;
        if (msg.WParam & 0x0004) shift |= vcl::ssShift;
        if (msg.WParam & 0x0008) shift |= vcl::ssCtrl;
        if (msg.WParam & 0x0010) shift |= vcl::ssMiddle;
        OnMouseMove(sender, shift, p.X, p.Y);
      }
      break;
    }
    case vcl::WM_LBUTTONDOWN:
      SetScreenCursor(top ? crDtpHorizGuide : crDtpVertGuide);
      page->AddGuideFromRuler(top, page->ScreenToShape(p));
      break;
    case vcl::WM_LBUTTONUP:
      page->FinishGuideMove(page->ScreenToShape(p));
      break;
    default:
      break;
  }
}

void TdtpDocument::MoveGuideOnScreen(TdtpPage& page, TdtpGuide& guide, TFloatPoint start, TFloatPoint end) {
  // Exclusive-or lines: the first drawing takes the old line away.
  page.SetScreenTransform();
  vcl::TCanvas& canvas = GetCanvas();
  page.GetPageGuides().PaintDraggedGuide(canvas, &guide);
  page.GetPageGuides().UpdateGuide(&guide, start, end);
  page.GetPageGuides().PaintDraggedGuide(canvas, &guide);
  SurfaceChanged(GetClientRect());
}

bool TdtpDocument::IsShapeEdited(const TdtpShape* shape) const {
  return FState == vsEdit && FEditedShape == shape;
}

void TdtpDocument::SetIsPrintPreview(bool value) {
  if (value == FIsPrintPreview) return;
  FIsPrintPreview = value;
  Invalidate();
}

TdtpDocument* DocumentOf(const TdtpShape& shape) { return dynamic_cast<TdtpDocument*>(shape.GetDocument()); }

}  // namespace vistrel
