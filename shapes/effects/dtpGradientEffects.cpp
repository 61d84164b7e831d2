/*
 * Recolours pixels from a gradient, or from two colours mixed by the pixel's alpha. BuildPalette
 * turns two colours, a preset or a list of stops into 1024 entries; ApplyToRows resamples them
 * into a table sized for the bitmap and the direction, and each pixel looks up its entry by
 * position. A source bitmap then decides through GetReplaceValues how strongly ReplacePixel puts
 * that entry into the picture. The palette is built on demand and kept behind FHasPalette, which
 * loading resets. Directions, fill methods and presets are filed by name, so the order of the name
 * tables ties numbers in memory to strings in files.
 */
#include "shapes/effects/dtpGradientEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/raster/dtpComposition.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {

// Index of the last palette entry; the palette runs from 0 to 1023.
constexpr int32_t kLast = 1023;

// Position runs from 0 at the start of the gradient to 1 at its end.
struct TPresetStop {
  float Position;
  uint8_t R, G, B;
};

// An empty stop list is allowed: Rainbow has none, and BuildPalette computes its colours instead.
struct TPreset {
  const char* Name;
  std::vector<TPresetStop> Stops;
};

// Gives the positions the colours of a and b in turn, starting with a. The positions inside a and
// b are placeholders that get overwritten; with eight positions the last stop has the colour of b.
std::vector<TPresetStop> alternating(std::initializer_list<float> positions, TPresetStop a, TPresetStop b) {
  std::vector<TPresetStop> stops;
  bool first = true;
  for (float p : positions) {
    TPresetStop s = first ? a : b;
    s.Position = p;
    stops.push_back(s);
    first = !first;
  }
  return stops;
}

// Built on the first call and shared afterwards. A preset's number is its place in this table, but
// files hold its name, so renaming an entry stops older files from finding it, while reordering
// changes what a number passed to SetPreset selects.
const std::vector<TPreset>& presets() {
  static const std::vector<TPreset> table{
      {"EarlySunset", {{0, 0, 0, 130}, {0.34f, 122, 0, 133}, {0.6f, 170, 0, 110}, {0.87f, 255, 0, 0}, {1, 255, 126, 0}}},
      {"LateSunset",
       {{0, 0, 0, 0}, {0.2f, 26, 0, 64}, {0.45f, 42, 0, 64}, {0.74f, 118, 0, 64}, {0.82f, 190, 55, 34}, {1, 255, 191, 0}}},
      {"Nightfall", {{0, 0, 0, 0}, {0.5f, 16, 22, 166}, {0.7f, 16, 22, 166}, {0.86f, 110, 6, 212}, {1, 139, 60, 147}}},
      {"Daybreak", {{0, 94, 158, 255}, {0.5f, 152, 200, 249}, {1, 255, 235, 250}}},
      {"Horizon",
       {{0, 218, 234, 244}, {0.13f, 118, 144, 185}, {0.18f, 131, 166, 194}, {0.52f, 255, 255, 255},
        {0.58f, 129, 49, 46}, {0.71f, 187, 79, 76}, {0.94f, 233, 216, 210}, {1, 88, 42, 32}}},
      {"Desert",
       {{0, 252, 159, 201}, {0.13f, 248, 176, 73}, {0.19f, 248, 176, 73}, {0.63f, 254, 230, 241},
        {0.69f, 198, 10, 75}, {0.81f, 183, 68, 130}, {1, 248, 176, 73}}},
      {"Ocean", {{0, 3, 212, 168}, {0.25f, 31, 214, 220}, {1, 0, 92, 191}}},
      {"CalmWater",
       {{0, 204, 204, 255}, {0.17f, 154, 204, 255}, {0.36f, 153, 102, 255}, {0.59f, 203, 154, 255},
        {0.81f, 164, 204, 255}, {1, 204, 204, 255}}},
      {"Fire", {{0, 255, 242, 0}, {0.72f, 243, 3, 1}, {1, 79, 8, 8}}},
      {"Fog", {{0, 132, 136, 196}, {0.53f, 212, 222, 255}, {0.83f, 212, 222, 255}, {1, 150, 171, 148}}},
      {"Moss", {{0, 221, 235, 207}, {0.5f, 162, 188, 118}, {1, 21, 107, 19}}},
      {"Peacock",
       {{0, 51, 153, 255}, {0.16f, 0, 204, 204}, {0.46f, 150, 154, 254}, {0.59f, 51, 105, 151},
        {0.7f, 50, 61, 193}, {0.81f, 17, 112, 254}, {1, 0, 102, 153}}},
      {"Wheat",
       {{0, 251, 234, 199}, {0.16f, 254, 231, 241}, {0.37f, 250, 199, 125}, {0.61f, 251, 171, 127},
        {0.81f, 251, 213, 163}, {1, 254, 230, 239}}},
      {"Parchment", {{0, 255, 239, 209}, {0.55f, 243, 236, 212}, {0.75f, 230, 222, 196}, {1, 209, 195, 159}}},
      {"Mahogany", {{0, 214, 178, 156}, {0.5f, 190, 124, 76}, {0.75f, 146, 75, 33}, {1, 104, 49, 19}}},
      {"Rainbow", {}},
      {"RainbowII",
       {{0, 255, 51, 153}, {0.23f, 255, 102, 51}, {0.48f, 255, 248, 2}, {0.8f, 4, 163, 150}, {1, 51, 102, 255}}},
      {"Gold",
       {{0, 230, 220, 172}, {0.12f, 230, 214, 136}, {0.3f, 200, 173, 78}, {0.45f, 229, 214, 136},
        {0.77f, 200, 174, 80}, {1, 229, 219, 170}}},
      {"Gold2",
       {{0, 250, 227, 172}, {0.13f, 190, 147, 43}, {0.63f, 250, 227, 173}, {0.67f, 189, 146, 45},
        {0.69f, 132, 95, 24}, {0.79f, 151, 122, 55}, {1, 250, 227, 183}}},
      {"Brass", alternating({0, 0.14f, 0.28f, 0.42f, 0.58f, 0.72f, 0.87f, 1}, {0, 132, 87, 0}, {0, 253, 166, 0})},
      {"Chrome",
       {{0, 254, 254, 254}, {0.16f, 38, 38, 38}, {0.18f, 253, 253, 253}, {0.42f, 101, 101, 101},
        {0.54f, 207, 207, 207}, {0.66f, 203, 203, 203}, {0.76f, 37, 37, 37}, {0.79f, 253, 253, 253},
        {1, 129, 129, 129}}},
      {"ChromeII",
       {{0, 203, 203, 203}, {0.13f, 95, 95, 95}, {0.21f, 95, 95, 95}, {0.61f, 255, 255, 255},
        {0.63f, 239, 239, 239}, {0.69f, 43, 43, 43}, {1, 234, 234, 234}}},
      {"Silver",
       {{0, 255, 255, 255}, {0.32f, 126, 133, 151}, {0.47f, 228, 228, 228}, {0.85f, 126, 133, 150},
        {1, 228, 228, 228}}},
      {"Sapphire", alternating({0, 0.14f, 0.28f, 0.42f, 0.56f, 0.7f, 0.84f, 1}, {0, 0, 1, 131}, {0, 0, 70, 254})}};
  return table;
}

// The order must match the cases of the direction switch in ApplyToRows, and the spelling is what
// files contain.
const char* const kDirectionNames[] = {"Horizontal",  "Vertical",     "DiagonalUp",
                                       "DiagonalDown", "FromLeftTop", "FromRightTop",
                                       "FromLeftBottom", "FromRightBottom", "FromCenter"};
// Indexed by fill method, in the order of the switch in BuildPalette; 0 is the plain run that its
// default case leaves alone.
const char* const kFillMethodNames[] = {"Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1", "Col2-Col1-Col2"};

// The match is exact, including case; -1 tells the loader to keep the value it has.
template <size_t N>
int32_t indexOfName(const char* const (&names)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int32_t>(i);
  return -1;
}

// Rounds to the nearest whole number, so 0 and 255 at t = 0.5 give 127.5 and then 128. The clamp
// comes before the cast because t may lie outside 0 to 1.
uint8_t mixByte(int32_t a, int32_t b, double t) {
  return static_cast<uint8_t>(std::clamp(std::nearbyint((1 - t) * a + t * b), 0.0, 255.0));
}

}  // namespace

// Mixes all four bytes separately, alpha included and without weighting the colours by it; t = 0
// gives c1 and t = 1 gives c2.
TColor32 MixColor32(TColor32 c1, TColor32 c2, double t) {
  TColor32 r = 0;
  for (int shift = 0; shift < 32; shift += 8)
    r |= TColor32(mixByte(int32_t((c1 >> shift) & 0xFF), int32_t((c2 >> shift) & 0xFF), t)) << shift;
  return r;
}

// ---------------------------------------------------------------------------------------------
// TdtpReplacementEffect

VISTREL_EFFECT_CLASS_IMPL(TdtpReplacementEffect, TdtpEffect)

TdtpReplacementEffect::TdtpReplacementEffect() = default;

void TdtpReplacementEffect::SetReplace(int32_t value) { StoreChanged(*this, FReplace, value); }

// A source of -2 stands for the bitmap being worked on. Another source must have the same size,
// because ApplyToRows reads it at the same x and y as the target; otherwise the result is null and
// the effect leaves the picture alone.
gr32::TBitmap32* TdtpReplacementEffect::GetSourceBitmap(gr32::TBitmap32& running) const {
  gr32::TBitmap32* source = FSource == -2 ? &running : GetSourceDIB();
  if (!source || source->GetWidth() != running.GetWidth() || source->GetHeight() != running.GetHeight())
    return nullptr;
  return source;
}

// Splits a source pixel into the alpha the new pixel will get and the strength of the new colour.
// For an alpha of 128 and a red of 255, rtReplaceRed gives 128 and 255, while rtReplaceAny gives
// 255 and 255 because it treats any visible pixel as solid. An unknown mode gives zeros, which
// ReplacePixel takes as nothing to do.
void TdtpReplacementEffect::GetReplaceValues(int32_t replace, TColor32 source, int32_t& alpha, int32_t& strength) {
  const int32_t a = gr32::AlphaComponent(source);
  switch (replace) {
    case rtReplaceRed: alpha = a, strength = gr32::RedComponent(source); break;
    case rtReplaceGreen: alpha = a, strength = gr32::GreenComponent(source); break;
    case rtReplaceBlue: alpha = a, strength = gr32::BlueComponent(source); break;
    case rtReplaceAlpha: alpha = a, strength = a != 0 ? 255 : 0; break;
    case rtReplaceAny: alpha = strength = a != 0 ? 255 : 0; break;
    default: alpha = strength = 0; break;
  }
}

void TdtpReplacementEffect::ReplacePixel(TColor32& pixel, TColor32 c, int32_t alpha, int32_t strength) {
  if (alpha == 0 || strength == 0) return;
  // At full strength the old colour has no share, so the blend is skipped.
  const TColor32 colour = strength == 255 ? c : BlendColorOver(c, pixel, strength);
  // The final alpha comes from the new colour and the source, not from the blend: 200 with a
  // source alpha of 128 gives 200 * 128 / 255, cut to 100.
  pixel = gr32::SetAlpha(colour, uint8_t(int32_t(gr32::AlphaComponent(c)) * alpha / 255));
}

void TdtpReplacementEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FReplace = node->ReadInteger("Replace", rtReplaceRed);
}

void TdtpReplacementEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  node->WriteInteger("Replace", FReplace);
}

// ---------------------------------------------------------------------------------------------
// TdtpColorStopList

void TdtpColorStopList::AddStop(TColor32 color, double position) {
  auto stop = std::make_unique<TdtpColorStop>();
  stop->Color = color;
  stop->Position = position;
  // Looks for the first stop strictly beyond the new one, which keeps the list sorted and puts a
  // stop at an equal position after those already there. Two stops at 0.5 thus form a hard edge in
  // the order they were added.
  auto at = std::find_if(FItems.begin(), FItems.end(), [&](const auto& s) { return s->Position > position; });
  FItems.insert(at, std::move(stop));
}

// The list keeps ownership of the returned stop; an index out of range gives null.
TdtpColorStop* TdtpColorStopList::GetItems(int32_t index) const {
  return index >= 0 && index < GetCount() ? FItems[size_t(index)].get() : nullptr;
}

void TdtpColorStopList::LoadFromXml(const xml::TXmlNode* node) {
  // Without a node the present stops stay; with one they are replaced, even if it holds no stops.
  if (!node) return;
  FItems.clear();
  for (const xml::TXmlNode* child : node->NodesByName("Stop")) {
    auto stop = std::make_unique<TdtpColorStop>();
    stop->Color = static_cast<TColor32>(child->ReadAttributeInteger("Color", 0));
    const double p = child->ReadAttributeFloat("Position", 0);
    // An infinite or undefined position would upset the comparisons and divisions in walk, so it
    // becomes 0.
    stop->Position = std::isfinite(p) ? p : 0;
    // The file's order is kept without sorting, unlike in AddStop; walk copes with stops out of
    // order.
    FItems.push_back(std::move(stop));
  }
}

void TdtpColorStopList::SaveToXml(xml::TXmlNode* node) const {
  if (!node) return;
  for (const auto& s : FItems) {
    xml::TXmlNode* child = node->NodeNew("Stop");
    child->WriteAttributeInteger("Color", static_cast<int32_t>(s->Color));
    child->WriteAttributeFloat("Position", s->Position);
  }
}

// Calls f for each of the 1024 entries with the two stops around it and the fraction between them.
// With fewer than two stops f is never called, so the caller's palette keeps what it held.
template <class F>
void TdtpColorStopList::walk(F&& f) const {
  if (FItems.size() < 2) return;
  // Index of the right-hand stop. It only moves forward, since t grows with i, so one pass over
  // the stops serves the whole palette.
  size_t right = 1;
  for (int32_t i = 0; i <= kLast; ++i) {
    const float t = static_cast<float>(i) / kLast;
    while (t > static_cast<float>(FItems[right]->Position) && right + 1 < FItems.size()) ++right;
    const TdtpColorStop& l = *FItems[right - 1];
    const TdtpColorStop& r = *FItems[right];
    const float lp = static_cast<float>(l.Position), rp = static_cast<float>(r.Position);
    // Stops at one position (or out of order) step instead of dividing by nothing.
    float fraction = rp - lp > 0 ? (t - lp) / (rp - lp) : t - lp;
    // Extends the end colours outward. With stops at 0.25 and 0.75, t = 0.1 gives -0.3 and so 0,
    // the left colour, and t = 0.9 gives 1.3 and so 1, the right colour.
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    f(i, l, r, fraction);
  }
}

void TdtpColorStopList::FillPalette(TdtpGradientPalette& palette) const {
  walk([&](int32_t i, const TdtpColorStop& l, const TdtpColorStop& r, float fraction) {
    palette[size_t(i)] = MixColor32(l.Color, r.Color, fraction);
  });
}

// Reads the red byte of an alpha stop as transparency: red 0 gives alpha 255 and red 255 gives
// alpha 0. It changes nothing but the alpha of existing entries, so it has to run after
// FillPalette, which writes whole colours.
void TdtpColorStopList::FillPaletteAlpha(TdtpGradientPalette& palette) const {
  walk([&](int32_t i, const TdtpColorStop& l, const TdtpColorStop& r, float fraction) {
    const uint8_t a = mixByte(255 - gr32::RedComponent(l.Color), 255 - gr32::RedComponent(r.Color), fraction);
    palette[size_t(i)] = gr32::SetAlpha(palette[size_t(i)], a);
  });
}

// ---------------------------------------------------------------------------------------------
// Presets and names

int32_t GradientPresetCount() { return static_cast<int32_t>(presets().size()); }

// A number outside the table gives an empty name, which SaveToXml takes as a sign to write
// nothing.
std::string GradientPresetName(int32_t preset) {
  return preset >= 0 && preset < GradientPresetCount() ? presets()[size_t(preset)].Name : std::string();
}

std::string GradientDirectionName(int32_t direction) {
  return direction >= 0 && direction < 9 ? kDirectionNames[direction] : std::string();
}

std::string GradientFillMethodName(int32_t fillMethod) {
  return fillMethod >= 0 && fillMethod < 4 ? kFillMethodNames[fillMethod] : std::string();
}

void GradientPresetStops(int32_t preset, TdtpColorStopList& stops) {
  // Clearing comes before the range check, so an unknown preset leaves an empty list rather than
  // the earlier stops.
  stops.Clear();
  if (preset < 0 || preset >= GradientPresetCount()) return;
  for (const TPresetStop& s : presets()[size_t(preset)].Stops)
    stops.AddStop(gr32::Color32(s.R, s.G, s.B), s.Position);
}

// Treats each entry as a wavelength in the visible spectrum and approximates its colour with
// straight ramps between primary and mixed colours.
void FillSpectrumPalette(TdtpGradientPalette& palette) {
  for (int32_t i = 0; i <= kLast; ++i) {
    // Steps of 400/1024 from 380: entry 512 falls on 580, where red and green are both 1 and give
    // yellow, and entry 1023 ends at about 779.6.
    const double w = 380 + 0.390625 * i;
    // The bands are chosen by the whole part, so 439.9 still belongs to the band below 440, while
    // the ramps use the exact value.
    const int32_t n = static_cast<int32_t>(w);
    double r = 0, g = 0, b = 0;
    if (n >= 380 && n < 440)
      r = (440 - w) / 60, b = 1;
    else if (n >= 440 && n < 490)
      g = (w - 440) / 50, b = 1;
    else if (n >= 490 && n < 510)
      g = 1, b = (510 - w) / 20;
    else if (n >= 510 && n < 580)
      r = (w - 510) / 70, g = 1;
    else if (n >= 580 && n < 645)
      r = 1, g = (645 - w) / 65;
    else if (n >= 645 && n <= 780)
      r = 1;
    // Dims both ends of the spectrum: the factor climbs from 0.3 at 380 to 1 at 420 and falls
    // again beyond 700 towards 0.3 at 780.
    double f = 0;
    if (n >= 380 && n < 420)
      f = 0.3 + 0.7 * (w - 380) / 40;
    else if (n >= 420 && n <= 700)
      f = 1;
    else if (n > 700 && n <= 780)
      f = 0.3 + 0.7 * (780 - w) / 80;
    // The exponent 0.8 lifts dark values. Entry 0 has red and blue at 1 and a factor of 0.3, so
    // each becomes 255 * 0.3^0.8, about 97.
    auto channel = [f](double raw) {
      return raw == 0 ? uint8_t(0) : uint8_t(std::clamp(std::nearbyint(255 * std::pow(raw * f, 0.8)), 0.0, 255.0));
    };
    palette[size_t(i)] = gr32::Color32(channel(r), channel(g), channel(b));
  }
}

// ---------------------------------------------------------------------------------------------
// TdtpGradientEffect

VISTREL_EFFECT_CLASS_IMPL(TdtpGradientEffect, TdtpReplacementEffect)

TdtpGradientEffect::TdtpGradientEffect()
    : FStops(std::make_unique<TdtpColorStopList>()), FStopsAlpha(std::make_unique<TdtpColorStopList>()) {
  FEffektTyp = "Dekor";
  FKolejny = 2;
}

TdtpGradientEffect::~TdtpGradientEffect() = default;

void TdtpGradientEffect::SetPaletteMethod(TdtpPaletteMethodType value) {
  CheckHeldInteger(static_cast<int32_t>(value), "heldPaletteMethod", pmTwoColors, pmCustom);
  StoreChanged(*this, FPaletteMethod, value);
}
void TdtpGradientEffect::SetColor1(TColor32 value) { StoreChanged(*this, FColor1, value); }
void TdtpGradientEffect::SetColor2(TColor32 value) { StoreChanged(*this, FColor2, value); }
void TdtpGradientEffect::SetPreset(int32_t value) { StoreChanged(*this, FPreset, value); }
void TdtpGradientEffect::SetDirection(int32_t value) { StoreChanged(*this, FDirection, value); }
void TdtpGradientEffect::SetFillMethod(int32_t value) { StoreChanged(*this, FFillMethod, value); }

// Builds a base run according to the palette method, then copies it into FPalette in the order the
// fill method asks for. A custom palette is left as it is, so the fill method does not reorder it.
void TdtpGradientEffect::BuildPalette() {
  if (FPaletteMethod == pmCustom) {
    // The loaded or edited entries are the palette; there is no base to rebuild it from.
    FHasPalette = true;
    return;
  }
  // The two-colour mix is always laid down first, because it is the fallback for an unknown preset
  // and for a list with too few stops.
  TdtpGradientPalette base;
  for (int32_t i = 0; i <= kLast; ++i)
    base[size_t(i)] = MixColor32(FColor1, FColor2, static_cast<float>(i) / static_cast<float>(kLast));
  if (FPaletteMethod == pmPreset && FPreset >= 0 && FPreset < GradientPresetCount()) {
    // Replaces whatever FStops held with the preset's stops.
    GradientPresetStops(FPreset, *FStops);
    // Rainbow has no stops to interpolate, so its name selects the computed spectrum.
    if (GradientPresetName(FPreset) == "Rainbow")
      FillSpectrumPalette(base);
    else
      FStops->FillPalette(base);
  } else if (FPaletteMethod == pmColorStops) {
    // Fewer than two colour stops keep the two-colour mix.
    FStops->FillPalette(base);
    FStopsAlpha->FillPaletteAlpha(base);
  }
  // Method 1 reverses the run. Method 2 goes there and back: i = 0 takes entry 0, i = 511 and 512
  // take 1022, and i = 1023 takes 0 again. Method 3 is its mirror, starting and ending at 1023
  // with entry 1 in the middle.
  for (int32_t i = 0; i <= kLast; ++i) {
    int32_t k = i;
    switch (FFillMethod) {
      case 1: k = kLast - i; break;
      case 2: k = kLast - std::abs(kLast - 2 * i); break;
      case 3: k = std::abs(kLast - 2 * i); break;
      default: break;
    }
    FPalette[size_t(i)] = base[size_t(k)];
  }
  FHasPalette = true;
}

void TdtpGradientEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  ApplyToRows(bitmap, device, gr32::TPixelRows::All(bitmap));
}

// Recolours just the given rows, but places the gradient by the size of the whole bitmap, so bands
// handled in separate calls fit together.
void TdtpGradientEffect::ApplyToRows(gr32::TBitmap32& bitmap, const TDeviceContext& device,
                                     const gr32::TPixelRows& rows) {
  (void)device;
  // Done before the rows are handed out, so the workers only read the finished table.
  if (!FHasPalette) BuildPalette();
  gr32::TBitmap32* src = GetSourceBitmap(bitmap);
  if (!src || bitmap.Empty()) return;
  const int32_t W = bitmap.GetWidth(), H = bitmap.GetHeight(), m = std::max(W, H);
  // Bottom is held at or above top, which turns a reversed range into an empty one.
  const int32_t top = std::clamp(rows.Top, 0, H), bottom = std::clamp(rows.Bottom, top, H);
  std::vector<TColor32> table;
  auto makeTable = [&](int32_t n) {
    table.resize(size_t(n));
    // A table of one entry has no step (1023 / 0): it takes the palette's first entry.
    const double step = n > 1 ? double(kLast) / (n - 1) : 0;
    // Spreads the palette over n entries with both ends included: for n = 5 the step is 255.75 and
    // the entries taken are 0, 256, 512, 767 and 1023.
    for (int32_t i = 0; i < n; ++i) table[size_t(i)] = FPalette[size_t(std::nearbyint(i * step))];
  };
  // Both axes are stretched to the longer side m so that diagonals and rings follow the bitmap's
  // proportions. In a 200 by 100 bitmap, y = 99 becomes 198. The values stay below m, and the
  // 64-bit product cannot overflow.
  std::vector<int32_t> XS(static_cast<size_t>(W)), YS(static_cast<size_t>(H));
  for (int32_t x = 0; x < W; ++x) XS[size_t(x)] = static_cast<int32_t>(int64_t(x) * m / W);
  for (int32_t y = 0; y < H; ++y) YS[size_t(y)] = static_cast<int32_t>(int64_t(y) * m / H);
  const int32_t replace = FReplace;
  const bool inPlace = src == &bitmap;
  // index(x, y) is the pixel's entry of the table; one loop per direction keeps it inlined.
  auto fill = [&](auto index) {
    RunRowWorkers(top, bottom, [&](int32_t y) {
      TColor32* row = bitmap.GetScanLine(y);
      const TColor32* s = inPlace ? row : src->GetScanLine(y);
      // A pixel is a function of its colour, its source and its entry, and neighbours mostly share
      // all three: the last one is reused.
      TColor32 lastPixel = 0, lastSource = 0, lastEntry = 0, lastOut = 0;
      // Needed because the zeros above could equal a real transparent pixel before anything has
      // been computed.
      bool known = false;
      for (int32_t x = 0; x < W; ++x) {
        // In place, s and row are the same memory, so the source is read before the pixel is
        // written.
        const TColor32 source = s[x], entry = table[size_t(index(x, y))];
        if (known && row[x] == lastPixel && source == lastSource && entry == lastEntry) {
          row[x] = lastOut;
          continue;
        }
        // The old pixel must be remembered before ReplacePixel overwrites it, as it is part of the
        // key for the next comparison.
        lastPixel = row[x], lastSource = source, lastEntry = entry, known = true;
        int32_t alpha, strength;
        GetReplaceValues(replace, source, alpha, strength);
        ReplacePixel(row[x], entry, alpha, strength);
        lastOut = row[x];
      }
    });
  };
  const int32_t* xs = XS.data();
  const int32_t* ys = YS.data();
  // The table must be longer than the highest index each formula can give, since the lookup has no
  // range check. Using W - 1 - x or H - 1 - y starts the gradient from the opposite side.
  switch (FDirection) {
    case 0: makeTable(W), fill([](int32_t x, int32_t) { return x; }); break;
    case 1: makeTable(H), fill([](int32_t, int32_t y) { return y; }); break;
    // The sum reaches at most 2 * (m - 1), hence the double length: a 200 by 100 bitmap gives 199
    // + 198 = 397 in a table of 400.
    case 2: makeTable(2 * m), fill([=](int32_t x, int32_t y) { return xs[x] + ys[y]; }); break;
    case 3: makeTable(2 * m), fill([=](int32_t x, int32_t y) { return xs[W - 1 - x] + ys[y]; }); break;
    // Taking the larger coordinate gives L-shaped bands around the corner and never goes beyond m
    // - 1.
    case 4: makeTable(m), fill([=](int32_t x, int32_t y) { return std::max(xs[x], ys[y]); }); break;
    case 5: makeTable(m), fill([=](int32_t x, int32_t y) { return std::max(xs[W - 1 - x], ys[y]); }); break;
    case 6: makeTable(m), fill([=](int32_t x, int32_t y) { return std::max(xs[x], ys[H - 1 - y]); }); break;
    case 7:
      makeTable(m), fill([=](int32_t x, int32_t y) { return std::max(xs[W - 1 - x], ys[H - 1 - y]); });
      break;
    case 8:
      // Square rings around the centre in the stretched scale.
      makeTable(m / 2 + 1);
      // The distance from the centre is at most half of each side, which stretches to no more than
      // m / 2. For 200 by 100, both xs[100] and ys[50] are 100, the last of 101 entries.
      fill([=](int32_t x, int32_t y) { return std::max(xs[std::abs(x - W / 2)], ys[std::abs(y - H / 2)]); });
      break;
    // A direction without a name fills evenly with the first colour.
    default: table.assign(1, FColor1), fill([](int32_t, int32_t) { return 0; }); break;
  }
}

void TdtpGradientEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpReplacementEffect::LoadFromXml(node);
  FColor1 = static_cast<TColor32>(node->ReadInteger("Color1", 0));
  FColor2 = static_cast<TColor32>(node->ReadInteger("Color2", 0));
  // A missing or unknown name leaves the present direction, and the fill method below works the
  // same way.
  if (const int32_t k = indexOfName(kDirectionNames, node->ReadString("Direction")); k >= 0) FDirection = k;
  if (const int32_t k = indexOfName(kFillMethodNames, node->ReadString("FillMethod")); k >= 0) FFillMethod = k;
  // Clamped before the cast, so a 7 in the file loads as 3.
  FPaletteMethod = static_cast<TdtpPaletteMethodType>(std::clamp(node->ReadInteger("PaletteMethod", 0), 0, 3));
  const std::string preset = node->ReadString("Preset");
  for (int32_t i = 0; i < GradientPresetCount(); ++i)
    if (preset == presets()[size_t(i)].Name) FPreset = i;
  // A missing node arrives as null and leaves that list of stops unchanged.
  FStops->LoadFromXml(node->NodeByName("ColorStops"));
  FStopsAlpha->LoadFromXml(node->NodeByName("AlphaStops"));
  if (const xml::TXmlNode* palette = node->NodeByName("Palette")) {
    // Entries past the 1024th are ignored.
    size_t i = 0;
    for (int32_t k = 0; k < palette->NodeCount() && i < FPalette.size(); ++k) {
      const xml::TXmlNode* c = palette->Nodes(k);
      // Children with other names are passed over without using up an entry. A value that cannot
      // be parsed still takes its place as 0, so later colours do not shift.
      if (c->GetName() != "C") continue;
      FPalette[i++] = static_cast<TColor32>(rtl::TryStrToInt(c->GetValue()).value_or(0));
    }
  }
  // Makes the next ApplyToRows call BuildPalette with the loaded settings. For a custom palette
  // that call just sets the flag again, so the entries read above survive.
  FHasPalette = false;
}

void TdtpGradientEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpReplacementEffect::SaveToXml(node);
  node->WriteHex("Color1", static_cast<int32_t>(FColor1), 8);
  node->WriteHex("Color2", static_cast<int32_t>(FColor2), 8);
  // Values without a name are not filed; reading then keeps the default.
  if (const std::string name = GradientDirectionName(FDirection); !name.empty()) node->WriteString("Direction", name);
  if (const std::string name = GradientFillMethodName(FFillMethod); !name.empty())
    node->WriteString("FillMethod", name);
  node->WriteInteger("PaletteMethod", FPaletteMethod);
  if (FPaletteMethod == pmPreset)
    if (const std::string name = GradientPresetName(FPreset); !name.empty()) node->WriteString("Preset", name);
  // Stops are filed just for the method that uses them; those a preset put into FStops can be
  // restored from its name.
  if (FPaletteMethod == pmColorStops) {
    FStops->SaveToXml(node->NodeNew("ColorStops"));
    FStopsAlpha->SaveToXml(node->NodeNew("AlphaStops"));
  }
  if (FPaletteMethod == pmCustom) {
    xml::TXmlNode* palette = node->NodeNew("Palette");
    // The dollar sign marks the eight digits as hexadecimal for TryStrToInt when the palette is
    // loaded. The position of each entry is given by its order alone.
    for (TColor32 c : FPalette) palette->NodeNew("C")->SetValue("$" + rtl::IntToHex(c, 8));
  }
}

// ---------------------------------------------------------------------------------------------
// TdtpAlphaToColorEffect

VISTREL_EFFECT_CLASS_IMPL(TdtpAlphaToColorEffect, TdtpEffect)

TdtpAlphaToColorEffect::TdtpAlphaToColorEffect() = default;

// Uses each pixel's alpha as the weight between FFgColor and FBgColor. The pixel's own colour
// plays no part and is overwritten.
void TdtpAlphaToColorEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  (void)device;
  const int32_t w = bitmap.GetWidth();
  RunRowWorkers(0, bitmap.GetHeight(), [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) row[x] = CombineColor32(FFgColor, FBgColor, gr32::AlphaComponent(row[x]));
  });
  EndMMX();
}

// Registers the two concrete effects; TdtpReplacementEffect serves as a base and is not registered
// here.
void RegisterGradientEffectsUnit() {
  RegisterKitEffectClass(TdtpGradientEffect::StaticClass());
  RegisterKitEffectClass(TdtpAlphaToColorEffect::StaticClass());
}

}  // namespace vistrel
