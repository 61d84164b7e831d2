// Embedded fonts: the FNT reader with its count and length checks, then every stored glyph laid
// out, converted with subdivision and bars, and the cache written back.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/rtl/Streams.h"
#include "shapes/text/dtpFontRenderer.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  rtl::TMemoryStream in;
  in.WriteBuffer(data, static_cast<int64_t>(size));
  in.SetPosition(0);
  TdtpFontManager manager;
  manager.LoadFromStream(in);
  for (int32_t i = 0; i < manager.GetFontCount(); ++i) {
    TdtpFont* font = manager.GetFonts(i);
    // Only characters the stream holds and that shaping leaves alone: anything else would open
    // a system face by the stored name.
    std::u16string text;
    const TdtpGlyphList& glyphs = font->GetGlyphs();
    for (int32_t g = 0; g < glyphs.Count() && text.size() < 64; ++g) {
      const char16_t c = glyphs.Items(g)->GetChar();
      if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0xFB50 && c <= 0xFEFF)) continue;
      text.push_back(c);
    }
    TdtpFontRenderer renderer(font);
    renderer.SetFontHeight(5);
    renderer.SetCorrectBlackBox(true);
    renderer.SetCharacterSpacing(0.05);
    double w = 0;
    double h = 0;
    renderer.TextExtent(text, w, h);
    std::vector<TFloatPoint> carets(text.size() + 1);
    renderer.GetCharacterPositions(text, carets.data());
    TdtpGlyphPlacementList placements;
    renderer.SetGlyphPlacement(&placements);
    renderer.SetBreakupLength(0.5);
    TPolygon32Ex poly;
    renderer.TextToPolygon(text, poly, 1, 10, 11.8);
  }
  rtl::TMemoryStream out;
  manager.SaveToStream(out);
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  // Stored outlines as the font cache writes them, with the bars' styles.
  for (const TFontStyles style : {TFontStyles(0), TFontStyles(fonts::fsBold | fonts::fsUnderline | fonts::fsStrikeOut)}) {
    TdtpFontManager manager;
    TdtpFont* font = manager.FontByNameAndStyle("DejaVu Sans", style, nullptr);
    for (char16_t c : std::u16string(u"Ag 1")) font->GlyphByChar(c);
    rtl::TMemoryStream out;
    manager.SaveToStream(out);
    all.emplace_back(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
  }
  all.emplace_back(std::string("FNT\x00\x01\x00\x00\x00\x00", 9));
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
