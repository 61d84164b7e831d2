// The layered image view: a picture drawn scaled and centred over the control's colour, with
// rubber-band layers over it that take the mouse. The control's surface is the view's buffer:
// every paint renders the background, the picture and then each layer into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Layers.h"
#include "platform/vcl/Controls.h"

namespace vistrel::vcl {

class TImgView32 : public TCustomControl {
 public:
  TImgView32();
  ~TImgView32() override;

  // The picture shown; after changing its pixels or size, call BitmapChanged.
  gr32::TBitmap32& GetBitmap() { return FBitmap; }
  void BitmapChanged();
  // Buffer pixels per picture pixel; values that are not positive and finite count as 1.
  float GetScale() const { return FScale; }
  void SetScale(float value);
  // The client area the picture is fitted into, client pixels.
  TRect GetViewportRect() const { return GetClientRect(); }
  // Picture pixels to buffer pixels: the picture at the scale, centred in the viewport (whole
  // pixels, so the picture's edges fall on pixel edges).
  gr32::TLayerMapping GetMapping() const;

  // A new rubber band on top of the others, owned by the view.
  gr32::TRubberbandLayer& AddRubberband();
  void ClearLayers();
  int32_t GetLayerCount() const { return static_cast<int32_t>(FLayers.size()); }

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 protected:
  void Paint() override;
  void Resize() override;

 private:
  void remap();

  gr32::TBitmap32 FBitmap;
  // The background with the picture stretched onto it, the size of the buffer.
  gr32::TBitmap32 FBackground;
  bool FBackgroundValid = false;
  int32_t FBackgroundColor = 0;
  float FScale = 1;
  std::vector<std::unique_ptr<gr32::TRubberbandLayer>> FLayers;
  gr32::TRubberbandLayer* FCaptured = nullptr;
};

// The cursor that shows what a press at a band's part would drag.
TCursor CursorForDragState(gr32::TRBDragState state);

}  // namespace vistrel::vcl
