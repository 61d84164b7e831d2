/*
 * Runs picture bytes through a codec and makes the seeds for it, either by saving small generated
 * pictures with the codec itself or by loading files from the test data. DecodePicture lets the
 * codec's exceptions out to its caller. DecodeInReader goes through the same function but first
 * makes sure the reader program exists, sets its deadline, and treats an image error as an
 * ordinary refusal.
 */
#include "fuzz/PictureFuzzing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ReaderCodecs.h"
#include "platform/rtl/Streams.h"

namespace vistrel::fuzz {

void DecodePicture(const imaging::TImageCodec& codec, const uint8_t* data, size_t size,
                   const imaging::TIOParams& params) {
  // On, as the main window has it: the decoders then also read a CMYK picture's own profile.
  imaging::SetColorManagement(true);
  imaging::TIEBitmap bitmap;
  // A copy, because Load also writes to its parameters: the profile it finds comes back in
  // IccProfile, and the caller's set stays as it was.
  imaging::TIOParams p = params;
  codec.Load(data, size, bitmap, p);
  // A picture's own profile is outside input too: Little CMS reads it when colour management is on.
  if (!p.IccProfile.empty()) imaging::ApplyEmbeddedProfile(bitmap, p.IccProfile);
}

std::vector<std::string> PictureSeeds(const imaging::TImageCodec& codec,
                                      const std::vector<imaging::TIOParams>& writeParams) {
  struct Shape {
    int32_t width, height;
    bool alpha;
  };
  // A row 7 pixels wide has 21 bytes of colour, no multiple of four, so formats that pad their
  // rows have to do so.
  const Shape shapes[] = {{7, 5, false}, {6, 9, true}, {1, 1, false}};
  std::vector<std::string> seeds;
  for (const imaging::TIOParams& params : writeParams) {
    for (const Shape& shape : shapes) {
      imaging::TIEBitmap bitmap;
      bitmap.Allocate(shape.width, shape.height);
      if (shape.alpha) bitmap.FillAlphaChannel(255);
      for (int32_t y = 0; y < shape.height; ++y) {
        uint8_t* bgr = bitmap.ScanLine(y);
        for (int32_t x = 0; x < shape.width; ++x) {
          // The factors give neighbouring pixels different values. In the 6 x 9 picture blue
          // reaches 5 * 37 = 185 and green 8 * 29 = 232, while alpha at the last pixel is 13 * 20
          // = 260 and wraps to 4.
          bgr[3 * x] = static_cast<uint8_t>(x * 37);
          bgr[3 * x + 1] = static_cast<uint8_t>(y * 29);
          bgr[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 16);
          if (shape.alpha) bitmap.AlphaScanLine(y)[x] = static_cast<uint8_t>((x + y) * 20);
        }
      }
      // The two resolutions differ, so that a file carries separate values for each direction.
      bitmap.SetDpiX(300);
      bitmap.SetDpiY(150);
      rtl::TMemoryStream stream;
      codec.Save(stream, bitmap, params);
      seeds.emplace_back(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
    }
  }
  return seeds;
}

std::vector<std::string> PictureFileSeeds(const std::vector<std::string>& names) {
  std::vector<std::string> seeds;
  for (const std::string& name : names) {
    std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/tests/data/pictureformats/" + name, std::ios::binary);
    // A name that cannot be opened still adds a seed, an empty one, so the result has as many
    // entries as names.
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

void DecodeInReader(const imaging::TImageCodec& codec, const uint8_t* data, size_t size) {
  // Without the reader every input is refused alike, and the run would pass having fuzzed nothing.
  static const bool readerFound = [] {
    // Checked once, at the first input; the static keeps the answer for later calls.
    if (!imaging::PictureReaderPath().empty()) return true;
    std::fprintf(stderr, "vistrel-picture-reader is not beside the fuzz program: build it in this build folder\n");
    std::abort();
  }();
  (void)readerFound;
  imaging::SetPictureReaderTimeout(std::chrono::seconds(2));
  imaging::TIOParams params;
  // At 72 dpi one point becomes one pixel, which keeps rendered pages small and each input quick.
  params.RenderDpi = 72;
  // Only image errors are swallowed; an exception of another type goes on to the caller.
  try {
    DecodePicture(codec, data, size, params);
  } catch (const imaging::EImageError&) {
  }
}

}  // namespace vistrel::fuzz
