// Reading the small content files (presets, styles) the user or another program may have put in
// the folders. No toolkit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vistrel::editors {

// The file's bytes, at most maxBytes + 1 of them, so a caller sees that it is too large without
// reading it all; nothing when it cannot be opened.
std::optional<std::string> ReadContentFile(const std::string& fileName, size_t maxBytes);

}  // namespace vistrel::editors
