// JPEG 2000 pictures (OpenJPEG under our reader): the JP2 file format and the bare code stream.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/Jp2Codec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const imaging::TImageCodec& codec =
      imaging::J2kCodec().Detect(data, size) ? imaging::J2kCodec() : imaging::Jp2Codec();
  fuzz::DecodePicture(codec, data, size);
}

std::vector<std::string> seeds() {
  std::vector<std::string> all = fuzz::PictureSeeds(imaging::Jp2Codec());
  for (std::string& s : fuzz::PictureSeeds(imaging::J2kCodec())) all.push_back(std::move(s));
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
