// TIFF pictures (libtiff under our reader), in every compression we write.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/TiffCodec.h"

namespace {

using namespace vistrel;

// Decodes each input with the TIFF codec, and gives that codec one parameter set per compression
// for its seeds.
void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::TiffCodec(), data, size); }

std::vector<std::string> seeds() {
  // The size must cover the indexes set below; the other parameters keep their defaults.
  std::vector<imaging::TIOParams> params(4);
  params[0].TiffCompression = imaging::TTiffCompression::tcNone;
  params[1].TiffCompression = imaging::TTiffCompression::tcLZW;
  params[2].TiffCompression = imaging::TTiffCompression::tcDeflate;
  params[3].TiffCompression = imaging::TTiffCompression::tcPackBits;
  return fuzz::PictureSeeds(imaging::TiffCodec(), params);
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
