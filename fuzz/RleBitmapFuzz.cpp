// Run-length encoded bitmaps, RLE8 from ImageMagick and RLE4 from python (our own decoder).
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/BmpCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::BmpCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"rle8.bmp", "rle4.rle"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
