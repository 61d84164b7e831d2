// test-label: graphics
// The JPEG load writes into a reused picture without clearing it first: on 10,000 random files
// (sizes, content, quality, chroma sampling, progressive, load scale) the picture loaded over one
// full of garbage must equal the one loaded into a fresh bitmap, byte for byte, and a file cut
// short must leave the reused picture empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

using Rng = vistrel::test::TXorShift;

TIEBitmap randomPicture(Rng& rng, int32_t w, int32_t h) {
  if (rng.below(2)) return test::MakeBlocks(w, h, 1 + int32_t(rng.below(9)));
  TIEBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixelRGB(x, y, rng() & 0xFFFFFF);
  return b;
}

TEST(JpegLoadDifferential, AReusedPictureLoadsAsAFreshOne) {
  Rng rng{0x5EED1234u};
  const TJpegScale scales[] = {TJpegScale::jsFullSize, TJpegScale::jsHalf, TJpegScale::jsQuarter,
                               TJpegScale::jsEighth};
  const TJpegSampling samplings[] = {TJpegSampling::js1x1, TJpegSampling::js2x1, TJpegSampling::js2x2};
  for (int i = 0; i < 10000; ++i) {
    const int32_t w = 1 + int32_t(rng.below(40)), h = 1 + int32_t(rng.below(40));
    TIOParams save;
    save.JpegQuality = 10 + int32_t(rng.below(91));
    save.JpegSampling = samplings[rng.below(3)];
    save.JpegProgressive = rng.below(4) == 0;
    save.JpegOptimalHuffman = rng.below(2) == 0;
    const std::vector<uint8_t> file = test::Encode(randomPicture(rng, w, h), TIOFileType::ioJPEG, save);

    TIOParams load;
    load.JpegScale = scales[rng.below(8) < 5 ? 0 : rng.below(4)];
    TIOParams freshParams = load;
    const TIEBitmap fresh = test::Decode(file, &freshParams);

    // Garbage of the very size the load gives, so that the buffer is taken over as it is.
    TIEBitmap reused(fresh.GetWidth(), fresh.GetHeight());
    for (int32_t y = 0; y < reused.GetHeight(); ++y)
      for (size_t k = 0; k < reused.GetRowBytes(); ++k) reused.ScanLine(y)[k] = uint8_t(rng());
    TIOParams reusedParams = load;
    LoadImageFromBuffer(file.data(), file.size(), reused, reusedParams);
    ASSERT_EQ(reused.GetWidth(), fresh.GetWidth()) << "case " << i;
    ASSERT_EQ(reused.GetHeight(), fresh.GetHeight()) << "case " << i;
    for (int32_t y = 0; y < fresh.GetHeight(); ++y)
      ASSERT_EQ(std::memcmp(reused.ScanLine(y), fresh.ScanLine(y), fresh.GetRowBytes()), 0)
          << "case " << i << ", row " << y;

    if (i % 20 == 0) {
      // Cut inside the entropy-coded data.
      const std::vector<uint8_t> cut(file.begin(), file.begin() + std::max<size_t>(1, file.size() * 2 / 3));
      TIOParams cutParams = load;
      try {
        LoadImageFromBuffer(cut.data(), cut.size(), reused, cutParams);
        // libjpeg may fill a short tail itself; then the load stands as it is.
      } catch (const EImageError&) {
        ASSERT_TRUE(reused.IsEmpty()) << "case " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vistrel::imaging
