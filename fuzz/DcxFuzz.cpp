// DCX pages of PCX (our own decoder), from ImageMagick's file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/PcxCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::DcxCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"pages.dcx"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
