// Shape and error fixtures shared by the document engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "docengine/model/dtpShape.h"
#include "platform/gr32/GR32.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::test {

// A test unit's own shape class, for a static initialiser of the unit: registered when the tests
// start, after the kit's classes, as the program's own would be.
inline bool RegisterShapeClassAfterKit(TdtpShapeClass shapeClass) {
  struct TRegistration : ::testing::Environment {
    explicit TRegistration(TdtpShapeClass c) : FClass(c) {}
    void SetUp() override { RegisterShapeClass(FClass); }
    TdtpShapeClass FClass;
  };
  ::testing::AddGlobalTestEnvironment(new TRegistration(shapeClass));
  return true;
}

// A plain shape with the given bounds (mm) and name.
inline std::unique_ptr<TdtpShape> box(float l, float t, float w, float h, const std::string& name = {}) {
  auto s = std::make_unique<TdtpShape>();
  s->SetDocBounds(l, t, w, h);
  s->SetName(name);
  return s;
}

// Summed alpha of the shape drawn into a width x height bitmap with a 4-pixel curb, in pixels: above
// 0 when it paints anything.
inline double Coverage(TdtpShape& shape, int32_t width = 240, int32_t height = 80) {
  std::unique_ptr<gr32::TBitmap32> b = shape.ExportToBitmap(width, height, 4, dtScreen);
  if (!b) return 0;
  double sum = 0;
  for (int64_t i = 0, n = int64_t(b->GetWidth()) * b->GetHeight(); i < n; ++i) sum += (b->GetBits()[i] >> 24) / 255.0;
  return sum;
}

// The message of the error f raises; empty when it raises none.
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVistrelError& e) {
    return e.what();
  }
  return {};
}

}  // namespace vistrel::test
