// Text style files (".vsy"): packed or plain bytes through the bounded reader, every effect made,
// then the style put on a shape in place of its effects.
#include <string>

#include "editors/gradients/StyleFile.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;

// Parses the input as a style, builds its effects and puts them on a rectangle that already
// carries two, so that the replacement has effects to take away. The seeds start from a shape with
// a shadow and a gradient, whose style text is used both packed and plain.
void read(const uint8_t* data, size_t size) {
  std::unique_ptr<xml::TNativeXml> style = editors::ParseStyle(fuzz::AsText(data, size));
  TdtpRectangleShape shape;
  shape.EffectAddClass(TdtpImageEnEffect::StaticClass(), true);
  shape.EffectAddClass(TdtpShadowEffect::StaticClass(), true);
  editors::ReplaceStyleEffects(shape, editors::MakeStyleEffects(*style));
}

std::string packed(const std::string& text) {
  // WriteStyleFile takes a file name, so the packed bytes pass through a scratch file.
  const std::string file = fuzz::WriteScratchFile(nullptr, 0, ".vsy");
  editors::WriteStyleFile(text, file);
  std::string bytes;
  // A file that does not open gives an empty seed.
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  std::remove(file.c_str());
  return bytes;
}

std::vector<std::string> seeds() {
  TdtpRectangleShape shape;
  auto* shadow = static_cast<TdtpShadowEffect*>(shape.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetDeltaX(3);
  auto* gradient = static_cast<TdtpGradientEffect*>(shape.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  gradient->SetPaletteMethod(pmColorStops);
  gradient->GetStops().AddStop(0xFF0000FF, 0);
  gradient->GetStops().AddStop(0xFFFF0000, 1);
  const std::string text = editors::StyleTextOf(shape);
  // The plain seed is a byte order mark and the text after its XML declaration; adding 2 steps
  // over the "?>" itself, which the text must contain. The third has no single root element.
  return {packed(text), "\xEF\xBB\xBF" + text.substr(text.find("?>") + 2),
          "\xEF\xBB\xBF<ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled><DeltaX>4</DeltaX>",
          packed("<Other><Effect Index=\"1\"><ClassName>TdtpBlurEffect</ClassName></Effect></Other>")};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
