// PNG pictures (libpng under our reader).
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/PngCodec.h"

namespace {

using namespace vistrel;

// Nothing is caught here: an exception from the decoder leaves this function.
void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::PngCodec(), data, size); }

std::vector<std::string> seeds() {
  // Three parameter sets (default, uncompressed, Paeth filter) over three shapes give nine seeds.
  imaging::TIOParams stored, paeth;
  stored.PngCompression = 0;
  paeth.PngFilter = imaging::TPngFilter::pfPaeth;
  return fuzz::PictureSeeds(imaging::PngCodec(), {{}, stored, paeth});
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
