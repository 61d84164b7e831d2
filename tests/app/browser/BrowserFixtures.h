// Small design files and pictures for the browser's tests, written with the kit's own writers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace vistrel::test {

// A JPEG of width x height in one colour (0xRRGGBB).
inline std::vector<uint8_t> JpegOf(int32_t width, int32_t height, uint32_t rgb) {
  imaging::TIEBitmap bitmap(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB(x, y, rgb);
  rtl::TMemoryStream s;
  imaging::SaveImageToStream(s, bitmap, imaging::TIOFileType::ioJPEG, imaging::TIOParams{});
  return s.Bytes();
}

// A container file holding the streams, in the layout a save writes.
inline void WriteContainer(const std::string& file,
                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams) {
  TsdStorage storage;
  storage.WorkOnFile(file);
  for (const auto& [name, bytes] : streams) {
    rtl::TBorrowedMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    storage.StreamWrite(name, s);
  }
}

}  // namespace vistrel::test
