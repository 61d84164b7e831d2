// An ICC profile's device class and colour space, read from its header as the 32-bit integers
// they are. Little CMS hands them back as C enums, which cannot hold every value a file may carry
// (those from 0x80000000 up): holding one there is undefined, so no caller asks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::imaging {

struct TIccHeader {
  uint32_t DeviceClass = 0;  // 'mntr', 'prtr', ... as a big-endian integer
  uint32_t ColourSpace = 0;  // 'RGB ', 'CMYK', ...
};

// 0 for both when the profile is shorter than its 128-byte header.
TIccHeader ReadIccHeader(const uint8_t* profile, size_t size);
inline TIccHeader ReadIccHeader(const std::vector<uint8_t>& profile) {
  return ReadIccHeader(profile.data(), profile.size());
}

}  // namespace vistrel::imaging
