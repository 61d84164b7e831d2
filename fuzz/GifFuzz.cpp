// GIF pictures (giflib under our reader).
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/GifCodec.h"

namespace {

using namespace vistrel;

// Both functions name the same codec, so the starting corpus is in the format that the decoding
// under test expects.
void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::GifCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureSeeds(imaging::GifCodec()); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
