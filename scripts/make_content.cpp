// Writes the content the program ships beside it, all made here through the kit and the design
// file writer, so that it follows the file formats whenever they change:
//   newblank/Blank cards/   a blank design for every card size of the shipped paper formats
//   Vistrel templates/      finished sample cards, with a "calendars" subfolder
//   textures/Patterns/, textures/Fabrics/   texture pictures drawn here (tiling)
//   backgrounds/            card-sized background pictures (90 x 50 mm at 300 dpi)
//   brushes/                the retouch workshop's "From File" brushes: black on transparent
//   cliparts/               clip-art pictures with transparency
//   icons/hicolor/          the program's and the design files' icons in the usual sizes
//   styles/Text styles/     text styles (".vsy") with their previews
//   gradients/              gradient presets (".vsg") with their thumbnails
//   noimage.jpg             the browser's placeholder for a design without a picture
//   face.jpg                the sample picture the preview of a picture's text style shows
//
//   make_content --paper <data2.ADB> --out <folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/StyleFile.h"
#include "platform/db/Database.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "printing/paper/PaperInfo.h"
#include "printing/paper/PaperTables.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/text/dtpTextShape.h"
#include "shapes/dtpKit.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

// The family of every text made here: TDesign::text, the contact card's bound texts and the style
// samples. It has to hold the Polish letters too, since the calendars write month names such as
// "Paź".
constexpr const char* kFont = "DejaVu Sans";

// Creates the parent folders first, so callers may name a file in a folder that does not exist
// yet. Commit comes last, after the whole buffer is in the stream, and a failing step throws up to
// main, which ends the run.
void writeBytes(const fs::path& file, const void* data, size_t size) {
  fs::create_directories(file.parent_path());
  rtl::TSafeFileWriter writer(file.string());
  writer.Stream().WriteBuffer(data, static_cast<int64_t>(size));
  writer.Commit();
}

// Encodes into memory before the file is touched, so a picture that cannot be encoded leaves
// nothing half written under its name.
void saveJpeg(const imaging::TIEBitmap& bitmap, const fs::path& file, int32_t quality = 85) {
  rtl::TMemoryStream s;
  imaging::TIOParams params;
  params.JpegQuality = quality;
  imaging::SaveImageToStream(s, bitmap, imaging::TIOFileType::ioJPEG, params);
  writeBytes(file, s.Memory(), static_cast<size_t>(s.GetSize()));
}

// For the pictures that carry transparency (clip-art, brushes, icons), which JPEG cannot hold.
void savePng(const imaging::TIEBitmap& bitmap, const fs::path& file) {
  rtl::TMemoryStream s;
  imaging::SaveImageToStream(s, bitmap, imaging::TIOFileType::ioPNG, imaging::TIOParams());
  writeBytes(file, s.Memory(), static_cast<size_t>(s.GetSize()));
}

// A picture whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename F>
imaging::TIEBitmap draw(int32_t width, int32_t height, F colour) {
  // The painter is called once per pixel, row by row from the top, and has only x and y to work
  // from. A random look therefore has to come from hashing the coordinates, as noise does, and a
  // second run gives the same picture.
  imaging::TIEBitmap b(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) b.SetPixelRGB(x, y, colour(x, y));
  return b;
}

// Rounds and limits each channel, so painters may overshoot without one channel spilling into the
// next: rgb(300, -5, 127.5) gives 0xFF0080.
uint32_t rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Smooth value noise in 0..1, repeating every period pixels, so textures tile.
double noise(double x, double y, int period, uint32_t seed) {
  // A repeatable value in 0..1 for a lattice point. Here period counts lattice cells, in the units
  // x and y are passed in: with x / 32 and a period of 8 the pattern repeats after 256 pixels. The
  // doubled remainder keeps negative indices in range too, so with period 8 both -1 and 7 give 7,
  // and 8 gives 0.
  auto h = [&](int ix, int iy) {
    uint32_t v = static_cast<uint32_t>((ix % period + period) % period) * 73856093u ^
                 static_cast<uint32_t>((iy % period + period) % period) * 19349663u ^ seed * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return (v & 0xFFFF) / 65535.0;
  };
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  // Eases the position between lattice points so that the slope is zero at each of them; plain
  // linear blending would show the lattice as creases. A quarter of the way, 0.25, becomes 0.0625
  // x 2.5 = 0.156.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * sx;
  const double b = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * sx;
  return a + (b - a) * sy;
}

// Four layers of noise, each twice as fine and half as strong as the one before. The period
// doubles along with the coordinates, so the sum still repeats where the first layer does. The
// strengths add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375, and dividing by that brings the result
// back to 0..1.
double fractal(double x, double y, int period, uint32_t seed) {
  double sum = 0, amp = 0.5;
  for (int o = 0; o < 4; ++o) {
    sum += amp * noise(x, y, period, seed + o);
    x *= 2;
    y *= 2;
    period *= 2;
    amp /= 2;
  }
  return sum / 0.9375;
}

void makeTextures(const fs::path& out) {
  const fs::path folder = out / "textures" / "Patterns";
  constexpr int n = 256;
  // 32 pixels to a noise cell, so the picture is 8 cells wide, the same 8 that is passed as the
  // period below. Changing one without the other breaks the noise's join at the edges.
  const double cell = n / 8.0;
  saveJpeg(draw(n, n, [&](int x, int y) {
             const double v = fractal(x / cell, y / cell, 8, 1);
             return rgb(226 + 24 * v, 216 + 22 * v, 190 + 20 * v);
           }),
           folder / "Handmade paper.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             // Rings about 44 pixels apart (2 pi x 7), bent sideways by up to 40 pixels of noise
             // so that they look grown and not ruled.
             const double ring = std::sin((x + 40 * fractal(x / cell, y / cell, 8, 2)) / 7.0);
             return rgb(150 + 40 * ring, 100 + 28 * ring, 60 + 16 * ring);
           }),
           folder / "Wood.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             const double v = fractal(x / cell, y / cell, 8, 3);
             // The small power pushes nearly everything towards 1 and leaves dark only where the
             // sine is close to zero, which makes thin veins on a light ground: a sine of 0.5
             // gives 0.87, one of 0.01 gives 0.40.
             const double vein = std::pow(std::abs(std::sin((x + y) / 24.0 + 6 * v)), 0.2);
             return rgb(235 * vein + 10, 235 * vein + 10, 240 * vein + 12);
           }),
           folder / "Marble.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             // Diagonal bands of 16, counted along x + y, so light and dark repeat every 32. The
             // picture's 256 pixels are 8 whole repeats, and its edges meet.
             const bool stripe = ((x + y) / 16) % 2 == 0;
             return stripe ? rgb(40, 70, 120) : rgb(60, 95, 150);
           }),
           folder / "Blue stripes.jpg");
}

void makeFace(const fs::path& out) {
  // A smiling face on a pale blue ground: round, skin-coloured, with hair, eyes and a mouth.
  saveJpeg(draw(300, 300, [](int x, int y) {
             const double dx = x - 150, dy = y - 160, r = std::hypot(dx, dy);
             // The absolute value of dx folds the picture down the middle, so one circle serves as
             // both eyes, 38 pixels to either side.
             const bool eye = std::hypot(std::abs(dx) - 38, dy + 22) < 11;
             // A band 10 pixels wide along a circle of radius 60, kept only where dy is above 20,
             // so just the lower arc is left as a smile.
             const bool mouth = std::abs(std::hypot(dx, dy + 10) - 60) < 5 && dy > 20;
             // The first match wins. Hair, eyes and mouth lie inside the head's circle, so they
             // must be tested before the skin, which would otherwise cover them.
             if (r < 100 && dy < -55 - 0.15 * std::abs(dx)) return rgb(90, 55, 30);
             if (eye) return rgb(40, 50, 70);
             if (mouth) return rgb(170, 60, 60);
             if (r < 100) return rgb(240, 200, 165);
             return rgb(200, 222, 240);
           }),
           out / "face.jpg");
}

void makePlaceholder(const fs::path& out) {
  // A light card with a dashed frame and a crossed-out picture sign.
  saveJpeg(draw(150, 150, [](int x, int y) {
             // The frame lies 10 pixels in on every side, as the last pixel is 149. Dashes and
             // gaps are 6 pixels each, counted along x + y, so the dashing follows the same rule
             // on upright and level sides.
             const bool frame = (x == 10 || x == 139 || y == 10 || y == 139) && ((x + y) / 6) % 2 == 0;
             const int dx = x - 75, dy = y - 75;
             // A ring of radius 32 and the stroke across it. The stroke ends where dx reaches 22,
             // about 31 pixels from the centre along the diagonal, so it just runs into the ring.
             const bool sign = std::abs(std::hypot(dx, dy) - 32) < 2.5 || (std::abs(dx - dy) < 3 && std::abs(dx) < 23);
             if (frame || sign) return rgb(150, 150, 150);
             return rgb(236, 236, 236);
           }),
           out / "noimage.jpg");
}

void makeFabricTextures(const fs::path& out) {
  const fs::path folder = out / "textures" / "Fabrics";
  constexpr int n = 256;
  saveJpeg(draw(n, n,
                [&](int x, int y) {
                  // Linen: uneven threads both ways over a light flax colour.
                  const double warp = noise(x / 2.0, y / 32.0, 128, 11),
                               weft = noise(x / 32.0, y / 2.0, 128, 12);
                  // Each noise is stretched 16 to 1, with cells 2 pixels across the thread and 32
                  // along it, which is what turns round blotches into threads. Warp and weft take
                  // different seeds, or one would be the other turned over the diagonal.
                  const double v = 0.5 * (warp + weft);
                  return rgb(214 + 30 * v, 200 + 28 * v, 170 + 24 * v);
                }),
           folder / "Linen.jpg");
  saveJpeg(draw(n, n,
                [&](int x, int y) {
                  // Canvas: a plain weave, each crossing a little raised.
                  const double over = ((x / 4 + y / 4) % 2 == 0) ? std::sin((x % 4) * M_PI / 4)
                                                                 : std::sin((y % 4) * M_PI / 4);
                  // Squares of 4 pixels alternate between a thread running one way and the other,
                  // each rising and falling as 0, 0.71, 1, 0.71. The weave repeats every 8 pixels
                  // and the shading every 256, so the tile joins. The weights add up to 1 and keep
                  // v in 0..1.
                  const double v = 0.6 * over + 0.4 * fractal(x / 32.0, y / 32.0, 8, 13);
                  return rgb(200 + 40 * v, 192 + 38 * v, 172 + 34 * v);
                }),
           folder / "Canvas.jpg");
  saveJpeg(draw(n, n,
                [&](int x, int y) {
                  // Denim: a twill of diagonal ridges in indigo with faded threads.
                  const double ridge = 0.5 + 0.5 * std::sin((x + y) * M_PI / 4);
                  const double fade = noise(x / 3.0, y / 24.0, 256, 14);
                  return rgb(40 + 40 * fade + 18 * ridge, 62 + 44 * fade + 20 * ridge,
                             110 + 50 * fade + 26 * ridge);
                }),
           folder / "Denim.jpg");
}

// Card-sized pictures (90 x 50 mm at 300 dpi) for the page background.
void makeBackgrounds(const fs::path& out) {
  const fs::path folder = out / "backgrounds";
  // 90 / 25.4 x 300 = 1062.99 and 50 / 25.4 x 300 = 590.55, rounded to whole pixels.
  constexpr int w = 1063, h = 591;
  // t is held to 0..1, so a gradient that runs past its end stays at the end colour. The painters
  // below count on this when they scale t by factors such as 1.6.
  auto mix = [](double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); };
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  const double u = double(x) / w, v = double(y) / h;
                  const double wave = 0.5 + 0.5 * std::sin(u * 9 + std::sin(v * 5) * 1.5 + v * 4);
                  return rgb(mix(20, 60, v) + 30 * wave, mix(70, 130, v) + 40 * wave,
                             mix(140, 200, v) + 40 * wave);
                }),
           folder / "Blue waves.jpg");
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  // Both distances are divided by the width, which keeps the glow round on a
                  // picture that is not square. Its centre lies at 1.1 times the height, just
                  // below the bottom edge, so only the upper part of the glow is seen.
                  const double d = std::hypot((x - 0.8 * w) / w, (y - 1.1 * h) / w);
                  return rgb(mix(255, 120, d * 1.1), mix(200, 60, d * 1.2), mix(120, 110, d));
                }),
           folder / "Sunrise.jpg");
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  const double v =
                      noise(x / 2.0, y / 40.0, 1024, 21) * 0.5 + noise(x / 40.0, y / 2.0, 1024, 22) * 0.5;
                  return rgb(232 + 18 * v, 226 + 18 * v, 210 + 16 * v);
                }),
           folder / "Cream linen.jpg");
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  // A hash of the pixel's place, so the stars are scattered but fall in the same
                  // places at each run. About one pixel in 997 becomes a star, some 630 on the
                  // whole picture.
                  uint32_t k = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
                  k ^= k >> 15;
                  k *= 2246822519u;
                  k ^= k >> 13;
                  const bool star = (k % 997) == 0;
                  const double v = double(y) / h;
                  if (star) return rgb(250, 250, 255);
                  return rgb(mix(8, 40, v), mix(12, 30, v), mix(40, 90, v));
                }),
           folder / "Night sky.jpg");
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  const double u = double(x) / w, v = double(y) / h;
                  // v grows downwards, so a hill is whatever lies below its line. The near hill is
                  // tested first and hides the far one; the sky takes what is left and reaches its
                  // end colour at v = 0.625 (1 / 1.6).
                  const double far = 0.55 + 0.08 * std::sin(u * 7 + 1),
                               nearHill = 0.72 + 0.1 * std::sin(u * 4 + 3);
                  if (v > nearHill) return rgb(70, 140 - 40 * (v - nearHill), 60);
                  if (v > far) return rgb(120, 175, 100);
                  return rgb(mix(150, 220, v * 1.6), mix(200, 235, v * 1.6), 250);
                }),
           folder / "Green hills.jpg");
  saveJpeg(draw(w, h,
                [&](int x, int y) {
                  const double v = fractal(x / 48.0, y / 48.0, 32, 23);
                  const double fibre = noise(x / 1.5, y / 6.0, 1024, 24);
                  return rgb(176 + 34 * v + 10 * fibre, 136 + 28 * v + 8 * fibre, 92 + 20 * v + 6 * fibre);
                }),
           folder / "Kraft paper.jpg");
}

// --- pictures drawn by coverage ---

struct TPoint {
  // Fractions of the picture's side, from the top left corner with Y growing downwards, so one
  // figure serves at every picture size.
  double X, Y;
};
using TPolygon = std::vector<TPoint>;

// Counts the edges that a ray from the point to the right crosses; an odd count means inside. In
// the unit square, (0.5, 0.5) crosses the right edge but not the left one, so it is inside. A
// level edge fails the first test, which also keeps the division from meeting a zero. An empty
// polygon holds no point.
bool insidePolygon(const TPolygon& p, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].Y > y) != (p[j].Y > y) && x < (p[j].X - p[i].X) * (y - p[i].Y) / (p[j].Y - p[i].Y) + p[i].X)
      in = !in;
  return in;
}

// Drops the point onto the line through a and b, then holds the foot to the segment, so a stroke
// drawn as "distance below w" gets round ends. From (0,0) to (1,0), the point (2,1) has t = 2,
// held to 1, and a distance of 1.41. The ends must differ, since equal ones divide zero by zero.
double segmentDistance(TPoint a, TPoint b, double x, double y) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double t = std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - a.X - t * dx, y - a.Y - t * dy);
}

// Corners alternate between the outer and inner radius, starting straight up: the angle -pi / 2
// points upwards because y grows downwards. Five points make ten corners, 36 degrees apart.
TPolygon starPolygon(double cx, double cy, double outer, double inner, int points) {
  TPolygon p;
  for (int i = 0; i < 2 * points; ++i) {
    const double a = -M_PI / 2 + i * M_PI / points, r = i % 2 ? inner : outer;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

// qx and qy tell how far the point lies outside the rectangle shrunk by radius, and are zero along
// the straight sides, so the circle test bites only in the corners. In the unit square with radius
// 0.2, (0.05, 0.05) gives 0.0225 + 0.0225 = 0.045, above 0.04, and is cut off; (0.05, 0.5) stays.
// The radius should not exceed half the shorter side.
bool insideRoundRect(double x, double y, double l, double t, double r, double b, double radius) {
  const double qx = std::max({l + radius - x, 0.0, x - (r - radius)});
  const double qy = std::max({t + radius - y, 0.0, y - (b - radius)});
  return x >= l && x <= r && y >= t && y <= b && qx * qx + qy * qy <= radius * radius;
}

// One layer of a picture: where it covers (a point in units of the picture's side) and its colour
// there as 0xRRGGBB.
struct TLayer {
  std::function<bool(double, double)> Covers;
  // Asked only for a point that Covers has accepted, so it need not handle points outside the
  // figure.
  std::function<uint32_t(double, double)> Colour;
};

TLayer solid(std::function<bool(double, double)> covers, uint32_t colour) {
  return {std::move(covers), [colour](double, double) { return colour; }};
}

// The layers painted over transparency, each pixel from 4 x 4 samples; alpha is kept straight.
imaging::TIEBitmap drawLayers(int32_t side, const std::vector<TLayer>& layers) {
  imaging::TIEBitmap b(side, side);
  b.FillAlphaChannel(0);
  constexpr int kSamples = 4;
  for (int32_t y = 0; y < side; ++y) {
    uint8_t* alpha = b.AlphaScanLine(y);
    for (int32_t x = 0; x < side; ++x) {
      double r = 0, g = 0, bl = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // The middle of each of the 16 parts of a pixel, at 0.125, 0.375, 0.625 and 0.875, as a
          // fraction of the side.
          const double u = (x + (sx + 0.5) / kSamples) / side, v = (y + (sy + 0.5) / kSamples) / side;
          // From the topmost layer down, stopping at the first that covers the sample. Layers are
          // thus opaque to each other, and a later entry of the list hides an earlier one.
          for (auto it = layers.rbegin(); it != layers.rend(); ++it)
            if (it->Covers(u, v)) {
              const uint32_t c = it->Colour(u, v);
              r += c >> 16;
              g += (c >> 8) & 0xFF;
              bl += c & 0xFF;
              a += 1;
              break;
            }
        }
      // The colour is averaged over the covered samples alone and the coverage goes to alpha, so
      // edges do not darken towards the background. A pixel with 4 of its 16 samples in red stays
      // pure red with alpha 64. With no sample covered there is nothing to divide by, and the
      // pixel is left fully transparent.
      if (a > 0) b.SetPixelRGB(x, y, rgb(r / a, g / a, bl / a));
      alpha[x] = static_cast<uint8_t>(std::lround(255 * a / (kSamples * kSamples)));
    }
  }
  return b;
}

// Blends channel by channel. The cast to double matters: the channels are unsigned, and a bottom
// darker than the top would wrap round instead of going negative. From 0xFF to 0xF0 at t = 0.5 a
// channel comes to 247.5.
uint32_t shade(uint32_t top, uint32_t bottom, double t) {
  auto c = [&](int shift) {
    return ((top >> shift) & 0xFF) + (((bottom >> shift) & 0xFF) - double((top >> shift) & 0xFF)) * t;
  };
  return rgb(c(16), c(8), c(0));
}

// The clip-art: simple figures a card takes beside its text.
void makeCliparts(const fs::path& out) {
  const fs::path folder = out / "cliparts";
  constexpr int side = 256;
  // The blend runs over the height of the whole picture, not of the figure. The sun's disc, from
  // 0.26 to 0.74, shows just the middle half of its two colours.
  const auto vertical = [](uint32_t top, uint32_t bottom) {
    return [=](double, double v) { return shade(top, bottom, v); };
  };
  {
    // The outline is a slightly larger star in a darker colour behind the filled one. The centre
    // sits at 0.53 because a five-pointed star reaches less far down than up: this one spans 0.06
    // to 0.91.
    const TPolygon outer = starPolygon(0.5, 0.53, 0.47, 0.2, 5),
                   inner = starPolygon(0.5, 0.53, 0.41, 0.175, 5);
    savePng(drawLayers(side, {solid([=](double x, double y) { return insidePolygon(outer, x, y); }, 0xB07A10),
                              {[=](double x, double y) { return insidePolygon(inner, x, y); },
                               vertical(0xFFE680, 0xF0A020)}}),
            folder / "Star.png");
  }
  {
    // The heart curve (x² + y² - 1)³ = x²y³, with the picture 2.8 units wide and v turned over
    // because the curve's y grows upwards. The middle gives -1 and is inside; straight above it at
    // v = 0.1, y is 1.18 and the result positive, which is the notch. Dividing by a smaller scale
    // makes a smaller heart, leaving the darker one as a rim.
    auto heart = [](double scale) {
      return [scale](double u, double v) {
        const double x = (u - 0.5) * 2.8 / scale, y = (0.52 - v) * 2.8 / scale;
        const double q = x * x + y * y - 1;
        return q * q * q - x * x * y * y * y <= 0;
      };
    };
    savePng(drawLayers(side, {solid(heart(1.0), 0x9E1020), {heart(0.9), vertical(0xFF6070, 0xD01830)}}),
            folder / "Heart.png");
  }
  {
    const TPolygon arrow = {{0.06, 0.38}, {0.56, 0.38}, {0.56, 0.16}, {0.95, 0.5},
                            {0.56, 0.84}, {0.56, 0.62}, {0.06, 0.62}};
    savePng(drawLayers(side, {{[=](double x, double y) { return insidePolygon(arrow, x, y); },
                               vertical(0x5AA8F0, 0x1F5FB0)}}),
            folder / "Arrow.png");
  }
  {
    auto body = [](double x, double y) { return insideRoundRect(x, y, 0.06, 0.2, 0.94, 0.8, 0.05); };
    auto inside = [](double x, double y) { return insideRoundRect(x, y, 0.09, 0.23, 0.91, 0.77, 0.03); };
    auto flap = [](double x, double y) {
      return segmentDistance({0.1, 0.26}, {0.5, 0.56}, x, y) < 0.025 ||
             segmentDistance({0.9, 0.26}, {0.5, 0.56}, x, y) < 0.025;
    };
    savePng(drawLayers(side, {solid(body, 0x6A7480), solid(inside, 0xF6F2E8), solid(flap, 0x6A7480)}),
            folder / "Envelope.png");
  }
  {
    // The triangle's upper corners lie 0.27 from the circle's centre, inside its radius of 0.3, so
    // circle and tip join without a step.
    const TPolygon tip = {{0.25, 0.45}, {0.75, 0.45}, {0.5, 0.96}};
    auto pin = [=](double x, double y) {
      return std::hypot(x - 0.5, y - 0.36) < 0.3 || insidePolygon(tip, x, y);
    };
    savePng(drawLayers(side, {{pin, vertical(0xFF6A50, 0xB8200E)},
                              solid([](double x, double y) { return std::hypot(x - 0.5, y - 0.36) < 0.12; },
                                    0xFFFFFF)}),
            folder / "Location.png");
  }
  {
    // The tail starts at 0.66, above the bubble's lower edge at 0.7; the overlap keeps a gap from
    // opening between them.
    const TPolygon tail = {{0.22, 0.66}, {0.42, 0.66}, {0.16, 0.92}};
    auto bubble = [=](double x, double y) {
      return insideRoundRect(x, y, 0.05, 0.1, 0.95, 0.7, 0.14) || insidePolygon(tail, x, y);
    };
    auto dots = [](double x, double y) {
      return std::hypot(x - 0.3, y - 0.4) < 0.055 || std::hypot(x - 0.5, y - 0.4) < 0.055 ||
             std::hypot(x - 0.7, y - 0.4) < 0.055;
    };
    savePng(drawLayers(side, {{bubble, vertical(0x7CC8FF, 0x2F86D8)}, solid(dots, 0xFFFFFF)}),
            folder / "Speech bubble.png");
  }
  {
    // The two strokes share the point (0.44, 0.69), and their round ends make the bend smooth.
    auto tick = [](double x, double y) {
      return segmentDistance({0.27, 0.52}, {0.44, 0.69}, x, y) < 0.06 ||
             segmentDistance({0.44, 0.69}, {0.75, 0.33}, x, y) < 0.06;
    };
    savePng(drawLayers(side, {{[](double x, double y) { return std::hypot(x - 0.5, y - 0.5) < 0.46; },
                               vertical(0x6FD870, 0x228B3A)},
                              solid(tick, 0xFFFFFF)}),
            folder / "Check mark.png");
  }
  {
    // Twelve strokes, 30 degrees apart. With their round ends they begin at 0.27 from the centre,
    // which leaves a clear ring around the disc of radius 0.24.
    auto rays = [](double x, double y) {
      for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        if (segmentDistance({0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)},
                            {0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a)}, x, y) < 0.03)
          return true;
      }
      return false;
    };
    savePng(drawLayers(side, {solid(rays, 0xF5A000),
                              {[](double x, double y) { return std::hypot(x - 0.5, y - 0.5) < 0.24; },
                               vertical(0xFFE45A, 0xFF9A00)}}),
            folder / "Sun.png");
  }
  {
    // A leaf: the lens two circles share, turned by 45 degrees, with its vein.
    auto turned = [](double u, double v, double& x, double& y) {
      const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
      x = (u - 0.5) * c - (v - 0.5) * s;
      y = (u - 0.5) * s + (v - 0.5) * c;
    };
    auto leaf = [=](double u, double v) {
      double x, y;
      turned(u, v, x, y);
      // In the turned axes the circles' centres lie 0.28 to either side of the long axis. The lens
      // is then 0.22 to each side at its widest and about 0.41 long each way, so the vein, ending
      // at 0.36, stops short of the tips.
      return std::hypot(x, y - 0.28) < 0.5 && std::hypot(x, y + 0.28) < 0.5;
    };
    auto vein = [=](double u, double v) {
      double x, y;
      turned(u, v, x, y);
      return std::abs(y) < 0.012 && std::abs(x) < 0.36;
    };
    savePng(drawLayers(side, {{leaf, vertical(0x8FD35A, 0x2E7D32)}, solid(vein, 0xE6F5C8)}),
            folder / "Leaf.png");
  }
}

// The retouch workshop's brushes: black paints, transparency does not (editors/retouch/RetouchBrushes.h).
void makeBrushes(const fs::path& out) {
  const fs::path folder = out / "brushes";
  constexpr int side = 128;
  // Builds and saves one brush from a weight function: the weight goes to alpha while the colour
  // stays black. Unlike drawLayers it takes a single sample at the pixel's middle, so a soft edge
  // has to come from the weight itself.
  auto brush = [&](const std::string& name, auto weight) {
    imaging::TIEBitmap b(side, side);
    b.FillAlphaChannel(0);
    for (int32_t y = 0; y < side; ++y) {
      uint8_t* alpha = b.AlphaScanLine(y);
      for (int32_t x = 0; x < side; ++x) {
        b.SetPixelRGB(x, y, 0);
        alpha[x] = static_cast<uint8_t>(
            std::lround(255 * std::clamp(weight((x + 0.5) / side, (y + 0.5) / side), 0.0, 1.0)));
      }
    }
    savePng(b, folder / (name + ".png"));
  };
  brush("Soft round", [](double u, double v) {
    const double d = std::hypot(u - 0.5, v - 0.5) / 0.5;
    // Half a cosine wave: full in the middle, 0.5 halfway out and 0 at the rim, flat at both ends,
    // so that no edge shows.
    return d >= 1 ? 0.0 : 0.5 + 0.5 * std::cos(d * M_PI);
  });
  brush("Hard round",
        [](double u, double v) { return std::clamp((0.47 - std::hypot(u - 0.5, v - 0.5)) * 128, 0.0, 1.0); });
  brush("Square",
        [](double u, double v) { return std::max(std::abs(u - 0.5), std::abs(v - 0.5)) < 0.42 ? 1.0 : 0.0; });
  const TPolygon star = starPolygon(0.5, 0.53, 0.47, 0.2, 5);
  brush("Star", [&](double u, double v) { return insidePolygon(star, u, v) ? 1.0 : 0.0; });
  brush("Chalk", [](double u, double v) {
    const double d = std::hypot(u - 0.5, v - 0.5);
    // Noise cells of 3.2 pixels, with the lower values cut away as holes, give the crumbly look.
    // What remains is 0.9 strong, not full.
    return d < 0.45 && noise(u * 40, v * 40, 64, 31) > 0.42 ? 0.9 : 0.0;
  });
  brush("Splatter", [](double u, double v) {
    // The seed starts anew at each call, so each pixel sees the same 24 drops; kept between calls,
    // it would give every pixel drops of its own and leave only noise.
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int i = 0; i < 24; ++i) {
      // The square root spreads the drops evenly over the disc; without it they would crowd in the
      // middle. The farthest and largest drop reaches 0.42 + 0.08 = 0.5, just the picture's edge.
      const double a = next() * 2 * M_PI, r = 0.42 * std::sqrt(next()), size = 0.02 + 0.06 * next();
      if (std::hypot(u - 0.5 - r * std::cos(a), v - 0.5 - r * std::sin(a)) < size) return 1.0;
    }
    return 0.0;
  });
  brush("Grass", [](double u, double v) {
    for (int i = 0; i < 7; ++i) {
      // Seven blades from the bottom edge, leaning left, upright and right in turn, with tops at
      // four heights. The cycles of three and four do not fall together, so no two blades are
      // alike.
      const double base = 0.2 + i * 0.1, lean = (i % 3 - 1) * 0.12;
      if (segmentDistance({base, 0.98}, {base + lean, 0.1 + 0.06 * (i % 4)}, u, v) < 0.018) return 1.0;
    }
    return 0.0;
  });
}

// The program's icon: a card over a second one, the front with a blue band, a mark and text lines;
// the design files' icon: a page with the card on it. Drawn at each size of the hicolor theme.
void makeIcons(const fs::path& out) {
  // Turns the point into the card's own axes instead of turning the card, so the card shows turned
  // the other way: 12 degrees here tilts it anticlockwise.
  const auto turned = [](double u, double v, double degrees, double& x, double& y) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    x = 0.5 + (u - 0.5) * c - (v - 0.5) * s;
    y = 0.5 + (u - 0.5) * s + (v - 0.5) * c;
  };
  const auto card = [](double left, double top, double width, double height) {
    return [=](double x, double y) {
      return insideRoundRect(x, y, left, top, left + width, top + height, 0.05 * width);
    };
  };
  const auto back = [=](double u, double v) {
    double x, y;
    turned(u, v, 12, x, y);
    return card(0.1, 0.22, 0.8, 0.48)(x, y);
  };
  // Layers from the bottom up: grey rim, white face, the blue band clipped to the face's round
  // corners, the mark and two text lines. All lengths follow w and h, so the same card serves both
  // icons. The lambdas capture by value because the layers are drawn long after this call has
  // returned.
  const auto front = [=](double l, double t, double w, double h) {
    const auto face = card(l, t, w, h);
    return std::vector<TLayer>{
        solid(face, 0x9AA4B0),
        solid(card(l + 0.012 * w, t + 0.02 * h, 0.976 * w, 0.96 * h), 0xFFFFFF),
        solid([=](double x, double y) { return face(x, y) && x < l + 0.24 * w; }, 0x2F6FC0),
        solid(
            [=](double x, double y) { return std::hypot(x - (l + 0.12 * w), y - (t + 0.3 * h)) < 0.07 * w; },
            0xF5A623),
        solid(
            [=](double x, double y) {
              return x > l + 0.34 * w && x < l + 0.88 * w && std::abs(y - (t + 0.38 * h)) < 0.06 * h;
            },
            0x33404D),
        solid(
            [=](double x, double y) {
              return x > l + 0.34 * w && x < l + 0.74 * w && std::abs(y - (t + 0.62 * h)) < 0.045 * h;
            },
            0x8A96A3),
    };
  };
  std::vector<TLayer> program = {solid(back, 0x1F4E8C)};
  for (TLayer& l : front(0.08, 0.3, 0.84, 0.5)) program.push_back(std::move(l));

  // A sheet with its upper right corner cut off. The fold is the triangle of that corner turned
  // inwards, and its long side is the cut itself.
  const TPolygon page = {{0.18, 0.04}, {0.68, 0.04}, {0.86, 0.22}, {0.86, 0.96}, {0.18, 0.96}};
  const TPolygon fold = {{0.68, 0.04}, {0.86, 0.22}, {0.68, 0.22}};
  std::vector<TLayer> design = {
      solid([=](double x, double y) { return insidePolygon(page, x, y); }, 0x8A96A3),
      solid(
          [=](double x, double y) {
            return insidePolygon(page, x, y) && x > 0.2 && x < 0.84 && y > 0.06 && y < 0.94;
          },
          0xF7F8FA),
      solid([=](double x, double y) { return insidePolygon(fold, x, y); }, 0xC9D0D8)};
  for (TLayer& l : front(0.24, 0.42, 0.56, 0.34)) design.push_back(std::move(l));

  // Each size is drawn afresh from the layers and not scaled from a larger one, so the smallest
  // icons get their edges from their own 4 x 4 samples.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const fs::path folder = out / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size));
    savePng(drawLayers(size, program), folder / "apps" / "vistrel.png");
    savePng(drawLayers(size, design), folder / "mimetypes" / "application-x-vistrel-design.png");
  }
}

// --- designs ---

// The paper formats of the shipped seed, read from a copy (opening takes the file for itself and
// may add a table), so each design names a format of its own card size.
class TPaperFormats {
 public:
  explicit TPaperFormats(const std::string& seed) {
    // The process number in the name keeps two runs at the same time from sharing a copy.
    FCopy = fs::temp_directory_path() / ("vistrel_content_" + std::to_string(::getpid()) + ".ADB");
    fs::copy_file(seed, FCopy, fs::copy_options::overwrite_existing);
    FData.Open(FCopy.string());
  }
  // Closed before it is removed, as the file is still in use until then. The removal takes an
  // error code because a destructor must not throw; a copy that stays behind does no harm to the
  // result.
  ~TPaperFormats() {
    FData.Close();
    std::error_code ec;
    fs::remove(FCopy, ec);
  }
  // The format of that card size, "Standard" first; the current record of "data2" afterwards.
  // Nothing (and no paper information) when the seed has none.
  std::optional<printing::TPaperSelection> Select(float width, float height) {
    std::string vendor, locName, name;
    // The tolerance is needed because the sizes come as floats rounded to 0.1 mm: 85.6 arrives as
    // 85.5999985. VENDOR <> 'Standard' is 0 for the standard formats and 1 for others, which sorts
    // the standard ones first.
    db::TStatement q(FData.dbase1,
                     "SELECT VENDOR, LOCNAME, NAME FROM data2 WHERE abs(DOCW - ?1) < 0.05 AND abs(DOCH - ?2) < 0.05 "
                     "ORDER BY VENDOR <> 'Standard', VENDOR, LOCNAME, NAME LIMIT 1");
    q.Bind(1, double(width));
    q.Bind(2, double(height));
    if (!q.Step()) return std::nullopt;
    vendor = q.ColumnText(0);
    locName = q.ColumnText(1);
    name = q.ColumnText(2);
    FData.FindLayout(vendor, locName, name);
    if (FData.dbf12->RecordCount() == 0) return std::nullopt;
    FData.dbf12->First();
    return printing::TPaperSelection{false, vendor, locName};
  }
  // Meaningful only after a Select that answered a format, since that is what puts the table on
  // its record.
  const db::TTable& Current() const { return *FData.dbf12; }

 private:
  fs::path FCopy;
  printing::Tdatamod FData;
};

// Set by main while its TPaperFormats lives and not owned here. While it is null, designs are
// saved without paper information.
TPaperFormats* gPaper = nullptr;

// A design of two pages, front and back, of one size in mm, with short ways to add shapes. Shapes
// go to the document's current page, which stays the first one, so the second page of what is made
// here is empty.
struct TDesign {
  TdtpDocument Doc;
  float Width, Height;
  TDesign(float width, float height) : Width(width), Height(height) {
    Doc.New();
    Doc.SetPageCount(2);
    // The design's own size, not the document's default one: a default page takes the size of
    // whatever document reads it.
    Doc.SetDefaultPageWidth(width);
    Doc.SetDefaultPageHeight(height);
    for (int32_t i = 0; i < 2; ++i) {
      Doc.GetPages(i)->SetIsDefaultPage(false);
      Doc.GetPages(i)->SetPageWidth(width);
      Doc.GetPages(i)->SetPageHeight(height);
    }
    Doc.SetCurrentPageIndex(0);
    // The handler keeps its own copies of the size and no pointer to this object. Select has to
    // run before Current, because it moves the table to the format that is then written; a size
    // without a format leaves the node as it is.
    Doc.OnSaveAdditionalInfo = [width, height](TdtpDocument*, xml::TXmlNode* node) {
      if (!node || !gPaper) return;
      if (auto selection = gPaper->Select(width, height)) printing::SavePaperInfo(*node, *selection, gPaper->Current());
    };
  }
  // The document takes ownership; the pointer handed back serves for setting the shape up and
  // lives no longer than the document. Bounds are in mm from the page's top left corner.
  template <typename T>
  T* add(float left, float top, float width, float height) {
    auto owned = std::make_unique<T>();
    T* shape = owned.get();
    Doc.ShapeAdd(std::move(owned));
    shape->SetDocBounds(left, top, width, height);
    return shape;
  }
  TdtpRectangleShape* background(vcl::TColor colour) {
    auto* r = add<TdtpRectangleShape>(0, 0, Width, Height);
    // CleanPrintCopy and FitTemplateToCell treat a shape of this name as the card's background
    // when it is printed, so the name must stay as it is and the shape must cover the page.
    r->SetName("tlo");
    r->SetFillColor(colour);
    r->SetUseOutline(false);
    r->SetAllowMove(false);
    return r;
  }
  TdtpTextShape* text(const std::u16string& value, float left, float top, float width, float height, float points,
                      vcl::TColor colour, bool bold = false) {
    auto* t = add<TdtpTextShape>(left, top, width, height);
    t->SetFontName(kFont);
    t->SetFontHeightPts(points);
    t->SetFontColor(colour);
    t->SetBold(bold);
    t->SetText(value);
    return t;
  }
  void save(const fs::path& file) {
    fs::create_directories(file.parent_path());
    app::WriteDesignFile(Doc, file.string());
  }
};

// Widens byte by byte, so it holds for ASCII alone. The month names go through Utf8ToUtf16
// instead, as "ź" takes two bytes.
std::u16string u16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::string sizeText(double mm) {
  char buf[32];
  // %g drops the trailing zeros: 90 gives "90" and 85.6 gives "85.6". The text becomes part of the
  // design's file name.
  std::snprintf(buf, sizeof buf, "%g", std::round(mm * 10) / 10);
  return buf;
}

// Every card size of the paper formats, rounded to 0.1 mm, landscape first.
std::set<std::pair<double, double>> cardSizes(const std::string& paperFile) {
  // The set drops sizes that are equal after rounding and runs by width, then by height: 50 x 90
  // comes before 90 x 50. Distinct sizes also mean that no two blank designs take the same file
  // name.
  std::set<std::pair<double, double>> sizes;
  db::TDatabase db;
  // Read-only, so the shipped table can be opened in place, without the copy TPaperFormats needs.
  db.Open(paperFile, db::TOpenMode::omReadOnly);
  db::TStatement q(db, "SELECT DISTINCT DOCW, DOCH FROM data2 WHERE DOCW > 0 AND DOCH > 0");
  while (q.Step()) {
    const double w = std::round(std::stod(q.ColumnText(0)) * 10) / 10;
    const double h = std::round(std::stod(q.ColumnText(1)) * 10) / 10;
    // Sizes above 500 mm either way get no blank design.
    if (w <= 500 && h <= 500) sizes.emplace(w, h);
  }
  return sizes;
}

void makeBlankDesigns(const fs::path& out, const std::string& paperFile) {
  for (const auto& [w, h] : cardSizes(paperFile)) {
    TDesign d(static_cast<float>(w), static_cast<float>(h));
    d.save(out / "newblank" / "Blank cards" / (sizeText(w) + " x " + sizeText(h) + " mm.vsl"));
  }
}

void makeSampleCards(const fs::path& out) {
  const fs::path cards = out / "Vistrel templates" / "Business cards";
  {
    TDesign d(90, 50);
    auto* bg = d.background(0xFFFFFF);
    // EffectAddClass answers the general effect type; the cast holds only because the class asked
    // for is the one cast to. The same goes for the other effects added here.
    auto* g = static_cast<TdtpGradientEffect*>(bg->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFF1E3A5F);
    g->SetColor2(0xFF3C7DBF);
    d.text(u"Anna Kowalska", 8, 12, 74, 9, 14, 0xFFFFFF, true);
    d.text(u"Graphic designer", 8, 22, 74, 6, 8, 0xE0E0E0);
    d.text(u"anna@example.org  ·  +48 600 000 000", 8, 38, 78, 5, 6, 0xFFFFFF);
    auto* dot = d.add<TdtpEllipseShape>(70, 6, 14, 14);
    dot->SetFillColor(0x30C0F0);
    dot->SetUseOutline(false);
    d.save(cards / "Blue gradient.vsl");
  }
  {
    TDesign d(85, 55);
    d.background(0xF4F1EA);
    auto* bar = d.add<TdtpRectangleShape>(0, 0, 12, 55);
    bar->SetFillColor(0x2F6B3A);
    bar->SetUseOutline(false);
    auto* title = d.text(u"Green Garden", 18, 10, 62, 10, 15, 0x2F6B3A, true);
    auto* shadow = static_cast<TdtpShadowEffect*>(title->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    shadow->SetDeltaX(0.6f);
    shadow->SetDeltaY(0.6f);
    d.text(u"Plants and landscapes", 18, 22, 62, 6, 8, 0x404040);
    d.text(u"12 Linden Street, Springfield", 18, 42, 62, 5, 6, 0x404040);
    auto* leaf = d.add<TdtpStarShape>(68, 30, 12, 12);
    leaf->SetFillColor(0x3FA34D);
    leaf->SetUseOutline(false);
    d.save(cards / "Green garden.vsl");
  }
  {
    TDesign d(50, 90);
    d.background(0x202020);
    auto* ring = d.add<TdtpEllipseShape>(10, 10, 30, 30);
    ring->SetUseFill(false);
    // A vcl::TColor has red in its lowest byte: 0x00A5FF is red FF, green A5, blue 00, an orange.
    // The drawn pictures above use the opposite order, 0xRRGGBB.
    ring->SetOutlineColor(0x00A5FF);
    ring->SetOutlineWidth(1.2f);
    d.text(u"JM", 17, 19, 20, 12, 16, 0x00A5FF, true);
    d.text(u"Jan Malinowski", 5, 52, 40, 6, 8, 0xFFFFFF, true);
    d.text(u"Photographer", 5, 60, 40, 5, 6, 0xC0C0C0);
    d.save(cards / "Dark portrait.vsl");
  }
  {
    // Texts bound to contact fields (name, position, company): the card creator fills them in.
    TDesign d(90, 50);
    d.background(0xE8F0F5);
    // The band runs past the card's edges by the largest bleed, so that it reaches the bleed edge
    // whatever bleed the card is printed with.
    auto* band = d.add<TdtpRectangleShape>(-5, 37, 100, 18);
    band->SetFillColor(0x5F3A1E);
    band->SetUseOutline(false);
    // The field's number becomes part of the shape's name: 6 gives "sDBEdit6", the person's name,
    // 7 the position and 1 the company. Number and sample text belong together, or the card
    // creator fills a field into the wrong place.
    auto bound = [&d](int edit, const char16_t* value, float top, float height, float points, vcl::TColor colour) {
      auto* t = d.add<TdtpPolygonText>(8, top, 74, height);
      t->SetName("sDBEdit" + std::to_string(edit));
      t->SetTag(1);
      t->SetFontName(kFont);
      t->SetFontHeightPts(points);
      t->SetFontColor(colour);
      t->SetText(value);
    };
    bound(6, u"Your name", 8, 9, 14, 0x5F3A1E);
    bound(7, u"Position", 19, 6, 8, 0x404040);
    bound(1, u"Company", 39, 7, 9, 0xFFFFFF);
    d.save(cards / "Contact card.vsl");
  }
  // Calendars: a year on one card, the month texts the calendar insert looks for. Made for each
  // language, as the user reads the month names: the other languages' in a subfolder named as the
  // language calls itself.
  const fs::path calendars = out / "Vistrel templates" / "calendars";
  struct TCalendarLanguage {
    const char* Folder;
    const char* Name;  // before the year
    // UTF-8, January first: the index is the month's place in the grid.
    std::array<const char*, 12> Months;
  };
  static const TCalendarLanguage kLanguages[] = {
      {"", "Year", {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
      {"Polski", "Rok", {"Sty", "Lut", "Mar", "Kwi", "Maj", "Cze", "Lip", "Sie", "Wrz", "Paź", "Lis", "Gru"}}};
  for (const TCalendarLanguage& language : kLanguages)
    for (int year : {2027, 2028}) {
      TDesign d(90, 50);
      d.background(0xFFFFFF);
      auto* y = d.text(u16(std::to_string(year)), 4, 3, 82, 8, 12, 0x203080, true);
      // The shape names "Year" and "Month" are the same in each language, and the twelve month
      // texts share one name; only the texts are translated.
      y->SetName("Year");
      for (int m = 0; m < 12; ++m) {
        // Two rows of six. August, m = 7, falls in column 1 of row 1, at 18 and 31 mm. The last
        // box ends at 87 and 46 mm, inside the 90 x 50 card.
        auto* box = d.add<TdtpRectangleShape>(4 + (m % 6) * 14, 14 + (m / 6) * 17, 13, 15);
        box->SetFillColor(m % 2 ? 0xF3E9DD : 0xE8F0FA);
        box->SetUseOutline(false);
        auto* t = d.text(rtl::Utf8ToUtf16(language.Months[static_cast<size_t>(m)]), 4 + (m % 6) * 14,
                         18 + (m / 6) * 17, 13, 5, 6, 0x303030);
        t->SetName("Month");
      }
      d.save(calendars / language.Folder / (std::string(language.Name) + " " + std::to_string(year) + ".vsl"));
    }
}

// --- text styles ---

// The shape exported at 100 x 100 over white, as the browser and the galleries show it.
void savePreview(TdtpEffectShape& shape, const fs::path& file) {
  fs::create_directories(file.parent_path());
  const std::unique_ptr<gr32::TBitmap32> picture = shape.ExportToBitmap(100, 100, 1, dtPrinter);
  editors::SavePreviewJpeg(picture.get(), 1, file.string());
}

// The style and its preview share folder and name and differ in the extension alone, so a renamed
// style needs its picture renamed too.
void saveStyle(const fs::path& folder, const std::string& name, TdtpEffectShape& shape) {
  fs::create_directories(folder);
  editors::WriteStyleFile(editors::StyleTextOf(shape), (folder / (name + ".vsy")).string());
  savePreview(shape, folder / (name + ".jpg"));
}

void makeStyles(const fs::path& out) {
  const fs::path folder = out / "styles" / "Text styles";
  // Never saved: it is there because a shape needs a document to own it. The samples pile up in
  // the same place, and each is exported through its own shape.
  TDesign d(130, 130);
  auto styled = [&](const std::string& name, auto decorate) {
    auto* t = d.add<TdtpPolygonText>(5, 5, 120, 120);
    t->SetFontName(kFont);
    t->SetBold(true);
    t->SetText(u"Aa");
    t->SetFontColor(0x202020);
    // Runs before the style is written, so that the effects it adds are part of both the style
    // file and the preview.
    decorate(*t);
    saveStyle(folder, name, *t);
  };
  styled("Soft shadow", [](TdtpPolygonText& t) {
    auto* s = static_cast<TdtpShadowEffect*>(t.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    s->SetDeltaX(3);
    s->SetDeltaY(3);
    s->SetBlur(4);
  });
  styled("Sunset gradient", [](TdtpPolygonText& t) {
    auto* g = static_cast<TdtpGradientEffect*>(t.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFFFF7A00);
    g->SetColor2(0xFFC0187A);
  });
  styled("Ocean", [](TdtpPolygonText& t) {
    auto* g = static_cast<TdtpGradientEffect*>(t.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFF0A4C8C);
    g->SetColor2(0xFF36C2D8);
    auto* s = static_cast<TdtpShadowEffect*>(t.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    s->SetDeltaX(2);
    s->SetDeltaY(2);
  });
}

// --- gradient presets ---

void makeGradients(const fs::path& out) {
  const fs::path folder = out / "gradients";
  fs::create_directories(folder);
  TDesign d(130, 130);
  auto preset = [&](const std::string& name, auto set) {
    auto* r = d.add<TdtpRectangleShape>(15, 15, 100, 100);
    r->SetUseOutline(false);
    auto* g = static_cast<TdtpGradientEffect*>(r->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    set(*g);
    // After set, which fixes the colours, stops and method the palette is made from, and before
    // the preset is saved and its thumbnail drawn.
    g->BuildPalette();
    editors::SaveGradientPreset(*g, (folder / (name + ".vsg")).string());
    savePreview(*r, folder / (name + ".jpg"));
  };
  preset("Gold", [](TdtpGradientEffect& g) {
    g.SetPreset(17);
    g.SetPaletteMethod(pmPreset);
  });
  preset("Spectrum", [](TdtpGradientEffect& g) {
    g.SetPreset(15);
    g.SetPaletteMethod(pmPreset);
    g.SetDirection(1);
  });
  preset("Dusk", [](TdtpGradientEffect& g) {
    g.SetColor1(0xFFFF7A00);
    g.SetColor2(0xFF3A1C71);
    g.SetDirection(3);
  });
  preset("Sea glass", [](TdtpGradientEffect& g) {
    // Three colours at 0, 0.45 and 1 along the gradient. Opacity has stops of its own; both have
    // FF in the top byte, so the gradient is opaque from end to end.
    g.GetStops().AddStop(0xFF0A4C8C, 0);
    g.GetStops().AddStop(0xFF36C2D8, 0.45);
    g.GetStops().AddStop(0xFFE8FFF4, 1);
    g.GetStopsAlpha().AddStop(0xFF000000, 0);
    g.GetStopsAlpha().AddStop(0xFF000000, 1);
    g.SetPaletteMethod(pmColorStops);
    g.SetDirection(8);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string paper, out;
  // Arguments are read in pairs. A last one without a value is passed over, an unknown key is
  // skipped with its value, and of a repeated key the later value counts.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--paper") paper = argv[i + 1];
    if (key == "--out") out = argv[i + 1];
  }
  if (paper.empty() || out.empty()) {
    std::fprintf(stderr, "usage: make_content --paper <data2.ADB> --out <folder>\n");
    return 2;
  }
  StartKit();
  try {
    const fs::path root(out);
    // Opened before the old folders are removed, so a missing or unreadable paper table ends the
    // run with the earlier content still in place.
    TPaperFormats formats(paper);
    gPaper = &formats;
    // Old output goes first, so that a card size or picture no longer made does not linger. A
    // folder that is not there is no error. A new top folder written by one of the makers belongs
    // in this list; the two pictures in the root are simply overwritten.
    for (const char* old : {"newblank", "Vistrel templates", "textures", "styles", "gradients", "backgrounds", "brushes",
                            "cliparts", "icons"})
      fs::remove_all(root / old);
    makePlaceholder(root);
    makeFace(root);
    makeTextures(root);
    makeFabricTextures(root);
    makeBackgrounds(root);
    makeCliparts(root);
    makeBrushes(root);
    makeIcons(root);
    makeBlankDesigns(root, paper);
    makeSampleCards(root);
    makeStyles(root);
    makeGradients(root);
    // Cleared while formats still lives, so the pointer does not outlast it.
    gPaper = nullptr;
  } catch (const std::exception& e) {
    // The first failure ends the run; what was written up to then stays in the folder, and the
    // exit code 1 tells it from the 2 of wrong arguments.
    std::fprintf(stderr, "make_content: %s\n", e.what());
    return 1;
  }
  return 0;
}
