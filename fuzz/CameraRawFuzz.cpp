// Camera raw files through LibRaw in the picture reader. No real camera's file could be had: the
// seeds are one that only starts like an Olympus file and a small one in the TIFF-inside form the
// tests write (camera.nef), which LibRaw develops.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodeInReader(imaging::CameraRawCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"camera.orf", "camera.nef"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
