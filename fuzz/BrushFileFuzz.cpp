// "From File" brushes of the retouch workshop: a brush file checked and decoded (or refused), and a
// loaded one resampled and painted as one dab.
#include <cstdio>

#include "editors/retouch/RetouchBrushes.h"
#include "editors/retouch/RetouchEngine.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/PictureFuzzing.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/PngCodec.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".png");
  const editors::TBrushLoadResult brush = editors::LoadBrushFile(file);
  std::remove(file.c_str());
  if (!brush.Picture) return;
  gr32::TBitmap32 picture(48, 48);
  picture.Clear(gr32::clWhite32);
  editors::TRetouchEngine engine(picture);
  engine.Brush().Picture = brush.Picture;
  engine.Brush().Radius = 9;
  engine.Brush().RotateBrush = true;
  engine.BeginStroke({20, 20});
  engine.StrokeTo({30, 40});
  engine.EndStroke();
}

std::vector<std::string> seeds() {
  std::vector<std::string> out = fuzz::PictureSeeds(imaging::PngCodec(), {{}});
  for (std::string& s : fuzz::PictureSeeds(imaging::BmpCodec(), {{}})) out.push_back(std::move(s));
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
