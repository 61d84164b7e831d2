// Camera raw files through LibRaw in the picture reader; no real camera's file could be had, so the seed only starts like one.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodeInReader(imaging::CameraRawCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"camera.orf"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
