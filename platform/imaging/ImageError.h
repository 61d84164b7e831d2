// Failures of picture decoding and encoding: a damaged, hostile or unsupported file.
#pragma once

#include "platform/rtl/Exceptions.h"

namespace vistrel::imaging {

class EImageError : public EVistrelError {
 public:
  explicit EImageError(const std::string& message) : EVistrelError(message) {}
};

}  // namespace vistrel::imaging
