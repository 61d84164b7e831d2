// What the targets over the paper-format database share.
#pragma once

#include <string>

namespace vistrel::fuzz {

// Writes a small paper-format database (pages of 512 bytes) of our four tables with one format,
// "Standard" / "Standard 90x50", replacing file.
void WritePaperDatabase(const std::string& file);

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::string& file);

}  // namespace vistrel::fuzz
