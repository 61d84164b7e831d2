// JPEG pictures (libjpeg-turbo under our reader), at every DCT scale and with EXIF turns.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/JpegCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  // The reading parameters come from the length, so that one input always reads the same way.
  imaging::TIOParams params;
  params.JpegScale = static_cast<imaging::TJpegScale>(size % 5);
  params.TargetWidth = params.TargetHeight = 3;
  params.EnableAdjustOrientation = size % 2 == 0;
  fuzz::DecodePicture(imaging::JpegCodec(), data, size, params);
}

std::vector<std::string> seeds() {
  imaging::TIOParams progressive, optimal, full;
  progressive.JpegProgressive = true;
  optimal.JpegOptimalHuffman = true;
  optimal.JpegSampling = imaging::TJpegSampling::js2x1;
  full.JpegSampling = imaging::TJpegSampling::js1x1;
  full.JpegQuality = 100;
  return fuzz::PictureSeeds(imaging::JpegCodec(), {{}, progressive, optimal, full});
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
