// Photoshop documents' composite picture (our own decoder), from ImageMagick's files.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/PsdCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::PsdCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"grey16.psd", "alpha.psd"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
