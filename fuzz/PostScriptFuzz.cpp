// PostScript and EPS through ghostscript in the picture reader: what this checks is that nothing the library does reaches the caller.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodeInReader(imaging::PostScriptCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"logo.eps"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
