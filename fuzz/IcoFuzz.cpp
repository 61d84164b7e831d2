// Icons and cursors, with their BMP and PNG entries.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/IcoCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodePicture(imaging::IcoCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureSeeds(imaging::IcoCodec()); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
