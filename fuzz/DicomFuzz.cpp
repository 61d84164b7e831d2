// DICOM's first frame through DCMTK in the picture reader, from img2dcm's file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) { fuzz::DecodeInReader(imaging::DicomCodec(), data, size); }

std::vector<std::string> seeds() { return fuzz::PictureFileSeeds({"rgb.dcm"}); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
