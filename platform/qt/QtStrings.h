// The one way our UTF-8 texts and language constants become Qt strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "platform/lang/LangManager.h"

namespace vistrel::qt {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString qs(const char* text) { return QString::fromUtf8(text); }

// The named constant in the user's language, read at the moment it is shown.
inline QString lc(std::string_view name) { return qs(lang::LangConstant(name)); }

}  // namespace vistrel::qt
