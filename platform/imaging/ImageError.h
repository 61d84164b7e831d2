// Failures of picture decoding and encoding: a damaged, hostile or unsupported file.
#pragma once

#include <string>

#include "platform/rtl/Exceptions.h"

namespace vistrel::imaging {

class EImageError : public EVistrelError {
 public:
  explicit EImageError(const std::string& message) : EVistrelError(message) {}
};

// The functions of the library that pictures of one kind are read and written with, loaded at
// their first use (platform/rtl/LateLibrary.h); EImageError when it could not be loaded.
template <class TTable>
const TTable& LoadedOrFail(const TTable* table, const char* pictures, const char* soname) {
  if (!table)
    throw EImageError(std::string(pictures) + " pictures cannot be read or written: " + soname +
                      " cannot be loaded");
  return *table;
}

}  // namespace vistrel::imaging
