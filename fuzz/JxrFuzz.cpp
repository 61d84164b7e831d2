// JPEG XR pictures through jxrlib in the picture reader, from JxrEncApp's file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodeInReader(imaging::JxrCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"photo.wdp"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
