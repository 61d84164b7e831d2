// The scroll box with a 32-bit paint buffer in which a descendant composes its view before it
// reaches the window.
#pragma once

#include <memory>

#include "docengine/view/sdVirtualScrollbox.h"

namespace vistrel {

class TsdBufferScrollbox : public TsdVirtualScrollBox {
 public:
  TsdBufferScrollbox();
  ~TsdBufferScrollbox() override;

  // The paint buffer: merge combine mode, blend draw mode; owned by the control.
  gr32::TBitmap32& GetBuffer() { return *FBuffer; }

 private:
  std::unique_ptr<gr32::TBitmap32> FBuffer;
};

}  // namespace vistrel
