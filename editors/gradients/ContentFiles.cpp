/*
 * Reads a file in binary mode, in chunks of up to 64 KB, and stops one byte past the caller's
 * limit.
 */
#include "editors/gradients/ContentFiles.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vistrel::editors {

std::optional<std::string> ReadContentFile(const std::string& fileName, size_t maxBytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  // With maxBytes 10 and a 50-byte file, the first pass appends 11 bytes, and the size test then
  // ends the loop.
  while (bytes.size() <= maxBytes && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, std::min(got, maxBytes + 1 - bytes.size()));
  return bytes;
}

}  // namespace vistrel::editors
