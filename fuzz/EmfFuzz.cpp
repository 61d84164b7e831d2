// Enhanced metafiles: the header, the record walk and the player.
#include "fuzz/FuzzTarget.h"
#include "fuzz/MetafileFuzzing.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::PlayMetafileBytes(data, size, metafile::mkEmf); }

std::vector<std::string> seeds() { return fuzz::EmfSeeds(); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
