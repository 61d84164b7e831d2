// test-label: printing
#include "platform/imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

// Accepts so many bytes, then writes nothing more (a full disk).
class TFullStream : public rtl::TMemoryStream {
 public:
  explicit TFullStream(int64_t room) : FRoom(room) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, FRoom - GetPosition());
    return n > 0 ? rtl::TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  int64_t FRoom;
};

TIEBitmap Noise(int32_t w, int32_t h) {
  TIEBitmap b(w, h);
  const auto bytes = test::RandomBytes(b.GetRowBytes() * h, 11);
  std::copy(bytes.begin(), bytes.end(), b.Pixels());
  return b;
}

// Fed row by row into a stream, the file is the very file of the whole picture.
TEST(SaveJpegRows, WritesTheSameFileAsThePictureSavedWhole) {
  const TIEBitmap picture = Noise(203, 77);
  struct Case {
    int32_t Quality;
    TJpegSampling Sampling;
    int32_t Dpi;
  } cases[] = {
      {90, TJpegSampling::js1x1, 0}, {50, TJpegSampling::js2x2, 300}, {100, TJpegSampling::js2x1, 600}};
  for (const Case& c : cases) {
    TIOParams p;
    p.JpegQuality = c.Quality;
    p.JpegSampling = c.Sampling;
    p.DpiX = p.DpiY = c.Dpi;
    rtl::TMemoryStream whole, rows;
    SaveImageToStream(whole, picture, TIOFileType::ioJPEG, p);
    int32_t next = 0;
    SaveJpegRows(rows, picture.GetWidth(), picture.GetHeight(), p, [&](int32_t y) {
      EXPECT_EQ(y, next++);
      return picture.ScanLine(y);
    });
    EXPECT_EQ(next, picture.GetHeight());
    EXPECT_EQ(rows.Bytes(), whole.Bytes()) << "quality " << c.Quality;
  }
}

TEST(SaveJpegRows, AStreamErrorPassesAsItIs) {
  const TIEBitmap picture = Noise(300, 300);  // far more than one 64 KiB piece
  TIOParams p;
  p.JpegQuality = 100;
  TFullStream full(100000);
  EXPECT_THROW(SaveJpegRows(full, 300, 300, p, [&](int32_t y) { return picture.ScanLine(y); }),
               rtl::EWriteError);
  EXPECT_THROW(SaveJpegRows(full, 0, 10, p, [&](int32_t y) { return picture.ScanLine(y); }), EImageError);
  // libjpeg's own limit is refused before a row is asked for.
  EXPECT_THROW(SaveJpegRows(full, 70000, 1, p,
                            [&](int32_t) -> const uint8_t* {
                              ADD_FAILURE();
                              return nullptr;
                            }),
               EImageError);
}

}  // namespace
}  // namespace vistrel::imaging
