/*
 * Picks the device class and colour space out of a raw profile at byte offsets 12 and 16, most
 * significant byte first.
 */
#include "platform/imaging/IccHeader.h"

namespace vistrel::imaging {
namespace {

uint32_t bigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

TIccHeader ReadIccHeader(const uint8_t* profile, size_t size) {
  if (!profile || size < 128) return {};
  return {bigEndian(profile + 12), bigEndian(profile + 16)};
}

}  // namespace vistrel::imaging
