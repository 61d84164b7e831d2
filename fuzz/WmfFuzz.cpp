// Windows metafiles, placeable and plain: the headers, the record walk and the player.
#include "fuzz/FuzzTarget.h"
#include "fuzz/MetafileFuzzing.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::PlayMetafileBytes(data, size, metafile::mkWmf); }

std::vector<std::string> seeds() { return fuzz::WmfSeeds(); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
