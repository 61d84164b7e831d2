// A design file as the browser and the picture dialog's preview see it: the "thumb" stream read
// through the container's index alone, then decoded as a tile picture.
#include "app/files/DesignThumbnail.h"
#include "docengine/storage/sdStorage.h"
#include "fuzz/FuzzTarget.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;

// The reader takes a file name, so the bytes go through this process's one scratch file, which the
// next input overwrites. An input that yields no thumbnail ends here without reaching the picture
// decoder.
void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".vsl");
  TsdStorage storage;
  const auto thumb = app::ReadDesignThumbnail(storage, file);
  if (thumb) {
    imaging::TIEBitmap bitmap;
    app::DecodeTilePicture(thumb->data(), thumb->size(), bitmap);
  }
}

std::string container(const std::vector<std::pair<std::string, std::string>>& streams) {
  TsdStorage storage;
  for (const auto& [name, body] : streams) {
    rtl::TBorrowedMemoryStream s(body.data(), static_cast<int64_t>(body.size()));
    storage.StreamWrite(name, s);
  }
  rtl::TMemoryStream out;
  storage.SaveToStream(out);
  // Copied with an explicit length, so zero bytes inside the container survive, and taken before
  // the stream goes out of scope.
  return {reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize())};
}

std::string jpeg(int32_t width, int32_t height) {
  imaging::TIEBitmap bitmap(width, height);
  // For the sizes used below the value stays in the low byte: at 27 by 15 the last pixel is 26 * 7
  // + 14 * 3 = 224.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB(x, y, static_cast<uint32_t>(x * 7 + y * 3));
  rtl::TMemoryStream s;
  imaging::SaveImageToStream(s, bitmap, imaging::TIOFileType::ioJPEG, imaging::TIOParams{});
  return {reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())};
}

std::vector<std::string> seeds() {
  // Besides the plain case: no thumbnail stream, its name in capitals, and a bare JPEG with no
  // container round it.
  return {
      container({{"thumb", jpeg(27, 15)}, {"page", std::string(64, 'x')}}),
      container({{"page", "p"}}),
      container({{"THUMB", jpeg(15, 27)}}),
      jpeg(9, 9),
  };
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
