// VEZ pictures: header, page selection, packed or plain planes, and the shrink to a maximum size.
#include <cstring>

#include "docengine/raster/dtpRasterVez.h"
#include "fuzz/FuzzTarget.h"
#include "platform/gr32/GR32.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  rtl::TBorrowedMemoryStream stream(data, static_cast<int64_t>(size));
  gr32::TBitmap32 bitmap;
  TVezImage codec;
  // The length picks the maximum size and the page, so that one input always reads the same way.
  const gr32::TPoint maxSize = size % 3 == 0 ? gr32::TPoint{0, 0} : gr32::TPoint{5, 4};
  codec.LoadImageFromStream(stream, bitmap, maxSize, size % 4 == 1 ? 1 : 0, 0, 0, 0);
}

std::string written(int32_t width, int32_t height) {
  gr32::TBitmap32 bitmap(width, height);
  for (int32_t i = 0; i < width * height; ++i) bitmap.GetBits()[i] = 0x80FF4000u + uint32_t(i) * 0x01030507u;
  rtl::TMemoryStream stream;
  TVezImage codec;
  codec.SaveImageToStream(stream, bitmap);
  return {reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

std::vector<std::string> seeds() {
  std::vector<std::string> all = {written(9, 7), written(1, 1), written(0, 5)};
  // The same picture with plain planes: the written header, compression 0, the planes themselves.
  std::string plain = written(3, 2).substr(0, kVezHeaderSize);
  plain[21] = 0;
  for (int plane = 0; plane < 4; ++plane)
    for (int i = 0; i < 6; ++i) plain += static_cast<char>(plane * 60 + i);
  all.push_back(plain);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
