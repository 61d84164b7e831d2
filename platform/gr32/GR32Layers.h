// Layers of the layered image view: a rubber band the user drags and resizes over a picture.
// A layer lives in bitmap coordinates (picture pixels) and is drawn into the view's buffer, which
// maps bitmap coordinates to buffer pixels by a scale and a shift. No window is involved: the
// view hands mouse positions in buffer pixels to the layer.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Types.h"

namespace vistrel::gr32 {

// buffer = bitmap x Scale + Shift, each axis on its own.
struct TLayerMapping {
  float ScaleX = 1;
  float ScaleY = 1;
  float ShiftX = 0;
  float ShiftY = 0;
  friend bool operator==(const TLayerMapping&, const TLayerMapping&) = default;
};

// What a press at a point of the band drags.
enum class TRBDragState { dsNone, dsMove, dsSizeL, dsSizeT, dsSizeR, dsSizeB, dsSizeTL, dsSizeTR, dsSizeBL, dsSizeBR };
using enum TRBDragState;

class TRubberbandLayer {
 public:
  // oldLocation is the band when the drag began, newLocation what the pointer asks for now (both
  // in bitmap pixels); the handler may change newLocation, which the band then takes.
  using TResizingEvent = std::function<void(TRubberbandLayer& sender, const TFloatRect& oldLocation,
                                            TFloatRect& newLocation, TRBDragState dragState)>;
  // Paints into the view's buffer (buffer pixels) before the band draws its frame.
  using TPaintLayerEvent = std::function<void(TRubberbandLayer& sender, TBitmap32& buffer)>;

  // Bitmap pixels. Setting it fires OnChange when it differs.
  const TFloatRect& GetLocation() const { return FLocation; }
  void SetLocation(const TFloatRect& value);
  // The band in buffer pixels.
  TFloatRect GetAdjustedLocation() const;
  const TLayerMapping& GetMapping() const { return FMapping; }
  // The view sets it whenever its scale or placement changes; fires OnChange when it differs.
  void SetMapping(const TLayerMapping& value);

  // Half the side of a handle square, in buffer pixels (handles are 2 x HandleSize + 1 square).
  int32_t GetHandleSize() const { return FHandleSize; }
  void SetHandleSize(int32_t value) { FHandleSize = value < 1 ? 1 : value; }
  // The smallest band a resize leaves, bitmap pixels; values below 1 count as 1, so a band never
  // collapses or turns inside out.
  float GetMinWidth() const { return FMinWidth; }
  void SetMinWidth(float value) { FMinWidth = value < 1 ? 1 : value; }
  float GetMinHeight() const { return FMinHeight; }
  void SetMinHeight(float value) { FMinHeight = value < 1 ? 1 : value; }

  // The part under a buffer point: corner handles first, then side handles and the frame's edges,
  // then the inside (a move); dsNone outside.
  TRBDragState HitTest(float x, float y) const;

  // Buffer pixels. MouseDown answers whether the band took the press; while it drags, every
  // MouseMove asks OnResizing and takes the answer; MouseUp ends the drag.
  bool MouseDown(float x, float y);
  void MouseMove(float x, float y);
  void MouseUp(float x, float y);
  bool IsDragging() const { return FDragState != dsNone; }
  TRBDragState GetDragState() const { return FDragState; }

  // OnPaint first, then the frame (dashed black and white) and the eight handles.
  void Paint(TBitmap32& buffer);

  TResizingEvent OnResizing;
  TPaintLayerEvent OnPaint;
  // The band moved, changed size or changed its mapping: the view repaints.
  std::function<void(TRubberbandLayer& sender)> OnChange;

 private:
  TFloatRect dragged(float x, float y) const;
  void changed();

  TFloatRect FLocation;
  TLayerMapping FMapping;
  int32_t FHandleSize = 3;
  float FMinWidth = 1;
  float FMinHeight = 1;
  TRBDragState FDragState = dsNone;
  TFloatRect FDragStartLocation;
  float FDragStartX = 0;  // bitmap pixels
  float FDragStartY = 0;
};

}  // namespace vistrel::gr32
