// A stored image-processing recipe replayed on a small picture: every line parsed and run, damaged
// lines swallowed one by one; nothing may read outside the picture or allocate beyond one copy.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "shapes/effects/dtpImageEnEffect.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  gr32::TBitmap32 picture(23, 17);
  uint32_t s = 99;
  for (int32_t i = 0; i < 23 * 17; ++i) {
    s = s * 1664525u + 1013904223u;
    picture.GetBits()[i] = s;
  }
  TdtpImageEnEffect effect;
  effect.SetImageEnEffect(std::string(fuzz::AsText(data, size)));
  effect.Apply(picture, TDeviceContext{});
}

std::vector<std::string> seeds() {
  return {
      "brak",
      "Contrast;20;Brightness;10\r\nContrast;20;Brightness;10",
      "HSV;30;-10;5\nHSL;-40;10;-5\nRGB;5;-5;3\nFilter;1;2;1;2;4;2;1;2;1;16\nx",
      "Threshold;10,10,10;240,240,240;20,20,20;230,230,230;(Equalize)\nBumpmap;40;30;60;50;70;255,200,100;"
      "1\nx",
      "Lens;30;20;80;60;1,7;1\nWave;6;40;30;True;1\nGammaCorrection;1.8;True;True;False\nSharpen;12;"
      "4\nSharpen;12;4",
  };
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
