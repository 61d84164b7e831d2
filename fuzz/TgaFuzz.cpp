// TGA pictures (our own decoder).
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/TgaCodec.h"

namespace {

using namespace vistrel;

// Decodes each input with the TGA codec; the same codec is handed to the seed maker, so both
// concern one format.
void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::TgaCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureSeeds(imaging::TgaCodec()); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
