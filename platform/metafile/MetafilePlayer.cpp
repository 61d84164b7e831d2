/*
 * Replays the records of a WMF or EMF picture onto a 32-bit bitmap. The state's constructor
 * derives one mapping from the picture's device to the destination rectangle; records then change
 * the device context FDc, and updateTransform joins world, page and device mapping into FToTarget
 * once FDirty is set. Shapes become polygons in target pixels, which are filled directly or drawn
 * into a shared coverage bitmap and painted from there through the clip mask and raster operation.
 * Saving and restoring copies the whole of FDc, with clip masks shared until one has to change.
 * The player at the end walks the records, passes each to a handler or to the state, and counts it
 * as played or skipped.
 */
#include "platform/metafile/MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <utility>

#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Polygons.h"
#include "platform/metafile/MetafilePlayerState.h"
#include "platform/metafile/MetafileText.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::metafile {

TPlayerState::TPlayerState(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest)
    : FTarget(target), FDest(dest), FEmf(metafile.GetKind() == mkEmf) {
  // Holds the bytes taken by live clip masks: newMask adds to it and the deleter of each mask
  // subtracts.
  FMaskCounter = std::make_shared<int64_t>(0);
  // Coverage is read back from the alpha byte, so polygons drawn on the cleared, transparent
  // bitmap need a combine mode that builds up a proper alpha.
  FCoverage.SetCombineMode(gr32::cmMerge);
  const double dw = double(dest.Right) - dest.Left, dh = double(dest.Bottom) - dest.Top;
  if (FEmf) {
    const gr32::TPoint px = metafile.GetDevicePixels(), mm = metafile.GetDeviceMillimeters(),
                       um = metafile.GetDeviceMicrometers();
    if (px.X > 0 && px.Y > 0 && um.X > 0 && um.Y > 0) {
      // Micrometres are preferred because whole millimetres round the density: 1920 pixels over
      // 508000 um give 1920 * 1000 / 508000, about 3.78 pixels per mm.
      FDevicePxPerMmX = double(px.X) * 1000 / um.X;
      FDevicePxPerMmY = double(px.Y) * 1000 / um.Y;
    } else if (px.X > 0 && px.Y > 0 && mm.X > 0 && mm.Y > 0) {
      FDevicePxPerMmX = double(px.X) / mm.X;
      FDevicePxPerMmY = double(px.Y) / mm.Y;
    }
    // The frame (0.01 mm) in reference device pixels lands on dest; without a usable frame, the
    // bounds (device pixels, inclusive) do.
    const TRect f = metafile.GetFrame();
    // The frame is in 0.01 mm, hence the division by 100: a width of 10000 is 100 mm, or about 378
    // pixels at 3.78 pixels per mm.
    double fl = f.Left * FDevicePxPerMmX / 100, ft = f.Top * FDevicePxPerMmY / 100;
    double fw = (double(f.Right) - f.Left) * FDevicePxPerMmX / 100,
           fh = (double(f.Bottom) - f.Top) * FDevicePxPerMmY / 100;
    if (!(fw > 0 && fh > 0)) {
      const TRect b = metafile.GetBounds();
      fl = b.Left;
      ft = b.Top;
      // The right and bottom bounds belong to the picture, so 0 to 99 is 100 pixels wide.
      fw = double(b.Right) - b.Left + 1;
      fh = double(b.Bottom) - b.Top + 1;
    }
    // With neither frame nor bounds usable, a size of 1 keeps the divisions below finite.
    if (!(fw > 0 && fh > 0)) fw = fh = 1;
    FDeviceToTarget.M11 = dw / fw;
    FDeviceToTarget.M22 = dh / fh;
    // The offset brings the picture's left edge onto the destination's: with fl = 100, a scale of
    // 2 and dest.Left = 10 it is -190, and 100 * 2 - 190 = 10.
    FDeviceToTarget.Dx = dest.Left - fl * FDeviceToTarget.M11;
    FDeviceToTarget.Dy = dest.Top - ft * FDeviceToTarget.M22;
  } else {
    // A WMF plays onto a device of 96 pixels per inch as large as its picture (the placeable box
    // at its units per inch, or the window extent taken as pixels), which lands on dest. The box is
    // the window and the device the viewport, as a player sets them up; the records may change
    // both, and the mapping mode: the fixed modes measure on that device.
    FDc.MapMode = 8;
    const TRect box = metafile.GetPlaceableBox();
    double devW, devH;
    if (metafile.IsPlaceable() && box.Right != box.Left && box.Bottom != box.Top) {
      FDc.WinOrgX = box.Left;
      FDc.WinOrgY = box.Top;
      // The extent keeps its sign while the device size takes the absolute value, so a box running
      // from right to left gets a negative scale and still spans the device from 0 to devW.
      FDc.WinExtX = double(box.Right) - box.Left;
      FDc.WinExtY = double(box.Bottom) - box.Top;
      const double inch = metafile.GetUnitsPerInch() > 0 ? metafile.GetUnitsPerInch() : 1440.0;
      // A box 2880 units wide at 1440 units per inch is 2 inches, so the device is 192 pixels
      // wide.
      devW = std::fabs(FDc.WinExtX) * 96 / inch;
      devH = std::fabs(FDc.WinExtY) * 96 / inch;
    } else {
      FDc.WinExtX = std::max(metafile.GetWidth(), 1);
      FDc.WinExtY = std::max(metafile.GetHeight(), 1);
      devW = FDc.WinExtX;
      devH = FDc.WinExtY;
    }
    // These sizes divide the destination size below, so zero, infinite or NaN values are replaced
    // first.
    if (!(devW > 0 && devH > 0 && std::isfinite(devW) && std::isfinite(devH))) devW = devH = 1;
    FDc.VpExtX = devW;
    FDc.VpExtY = devH;
    FDeviceToTarget.M11 = dw / devW;
    FDeviceToTarget.M22 = dh / devH;
    FDeviceToTarget.Dx = dest.Left;
    FDeviceToTarget.Dy = dest.Top;
  }
  FDc.ClipArea = baseClip();
  // The table starts with at least one slot and at most kMaxObjects, whatever the header claims;
  // storeObject grows it when a higher index arrives.
  FObjects.resize(std::min<size_t>(std::max<uint32_t>(metafile.GetHandleCount(), 1), kMaxObjects));
}

// The clip that playing starts with, and the limit within which clipToPolys builds a new one.
// Edges are rounded outward so partly covered pixels stay drawable (10.3 to 20.2 becomes 10 to
// 21), then cut to the target's own clip rectangle. It has no mask, which means full visibility
// inside the box.
Clip TPlayerState::baseClip() const {
  const TRect d{static_cast<int32_t>(std::floor(std::max<double>(FDest.Left, -kCoordLimit))),
                static_cast<int32_t>(std::floor(std::max<double>(FDest.Top, -kCoordLimit))),
                static_cast<int32_t>(std::ceil(std::min<double>(FDest.Right, kCoordLimit))),
                static_cast<int32_t>(std::ceil(std::min<double>(FDest.Bottom, kCoordLimit)))};
  Clip c;
  c.Box = intersect(d, FTarget.GetClipRect());
  return c;
}

// Rebuilds FToTarget in the order world, page, device to target; swapping the steps would apply
// offsets in the wrong units. Code that reads FToTarget directly tests FDirty first and calls
// this.
void TPlayerState::updateTransform() {
  FDirty = false;
  Xform page;
  const DcState& s = FDc;
  double sx = 1, sy = 1;
  const int32_t mode = s.MapMode;
  if (mode >= 2 && mode <= 6) {
    // Units per millimetre of the fixed modes: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch, twips.
    static constexpr double perMm[7] = {0, 0, 10, 100, 100 / 25.4, 1000 / 25.4, 1440 / 25.4};
    sx = FDevicePxPerMmX / perMm[mode];
    // In the fixed modes y grows upward, while target rows grow downward, hence the minus sign.
    sy = -FDevicePxPerMmY / perMm[mode];
  } else if (mode == 7 || mode == 8) {
    sx = s.VpExtX / s.WinExtX;
    sy = s.VpExtY / s.WinExtY;
    // Mode 7 keeps proportions by using the smaller scale on both axes, each with its own sign: 2
    // and -3 become 2 and -2.
    if (mode == 7) {
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  // A zero window extent would make the scale infinite or NaN; the page then falls back to one
  // device pixel per unit.
  if (!std::isfinite(sx) || !std::isfinite(sy)) sx = sy = 1;
  page.M11 = sx;
  page.M22 = sy;
  // Chosen so that the window origin lands exactly on the viewport origin.
  page.Dx = s.VpOrgX - s.WinOrgX * sx;
  page.Dy = s.VpOrgY - s.WinOrgY * sy;
  FToTarget = thenApply(thenApply(s.World, page), FDeviceToTarget);
  if (!FToTarget.Finite()) FToTarget = FDeviceToTarget;
}

// --- drawing -------------------------------------------------------------------------------------

TRect TPlayerState::boxOf(const TArrayOfArrayOfFloatPoint& polys, double grow) const {
  // The bounds start inside out, so l > r after the loop means that no finite point was seen and
  // the result is an empty box.
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const auto& poly : polys)
    for (const TFloatPoint& p : poly) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      l = std::min<double>(l, p.X);
      r = std::max<double>(r, p.X);
      t = std::min<double>(t, p.Y);
      b = std::max<double>(b, p.Y);
    }
  if (l > r) return TRect{0, 0, 0, 0};
  // Rounded outward after growing by the margin, so antialiased edge pixels are not cut off, then
  // limited to the current clip box. Callers can therefore index target rows with it.
  const TRect box{clampInt(std::floor(l - grow)), clampInt(std::floor(t - grow)), clampInt(std::ceil(r + grow)),
                  clampInt(std::ceil(b + grow))};
  return intersect(box, FDc.ClipArea.Box);
}

// Draws the polygons into FCoverage with the box's top left corner as pixel (0, 0). On an empty
// box it returns false and leaves the earlier content of FCoverage, so a caller must not read the
// bitmap then.
bool TPlayerState::renderCoverage(const TArrayOfArrayOfFloatPoint& polys, bool winding, const TRect& box) {
  if (emptyRect(box)) return false;
  FCoverage.SetSize(box.Right - box.Left, box.Bottom - box.Top);
  FCoverage.Clear(0);
  TArrayOfArrayOfFloatPoint shifted = polys;
  for (auto& poly : shifted)
    for (TFloatPoint& p : poly) {
      p.X -= static_cast<float>(box.Left);
      p.Y -= static_cast<float>(box.Top);
    }
  // Opaque white makes the resulting alpha byte equal to the coverage, 0 to 255.
  gr32::PolyPolygonFS(FCoverage, shifted, 0xFFFFFFFF, winding ? gr32::pfWinding : gr32::pfAlternate);
  return true;
}

// Puts colour (or the brush's pattern) through the coverage in FCoverage onto the target at box,
// weighted by the clip mask and combined by the raster operation.
void TPlayerState::paintCoverage(const TRect& box, const TBitmap32& coverage, const TGdiBrush* brush,
                                 TColor32 color, const std::function<TColor32(int32_t, int32_t)>* shade) {
  // The caller passes a box already cut to the clip box; only the finer clip mask remains to be
  // applied here.
  const int32_t rop = FDc.Rop2;
  if (rop == R2_NOP) return;
  const std::vector<uint8_t>* mask = FDc.ClipArea.Mask.get();
  const int32_t tw = FTarget.GetWidth();
  const gr32::TCombineMode mode = FTarget.GetCombineMode();
  const TColor32 bk = colorOf(FDc.BkColor);
  const bool opaqueBk = FDc.BkMode == 2;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const TColor32* cov = coverage.GetScanLine(y - box.Top);
    TColor32* row = FTarget.GetScanLine(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      uint32_t c = cov[x - box.Left] >> 24;
      // Coverage is indexed from the box's corner but the mask from the target's, as it has one
      // byte per target pixel. Adding 127 rounds to the nearest value: coverage 200 under mask 128
      // gives (25600 + 127) / 255 = 100.
      if (mask && c) c = (c * (*mask)[size_t(y) * tw + x] + 127) / 255;
      if (c == 0) continue;
      TColor32 f = color;
      // A shade function takes precedence over the brush, and the brush over the plain colour.
      if (shade) {
        f = (*shade)(x, y);
      } else if (brush) {
        if (brush->Style == BS_HATCHED) {
          // Between the hatch lines an opaque background paints its colour, while a transparent
          // one leaves the target pixel as it is.
          if (hatchOn(brush->Hatch, x, y))
            f = colorOf(brush->Color);
          else if (opaqueBk)
            f = bk;
          else
            continue;
        } else if (brush->Pattern && !brush->Pattern->Empty()) {
          const TBitmap32& p = *brush->Pattern;
          // The pattern is anchored at the target's origin and not at the shape, so neighbouring
          // fills join without a seam. The % operator keeps the sign of x, so the width is added
          // and the remainder taken again: -3 with a width of 8 gives 5.
          const int32_t px = ((x % p.GetWidth()) + p.GetWidth()) % p.GetWidth();
          const int32_t py = ((y % p.GetHeight()) + p.GetHeight()) % p.GetHeight();
          f = p.GetPixel(px, py);
        } else {
          f = colorOf(brush->Color);
        }
      }
      TColor32& d = row[x];
      // The operation first yields a full-strength colour with opaque alpha; the coverage then
      // blends between the old pixel and that colour, so edges stay smooth under XOR or NOT too.
      // Operations without a case here paint like a plain copy.
      switch (rop) {
        case R2_BLACK: f = 0xFF000000u; break;
        case R2_WHITE: f = 0xFFFFFFFFu; break;
        case R2_NOT: f = (d ^ 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_XORPEN: f = ((d ^ f) & 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_MASKPEN: f = ((d & f) & 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_MERGEPEN: f = ((d | f) & 0x00FFFFFFu) | 0xFF000000u; break;
        default: break;
      }
      d = gr32::CombineModeRegEx(mode, f, d, c);
    }
  }
  FTarget.Changed();
}

// Takes polygons in target pixels. A solid brush with no mask and raster operation 13 (R2_COPYPEN)
// is drawn straight onto the target; other brushes and states go through renderCoverage and
// paintCoverage, which need an extra bitmap pass.
void TPlayerState::fill(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, bool winding) {
  if (brush.Style == BS_NULL) return;
  // A pattern brush whose bitmap is missing draws nothing, instead of falling back to its colour.
  if ((brush.Style == BS_PATTERN || brush.Style == BS_DIBPATTERN || brush.Style == BS_DIBPATTERNPT) &&
      !brush.Pattern)
    return;
  const TRect box = boxOf(polys, 1);
  if (emptyRect(box)) return;
  const bool plain = brush.Style == BS_SOLID && !FDc.ClipArea.Mask && FDc.Rop2 == 13;
  if (plain) {
    const TRect old = FTarget.GetClipRect();
    // The polygon painter knows nothing of FDc.ClipArea, so the clip box is lent to the target for
    // this call and the old rectangle put back afterwards.
    FTarget.SetClipRect(box);
    gr32::PolyPolygonFS(FTarget, polys, colorOf(brush.Color), winding ? gr32::pfWinding : gr32::pfAlternate);
    FTarget.SetClipRect(old);
    return;
  }
  if (renderCoverage(polys, winding, box)) paintCoverage(box, FCoverage, &brush, 0);
}

void TPlayerState::drawPolyline(const TArrayOfFloatPoint& points, bool closed, bool doFill, bool doStroke) {
  if (points.empty()) return;
  // While a path is being recorded the points are only collected; doFill and doStroke have no
  // effect at this stage.
  if (FInPath) {
    addFigure(points, closed);
    return;
  }
  const TArrayOfArrayOfFloatPoint polys{points};
  // PolyFill 2 is the winding rule; other values fill by the alternate rule.
  if (doFill && closed) fill(polys, FDc.Brush, FDc.PolyFill == 2);
  if (doStroke) stroke(polys, closed);
}

// Figures are filled together in one call, so that an inner one can cut a hole in an outer one
// under the fill rule. Open figures take part in the fill as well, but are stroked apart, because
// stroke takes one closed flag for the whole set.
void TPlayerState::drawFigures(const std::vector<Figure>& figures, bool doFill, bool doStroke) {
  TArrayOfArrayOfFloatPoint all, open, closedOnes;
  for (const Figure& f : figures) {
    if (f.Points.empty()) continue;
    all.push_back(f.Points);
    (f.Closed ? closedOnes : open).push_back(f.Points);
  }
  if (doFill && !all.empty()) fill(all, FDc.Brush, FDc.PolyFill == 2);
  if (doStroke) {
    if (!closedOnes.empty()) stroke(closedOnes, true);
    if (!open.empty()) stroke(open, false);
  }
}

// Source rectangle (sx, sy, sw, sh) of source in its pixels, top-down, to the logical rectangle
// (dx, dy, dw, dh); every target pixel inside takes the source pixel under its centre.
void TPlayerState::drawBitmap(const TBitmap32& source, double sx, double sy, double sw, double sh, double dx,
                              double dy, double dw, double dh, uint32_t alpha, uint32_t transparent,
                              bool useTransparent) {
  // Negative sizes are allowed and mirror the picture; zero and NaN fail the test and draw
  // nothing.
  if (!(std::fabs(sw) > 0 && std::fabs(sh) > 0 && std::fabs(dw) > 0 && std::fabs(dh) > 0)) return;
  // Source pixels to target pixels: source (sx, sy) at logical (dx, dy), scaled by dw / sw.
  Xform s;
  s.M11 = dw / sw;
  s.M22 = dh / sh;
  // With sx = 10, a scale of 2 and dx = 50 the offset is 30, so source column 10 lands on 10 * 2 +
  // 30 = 50.
  s.Dx = dx - sx * s.M11;
  s.Dy = dy - sy * s.M22;
  if (FDirty) updateTransform();
  const Xform toTarget = thenApply(s, FToTarget);
  // Target pixels are walked and mapped back to the source, which leaves no gaps when enlarging or
  // turning. A mapping without an inverse has no area, so nothing is drawn.
  const auto inv = inverse(toTarget);
  if (!inv) return;
  const TArrayOfArrayOfFloatPoint corners{{toTarget.Apply(sx, sy), toTarget.Apply(sx + sw, sy),
                                           toTarget.Apply(sx + sw, sy + sh), toTarget.Apply(sx, sy + sh)}};
  const TRect box = boxOf(corners, 0);
  if (emptyRect(box)) return;
  // A negative sw or sh puts the far edge first, so the limits are sorted before the range test.
  const double x0 = std::min(sx, sx + sw), x1 = std::max(sx, sx + sw);
  const double y0 = std::min(sy, sy + sh), y1 = std::max(sy, sy + sh);
  const std::vector<uint8_t>* mask = FDc.ClipArea.Mask.get();
  const int32_t tw = FTarget.GetWidth(), bw = source.GetWidth(), bh = source.GetHeight();
  const gr32::TCombineMode mode = FTarget.GetCombineMode();
  const TColor32 transparentColor = colorOf(transparent) & 0x00FFFFFF;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    TColor32* row = FTarget.GetScanLine(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      // The pixel centre is mapped back: at a scale of 2 from 0, target column 3 has its centre at
      // 3.5, giving u = 1.75 and source column 1. The ranges below exclude their upper edge, so
      // two adjoining pictures do not both claim a pixel.
      const double cx = x + 0.5, cy = y + 0.5;
      const double u = cx * inv->M11 + cy * inv->M21 + inv->Dx;
      const double v = cx * inv->M12 + cy * inv->M22 + inv->Dy;
      if (!(u >= x0 && u < x1 && v >= y0 && v < y1)) continue;
      // The source rectangle may reach beyond the bitmap; target pixels that fall there stay
      // untouched, and GetPixel gets valid coordinates.
      if (!(u >= 0 && v >= 0 && u < bw && v < bh)) continue;
      const int32_t px = static_cast<int32_t>(u), py = static_cast<int32_t>(v);
      const TColor32 f = source.GetPixel(px, py);
      // Alpha is left out of the comparison, so a pixel matches the transparent colour whatever
      // its alpha byte holds.
      if (useTransparent && (f & 0x00FFFFFF) == transparentColor) continue;
      // The constant alpha plays the part that coverage has in paintCoverage; the raster operation
      // in FDc.Rop2 is not consulted for bitmaps.
      uint32_t c = alpha;
      if (mask) c = (c * (*mask)[size_t(y) * tw + x] + 127) / 255;
      if (c == 0) continue;
      row[x] = gr32::CombineModeRegEx(mode, f, row[x], c);
    }
  }
  FTarget.Changed();
}

void TPlayerState::patBlt(double x, double y, double w, double h, uint32_t rop) {
  const TArrayOfArrayOfFloatPoint polys{rectPoints(x, y, x + w, y + h)};
  const int32_t savedRop = FDc.Rop2;
  if (rop == BLACKNESS || rop == WHITENESS) {
    TGdiBrush b;
    b.Color = rop == BLACKNESS ? 0 : 0xFFFFFF;
    fill(polys, b, false);
  } else if (rop == DSTINVERT) {
    // R2_NOT keeps fill off its direct route and makes paintCoverage invert the target, so the
    // colour of the default brush does not matter. The old operation is put back at the end.
    FDc.Rop2 = R2_NOT;
    fill(polys, TGdiBrush{}, false);
  } else {
    fill(polys, FDc.Brush, false);
  }
  FDc.Rop2 = savedRop;
}

// --- figures ---------------------------------------------------------------------------------------

TArrayOfFloatPoint TPlayerState::rectPoints(double l, double t, double r, double b) {
  // The four corners are mapped one by one, so a turned or sheared mapping yields a parallelogram
  // rather than a bounding box.
  return TArrayOfFloatPoint{map(l, t), map(r, t), map(r, b), map(l, b)};
}

TArrayOfFloatPoint TPlayerState::ellipsePoints(double l, double t, double r, double b) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double px = (std::fabs(rx) + std::fabs(ry)) * scale();
  // The number of segments follows the size on the target: radii of 100 each at scale 1 give px =
  // 200 and a request for 150 segments.
  const int n = steps(px * 0.75, 16, 2048);
  TArrayOfFloatPoint pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back(map(cx + rx * std::cos(a), cy + ry * std::sin(a)));
  }
  return pts;
}

TArrayOfFloatPoint TPlayerState::arcPoints(double l, double t, double r, double b, double xs, double ys, double xe,
                                           double ye, int kind, bool fromCurrent) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  TArrayOfFloatPoint pts;
  // A flat ellipse has no usable angles; the empty result makes drawPolyline return at once, and
  // the current position stays where it was.
  if (!(rx > 0 && ry > 0)) return pts;
  // Angles on the ellipse's own circle, counter-clockwise on the page meaning decreasing y.
  double a0 = std::atan2(-(ys - cy) / ry, (xs - cx) / rx);
  // Dividing by the radii turns the ellipse into a unit circle, so the start and end points need
  // not lie on the curve: only their direction from the centre counts.
  double a1 = std::atan2(-(ye - cy) / ry, (xe - cx) / rx);
  const bool ccw = FDc.ArcDir == 1;
  // The sweep is made positive in the drawing direction. From 0 to a quarter turn it is pi / 2
  // counter-clockwise, but clockwise it starts as -pi / 2 and becomes 3 * pi / 2. Equal start and
  // end angles give a full turn.
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-12) sweep += 2 * std::numbers::pi;
  // Approximate length of the arc in target pixels: mean radius times sweep.
  const double px = (rx + ry) * scale() * sweep / 2;
  const int n = steps(px * 0.75, 4, 2048);
  if (fromCurrent) pts.push_back(map(FDc.CurX, FDc.CurY));
  // Kind 2 starts at the centre, so closing the figure gives a pie.
  if (kind == 2) pts.push_back(map(cx, cy));
  double ex = cx, ey = cy;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (ccw ? 1 : -1) * sweep * i / n;
    ex = cx + rx * std::cos(a);
    ey = cy - ry * std::sin(a);
    pts.push_back(map(ex, ey));
  }
  // The current position moves to the arc's end in logical units, ready for a next segment that
  // continues from there.
  if (fromCurrent) {
    FDc.CurX = ex;
    FDc.CurY = ey;
  }
  return pts;
}

TArrayOfFloatPoint TPlayerState::roundRectPoints(double l, double t, double r, double b, double w, double h) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // w and h are the full width and height of the corner ellipse, so they are halved and capped at
  // half the side: on a rectangle 60 wide, w = 40 gives a radius of 20 and w = 80 only 30.
  const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  if (!(rx > 0 && ry > 0)) return rectPoints(l, t, r, b);
  const double px = (rx + ry) * scale();
  const int n = steps(px * 0.4, 4, 512);
  TArrayOfFloatPoint pts;
  // Corner centres run top right, top left, bottom left, bottom right, matching the quarter turns
  // of q. The straight sides need no code: they join the last point of one corner to the first of
  // the next.
  const double cxs[4] = {r - rx, l + rx, l + rx, r - rx}, cys[4] = {t + ry, t + ry, b - ry, b - ry};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i <= n; ++i) {
      const double a = (q + double(i) / n) * std::numbers::pi / 2;
      pts.push_back(map(cxs[q] + rx * std::cos(a), cys[q] - ry * std::sin(a)));
    }
  return pts;
}

// A cubic from (x0, y0) through the three points pts[0..5], in logical units, appended without its
// start.
void TPlayerState::bezierTo(TArrayOfFloatPoint& out, double x0, double y0, const double* p) {
  // The control points are mapped first, which gives the same curve because the mapping is affine,
  // and lets the step count follow the length in target pixels: a control polygon 90 pixels long
  // asks for 30 steps.
  const TFloatPoint a = map(x0, y0), b = map(p[0], p[1]), c = map(p[2], p[3]), d = map(p[4], p[5]);
  const double len = std::hypot(b.X - a.X, b.Y - a.Y) + std::hypot(c.X - b.X, c.Y - b.Y) +
                     std::hypot(d.X - c.X, d.Y - c.Y);
  const int n = steps(len / 3, 2, 256);
  // Starting at 1 leaves out the start point, which the caller already has, so chained curves
  // repeat no points. At i = n the weights are 0, 0, 0, 1 and the curve ends exactly on its last
  // point.
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, s = 1 - t;
    const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
    out.push_back(TFloatPoint{static_cast<float>(k0 * a.X + k1 * b.X + k2 * c.X + k3 * d.X),
                              static_cast<float>(k0 * a.Y + k1 * b.Y + k2 * c.Y + k3 * d.Y)});
  }
}

// --- path ------------------------------------------------------------------------------------------

Figure& TPlayerState::currentFigure() {
  // Gives the figure that the next segment extends, and opens one when there is none or the last
  // is closed. The new figure already holds its starting point, so callers append just the end
  // points.
  if (!FHasCurrentFigure || FPath.empty() || FPath.back().Closed) {
    Figure f;
    // After a figure was closed while FHasCurrentFigure stayed set, drawing goes on from that
    // figure's first point; otherwise it starts at the current position.
    if (!FPath.empty() && FPath.back().Closed && !FPath.back().Points.empty() && FHasCurrentFigure)
      f.Points.push_back(FPath.back().Points.front());
    else
      f.Points.push_back(map(FDc.CurX, FDc.CurY));
    FPath.push_back(std::move(f));
    FHasCurrentFigure = true;
  }
  return FPath.back();
}

void TPlayerState::pathMoveTo(TFloatPoint p) {
  Figure f;
  f.Points.push_back(p);
  FPath.push_back(std::move(f));
  FHasCurrentFigure = true;
}

void TPlayerState::pathLineTo(TFloatPoint p) { currentFigure().Points.push_back(p); }

void TPlayerState::addFigure(const TArrayOfFloatPoint& points, bool closed) {
  size_t total = 0;
  for (const Figure& f : FPath) total += f.Points.size();
  // A figure that would take the path over the limit is dropped whole, since a cut one would have
  // the wrong shape.
  if (total + points.size() > kMaxPathPoints) return;
  Figure f;
  f.Points = points;
  f.Closed = closed;
  FPath.push_back(std::move(f));
  // An open figure can be extended by later line segments; a closed one makes the next segment
  // start afresh from the current position.
  FHasCurrentFigure = !closed;
}

// --- clip ------------------------------------------------------------------------------------------

std::shared_ptr<std::vector<uint8_t>> TPlayerState::newMask() {
  // One byte for each target pixel, starting at 0, which means clipped away. When the live masks
  // would exceed the limit the result is null, which the callers treat as a skipped record.
  const int64_t bytes = int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  if (*FMaskCounter + bytes > kMaxClipMaskBytes) return nullptr;
  *FMaskCounter += bytes;
  // The deleter holds the counter weakly, so a mask that outlives this state is still freed, just
  // without the bookkeeping.
  std::weak_ptr<int64_t> counter = FMaskCounter;
  return std::shared_ptr<std::vector<uint8_t>>(new std::vector<uint8_t>(static_cast<size_t>(bytes), 0),
                                               [counter, bytes](std::vector<uint8_t>* v) {
                                                 if (auto c = counter.lock()) *c -= bytes;
                                                 delete v;
                                               });
}

// Limits the pixel work spent on clipping over the whole playback, with an allowance that grows
// with the target. A refused request adds nothing to the sum, so a smaller one may still pass
// later.
bool TPlayerState::chargeClipWork(int64_t pixels) {
  const int64_t budget = kMaxClipWorkBase + kClipWorkPerPixel * int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  if (FClipWork + pixels > budget) return false;
  FClipWork += pixels;
  return true;
}

// There is no range check here: the box has to lie inside the target already, as boxes cut to the
// clip box do.
void TPlayerState::fillMask(std::vector<uint8_t>& mask, const TRect& box, uint8_t value) {
  const size_t tw = static_cast<size_t>(FTarget.GetWidth());
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const size_t row = size_t(y) * tw;
    std::fill(mask.begin() + static_cast<ptrdiff_t>(row + size_t(box.Left)),
              mask.begin() + static_cast<ptrdiff_t>(row + size_t(box.Right)), value);
  }
}

// Modes: RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5. Only the pixels where the new
// clip can differ from the old are walked, and a mask that no saved state shares is changed where
// it lies.
void TPlayerState::clipToPolys(const TArrayOfArrayOfFloatPoint& polys, bool winding, int mode) {
  if (mode < 1 || mode > 5) return skip();
  // The old clip is set aside and the base clip put in its place, so that boxOf measures the
  // polygons against the whole drawable area. Each early exit below has to set FDc.ClipArea again,
  // or the clip would be lost.
  Clip current = std::move(FDc.ClipArea);
  FDc.ClipArea = baseClip();
  const TRect baseBox = FDc.ClipArea.Box;
  const TRect polyBox = boxOf(polys, 1);
  const TRect cb = current.Box;
  TRect walk;
  // An intersection or difference can change pixels only where the old box and the polygons meet,
  // a copy only shows the polygons, and a union or XOR needs the box around both.
  if (mode == 1 || mode == 4) {
    walk = intersect(cb, polyBox);
  } else if (mode == 5) {
    walk = polyBox;
  } else {
    walk = emptyRect(polyBox) ? cb
           : emptyRect(cb)    ? polyBox
                              : intersect(TRect{std::min(cb.Left, polyBox.Left), std::min(cb.Top, polyBox.Top),
                                                std::max(cb.Right, polyBox.Right), std::max(cb.Bottom, polyBox.Bottom)},
                                          baseBox);
  }
  if (emptyRect(walk)) {
    // Nothing left for an intersection or a copy; nothing changed for the others.
    if (mode == 1 || mode == 5)
      FDc.ClipArea.Box = TRect{baseBox.Left, baseBox.Top, baseBox.Left, baseBox.Top};
    else
      FDc.ClipArea = std::move(current);
    return;
  }
  const int64_t targetPixels = int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  // Outside the walked box an intersection is cut away and a difference keeps the old mask, so
  // only these two may work on the old mask in place.
  const bool inPlace = current.Mask && current.Mask.use_count() == 1 && (mode == 1 || mode == 4);
  // Counts the pixels walked as well as those of the coverage bitmap drawn for the polygons.
  int64_t work = int64_t(walk.Right - walk.Left) * (walk.Bottom - walk.Top) +
                 int64_t(polyBox.Right - polyBox.Left) * (polyBox.Bottom - polyBox.Top);
  if (!inPlace) work += mode == 4 ? targetPixels : targetPixels / 8;  // a copy, or a cleared mask
  // Over the budget, the old clip goes back unchanged and the record counts as skipped.
  if (!chargeClipWork(work)) {
    FDc.ClipArea = std::move(current);
    return skip();
  }
  std::shared_ptr<std::vector<uint8_t>> mask = inPlace ? current.Mask : newMask();
  if (!mask) {
    FDc.ClipArea = std::move(current);
    return skip();
  }
  // A difference keeps what lies outside the walked box, so a new mask has to begin as a copy of
  // the old one. An old clip without a mask is written out as 255 over its box.
  if (mode == 4 && !inPlace) {
    if (current.Mask)
      *mask = *current.Mask;
    else
      fillMask(*mask, cb, 255);
  }
  const int32_t tw = FTarget.GetWidth();
  // When working in place, old and the mask written below are the same bytes. That holds because
  // each pixel is read just before it is written and no other pixel depends on it.
  const std::vector<uint8_t>* old = current.Mask.get();
  auto inside = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < cb.Left || x >= cb.Right || y < cb.Top || y >= cb.Bottom) return 0;
    return old ? (*old)[size_t(y) * tw + x] : 255;
  };
  const bool haveCoverage = renderCoverage(polys, winding, polyBox);
  std::vector<uint8_t>& m = *mask;
  // Starts inside out and grows around the pixels that stay visible, which gives later drawing the
  // tightest box.
  TRect used{walk.Right, walk.Bottom, walk.Left, walk.Top};
  for (int32_t y = walk.Top; y < walk.Bottom; ++y)
    for (int32_t x = walk.Left; x < walk.Right; ++x) {
      uint32_t cov = 0;
      if (haveCoverage && x >= polyBox.Left && x < polyBox.Right && y >= polyBox.Top && y < polyBox.Bottom)
        cov = FCoverage.GetPixel(x - polyBox.Left, y - polyBox.Top) >> 24;
      const uint32_t cur = inside(x, y);
      uint32_t v = 0;
      switch (mode) {
        // With a full old clip of 255 and coverage 128, the intersection gives (32640 + 127) / 255
        // = 128 and the difference (255 * 127 + 127) / 255 = 127, so the two parts of an edge
        // pixel add up to 255.
        case 1: v = (cur * cov + 127) / 255; break;
        case 2: v = std::max(cur, cov); break;
        case 3: v = cur > cov ? cur - cov : cov - cur; break;
        case 4: v = (cur * (255 - cov) + 127) / 255; break;
        case 5: v = cov; break;
      }
      m[size_t(y) * tw + x] = static_cast<uint8_t>(v);
      if (v) {
        used.Left = std::min(used.Left, x);
        used.Top = std::min(used.Top, y);
        used.Right = std::max(used.Right, x + 1);
        used.Bottom = std::max(used.Bottom, y + 1);
      }
    }
  Clip result;
  // A difference leaves pixels outside the walked box visible, so its box must stay the old one.
  // For the other modes the tight box also hides old bytes that in-place work left outside the
  // walk.
  if (mode == 4)
    result.Box = cb;
  else
    result.Box = emptyRect(used) ? TRect{walk.Left, walk.Top, walk.Left, walk.Top} : used;
  current = Clip{};
  result.Mask = std::move(mask);
  FDc.ClipArea = std::move(result);
}

// On an unturned mapping a rectangle stays a rectangle: an intersection only narrows the box, and
// an excluded rectangle moves an edge of the box or clears its own pixels in the mask, never
// walking the rest.
void TPlayerState::clipRect(double l, double t, double r, double b, bool exclude) {
  // The mapping has to be current before its turning terms are tested below.
  if (FDirty) updateTransform();
  const bool axisAligned = FToTarget.M12 == 0 && FToTarget.M21 == 0;
  if (!axisAligned) return clipToPolys(TArrayOfArrayOfFloatPoint{rectPoints(l, t, r, b)}, false, exclude ? 4 : 1);
  const TFloatPoint a = map(l, t), c = map(r, b);
  // Edges snap to the nearest pixel, so 10.4 and 20.6 become 10 and 21. Sorting is needed because
  // the mapping may mirror an axis.
  const TRect rect{clampInt(std::nearbyint(std::min(a.X, c.X))), clampInt(std::nearbyint(std::min(a.Y, c.Y))),
                   clampInt(std::nearbyint(std::max(a.X, c.X))), clampInt(std::nearbyint(std::max(a.Y, c.Y)))};
  Clip& clip = FDc.ClipArea;
  TRect& box = clip.Box;
  if (!exclude) {
    // An existing mask can stay as it is, shared or not, since drawing never looks outside the
    // box.
    box = intersect(box, rect);
    return;
  }
  const TRect cut = intersect(rect, box);
  if (emptyRect(cut)) return;
  // A cut across the full width that touches the top just lowers the upper edge: rows 0 to 30 cut
  // from a box of 0 to 100 leave 30 to 100. A cut covering the whole box ends up here too and
  // leaves it empty.
  if (cut.Left <= box.Left && cut.Right >= box.Right) {
    if (cut.Top <= box.Top) return void(box.Top = cut.Bottom);
    if (cut.Bottom >= box.Bottom) return void(box.Bottom = cut.Top);
  }
  if (cut.Top <= box.Top && cut.Bottom >= box.Bottom) {
    if (cut.Left <= box.Left) return void(box.Left = cut.Right);
    if (cut.Right >= box.Right) return void(box.Right = cut.Left);
  }
  // A hole: the mask takes it, in place when no saved state shares the mask.
  if (!clip.Mask || clip.Mask.use_count() > 1) {
    const int64_t work = clip.Mask ? int64_t(FTarget.GetWidth()) * FTarget.GetHeight()
                                   : int64_t(box.Right - box.Left) * (box.Bottom - box.Top);
    if (!chargeClipWork(work)) return skip();
    auto mask = newMask();
    if (!mask) return skip();
    if (clip.Mask)
      *mask = *clip.Mask;
    else
      fillMask(*mask, box, 255);
    clip.Mask = std::move(mask);
  }
  // If this charge is refused, a mask made just above still shows exactly the old clip, so
  // skipping changes nothing on the target.
  if (!chargeClipWork(int64_t(cut.Right - cut.Left) * (cut.Bottom - cut.Top))) return skip();
  fillMask(*clip.Mask, cut, 0);
}

// --- objects and states ------------------------------------------------------------------------------

void TPlayerState::storeObject(uint32_t index, GdiObject object) {
  if (index >= kMaxObjects) return skip();
  if (index >= FObjects.size()) FObjects.resize(index + 1);
  FObjects[index] = std::move(object);
}

// Copies the object's values into FDc, so deleting or replacing the table entry later does not
// change what is selected.
void TPlayerState::selectObject(uint32_t index) {
  // In an EMF a handle with the stock flag names a predefined object and never indexes the table.
  if (FEmf && (index & kStockFlag)) {
    const uint32_t stock = index & ~kStockFlag;
    TGdiBrush b;
    TGdiPen p;
    switch (stock) {
      case 0: b.Color = 0xFFFFFF; FDc.Brush = b; break;
      case 1: b.Color = 0xC0C0C0; FDc.Brush = b; break;
      case 2: b.Color = 0x808080; FDc.Brush = b; break;
      case 3: b.Color = 0x404040; FDc.Brush = b; break;
      case 4: b.Color = 0; FDc.Brush = b; break;
      case 5: b.Style = BS_NULL; FDc.Brush = b; break;
      case 6: p.Color = 0xFFFFFF; FDc.Pen = p; break;
      case 7: FDc.Pen = p; break;
      case 8: p.Style = PS_NULL; FDc.Pen = p; break;
      // The stock fonts are not told apart; they all select the default font.
      case 10: case 11: case 12: case 13: case 14: case 16: case 17: FDc.Font = TGdiFont{}; break;
      default: break;
    }
    return;
  }
  if (index >= FObjects.size()) return skip();
  const GdiObject& o = FObjects[index];
  switch (o.Type) {
    case GdiObject::Pen: FDc.Pen = o.PenValue; break;
    case GdiObject::Brush: FDc.Brush = o.BrushValue; break;
    case GdiObject::Font: FDc.Font = o.FontValue; break;
    default: break;
  }
}

void TPlayerState::selectPalette(uint32_t index) {
  if (FEmf && index == (kStockFlag | 15)) {  // DEFAULT_PALETTE
    FDc.SelectedPalette.reset();
    return;
  }
  if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
  // The palette is shared, not copied, so entries changed later through setPaletteEntries also
  // show in the selected palette.
  FDc.SelectedPalette = FObjects[index].PaletteValue;
}

// count entries of 4 bytes (red, green, blue, flags) from at, into the palette from first on.
void TPlayerState::setPaletteEntries(uint32_t index, const TRecordReader& rd, uint32_t at, uint32_t first,
                                     uint32_t count, bool create) {
  constexpr uint32_t kMaxEntries = 1024;
  count = std::min(count, kMaxEntries);
  // Limiting both values keeps first + count at 2048 or less, so the sum cannot wrap and the
  // palette stays small.
  first = std::min(first, kMaxEntries);
  // The whole run of entries is checked against the record before anything is changed; the 64-bit
  // product cannot overflow.
  rd.Need(at, uint64_t(count) * 4);
  std::shared_ptr<Palette> palette;
  if (create) {
    palette = std::make_shared<Palette>();
  } else {
    if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
    palette = FObjects[index].PaletteValue;
  }
  // Grows but never shrinks: first = 4 with count = 2 needs 6 entries, and any gap before them is
  // filled with 0.
  if (palette->size() < first + count) palette->resize(first + count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // The bytes 10 20 30 04 (hex) read as 0x04302010, and the mask leaves 0x302010.
    const uint32_t e = rd.U32(at + 4 * i);  // R, G, B, flags: as a COLORREF once the flags go
    (*palette)[first + i] = e & 0xFFFFFF;
  }
  if (create) {
    GdiObject o;
    o.Type = GdiObject::PaletteObject;
    o.PaletteValue = std::move(palette);
    storeObject(index, std::move(o));
  }
}

void TPlayerState::deleteObject(uint32_t index) {
  // The slot is emptied but not removed, so the other objects keep their index.
  if (index < FObjects.size()) FObjects[index] = GdiObject{};
}

// WMF records that create an object name no handle: it takes the lowest free slot, and later
// records count on that number. A full table gives the index just past its end, where storeObject
// then grows it.
uint32_t TPlayerState::wmfFreeSlot() {
  for (size_t i = 0; i < FObjects.size(); ++i)
    if (FObjects[i].Type == GdiObject::None) return static_cast<uint32_t>(i);
  return static_cast<uint32_t>(FObjects.size());
}

void TPlayerState::saveDc() {
  if (FSaved.size() >= kMaxSavedStates) return skip();
  // The copy shares the clip mask with FDc, which raises its use count; the clip code then makes a
  // new mask instead of changing the saved one.
  FSaved.push_back(FDc);
}

void TPlayerState::restoreDc(int32_t relative) {
  // Negative: so many levels back; positive: that saved level (1 is the first).
  size_t keep;
  if (relative < 0) {
    // Widened before negating, because the lowest 32-bit value has no positive counterpart. With
    // three states saved, -1 restores index 2 and -3 index 0, the same as +1.
    const uint64_t back = uint64_t(-int64_t(relative));
    if (back > FSaved.size()) return skip();
    keep = FSaved.size() - static_cast<size_t>(back);
  } else if (relative > 0 && size_t(relative) <= FSaved.size()) {
    keep = size_t(relative) - 1;
  } else {
    return skip();
  }
  FDc = std::move(FSaved[keep]);
  // The restored state and those saved after it are dropped, so none of them can be restored
  // again.
  FSaved.resize(keep);
  FDirty = true;
}

void TPlayerState::setMapMode(int32_t mode) {
  if (mode < 1 || mode > 8) return skip();
  FDc.MapMode = mode;
  FDirty = true;
}

void TPlayerState::setWindowExt(double x, double y) {
  // Window extents divide in updateTransform, so a zero is refused and the earlier extents stay.
  if (x == 0 || y == 0) return skip();
  FDc.WinExtX = x;
  FDc.WinExtY = y;
  FDirty = true;
}

void TPlayerState::setViewportExt(double x, double y) {
  // A zero here would flatten drawing in modes 7 and 8 to a line and leave the mapping without an
  // inverse.
  if (x == 0 || y == 0) return skip();
  FDc.VpExtX = x;
  FDc.VpExtY = y;
  FDirty = true;
}

void TPlayerState::drawText(const std::u16string& text, double x, double y, uint32_t options, const TRect* rect,
                            const std::vector<float>& advances) {
  if (rect && (options & 2)) {  // ETO_OPAQUE: the rectangle in the background colour
    TGdiBrush b;
    b.Color = FDc.BkColor;
    fill(TArrayOfArrayOfFloatPoint{rectPoints(rect->Left, rect->Top, rect->Right, rect->Bottom)}, b, false);
  }
  if (text.empty()) return;
  // Clipping to the rectangle lasts for this text only, so the exits below put this copy back.
  // Holding it also raises the mask's use count, which makes clipToPolys build a new mask on a
  // turned mapping instead of altering this one.
  const Clip savedClip = FDc.ClipArea;
  if (rect && (options & 4)) clipRect(rect->Left, rect->Top, rect->Right, rect->Bottom, false);  // ETO_CLIPPED
  if (FDirty) updateTransform();
  TTextRequest request;
  request.Text = text;
  const TFloatPoint p = map(x, y);
  request.X = p.X;
  request.Y = p.Y;
  // Heights in logical units: negative the em, positive the cell, 0 a 16-unit cell.
  const double sy = std::hypot(FToTarget.M21, FToTarget.M22), sx = std::hypot(FToTarget.M11, FToTarget.M12);
  const int32_t h = FDc.Font.Height;
  request.EmPixels = static_cast<float>(std::min((h == 0 ? 16.0 : std::fabs(double(h))) * sy, 1e9));
  request.CellHeight = h >= 0;
  // The escapement turns counter-clockwise as seen on the device, whatever the mapping.
  request.Angle = static_cast<float>(FDc.Font.Escapement / 10.0);
  request.Align = FDc.TextAlign;
  request.Font = &FDc.Font;
  request.WidthPixels = static_cast<float>(std::min(std::fabs(double(FDc.Font.Width)) * sx, 1e9));
  request.GlyphIndexes = (options & kEtoGlyphIndex) != 0;
  // Advances are in logical units and are scaled along the text's x axis to pixels.
  for (float a : advances) request.Advances.push_back(static_cast<float>(clampCoord(a * sx)));
  const TTextOutline outline = TextOutline(request);
  if (outline.Glyphs.empty() && outline.Cell.empty()) {
    FDc.ClipArea = savedClip;
    return skip();
  }
  // The cells go first, as the glyphs are painted on top of them.
  if (FDc.BkMode == 2 && !outline.Cell.empty()) {  // OPAQUE: the cells in the background colour
    TGdiBrush b;
    b.Color = FDc.BkColor;
    fill(TArrayOfArrayOfFloatPoint{outline.Cell}, b, false);
  }
  TGdiBrush ink;
  ink.Color = FDc.TextColor;
  // The winding rule keeps overlapping outlines solid, where the alternate rule would cut holes.
  fill(outline.Glyphs, ink, true);
  if (!outline.Bars.empty()) fill(outline.Bars, ink, true);
  FDc.ClipArea = savedClip;
}

// --- playing ---------------------------------------------------------------------------------------

void TPlayerState::Play(const TMetafileRecord& record) {
  // Cleared before each record, because PlayRecord reads the flag afterwards to decide which
  // counter goes up.
  FSkipped = false;
  TRecordReader rd(record);
  if (FEmf)
    playEmf(rd);
  else
    playWmf(rd);
}

// ---------------------------------------------------------------------------------------------

TGdiPen GdiPenOf(const vcl::TPen& pen) {
  TGdiPen p;
  // Indexed by the pen style's number. The last three styles have no direct match and use solid,
  // solid and dotted; numbers outside the table give a solid line.
  static constexpr uint32_t styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_SOLID,
                                        PS_SOLID, PS_DOT};
  const int32_t s = pen.GetStyle();
  p.Style = (s >= 0 && s < 9 ? styles[s] : PS_SOLID) | PS_GEOMETRIC;
  p.Width = static_cast<float>(std::max(pen.GetWidth(), 0));
  p.Color = static_cast<uint32_t>(vcl::ColorToRGB(pen.GetColor())) & 0xFFFFFF;
  // A pen in no-op mode must leave the target alone, so this replaces whatever style was chosen
  // above.
  if (pen.GetMode() == vcl::pmNop) p.Style = PS_NULL;
  return p;
}

TGdiBrush GdiBrushOf(const vcl::TBrush& brush, const vcl::TBitmap* pattern) {
  TGdiBrush b;
  b.Color = static_cast<uint32_t>(vcl::ColorToRGB(brush.GetColor())) & 0xFFFFFF;
  if (pattern && !pattern->IsEmpty()) {
    // The pixels are copied, so the brush does not depend on the source bitmap afterwards. Alpha
    // is forced to opaque because a pattern pixel's alpha could otherwise weaken the fill.
    auto bitmap = std::make_shared<TBitmap32>(pattern->GetWidth(), pattern->GetHeight());
    for (int32_t y = 0; y < pattern->GetHeight(); ++y)
      for (int32_t x = 0; x < pattern->GetWidth(); ++x) bitmap->SetPixel(x, y, pattern->GetPixel32(x, y) | 0xFF000000u);
    b.Style = BS_PATTERN;
    b.Pattern = std::move(bitmap);
    return b;
  }
  switch (brush.GetStyle()) {
    case vcl::bsSolid: b.Style = BS_SOLID; break;
    case vcl::bsClear: b.Style = BS_NULL; break;
    default:
      b.Style = BS_HATCHED;
      // Relies on the hatched styles following bsHorizontal in the same order as the GDI hatch
      // numbers, with horizontal as 0.
      b.Hatch = static_cast<uint32_t>(brush.GetStyle() - vcl::bsHorizontal);
      break;
  }
  return b;
}

TMetafilePlayer::TMetafilePlayer(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest)
    : FMetafile(metafile), FTarget(target), FState(std::make_unique<TPlayerState>(metafile, target, dest)) {}

// Defined here, where TPlayerState is a complete type, as the unique_ptr needs to destroy it.
TMetafilePlayer::~TMetafilePlayer() = default;

void TMetafilePlayer::Play(const TRecordHandler& handler) {
  if (FMetafile.Empty() || FTarget.Empty()) return;
  // Drawing reports a change of the target again and again; the guard spans the loop to group
  // these notices.
  gr32::TBitmap32UpdateGuard update(FTarget);
  TMetafileRecords records(FMetafile);
  TMetafileRecord record;
  while (records.Next(record)) {
    if (handler) {
      // With a handler nothing is played by itself: the handler calls PlayRecord for the records
      // it wants, and may alter pens or brushes in between. Returning false ends the playback.
      if (!handler(*this, record)) break;
    } else {
      PlayRecord(record);
    }
  }
}

void TMetafilePlayer::PlayRecord(const TMetafileRecord& record) {
  FState->Play(record);
  if (FState->Skipped())
    ++FSkipped;
  else
    ++FPlayed;
}

TGdiPen TMetafilePlayer::SelectPen(const TGdiPen& pen) { return FState->SelectPen(pen); }
TGdiBrush TMetafilePlayer::SelectBrush(const TGdiBrush& brush) { return FState->SelectBrush(brush); }

// Plays the picture from start to end without a handler; the played and skipped counts go away
// with the player.
void PlayMetafile(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest) {
  TMetafilePlayer player(metafile, target, dest);
  player.Play();
}

}  // namespace vistrel::metafile
