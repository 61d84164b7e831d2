// Shape and error fixtures shared by the document engine's tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "docengine/model/dtpShape.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::test {

// A plain shape with the given bounds (mm) and name.
inline std::unique_ptr<TdtpShape> box(float l, float t, float w, float h, const std::string& name = {}) {
  auto s = std::make_unique<TdtpShape>();
  s->SetDocBounds(l, t, w, h);
  s->SetName(name);
  return s;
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
