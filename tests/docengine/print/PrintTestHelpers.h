// Shapes and a fake printer for the print tests of the page printer and the document's jobs.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "docengine/model/dtpShape.h"
#include "platform/print/Printers.h"
#include "tests/support/FakePrinter.h"

namespace vistrel::test {

// A box of one colour that counts its renders and can be made to fail.
class TBoxShape : public TdtpShape {
 public:
  TBoxShape(float l, float t, float w, float h, gr32::TColor32 c) : color(c) { SetDocBounds(l, t, w, h); }
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override {
    if (failing) throw std::runtime_error("render failed");
    ++renders;
    lastDpm = device.ActualDpm;
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, color);
  }
  gr32::TColor32 color;
  int renders = 0;
  float lastDpm = 0;
  bool failing = false;
};

template <class T>
T* add(TdtpShape& parent, std::unique_ptr<T> shape, const std::string& name = {}) {
  T* raw = shape.get();
  parent.ShapeAdd(std::move(shape));
  if (!name.empty()) raw->SetName(name);
  return raw;
}

inline TBoxShape* box(TdtpShape& parent, float l, float t, float w, float h, gr32::TColor32 c,
                      const std::string& name = {}) {
  return add(parent, std::make_unique<TBoxShape>(l, t, w, h, c), name);
}

// Installs a fake printer for one test and gives the previous one back.
struct FakePrinterScope {
  explicit FakePrinterScope(const print::TPrinterMetrics& m) {
    auto owned = std::make_unique<print::TFakePrinter>(m);
    fake = owned.get();
    previous = print::SetPrinter(std::move(owned));
  }
  ~FakePrinterScope() { print::SetPrinter(std::move(previous)); }
  print::TFakePrinter* fake = nullptr;
  std::unique_ptr<print::TPrinter> previous;
};

}  // namespace vistrel::test
