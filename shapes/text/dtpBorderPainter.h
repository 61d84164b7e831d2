// TdtpBorderPainter: the dotted border drawn around a text shape while it is edited in place, a
// list of corners (mm of the shape) joined by borders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

namespace vcl {
class TCanvas;
}
class TdtpShape;

class TdtpCorner {
 public:
  gr32::TFloatPoint Pos{};  // mm of the shape
};

class TdtpBorder {
 public:
  int32_t C1 = 0, C2 = 0;  // corner indexes
};

class TdtpBorderPainter {
 public:
  TdtpBorderPainter() = default;
  virtual ~TdtpBorderPainter() = default;
  TdtpBorderPainter(const TdtpBorderPainter&) = delete;
  TdtpBorderPainter& operator=(const TdtpBorderPainter&) = delete;

  // The edge colour of the shape's document; 0 without one.
  virtual vcl::TColor GetBorderColor();
  // Four corners 1 mm outside the shape's box and the four borders between them. Raises
  // "TextShape object must be assigned" without a shape.
  virtual void CreateCorners();
  // Dotted one-pixel lines between the corners, in screen pixels. Nothing without borders; the
  // same error as CreateCorners without a shape.
  virtual void PaintBorder(vcl::TCanvas& canvas);

  // Setting a count appends empty items or deletes items from the end.
  int32_t GetBorderCount() const { return static_cast<int32_t>(FBorders.size()); }
  void SetBorderCount(int32_t value);
  int32_t GetCornerCount() const { return static_cast<int32_t>(FCorners.size()); }
  void SetCornerCount(int32_t value);
  // Nil outside the list.
  TdtpBorder* GetBorders(int32_t index) const;
  TdtpCorner* GetCorners(int32_t index) const;
  // Not owned.
  TdtpShape* GetShape() const { return FShape; }
  void SetShape(TdtpShape* value) { FShape = value; }

 private:
  void checkShape() const;

  std::vector<std::unique_ptr<TdtpBorder>> FBorders;
  std::vector<std::unique_ptr<TdtpCorner>> FCorners;
  TdtpShape* FShape = nullptr;
};

}  // namespace vistrel
