// Selection handles: the hit codes shared by shapes, the drag transform and the document's mouse
// handling, and the handle painter that holds a selected shape's handles and drag lines.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

namespace vcl {
class TCanvas;
}
class TdtpShape;

// A painter asked to work without its shape.
class EdtpHandleError : public EVistrelError {
 public:
  EdtpHandleError() : EVistrelError("Shape object must be assigned") {}
};

// What lies under the mouse on a shape.
enum class THitTestInfo {
  htNone,
  htShape,
  htLT,
  htLeft,
  htLB,
  htBottom,
  htRB,
  htRight,
  htRT,
  htTop,
  htRotate,
  htPoint,
  htCustom1,
  htCustom2,
  htCustom3,
  htCustom4,
  htSwap
};
using enum THitTestInfo;

// One handle: its hit code, its place in shape coordinates (mm) and its place under a running drag.
struct TdtpHandle {
  THitTestInfo HitTest = htNone;
  gr32::TFloatPoint Pos;
  gr32::TFloatPoint Drag;
};

// A line between two handles (indexes) and the code a click near it gives.
struct TdtpDragLine {
  int32_t H1 = 0;
  int32_t H2 = 0;
  THitTestInfo HitTest = htNone;
  bool DrawWhenSelect = true;
  bool DrawWhenDrag = true;
};

// Holds the handles and drag lines of one shape (not owned; the shape owns its painter): the plain
// style, square handles at the four corners and a round rotation handle right of the box.
class TdtpHandlePainter {
 public:
  TdtpHandlePainter() = default;
  virtual ~TdtpHandlePainter() = default;
  TdtpHandlePainter(const TdtpHandlePainter&) = delete;
  TdtpHandlePainter& operator=(const TdtpHandlePainter&) = delete;

  int32_t GetHandleCount() const { return static_cast<int32_t>(FHandles.size()); }
  // A larger count appends default handles, a smaller one drops handles from the end.
  void SetHandleCount(int32_t value);
  int32_t GetDragLineCount() const { return static_cast<int32_t>(FDragLines.size()); }
  void SetDragLineCount(int32_t value);
  // Nil out of range.
  TdtpHandle* GetHandles(int32_t index);
  TdtpDragLine* GetDragLines(int32_t index);

  TdtpShape* GetShape() const { return FShape; }
  void SetShape(TdtpShape* value) { FShape = value; }

  // The document's handle colours; 0 without a document.
  virtual vcl::TColor GetHandleColor();
  virtual vcl::TColor GetHandleEdgeColor();
  // Half the side of a handle square, pixels.
  virtual int32_t GetHandleSize(int32_t index);
  // Every drag line shown with the selection, with the canvas's current pen.
  virtual void PaintDragLines(vcl::TCanvas& canvas);
  // Rebuilds the handles and drag lines from the shape's current size.
  virtual void CreateBlockHandles();
  // Both styles show no drag outline.
  virtual void PaintDragBorder(vcl::TCanvas& canvas);
  virtual void PaintHandle(vcl::TCanvas& canvas, int32_t index);
  virtual void PaintSelectionBorder(vcl::TCanvas& canvas);
  // The screen rectangle of a handle: a square of 2 GetHandleSize + 1 pixels about its place, or
  // 33 x 17 pixels for a swap handle.
  gr32::TRect GetHandleRect(int32_t index);

 protected:
  TdtpShape& checkedShape() const;

  std::vector<std::unique_ptr<TdtpDragLine>> FDragLines;
  std::vector<std::unique_ptr<TdtpHandle>> FHandles;
  TdtpShape* FShape = nullptr;
};

}  // namespace vistrel
