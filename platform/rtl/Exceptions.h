// The one exception family of Vistrel. Every expected failure is one of these, carrying the exact
// message text the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace vistrel {

class EVistrelError : public std::runtime_error {
 public:
  explicit EVistrelError(const std::string& message) : std::runtime_error(message) {}
};

namespace rtl {

#define VISTREL_DECLARE_ERROR(Name, Base)                                  \
  class Name : public Base {                                               \
   public:                                                                 \
    explicit Name(const std::string& message) : Base(message) {}           \
  }

VISTREL_DECLARE_ERROR(EStreamError, EVistrelError);
VISTREL_DECLARE_ERROR(EReadError, EStreamError);
VISTREL_DECLARE_ERROR(EWriteError, EStreamError);
VISTREL_DECLARE_ERROR(EFOpenError, EStreamError);
VISTREL_DECLARE_ERROR(EFCreateError, EStreamError);
VISTREL_DECLARE_ERROR(EConvertError, EVistrelError);
VISTREL_DECLARE_ERROR(EListError, EVistrelError);
VISTREL_DECLARE_ERROR(EOutOfResources, EVistrelError);

}  // namespace rtl
}  // namespace vistrel
