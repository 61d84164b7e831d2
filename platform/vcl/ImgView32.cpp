/*
 * Shows a bitmap scaled and centred, with rubber-band layers over it. A change of picture, scale
 * or size marks the stretched background stale, gives each layer the new mapping and invalidates;
 * the next paint rebuilds the background, copies it into the surface and draws the layers on top.
 * A left press goes to the topmost layer that accepts it, and that layer then gets the moves until
 * the left button is released.
 */
#include "platform/vcl/ImgView32.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/Graphics.h"

namespace vistrel::vcl {

TImgView32::TImgView32() = default;

TImgView32::~TImgView32() = default;

void TImgView32::BitmapChanged() {
  FBackgroundValid = false;
  remap();
  Invalidate();
}

void TImgView32::SetScale(float value) {
  // The negated comparison also catches NaN, which fails any ordering test and would slip through
  // "value <= 0".
  if (!(value > 0) || !std::isfinite(value)) value = 1;
  if (value == FScale) return;
  FScale = value;
  BitmapChanged();
}

gr32::TLayerMapping TImgView32::GetMapping() const {
  const int32_t bw = FBitmap.GetWidth(), bh = FBitmap.GetHeight();
  const TRect vp = GetViewportRect();
  // Whole buffer pixels for the picture's size, so the layers line up with its drawn edges.
  const double w = std::round(double(bw) * FScale), h = std::round(double(bh) * FScale);
  gr32::TLayerMapping m;
  // The scale is taken back from the rounded size: a picture 3 pixels wide at 0.5 is drawn 2 wide
  // and maps with 2/3, so layer positions match the drawn edges.
  m.ScaleX = bw > 0 ? float(w / bw) : FScale;
  m.ScaleY = bh > 0 ? float(h / bh) : FScale;
  // floor also holds for a negative margin: a picture 100 wide in a viewport of 95 starts at
  // floor(-2.5) = -3.
  m.ShiftX = float(vp.Left + std::floor((vp.Width() - w) / 2));
  m.ShiftY = float(vp.Top + std::floor((vp.Height() - h) / 2));
  return m;
}

void TImgView32::remap() {
  const gr32::TLayerMapping m = GetMapping();
  for (auto& layer : FLayers) layer->SetMapping(m);
}

gr32::TRubberbandLayer& TImgView32::AddRubberband() {
  FLayers.push_back(std::make_unique<gr32::TRubberbandLayer>());
  gr32::TRubberbandLayer& layer = *FLayers.back();
  layer.SetMapping(GetMapping());
  layer.OnChange = [this](gr32::TRubberbandLayer&) { Invalidate(); };
  Invalidate();
  return layer;
}

void TImgView32::ClearLayers() {
  // The captured pointer refers to a layer owned by FLayers, so it must go before the layers do.
  FCaptured = nullptr;
  FLayers.clear();
  Invalidate();
}

void TImgView32::Resize() {
  TCustomControl::Resize();
  FBackgroundValid = false;
  remap();
  Invalidate();
}

void TImgView32::Paint() {
  gr32::TBitmap32& buffer = GetSurface();
  if (buffer.Empty()) return;
  // The picture is stretched once per change of picture, scale, size or colour; a drag of a layer
  // repaints from the stretched copy.
  if (!FBackgroundValid || FBackground.GetWidth() != buffer.GetWidth() ||
      FBackground.GetHeight() != buffer.GetHeight() || FBackgroundColor != GetColor()) {
    FBackground.SetSize(buffer.GetWidth(), buffer.GetHeight());
    FBackground.Clear(gr32::Color32(gr32::TColor(ColorToRGB(GetColor()))));
    if (!FBitmap.Empty()) {
      const gr32::TLayerMapping m = GetMapping();
      // The shifts are already whole, so the casts lose nothing; the far edges are rounded because
      // the float product may fall just short.
      const TRect target{int32_t(m.ShiftX), int32_t(m.ShiftY),
                         int32_t(std::lround(m.ShiftX + m.ScaleX * FBitmap.GetWidth())),
                         int32_t(std::lround(m.ShiftY + m.ScaleY * FBitmap.GetHeight()))};
      FBitmap.DrawTo(FBackground, target);
    }
    FBackgroundColor = GetColor();
    FBackgroundValid = true;
  }
  std::copy_n(FBackground.GetBits(), size_t(buffer.GetWidth()) * size_t(buffer.GetHeight()), buffer.GetBits());
  for (auto& layer : FLayers) layer->Paint(buffer);
}

void TImgView32::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    // Layers are painted first to last, so the search runs backwards to reach the topmost one
    // first.
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it)
      if ((*it)->MouseDown(float(x), float(y))) {
        FCaptured = it->get();
        break;
      }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TImgView32::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (FCaptured) {
    FCaptured->MouseMove(float(x), float(y));
  } else {
    gr32::TRBDragState state = gr32::dsNone;
    for (auto it = FLayers.rbegin(); it != FLayers.rend() && state == gr32::dsNone; ++it)
      state = (*it)->HitTest(float(x), float(y));
    SetCursor(CursorForDragState(state));
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TImgView32::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft && FCaptured) {
    gr32::TRubberbandLayer* layer = FCaptured;
    // The capture ends before the layer is told, so code run from its MouseUp already finds no
    // drag in progress.
    FCaptured = nullptr;
    layer->MouseUp(float(x), float(y));
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

TCursor CursorForDragState(gr32::TRBDragState state) {
  switch (state) {
    case gr32::dsMove: return crSizeAll;
    case gr32::dsSizeL:
    case gr32::dsSizeR: return crSizeWE;
    case gr32::dsSizeT:
    case gr32::dsSizeB: return crSizeNS;
    case gr32::dsSizeTL:
    case gr32::dsSizeBR: return crSizeNWSE;
    case gr32::dsSizeTR:
    case gr32::dsSizeBL: return crSizeNESW;
    case gr32::dsNone: break;
  }
  return crDefault;
}

}  // namespace vistrel::vcl
