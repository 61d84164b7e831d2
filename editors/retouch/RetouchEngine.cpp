/*
 * Paints brush strokes into a layer with undo. BeginStroke freezes the brush settings in a
 * TStroke, computes its table of strengths, opens an undo step and lays the first dab; StrokeTo
 * spaces further dabs along the path; EndStroke closes the step and drops the stroke. A dab first
 * saves the tiles it touches to the undo store, and those saved pixels then serve as the picture
 * as it was when the stroke began, from which new values are computed. Undo, redo and the
 * selection operations share that layer and store, and leave both alone while a stroke runs.
 */
#include "editors/retouch/RetouchEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/raster/dtpRowWorkers.h"
#include "editors/retouch/RetouchBrushes.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {

using namespace gr32;

namespace {

// Work below this (pixels, weighted by what a pixel costs) runs on the calling thread: handing a
// small dab to the workers costs more than it saves. The result is the same either way.
constexpr std::size_t MinWorkerWork = 65536;

// Points far off the picture are brought nearer, so that no sum of coordinates overflows; a
// dab there paints nothing either way.
constexpr int32_t FarOff = 1 << 20;
TPoint limited(TPoint p) {
  return TPoint{std::clamp(p.X, -FarOff, FarOff), std::clamp(p.Y, -FarOff, FarOff)};
}

inline uint32_t ch(TColor32 c, int shift) { return (c >> shift) & 0xFF; }
inline uint32_t clamp255(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }
// Rounds to nearest: 25400 / 255 is 99.6 and gives 100.
inline uint32_t div255(uint32_t v) { return (v + 127) / 255; }

// X s / 255 + P (255 - s) / 255 on every channel, rounded.
inline TColor32 mix(TColor32 x, TColor32 p, uint32_t s) {
  // The two weights add up to 255, so a channel's sum is at most 255 x 255 and its result never
  // spills into the next channel.
  TColor32 out = 0;
  for (int shift = 0; shift <= 24; shift += 8)
    out |= div255(ch(x, shift) * s + ch(p, shift) * (255 - s)) << shift;
  return out;
}

// One channel of the colour mode's blend: P the picture, C the paint colour.
inline uint32_t blendChannel(int32_t mode, uint32_t p, uint32_t c) {
  switch (mode) {
    case rbmAverage:
      return (p + c) / 2;
    case rbmOverlay:
      // With p 100 and c 200 this is 40000 / 255 = 156; with p 200 and c 100 it is 255 - 17050 /
      // 255 = 189.
      return p < 128 ? p * c * 2 / 255 : 255 - (255 - p) * (255 - c) * 2 / 255;
    case rbmHardlight:
      return c < 128 ? p * c * 2 / 255 : 255 - (255 - p) * (255 - c) * 2 / 255;
    case rbmMultiply:
      return div255(p * c);
    case rbmScreen:
      return 255 - div255((255 - p) * (255 - c));
    case rbmDifference:
      return p > c ? p - c : c - p;
    default:
      return c;  // rbmNormal
  }
}

TColor32 blendColour(int32_t mode, TColor32 p, TColor32 c) {
  if (mode == rbmColorize) {
    float ph, ps, pl, chh, cs, cl;
    RGBtoHSL(p, ph, ps, pl);
    RGBtoHSL(c, chh, cs, cl);
    // Alpha is cleared here, and not set by the loop below either, because over works out the
    // alpha itself.
    return HSLtoRGB(chh, cs, pl) & 0x00FFFFFF;
  }
  TColor32 out = 0;
  for (int shift = 0; shift <= 16; shift += 8) out |= blendChannel(mode, ch(p, shift), ch(c, shift)) << shift;
  return out;
}

// T (colour only) laid over P with weight s: alpha s + a (255 - s) / 255.
TColor32 over(TColor32 t, TColor32 p, uint32_t s) {
  const uint32_t a = p >> 24;
  // Both weights are scaled by 255 to stay whole numbers. With a 128 and s 128, wt is 32640 and wp
  // 16256, so den is 48896 and the new alpha 192. A channel of 255 in t over 0 in p becomes 170.
  // Dividing by den rather than 255 keeps the colour straight, not premultiplied.
  const uint32_t wt = s * 255, wp = a * (255 - s);
  const uint32_t den = wt + wp;  // > 0 as s > 0
  TColor32 out = ((den + 127) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= ((ch(t, shift) * wt + ch(p, shift) * wp + den / 2) / den) << shift;
  return out;
}

}  // namespace

int32_t PaintStep(int32_t radius, bool largeSteps) {
  if (largeSteps) return std::max<int32_t>(1, 2 * radius);
  // Radius 20 gives 3. Radius 1 rounds to 0 and is raised to 1, as StrokeTo's loop would never
  // advance with a step of 0.
  return std::max<int32_t>(1, int32_t(std::lround(0.15 * radius)));
}

int32_t Transparence(int32_t opacity) {
  opacity = std::clamp<int32_t>(opacity, 0, 100);
  // The division rounds down: opacity 50 gives 127, which BeginStroke turns into a weight of 128.
  return (100 - opacity) * 255 / 100;
}

std::string CloneSourceMessage() {
  return lang::LangConstant("DialogClone") + "\r\n" + lang::LangConstant("DialogClon2");
}

// What a running stroke holds: the settings taken at its start, its dab, and the strongest
// strength every touched pixel got so far (by tile, like the undo store).
struct TRetouchEngine::TStroke {
  int32_t Mode = pemcolor;
  int32_t BlendMode = rbmNormal;
  int32_t Step = 1;
  int32_t EffectAmount = 80;
  TColor32 Paint = clRed32;
  // The dab's strengths, Size x Size, its top-left at the point less Half.
  std::vector<uint8_t> Dab;
  int32_t Size = 0;
  int32_t Half = 0;
  // A turning brush: its unturned strengths (BrushSize square) and the degrees Dab is turned by.
  std::vector<uint8_t> Brush;
  std::vector<TColor32> Patch;  // blur and sharpen: the dab's pixels and their ring
  int32_t BrushSize = 0;
  int32_t Degrees = 0;
  TPoint Last;
  double Travel = 0;  // distance from the last dab along the path

  std::vector<std::unique_ptr<uint8_t[]>> Strength;  // per tile, 64 x 64, null until touched
  int32_t TilesAcross = 0;

  // Dab becomes Brush turned by degrees about its centre, in a square that holds every turn.
  void Turn(int32_t degrees) {
    Degrees = degrees;
    const double half = BrushSize / 2.0;
    // Half the diagonal of the brush square, rounded up, so its corners fit at any angle: a
    // 40-pixel brush has half 20, outer 29 and a turned dab of 58 x 58.
    const int32_t outer = int32_t(std::ceil(half * std::sqrt(2.0)));
    Size = 2 * outer;
    Half = outer;
    Dab.assign(std::size_t(Size) * std::size_t(Size), 0);
    const double c = std::cos(degrees * M_PI / 180), sn = std::sin(degrees * M_PI / 180);
    for (int32_t y = 0; y < Size; ++y)
      for (int32_t x = 0; x < Size; ++x) {
        // The brush pixel that lands here: the turn undone.
        const double px = x + 0.5 - outer, py = y + 0.5 - outer;
        // At 90 degrees a pixel 10.5 below the centre and 0.5 to its right reads, for half 20,
        // brush column 30 and row 19: the brush's x axis now points down, along a downward path.
        const int32_t bx = int32_t(std::floor(px * c + py * sn + half));
        const int32_t by = int32_t(std::floor(-px * sn + py * c + half));
        if (bx >= 0 && by >= 0 && bx < BrushSize && by < BrushSize)
          Dab[std::size_t(y * Size + x)] = Brush[std::size_t(by * BrushSize + bx)];
      }
  }
};

TRetouchEngine::TRetouchEngine(const TBitmap32& picture, std::size_t undoByteCap) : FUndo(undoByteCap) {
  FLayer.Assign(picture);
  FOriginal.Assign(picture);
  // The selection has the layer's size, so both are indexed with the same coordinates.
  FSelection.SetSize(picture.GetWidth(), picture.GetHeight());
}

// Defined here because destroying FStroke needs the complete TStroke, which the header only
// declares.
TRetouchEngine::~TRetouchEngine() = default;

void TRetouchEngine::SetCloneSource(TPoint source) {
  source = limited(source);
  // Clone strokes read this copy, not the live layer, so paint laid over the source area is not
  // picked up again.
  FClonePicture.Assign(FLayer);
  FCloneSource = source;
  FHasCloneSource = true;
  // Asks the next clone stroke for a new offset; strokes in other modes leave the request
  // standing.
  FCloneTarget = true;
}

TRetouchEngine::TStrokeResult TRetouchEngine::BeginStroke(TPoint at) {
  at = limited(at);
  if (FStroking) return TStrokeResult::Busy;
  // Both refusals come before anything is changed, so a refused call leaves no undo step open and
  // no stroke behind.
  if (FBrush.Mode == pemclone && !FHasCloneSource) return TStrokeResult::NeedsCloneSource;
  auto stroke = std::make_unique<TStroke>();
  TStroke& s = *stroke;
  const int32_t r = std::clamp<int32_t>(FBrush.Radius, 1, 150);
  s.Mode = FBrush.Mode;
  s.BlendMode = FBrush.BlendMode;
  s.Step = PaintStep(r, FBrush.LargeSteps);
  s.EffectAmount = std::clamp<int32_t>(FBrush.EffectAmount, 0, 255);
  s.Paint = FPaintColor;
  const uint32_t opacity = uint32_t(255 - Transparence(FBrush.Opacity));
  s.Half = r;
  if (FBrush.Picture && !FBrush.Picture->Empty()) {
    TBitmap32 brush;
    ResampleBrush(*FBrush.Picture, r, brush);
    s.Size = 2 * r;
    s.Dab.resize(std::size_t(s.Size) * std::size_t(s.Size));
    // Opacity is worked into the table once here, so dab and Turn use the strengths as they stand.
    for (int32_t y = 0; y < s.Size; ++y)
      for (int32_t x = 0; x < s.Size; ++x)
        s.Dab[std::size_t(y * s.Size + x)] = uint8_t(div255(BrushWeight(brush.GetPixel(x, y)) * opacity));
    if (FBrush.RotateBrush) {
      // A filled Brush is what tells dab to turn. Turn reads from this unturned copy every time,
      // so rounding does not build up from one angle to the next.
      s.Brush = s.Dab;
      s.BrushSize = s.Size;
    }
  } else {
    s.Size = 2 * r + 1;
    s.Dab.resize(std::size_t(s.Size) * std::size_t(s.Size));
    // Radius 20 with feather 80 gives inner 4. A pixel at distance 12 then has the cover 255 x 8 /
    // 16 = 127.5, rounded to 128. With feather 0 inner equals r, and the sloping branch with its
    // division is not reached.
    const double inner = r * (100 - std::clamp<int32_t>(FBrush.Feather, 0, 100)) / 100.0;
    for (int32_t y = 0; y < s.Size; ++y)
      for (int32_t x = 0; x < s.Size; ++x) {
        const double d = std::hypot(double(x - r), double(y - r));
        double cover = 0;
        if (d <= inner)
          cover = 255;
        else if (d < r)
          cover = 255 * (r - d) / (r - inner);  // r > inner here
        s.Dab[std::size_t(y * s.Size + x)] = uint8_t(div255(uint32_t(std::lround(cover)) * opacity));
      }
  }
  // Rounded up, so a partly filled last tile counts: with tiles of 64, a width of 130 needs 3.
  s.TilesAcross = (FLayer.GetWidth() + RetouchTileSize - 1) / RetouchTileSize;
  const int32_t down = (FLayer.GetHeight() + RetouchTileSize - 1) / RetouchTileSize;
  s.Strength.resize(std::size_t(s.TilesAcross) * std::size_t(down));
  if (s.Mode == pemclone && FCloneTarget) {
    // With the source at (10, 10) and the first point at (50, 30) the offset is (40, 20), so pixel
    // (52, 31) reads (12, 11).
    FCloneOffset = TPoint{at.X - FCloneSource.X, at.Y - FCloneSource.Y};
    FCloneTarget = false;
  }
  s.Last = at;
  // The stroke and the undo step must both be in place before the first dab, which reads FStroke
  // and saves tiles into the open step. The reference s stays valid, as the move hands over the
  // pointer and not the object.
  FStroke = std::move(stroke);
  FStroking = true;
  FUndo.BeginStep(FLayer.GetWidth(), FLayer.GetHeight());
  dab(at, 0);
  return TStrokeResult::Painted;
}

void TRetouchEngine::StrokeTo(TPoint at) {
  if (!FStroking) return;
  at = limited(at);
  TStroke& s = *FStroke;
  const double dx = at.X - s.Last.X, dy = at.Y - s.Last.Y;
  const double length = std::hypot(dx, dy);
  // A repeated point has no direction, and the loop below would divide by zero.
  if (length == 0) return;
  const double angle = std::atan2(dy, dx);
  // t is the distance from the previous point to the next dab. With step 3, nothing carried over
  // and a length of 10, dabs fall at 3, 6 and 9 and Travel becomes 1, so the next segment's first
  // dab lies at 2. A segment too short for a dab just adds its length to Travel.
  double t = s.Step - s.Travel;
  for (; t <= length; t += s.Step)
    dab(TPoint{int32_t(std::lround(s.Last.X + dx * t / length)),
               int32_t(std::lround(s.Last.Y + dy * t / length))},
        angle);
  s.Travel = length - (t - s.Step);
  s.Last = at;
}

void TRetouchEngine::EndStroke() {
  if (!FStroking) return;
  FUndo.EndStep();
  // The kept strengths go with the stroke, so the next one can deepen what this one painted.
  FStroke.reset();
  FStroking = false;
}

void TRetouchEngine::forRows(int32_t top, int32_t bottom, std::size_t work,
                             const std::function<void(int32_t)>& row) const {
  // FRowWorkers starts at 0, which like any value but 1 allows the workers. Row functions must
  // therefore not depend on the order of rows or write to anything two rows share.
  if (FRowWorkers == 1 || work < MinWorkerWork) {
    for (int32_t y = top; y < bottom; ++y) row(y);
    return;
  }
  RunRowWorkers(top, bottom, row);
}

void TRetouchEngine::dab(TPoint at, double angle) {
  TStroke& s = *FStroke;
  if (!s.Brush.empty()) {
    const int32_t degrees = int32_t(std::lround(angle * 180 / M_PI));
    // Rebuilt only when the whole degree changes. The first dab comes with angle 0, equal to the
    // initial Degrees, and so uses the untouched Dab.
    if (degrees != s.Degrees) s.Turn(degrees);
  }
  const int32_t w = FLayer.GetWidth(), h = FLayer.GetHeight();
  const TRect dabRect{at.X - s.Half, at.Y - s.Half, at.X - s.Half + s.Size, at.Y - s.Half + s.Size};
  TRect r{std::max(0, dabRect.Left), std::max(0, dabRect.Top), std::min(w, dabRect.Right),
          std::min(h, dabRect.Bottom)};
  if (s.Mode == pemclone) {
    // Only where the source lies on the clone picture.
    const TRect& src = FClonePicture.GetBoundsRect();
    // The clone picture's bounds moved by the offset: with an offset of (40, 20) nothing left of x
    // 40 or above y 20 is painted. This also keeps the GetPixel call below inside the clone
    // picture.
    r.Left = std::max(r.Left, src.Left + FCloneOffset.X);
    r.Top = std::max(r.Top, src.Top + FCloneOffset.Y);
    r.Right = std::min(r.Right, src.Right + FCloneOffset.X);
    r.Bottom = std::min(r.Bottom, src.Bottom + FCloneOffset.Y);
  }
  if (r.IsEmpty()) return;
  const bool neighbours = s.Mode == pemblur || s.Mode == pemSharpen;
  // Save the tiles first (the workers only read the store), with a ring for the neighbourhood.
  FUndo.SaveRect(FLayer, neighbours ? TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1} : r);
  // Strength tiles are allocated before the rows are shared out, since two rows of one tile may
  // run at once and must find it there. Right and Bottom are exclusive, hence the - 1: pixels 60
  // to 69 touch tiles 0 and 1. Fresh tiles are zeroed, meaning not painted yet.
  for (int32_t ty = r.Top / RetouchTileSize; ty <= (r.Bottom - 1) / RetouchTileSize; ++ty)
    for (int32_t tx = r.Left / RetouchTileSize; tx <= (r.Right - 1) / RetouchTileSize; ++tx) {
      auto& tile = s.Strength[std::size_t(ty * s.TilesAcross + tx)];
      if (!tile) tile = std::make_unique<uint8_t[]>(std::size_t(RetouchTileSize) * RetouchTileSize);
    }
  // The pixel as the stroke began: every pixel of r (and its ring) lies in a saved tile.
  auto base = [this, w, h](int32_t x, int32_t y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const TRetouchTile* t = FUndo.OpenTileAt(x, y);
    if (!t) return FLayer.GetPixel(x, y);
    return t
        ->Pixels[std::size_t(y - t->Rect.Top) * std::size_t(t->Rect.Width()) + std::size_t(x - t->Rect.Left)];
  };
  // The neighbourhood modes read r and its ring as the stroke began from one patch, copied here.
  const int32_t patchWidth = r.Width() + 2;
  if (neighbours) {
    // Reading the layer itself would mix in pixels that earlier dabs or other rows have already
    // changed. The patch starts at (r.Left - 1, r.Top - 1) and is filled before the rows run,
    // which then only read it.
    s.Patch.resize(std::size_t(patchWidth) * std::size_t(r.Height() + 2));
    TColor32* to = s.Patch.data();
    for (int32_t y = r.Top - 1; y <= r.Bottom; ++y) {
      // The two ring columns one by one (they may lie off the picture), the rest a tile at a time.
      *to++ = base(r.Left - 1, y);
      // Rows of the ring above or below the picture repeat its nearest edge row.
      const int32_t yc = std::clamp(y, 0, h - 1);
      for (int32_t x0 = r.Left; x0 < r.Right;) {
        const int32_t x1 = std::min(r.Right, (x0 / RetouchTileSize + 1) * RetouchTileSize);
        const TRetouchTile* t = FUndo.OpenTileAt(x0, yc);
        const TColor32* from = t ? t->Pixels.data() +
                                       std::size_t(yc - t->Rect.Top) * std::size_t(t->Rect.Width()) +
                                       std::size_t(x0 - t->Rect.Left)
                                 : FLayer.GetPixelPtr(x0, yc);
        to = std::copy(from, from + (x1 - x0), to);
        x0 = x1;
      }
      *to++ = base(r.Right, y);
    }
  }
  auto mean3 = [&](int32_t x, int32_t y) {
    uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
    // Since the patch starts one pixel up and left of r, this address is the top-left of the 3 x 3
    // block around (x, y).
    const TColor32* at =
        s.Patch.data() + std::size_t(y - r.Top) * std::size_t(patchWidth) + std::size_t(x - r.Left);
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) {
        const TColor32 c = at[j * patchWidth + i];
        const uint32_t a = c >> 24;
        sa += a;
        sr += ch(c, 16) * a;
        sg += ch(c, 8) * a;
        sb += ch(c, 0) * a;
      }
    // Nine fully transparent pixels have no colour to average, and the division by sa would fail.
    // Otherwise the weighting keeps colours clean of transparent neighbours: one opaque red among
    // eight transparent pixels gives alpha 28 but red still 255.
    if (sa == 0) return TColor32(0);
    return TColor32((sa + 4) / 9) << 24 | ((sr + sa / 2) / sa) << 16 | ((sg + sa / 2) / sa) << 8 |
           ((sb + sa / 2) / sa);
  };
  auto perChannel = [](TColor32 p, auto f) {
    TColor32 out = p & 0xFF000000;
    // f works on signed values and may leave 0 to 255; the clamp brings them back before they are
    // packed.
    for (int shift = 0; shift <= 16; shift += 8) out |= clamp255(f(int32_t(ch(p, shift)))) << shift;
    return out;
  };
  // The factor 6 stands for the dearer 3 x 3 mean: a blur dab of 105 x 105 reaches the workers,
  // while a plain one needs 256 x 256.
  const std::size_t work = std::size_t(r.Width()) * std::size_t(r.Height()) * (neighbours ? 6 : 1);
  forRows(r.Top, r.Bottom, work, [&](int32_t y) {
    const uint8_t* dabRow = s.Dab.data() + std::size_t(y - dabRect.Top) * std::size_t(s.Size);
    TColor32* out = FLayer.GetScanLine(y);
    const int32_t ty = y / RetouchTileSize;
    // Tile by tile: the saved pixels and the strengths of one tile's part of the row.
    for (int32_t x0 = r.Left; x0 < r.Right;) {
      const int32_t tx = x0 / RetouchTileSize;
      const int32_t x1 = std::min(r.Right, (tx + 1) * RetouchTileSize);
      const TRetouchTile* tile = FUndo.OpenTileAt(x0, y);  // saved above
      const TColor32* before =
          tile->Pixels.data() + std::size_t(y - tile->Rect.Top) * std::size_t(tile->Rect.Width());
      // Strength tiles are full squares even at the picture's edge, so their rows are
      // RetouchTileSize apart, whereas a saved tile's row length comes from its Rect.
      uint8_t* kept = s.Strength[std::size_t(ty * s.TilesAcross + tx)].get() +
                      std::size_t(y % RetouchTileSize) * RetouchTileSize;
      for (int32_t x = x0; x < x1; ++x) {
        const uint32_t strength = dabRow[x - dabRect.Left];
        const int32_t tileX = x - tx * RetouchTileSize;
        // Keeps the strongest strength instead of a sum. If dabs of 100, 60 and 180 meet a pixel,
        // the second is skipped and the third computes it afresh from before with 180, replacing
        // the first result. Strength 0 is skipped too, which over relies on for a divisor above
        // zero.
        if (strength <= kept[tileX]) continue;
        kept[tileX] = uint8_t(strength);
        const TColor32 p = before[tileX];
        TColor32 v = p;
        switch (s.Mode) {
          case pemcolor:
            v = over(blendColour(s.BlendMode, p, s.Paint), p, strength);
            break;
          case pemhistory:
            v = mix(FOriginal.GetPixel(x, y), p, strength);
            break;
          case pemclone:
            v = mix(FClonePicture.GetPixel(x - FCloneOffset.X, y - FCloneOffset.Y), p, strength);
            break;
          case pemEraseLayer:
            v = (p & 0x00FFFFFF) | (div255((p >> 24) * (255 - strength)) << 24);
            break;
          case pemblur:
            v = mix(mean3(x, y), p, strength);
            break;
          case pemSharpen: {
            const TColor32 m = mean3(x, y);
            v = p & 0xFF000000;
            for (int sh = 0; sh <= 16; sh += 8) {
              // With c 120, a mean of 100 and amount 80 this is 120 + 20 x 80 / 100 = 136.
              const int32_t c = int32_t(ch(p, sh));
              v |= clamp255(c + (c - int32_t(ch(m, sh))) * s.EffectAmount / 100) << sh;
            }
            v = mix(v, p, strength);
            break;
          }
          case pemdodge:
            // With amount 80, a channel of 100 becomes 148 here, 68 under burn, 120 under lighten
            // and 80 under darken, before mixing.
            v = mix(perChannel(p, [&](int32_t c) { return c + (255 - c) * s.EffectAmount / 255; }), p,
                    strength);
            break;
          case pemburn:
            v = mix(perChannel(p, [&](int32_t c) { return c * (255 - s.EffectAmount) / 255; }), p, strength);
            break;
          case pemLighten:
            v = mix(perChannel(p, [&](int32_t c) { return c + s.EffectAmount / 4; }), p, strength);
            break;
          case pemDarken:
            v = mix(perChannel(p, [&](int32_t c) { return c - s.EffectAmount / 4; }), p, strength);
            break;
          default:
            break;
        }
        out[x] = v;
      }
      x0 = x1;
    }
  });
  changed(r);
}

bool TRetouchEngine::CanUndo() const { return !FStroking && FUndo.CanUndo(); }
bool TRetouchEngine::CanRedo() const { return !FStroking && FUndo.CanRedo(); }

void TRetouchEngine::Undo() {
  if (FStroking) return;
  const TRect r = FUndo.Undo(FLayer);
  // An empty rectangle means the layer did not change, so no one is notified.
  if (!r.IsEmpty()) changed(r);
}

void TRetouchEngine::Redo() {
  if (FStroking) return;
  const TRect r = FUndo.Redo(FLayer);
  if (!r.IsEmpty()) changed(r);
}

void TRetouchEngine::ApplySelection() {
  if (!FSelection.HasSelection()) return;
  // Feathering comes first, so an automatic erase already uses the softened weights.
  FSelection.FeatherBy(FSelection.Feather);
  if (FSelection.AutoApply) EraseApply();
}

bool TRetouchEngine::onSelection(const std::function<TColor32(TColor32 pixel, uint32_t weight)>& change) {
  if (FStroking || !FSelection.HasSelection() || FLayer.Empty()) return false;
  const TRect r = FSelection.Bounds();
  // The step is opened and the old pixels are saved before the first write, or undo would have
  // nothing to put back.
  FUndo.BeginStep(FLayer.GetWidth(), FLayer.GetHeight());
  FUndo.SaveRect(FLayer, r);
  // change may be called from several rows at once, so it must not modify shared state. Pixels
  // with selection value 0 inside the bounds are left as they are.
  forRows(r.Top, r.Bottom, std::size_t(r.Width()) * std::size_t(r.Height()), [&](int32_t y) {
    TColor32* row = FLayer.GetScanLine(y);
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (const uint32_t m = FSelection.At(x, y)) row[x] = change(row[x], m);
  });
  FUndo.EndStep();
  changed(r);
  return true;
}

void TRetouchEngine::EraseApply() {
  // The merge runs only if an erase step was really made; otherwise it would fold an unrelated
  // newest step into the one before. With alpha 200 and m 128 the new alpha is 200 x 127 / 255,
  // rounded to 100.
  if (onSelection(
          [](TColor32 p, uint32_t m) { return (p & 0x00FFFFFF) | (div255((p >> 24) * (255 - m)) << 24); }))
    FUndo.MergeNewestIntoPrevious();
}

void TRetouchEngine::RedEye() {
  onSelection([](TColor32 p, uint32_t m) {
    const uint32_t red = ch(p, 16), green = ch(p, 8), blue = ch(p, 0);
    // Greys and pixels where red merely ties for the highest are left unchanged.
    if (red <= green || red <= blue) return p;
    // Red 200, green 60 and blue 80 give 70. At weight 128 the new red is (70 x 128 + 200 x 127) /
    // 255, rounded to 135.
    const uint32_t fixed = std::min(red, (green + blue) / 2);
    return (p & 0xFF00FFFF) | (div255(fixed * m + red * (255 - m)) << 16);
  });
}

void TRetouchEngine::changed(const TRect& r) {
  if (OnChanged) OnChanged(r);
}

}  // namespace vistrel::editors
