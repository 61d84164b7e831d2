#include "shapes/effects/dtpShadowEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpComposition.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/VectorClones.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpEffectProperties.h"
#include "shapes/effects/dtpEffectValues.h"

namespace vistrel {

namespace {

// What a file may ask for: beyond these the curbs, and with them the cache bitmap, would grow
// without bound. The editor offers far less.
constexpr float kMaxOffset = 50;    // mm, DeltaX and DeltaY
constexpr float kMaxScale = TdtpShadowEffect::MaxScale;
constexpr float kMaxBlur = 50;      // mm
constexpr float kMaxIntensity = 100;

int32_t roundPixels(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

// A blur wider than this many pixels shows no detail finer than 1/kDetailRadius of itself: it is
// blurred on a map reduced to that detail and read back between its pixels, so that its memory
// and time stay those of a small map at any resolution.
constexpr double kDetailRadius = 12;

// Pixels go in runs of kRun: the OR and the AND of a run's words tell a clear run (the OR's alpha
// 0) and an opaque one (the AND's alpha 255).
constexpr int32_t kRun = 16;
struct TRunAlpha {
  uint32_t Any = 0, All = 0xFFFFFFFF;
  explicit TRunAlpha(const gr32::TColor32* p) {
    for (int32_t j = 0; j < kRun; ++j) {
      Any |= p[j];
      All &= p[j];
    }
  }
  bool Clear() const { return Any >> 24 == 0; }
  bool Opaque() const { return All >> 24 == 255; }
};

// line[i] = BlendColorOver(line[i], shades[i], 255), as BlendBitmapOver blends. Most of a text's
// cache is clear, where the blend gives the shade, or opaque, where it keeps the shape: runs of
// either are done without it.
VISTREL_VECTOR_CLONES void blendOverShades(gr32::TColor32* __restrict line, const gr32::TColor32* __restrict shades,
                                           int32_t n) {
  int32_t i = 0;
  for (; i + kRun <= n; i += kRun) {
    const TRunAlpha run(line + i);
    if (run.Clear()) {
      std::copy_n(shades + i, kRun, line + i);
    } else if (!run.Opaque()) {
      for (int32_t j = 0; j < kRun; ++j) line[i + j] = BlendColorOver(line[i + j], shades[i + j], 255);
    }
  }
  for (; i < n; ++i) line[i] = BlendColorOver(line[i], shades[i], 255);
}

// A row's worth of shades, per thread.
gr32::TColor32* shadeRow(int32_t n) {
  thread_local std::vector<gr32::TColor32> row;
  if (row.size() < size_t(n)) row.resize(size_t(n));
  return row.data();
}

// columns[x] += alpha of row[x].
VISTREL_VECTOR_CLONES void addAlphas(const gr32::TColor32* __restrict row, uint32_t* __restrict columns, int32_t n) {
  for (int32_t x = 0; x < n; ++x) columns[x] += row[x] >> 24;
}

// sums[b] = columns[b k] + ... + columns[b k + k - 1], exact in doubles as in 64-bit integers.
VISTREL_VECTOR_CLONES void blockSums(const uint32_t* __restrict columns, int32_t k, int32_t blocks,
                                     double* __restrict sums) {
  if (k == 2) {
    for (int32_t b = 0; b < blocks; ++b) sums[b] = double(columns[2 * b]) + double(columns[2 * b + 1]);
    return;
  }
  for (int32_t b = 0; b < blocks; ++b) {
    uint64_t sum = 0;
    for (int32_t j = 0; j < k; ++j) sum += columns[size_t(b) * size_t(k) + size_t(j)];
    sums[b] = double(sum);
  }
}

// out[b] = round(sums[b] / area x 256 x intensity) held to 0 to 2^32 - 1, NaN giving 0: the
// mean of AlphaToLevelMap's levels over a block of area pixels.
VISTREL_VECTOR_CLONES void blockLevels(const double* __restrict sums, int32_t blocks, double area, double intensity,
                                       gr32::TColor32* __restrict out) {
  for (int32_t b = 0; b < blocks; ++b) {
    const double v = std::nearbyint(sums[b] / area * 256 * intensity);
    const double held = v > 0 ? (v < 4294967295.0 ? v : 4294967295.0) : 0;  // NaN fails v > 0
    out[b] = gr32::TColor32(int64_t(held));
  }
}

// The level of each k x k block of bitmap (the mean of AlphaToLevelMap's levels, a partial block
// at the edge over its own pixels) as one word of a map of ceil(w / k) x ceil(h / k).
void reducedLevels(const gr32::TBitmap32& bitmap, int32_t k, double intensity, gr32::TBitmap32& map) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  map.SetSize((w + k - 1) / k, (h + k - 1) / k);
  const int32_t mw = map.GetWidth(), whole = w / k;
  RunRowWorkers(0, map.GetHeight(), [&](int32_t by) {
    const int32_t y0 = by * k, y1 = std::min(h, y0 + k);
    gr32::TColor32* out = map.GetScanLine(by);
    // The alphas of the block's rows summed down each column first, so each row is read once; a
    // column's alphas over a block, no more than the bitmap has rows, fit 32 bits.
    thread_local std::vector<uint32_t> columns;
    columns.assign(size_t(w), 0);
    for (int32_t y = y0; y < y1; ++y) addAlphas(bitmap.GetScanLine(y), columns.data(), w);
    thread_local std::vector<double> sums;
    sums.resize(size_t(mw));
    const int32_t rest = w - whole * k;
    blockSums(columns.data(), k, whole, sums.data());
    if (rest > 0) blockSums(columns.data() + size_t(whole) * size_t(k), rest, 1, sums.data() + whole);
    const double rows = double(y1 - y0);
    blockLevels(sums.data(), whole, rows * k, intensity, out);
    if (rest > 0) blockLevels(sums.data() + whole, 1, rows * rest, intensity, out + whole);
  });
}

// One axis of reading the reduced map back: pixel i of the full size lies between map cells
// Index and Index + 1, Weight (0..256) towards the second; a cell outside the map reads as 0.
struct TBetweenCells {
  int32_t Index;
  uint32_t Weight;
};

std::vector<TBetweenCells> betweenCells(int32_t count, int32_t shift, int32_t k) {
  std::vector<TBetweenCells> cells(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const double u = (double(i - shift) + 0.5) / k - 0.5;
    const double f = std::floor(u);
    cells[size_t(i)] = {static_cast<int32_t>(std::clamp(f, -2.0, 1.0e9)),
                        static_cast<uint32_t>(std::nearbyint((u - f) * 256))};
  }
  return cells;
}

// mixed[c] = upper[c] (256 - weight) + lower[c] weight.
VISTREL_VECTOR_CLONES void mixRows(const gr32::TColor32* __restrict upper, const gr32::TColor32* __restrict lower,
                                   uint32_t weight, uint64_t* __restrict mixed, int32_t n) {
  for (int32_t c = 0; c < n; ++c) mixed[c] = uint64_t(upper[c]) * (256 - weight) + uint64_t(lower[c]) * weight;
}

// The shades of a row read back from its mixed map rows: pixel x between cells cell[x] and
// cell[x] + 1 of mixed, weight[x] towards the second.
VISTREL_VECTOR_CLONES void readBack(const uint64_t* __restrict mixed, const int32_t* __restrict cell,
                                    const uint32_t* __restrict weight, gr32::TColor32* __restrict shades, int32_t n,
                                    gr32::TColor32 rgb) {
  for (int32_t x = 0; x < n; ++x) {
    const uint64_t b = weight[x], a = 256 - b;
    const auto level = static_cast<gr32::TColor32>((mixed[cell[x]] * a + mixed[cell[x] + 1] * b + 32768) >> 16);
    shades[x] = LevelColor(level, rgb);
  }
}

// The wide shadow: the reduced map blurred, read back at every pixel moved by (sx, sy), coloured
// as LevelMapToColor colours, and the shape blended over it as BlendBitmapOver does.
void wideShadow(gr32::TBitmap32& bitmap, double intensity, double radius, int32_t sx, int32_t sy,
                gr32::TColor32 color) {
  const int32_t k = std::max(2, static_cast<int32_t>(radius / kDetailRadius));
  gr32::TBitmap32 map;
  reducedLevels(bitmap, k, intensity, map);
  // Blurred in place: the streamed blur reads no row it has already handed back.
  gr32::TColor32* cells = map.GetBits();
  const int32_t mapWidth = map.GetWidth();
  BoxBlurSmoothStreamed(
      mapWidth, map.GetHeight(), radius / k, AlphaLevels(intensity)[255], true,
      [&](int64_t first, int64_t end, uint32_t* words) { std::copy(cells + first, cells + end, words); },
      [&](int32_t y, int32_t x0, int32_t count, const uint32_t* words) {
        std::copy_n(words, count, cells + int64_t(y) * mapWidth + x0);
      });
  const int32_t w = bitmap.GetWidth(), mw = map.GetWidth(), mh = map.GetHeight();
  const std::vector<TBetweenCells> columns = betweenCells(w, sx, k), rows = betweenCells(bitmap.GetHeight(), sy, k);
  const gr32::TColor32 rgb = color & 0x00FFFFFF;
  // Each pixel's level is (V[c] (256 - cw) + V[c + 1] cw + 32768) >> 16 with V its row's two map
  // rows mixed by the row weight, the same sum as the four cells' weights multiplied out; V has
  // two cells of 0 before the map and two after, where the cells outside it are taken.
  std::vector<int32_t> cellOf(static_cast<size_t>(w));
  std::vector<uint32_t> weightOf(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    cellOf[size_t(x)] = std::min(columns[size_t(x)].Index, mw) + 2;
    weightOf[size_t(x)] = columns[size_t(x)].Weight;
  }
  const std::vector<gr32::TColor32> zeros(size_t(mw), 0);
  RunRowWorkers(0, bitmap.GetHeight(), [&](int32_t y) {
    const TBetweenCells r = rows[size_t(y)];
    auto mapRow = [&](int32_t i) { return i >= 0 && i < mh ? map.GetScanLine(i) : zeros.data(); };
    thread_local std::vector<uint64_t> mixed;
    if (mixed.size() < size_t(mw) + 4) mixed.resize(size_t(mw) + 4);
    mixed[0] = mixed[1] = mixed[size_t(mw) + 2] = mixed[size_t(mw) + 3] = 0;
    mixRows(mapRow(r.Index), mapRow(r.Index + 1), r.Weight, mixed.data() + 2, mw);
    gr32::TColor32* shades = shadeRow(w);
    readBack(mixed.data(), cellOf.data(), weightOf.data(), shades, w, rgb);
    blendOverShades(bitmap.GetScanLine(y), shades, w);
  });
}

// words[i] = levels[alpha of shape[i]]; runs of clear or opaque pixels without the look-up.
VISTREL_VECTOR_CLONES void levelsOf(const gr32::TColor32* __restrict shape, uint32_t* __restrict words, int64_t n,
                                    const gr32::TColor32* __restrict levels) {
  int64_t i = 0;
  for (; i + kRun <= n; i += kRun) {
    const TRunAlpha run(shape + i);
    if (run.Clear() || run.Opaque()) {
      const uint32_t level = levels[run.Any >> 24];
      for (int32_t j = 0; j < kRun; ++j) words[i + j] = level;
    } else {
      for (int32_t j = 0; j < kRun; ++j) words[i + j] = levels[shape[i + j] >> 24];
    }
  }
  for (; i < n; ++i) words[i] = levels[shape[i] >> 24];
}

// The shadow within reach of the blur: the shape's levels moved by sx + sy x width along the flat
// array (as ShiftPixels moves them, so a move beyond the whole array is none), blurred, coloured as
// LevelMapToColor colours, and the shape blended over it as BlendBitmapOver does. The levels are
// read straight from the shape a band at a time and the blurred rows blended as they come, so no
// map of the whole bitmap is made; the rows come the way the levels are read from, so that none is
// read from a row already blended.
void nearShadow(gr32::TBitmap32& bitmap, double intensity, double radius, int32_t sx, int32_t sy,
                gr32::TColor32 color) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  const int64_t count = int64_t(w) * h;
  const int64_t n = ShiftPixelsDistance(bitmap, sx, sy);
  const std::array<gr32::TColor32, 256> levels = AlphaLevels(intensity);
  gr32::TColor32* bits = bitmap.GetBits();
  const gr32::TColor32 rgb = color & 0x00FFFFFF;
  BoxBlurSmoothStreamed(
      w, h, radius, levels[255], n <= 0,
      [&](int64_t first, int64_t end, uint32_t* words) {
        // The positions whose source, n before them, lies inside the array.
        const int64_t inFirst = std::clamp(n, first, end), inEnd = std::clamp(count + n, first, end);
        std::fill(words, words + (inFirst - first), 0u);
        if (inEnd > inFirst) levelsOf(bits + (inFirst - n), words + (inFirst - first), inEnd - inFirst, levels.data());
        std::fill(words + (std::max(inFirst, inEnd) - first), words + (end - first), 0u);
      },
      [&](int32_t y, int32_t x0, int32_t pieces, const uint32_t* v) {
        gr32::TColor32* shades = shadeRow(pieces);
        LevelsToColors(v, shades, pieces, rgb);
        blendOverShades(bits + int64_t(y) * w + x0, shades, pieces);
      });
}

}  // namespace

VISTREL_EFFECT_CLASS_IMPL(TdtpShadowEffect, TdtpEffect)

void RegisterShadowEffectUnit() { RegisterKitEffectClass(TdtpShadowEffect::StaticClass()); }

TdtpShadowEffect::TdtpShadowEffect() {
  FEffektTyp = "Dekor";
  FKolejny = 5;
}

// DeltaS, DeltaX, DeltaY and Blur change the curbs; DeltaA is the editor's dial alone.
void TdtpShadowEffect::SetDeltaS(float value) {
  CheckHeldFloat(value, "heldShadowSize", -kMaxScale, kMaxScale);
  SetRecordedProperty(*this, FDeltaS, value, "DeltaS", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetDeltaX(float value) {
  CheckHeldFloat(value, "heldShadowOffset", -kMaxOffset, kMaxOffset);
  SetRecordedProperty(*this, FDeltaX, value, "DeltaX", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetDeltaY(float value) {
  CheckHeldFloat(value, "heldShadowOffset", -kMaxOffset, kMaxOffset);
  SetRecordedProperty(*this, FDeltaY, value, "DeltaY", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetBlur(float value) {
  CheckHeldFloat(value, "heldShadowBlur", 0, kMaxBlur);
  SetRecordedProperty(*this, FBlur, value, "Blur", TdtpInvalidateFirst::Yes);
}
void TdtpShadowEffect::SetIntensity(float value) {
  CheckHeldFloat(value, "heldShadowIntensity", 0, kMaxIntensity);
  SetRecordedProperty(*this, FIntensity, value, "Intensity", TdtpInvalidateFirst::No);
}
void TdtpShadowEffect::SetDeltaA(int32_t value) {
  SetRecordedProperty(*this, FDeltaA, value, "DeltaA", TdtpInvalidateFirst::No, TdtpReportChange::No);
}
void TdtpShadowEffect::SetColor(TColor value) {
  SetRecordedProperty(*this, FColor, value, "Color", TdtpInvalidateFirst::No);
}

void TdtpShadowEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (name == "DeltaS")
    SetDeltaS(EffectStrToFloat(value));
  else if (name == "DeltaX")
    SetDeltaX(EffectStrToFloat(value));
  else if (name == "DeltaY")
    SetDeltaY(EffectStrToFloat(value));
  else if (name == "Intensity")
    SetIntensity(EffectStrToFloat(value));
  else if (name == "Blur")
    SetBlur(EffectStrToFloat(value));
  else if (name == "DeltaA")
    SetDeltaA(rtl::StrToInt(value));
  else if (name == "Color")
    SetColor(rtl::StrToInt(value));
  else
    TdtpEffect::SetPropertyByName(name, value);
}

void TdtpShadowEffect::Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  if (bitmap.Empty()) return;
  const double d = device.ActualDpm;
  const int32_t sx = roundPixels(double(FDeltaS) * FDeltaX * d), sy = roundPixels(double(FDeltaS) * FDeltaY * d);
  const double radius = double(FBlur) * d;
  if (radius > 2 * kDetailRadius) {
    wideShadow(bitmap, FIntensity, radius, sx, sy, ColorToColor32(FColor));
    return;
  }
  nearShadow(bitmap, FIntensity, radius, sx, sy, ColorToColor32(FColor));
}

void TdtpShadowEffect::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  const float blur = 1.5f * FBlur, dx = FDeltaX * FDeltaS, dy = FDeltaY * FDeltaS;
  left += std::max(0.0f, blur - dx);
  top += std::max(0.0f, blur - dy);
  right += std::max(0.0f, blur + dx);
  bottom += std::max(0.0f, blur + dy);
}

void TdtpShadowEffect::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffect::LoadFromXml(node);
  FDeltaA = node->ReadInteger("DeltaA", 13);
  FDeltaS = ReadHeldFloat(*node, "DeltaS", 1, -kMaxScale, kMaxScale);
  FDeltaX = ReadHeldFloat(*node, "DeltaX", 0, -kMaxOffset, kMaxOffset);
  FDeltaY = ReadHeldFloat(*node, "DeltaY", 0, -kMaxOffset, kMaxOffset);
  FIntensity = ReadHeldFloat(*node, "Intensity", 0, 0, kMaxIntensity);
  FBlur = ReadHeldFloat(*node, "Blur", 0, 0, kMaxBlur);
  FColor = node->ReadColor("Color", 0);
}

void TdtpShadowEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffect::SaveToXml(node);
  node->WriteInteger("DeltaA", FDeltaA);
  node->WriteFloat("DeltaS", FDeltaS);
  node->WriteFloat("DeltaX", FDeltaX);
  node->WriteFloat("DeltaY", FDeltaY);
  node->WriteFloat("Intensity", FIntensity);
  node->WriteFloat("Blur", FBlur);
  node->WriteColor("Color", FColor);
}

}  // namespace vistrel
