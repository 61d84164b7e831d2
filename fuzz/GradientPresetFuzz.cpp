// Gradient presets (".vsg"): the bounded reader, then the preset applied to an effect whose palette
// is built and painted on a small picture.
#include <string>

#include "editors/gradients/GradientPresetFile.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

// A preset the parser refuses throws out of here to the caller, which swallows EVistrelError, so
// only parsed presets get as far as painting.
void read(const uint8_t* data, size_t size) {
  const editors::TGradientPreset preset = editors::ParseGradientPreset(fuzz::AsText(data, size));
  TdtpGradientEffect effect;
  editors::ApplyGradientPreset(preset, effect);
  gr32::TBitmap32 picture(9, 7);
  // Every pixel is opaque: the largest product, 62 * 40503 = 2511186, is below 2^24 and leaves the
  // alpha byte alone.
  for (int32_t i = 0; i < 9 * 7; ++i) picture.GetBits()[i] = 0xFF000000u | uint32_t(i * 40503);
  effect.Apply(picture, TDeviceContext{});
}

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (TdtpPaletteMethodType method : {pmTwoColors, pmPreset, pmColorStops, pmCustom}) {
    TdtpGradientEffect e;
    e.SetColor1(0x80FF7A00);
    // Direction and fill method are derived from the palette method's number, so one loop varies
    // all three.
    e.SetDirection(int32_t(method) * 2);
    e.SetFillMethod(int32_t(method));
    e.SetPreset(17);
    e.GetStops().AddStop(0xFF0000FF, 0);
    e.GetStops().AddStop(0xFF00FF00, 0.4);
    e.GetStops().AddStop(0xFFFF0000, 1);
    e.GetStopsAlpha().AddStop(0xFF000000, 0);
    e.GetStopsAlpha().AddStop(0xFFFFFFFF, 1);
    e.SetPaletteMethod(method);
    e.BuildPalette();
    out.push_back(editors::GradientPresetText(e));
  }
  // Written by hand: two fields only, a negative colour and a direction given as a word.
  out.push_back("<Gradient><Color1>-1</Color1><Direction>Vertical</Direction></Gradient>");
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
