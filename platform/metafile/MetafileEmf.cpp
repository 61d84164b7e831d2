/*
 * Plays enhanced metafile records onto the target bitmap. playEmf switches on the record type,
 * handles state changes and simple shapes itself, and passes larger records to the emf methods.
 * These share the device state in FDc, the open or finished path in FPath and the object table in
 * FObjects, so the order of records matters. Coordinates go from logical units to target pixels
 * through map, whereas region rectangles start in device units and use FDeviceToTarget. FDirty
 * marks the combined transform as stale, and code that reads FToTarget directly must call
 * updateTransform first.
 */
#include "platform/metafile/MetafilePlayerState.h"

#include <uemf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "platform/gr32/GR32Polygons.h"

namespace vistrel::metafile {

// Plays the single polyline, polygon and Bézier records, with 16-bit or 32-bit points. The point
// count is at offset 24 and the points start at 28; the whole array is checked before a point is
// read.
void TPlayerState::emfPoly(const TRecordReader& rd, uint32_t type, bool small) {
  const uint32_t count = rd.U32(24);
  const uint32_t size = small ? 4 : 8;
  rd.Need(28, uint64_t(count) * size);
  auto pt = [&](uint32_t i, double& x, double& y) {
    if (small) {
      x = rd.I16(28 + i * 4);
      y = rd.I16(30 + i * 4);
    } else {
      x = rd.I32(28 + i * 8);
      y = rd.I32(32 + i * 8);
    }
  };
  TArrayOfFloatPoint pts;
  // The 16-bit types lie at a constant distance from their 32-bit twins, so subtracting it lets
  // one switch serve both sets.
  const uint32_t base = small ? type - (U_EMR_POLYBEZIER16 - U_EMR_POLYBEZIER) : type;
  double x, y;
  switch (base) {
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
      pts.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        pt(i, x, y);
        pts.push_back(map(x, y));
      }
      drawPolyline(pts, base == U_EMR_POLYGON, true, true);
      break;
    case U_EMR_POLYLINETO:
      // Outside a path the line has to be started from the current position by hand; inside one,
      // pathLineTo extends the figure. Either way the current position follows each point, in
      // logical units.
      if (!FInPath) pts.push_back(map(FDc.CurX, FDc.CurY));
      for (uint32_t i = 0; i < count; ++i) {
        pt(i, x, y);
        if (FInPath)
          pathLineTo(map(x, y));
        else
          pts.push_back(map(x, y));
        FDc.CurX = x;
        FDc.CurY = y;
      }
      if (!FInPath) drawPolyline(pts, false, false, true);
      break;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYBEZIERTO: {
      const bool to = base == U_EMR_POLYBEZIERTO;
      uint32_t i = 0;
      double cx = FDc.CurX, cy = FDc.CurY;
      // The plain form carries its own start as the first point, and the TO form starts at the
      // current position. An empty plain record has no start point, so it draws nothing.
      if (!to) {
        if (count == 0) break;
        pt(0, cx, cy);
        i = 1;
      }
      // The figure must exist before the points are appended through FPath.back() below. The plain
      // form opens a new one and the TO form continues the current one.
      if (FInPath) {
        if (!to) pathMoveTo(map(cx, cy));
        else currentFigure();
      }
      pts.push_back(map(cx, cy));
      // Each curve takes two control points and an end point. A plain record of 7 points gives
      // curves at i = 1 and i = 4; an eighth point would be left over and ignored.
      for (; i + 3 <= count; i += 3) {
        double p[6];
        pt(i, p[0], p[1]);
        pt(i + 1, p[2], p[3]);
        pt(i + 2, p[4], p[5]);
        bezierTo(pts, cx, cy, p);
        cx = p[4];
        cy = p[5];
      }
      if (FInPath) {
        // The first of pts is the start, which the figure was given above, so it is left out here
        // to avoid a doubled point.
        Figure& f = FPath.back();
        f.Points.insert(f.Points.end(), pts.begin() + 1, pts.end());
      } else {
        stroke(TArrayOfArrayOfFloatPoint{pts}, false);
      }
      // Only the TO form moves the current position.
      if (to) {
        FDc.CurX = cx;
        FDc.CurY = cy;
      }
      break;
    }
    default: skip();
  }
}

// Plays several polylines or polygons from one record: a table of point counts at offset 32,
// followed by the points of all the figures in one run. The figures are collected first, so that a
// polygon's inner outlines can cut holes when filled together.
void TPlayerState::emfPolyPoly(const TRecordReader& rd, bool polygon, bool small) {
  const uint32_t nPolys = rd.U32(24), total = rd.U32(28);
  rd.Need(32, uint64_t(nPolys) * 4);
  const uint64_t pointsAt = 32 + uint64_t(nPolys) * 4;
  rd.Need(pointsAt, uint64_t(total) * (small ? 4 : 8));
  TArrayOfArrayOfFloatPoint polys;
  uint64_t used = 0;
  for (uint32_t k = 0; k < nPolys; ++k) {
    const uint32_t n = rd.U32(32 + k * 4);
    // The counts must not add up to more than the total checked above. Testing this before reserve
    // also keeps a false count from asking for a huge allocation.
    if (used + n > total) rd.Fail();
    TArrayOfFloatPoint poly;
    poly.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t at = pointsAt + (used + i) * (small ? 4 : 8);
      if (small)
        poly.push_back(map(rd.I16(static_cast<uint32_t>(at)), rd.I16(static_cast<uint32_t>(at + 2))));
      else
        poly.push_back(map(rd.I32(static_cast<uint32_t>(at)), rd.I32(static_cast<uint32_t>(at + 4))));
    }
    used += n;
    polys.push_back(std::move(poly));
  }
  if (FInPath) {
    for (const auto& p : polys) addFigure(p, polygon);
    return;
  }
  // The fill comes before the stroke so that the outline lies on top. Fill mode 2 is winding; the
  // other modes pass false.
  if (polygon) fill(polys, FDc.Brush, FDc.PolyFill == 2);
  stroke(polys, polygon);
}

// Plays a mixed list of moves, lines and curves. The points come first, followed by one type byte
// per point, which is why the size check uses size + 1 bytes for each.
void TPlayerState::emfPolyDraw(const TRecordReader& rd, bool small) {
  const uint32_t count = rd.U32(24);
  const uint32_t size = small ? 4 : 8;
  rd.Need(28, uint64_t(count) * (size + 1));
  const uint8_t* types = rd.Ptr(static_cast<uint32_t>(28 + uint64_t(count) * size), count);
  std::vector<Figure> figures;
  const bool inPath = FInPath;
  std::vector<Figure> savedPath;
  // Outside a path the record still uses the path methods to build its figures. The existing path
  // is set aside meanwhile, since a finished path may be waiting for a later fill, stroke or clip
  // record.
  if (!inPath) {
    savedPath.swap(FPath);
    FInPath = true;
    FHasCurrentFigure = false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto at = [&](uint32_t k, double& x, double& y) {
      if (small) {
        x = rd.I16(28 + k * 4);
        y = rd.I16(30 + k * 4);
      } else {
        x = rd.I32(28 + k * 8);
        y = rd.I32(32 + k * 8);
      }
    };
    double x, y;
    at(i, x, y);
    // The low bit is the close flag and is masked off here: type 3 is a line that also closes its
    // figure.
    const uint8_t t = types[i] & ~1u;
    if (t == 6) {  // PT_MOVETO
      pathMoveTo(map(x, y));
    } else if (t == 2) {  // PT_LINETO
      pathLineTo(map(x, y));
    } else if (t == 4 && i + 2 < count) {  // PT_BEZIERTO
      double p[6];
      at(i, p[0], p[1]);
      at(i + 1, p[2], p[3]);
      at(i + 2, p[4], p[5]);
      Figure& f = currentFigure();
      bezierTo(f.Points, FDc.CurX, FDc.CurY, p);
      x = p[4];
      y = p[5];
      // Skipping to the curve's end point makes the close test below read that point's flag, not
      // the one on the first control point.
      i += 2;
    }
    FDc.CurX = x;
    FDc.CurY = y;
    if ((types[i] & 1) && !FPath.empty()) {
      FPath.back().Closed = true;
    }
  }
  if (!inPath) {
    FInPath = false;
    // The order matters: the new figures leave FPath first, then the saved path goes back, and
    // drawing starts once the state is restored. The figures are stroked, not filled.
    std::swap(figures, FPath);
    FPath.swap(savedPath);
    drawFigures(figures, false, true);
  }
}

// Reads region data as a 32-byte header, with the rectangle count at offset 8, followed by 16
// bytes for each rectangle. Data shorter than the header gives an empty list, while a count too
// large for the size goes to rd.Fail. A size of 64 has room for two rectangles.
std::vector<TRect> TPlayerState::regionRects(const TRecordReader& rd, uint32_t offset, uint32_t size) {
  rd.Need(offset, size);
  if (size < 32) return {};
  const uint32_t count = rd.U32(offset + 8);
  if (uint64_t(count) * 16 > size - 32) rd.Fail();
  std::vector<TRect> rects;
  rects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = offset + 32 + i * 16;
    rects.push_back(TRect{rd.I32(at), rd.I32(at + 4), rd.I32(at + 8), rd.I32(at + 12)});
  }
  return rects;
}

// Plays the records that carry a region. Each has its rectangles at a different offset, because
// the fields before them differ: a fill has a brush handle, and a frame has a handle and two
// widths.
void TPlayerState::emfRegion(const TRecordReader& rd, uint32_t type) {
  // Region rectangles are in device units.
  auto polysOf = [&](const std::vector<TRect>& rects) {
    // The four corners are transformed one by one, in order around the rectangle, so a transform
    // that turns or mirrors still gives a proper outline.
    TArrayOfArrayOfFloatPoint polys;
    for (const TRect& r : rects)
      polys.push_back({FDeviceToTarget.Apply(r.Left, r.Top), FDeviceToTarget.Apply(r.Right, r.Top),
                       FDeviceToTarget.Apply(r.Right, r.Bottom), FDeviceToTarget.Apply(r.Left, r.Bottom)});
    return polys;
  };
  switch (type) {
    case U_EMR_EXTSELECTCLIPRGN: {
      const uint32_t cb = rd.U32(8), mode = rd.U32(12);
      // With no region data, mode 5 (copy) puts the clip back to its base area; other modes leave
      // the clip alone.
      if (cb == 0) {
        if (mode == 5) FDc.ClipArea = baseClip();
        return;
      }
      const auto rects = regionRects(rd, 16, cb);
      clipToPolys(polysOf(rects), true, mode > 5 ? 0 : static_cast<int>(mode));
      return;
    }
    case U_EMR_INVERTRGN: {
      const auto rects = regionRects(rd, 28, rd.U32(24));
      // R2_NOT inverts the target whatever the brush colour, so a default brush will do. The
      // drawing mode is put back afterwards, as later records depend on it.
      const int32_t savedRop = FDc.Rop2;
      FDc.Rop2 = R2_NOT;
      fill(polysOf(rects), TGdiBrush{}, true);
      FDc.Rop2 = savedRop;
      return;
    }
    case U_EMR_FRAMERGN: {
      const auto rects = regionRects(rd, 40, rd.U32(24));
      // selectObject is used to look up the handle and would leave that brush selected. Saving and
      // restoring FDc.Brush keeps the record from changing the selection.
      const TGdiBrush old = FDc.Brush;
      selectObject(rd.U32(28));
      const TGdiBrush brush = FDc.Brush;
      FDc.Brush = old;
      // FToTarget is read directly below, so it has to be brought up to date first.
      if (FDirty) updateTransform();
      // The stroke is in logical units, across and down.
      const double w = std::fabs(double(rd.I32(32))) * std::hypot(FToTarget.M11, FToTarget.M12);
      const double h = std::fabs(double(rd.I32(36))) * std::hypot(FToTarget.M21, FToTarget.M22);
      return frameRegion(polysOf(rects), brush, w, h);
    }
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN: {
      const bool withBrush = type == U_EMR_FILLRGN;
      const uint32_t cb = rd.U32(24);
      const auto rects = regionRects(rd, withBrush ? 32 : 28, cb);
      TGdiBrush brush = FDc.Brush;
      if (withBrush) {
        const uint32_t ih = rd.U32(28);
        const TGdiBrush old = FDc.Brush;
        selectObject(ih);
        brush = FDc.Brush;
        FDc.Brush = old;
      }
      // Filling with the winding rule makes overlapping rectangles count as inside, where the
      // alternate rule would leave holes.
      fill(polysOf(rects), brush, true);
      return;
    }
    default: skip();
  }
}

// The region's border, w pixels wide at the sides and h high at the top and bottom, inside it: the
// region less the region shrunk by those amounts.
void TPlayerState::frameRegion(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, double w, double h) {
  const TRect box = boxOf(polys, 1);
  if (emptyRect(box) || !renderCoverage(polys, true, box)) return;
  const int32_t bw = box.Right - box.Left, bh = box.Bottom - box.Top;
  // The border is at least one pixel wide, so a thin frame does not vanish, and at most as wide as
  // the box, which keeps the conversion to int32_t in range.
  const int32_t rx = static_cast<int32_t>(std::clamp(std::nearbyint(w), 1.0, double(bw)));
  const int32_t ry = static_cast<int32_t>(std::clamp(std::nearbyint(h), 1.0, double(bh)));
  // inside[y][x]: the pixel is in the region; a pixel stays in the shrunk region when the rx
  // pixels on either side and the ry above and below are inside too. Counts along rows, then
  // along columns, keep it one pass each.
  std::vector<uint8_t> in(size_t(bw) * bh), across(size_t(bw) * bh);
  // Coverage of more than about half makes a pixel count as inside; the counting below needs a
  // plain yes or no.
  for (int32_t y = 0; y < bh; ++y)
    for (int32_t x = 0; x < bw; ++x) in[size_t(y) * bw + x] = (FCoverage.GetPixel(x, y) >> 24) > 127;
  auto shrink = [](const uint8_t* src, uint8_t* dst, int32_t n, ptrdiff_t step, int32_t r) {
    // dst[i]: src[i - r .. i + r] all in, outside counting as out
    int32_t run = 0;
    // runs holds how many inside pixels end at i, and back how many start there. With 7 inside
    // pixels and r = 2, indexes 2 to 4 have more than 2 on both sides and stay, leaving a border
    // of 2 at either end.
    std::vector<int32_t> runs(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) runs[size_t(i)] = run = src[i * step] ? run + 1 : 0;
    int32_t back = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
      back = src[i * step] ? back + 1 : 0;
      dst[i * step] = src[i * step] && runs[size_t(i)] > r && back > r;
    }
  };
  for (int32_t y = 0; y < bh; ++y) shrink(&in[size_t(y) * bw], &across[size_t(y) * bw], bw, 1, rx);
  std::vector<uint8_t> shrunk(size_t(bw) * bh);
  // The column pass works on the result of the row pass, with a step of one row width, so a pixel
  // survives only when both directions allow it.
  for (int32_t x = 0; x < bw; ++x) shrink(&across[size_t(x)], &shrunk[size_t(x)], bh, bw, ry);
  for (int32_t y = 0; y < bh; ++y) {
    TColor32* row = FCoverage.GetScanLine(y);
    for (int32_t x = 0; x < bw; ++x) {
      const size_t i = size_t(y) * bw + x;
      // The border replaces the region in FCoverage as full or zero coverage, which paintCoverage
      // then paints with the brush.
      row[x] = in[i] && !shrunk[i] ? 0xFFFFFFFFu : 0;
    }
  }
  paintCoverage(box, FCoverage, &brush, 0);
}

// GRADIENTFILL: rectangles shaded across or down from one corner's colour to the other's, or
// triangles shaded between their three corners' colours.
void TPlayerState::emfGradient(const TRecordReader& rd) {
  // The vertices start at offset 36 with 16 bytes each, and the shapes follow as vertex indexes:
  // three for a triangle in mode 2, two for a rectangle shaded across in mode 0 or down in mode 1.
  const uint32_t nVer = rd.U32(24), nObj = rd.U32(28), mode = rd.U32(32);
  if (mode > 2) return skip();
  const uint64_t objSize = mode == 2 ? 12 : 8;
  rd.Need(36, uint64_t(nVer) * 16);
  rd.Need(36 + uint64_t(nVer) * 16, uint64_t(nObj) * objSize);
  if (FDirty) updateTransform();
  struct Vertex {
    TFloatPoint At;  // target pixels
    double L[2];     // logical units
    double C[3];     // red, green, blue, 0 to 255
  };
  auto vertex = [&](uint32_t i, Vertex& v) {
    // An index beyond the vertex table makes the caller skip the rest of the record; shapes
    // painted before it remain.
    if (i >= nVer) return false;
    const uint32_t at = 36 + i * 16;
    v.L[0] = rd.I32(at);
    v.L[1] = rd.I32(at + 4);
    v.At = map(v.L[0], v.L[1]);
    // Colours are stored as 16-bit channels and the high byte is kept, so 0xFF00 becomes 255. The
    // vertex's alpha channel is not read.
    for (int k = 0; k < 3; ++k) v.C[k] = (rd.U16(at + 8 + 2 * k) >> 8);
    return true;
  };
  auto pixel = [](const double* c) {
    auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
    return 0xFF000000u | (ch(c[0]) << 16) | (ch(c[1]) << 8) | ch(c[2]);
  };
  // Rectangles are shaded by taking pixels back to logical units, which needs an inverse; a
  // transform that flattens the plane has none.
  const auto inv = inverse(FToTarget);
  if (!inv) return skip();
  const uint32_t base = static_cast<uint32_t>(36 + uint64_t(nVer) * 16);
  for (uint32_t k = 0; k < nObj; ++k) {
    const uint32_t at = static_cast<uint32_t>(base + k * objSize);
    std::function<TColor32(int32_t, int32_t)> shade;
    TArrayOfFloatPoint shape;
    if (mode == 2) {
      Vertex a, b, c;
      if (!vertex(rd.U32(at), a) || !vertex(rd.U32(at + 4), b) || !vertex(rd.U32(at + 8), c)) return skip();
      const double d = (double(b.At.Y) - c.At.Y) * (double(a.At.X) - c.At.X) +
                       (double(c.At.X) - b.At.X) * (double(a.At.Y) - c.At.Y);
      // d is twice the signed area of the triangle and the divisor in the weights below, so flat
      // triangles are passed over. The negated test also catches a NaN, which would fail a plain
      // comparison.
      if (!(std::fabs(d) > 1e-9)) continue;
      shape = {a.At, b.At, c.At};
      shade = [a, b, c, d, pixel](int32_t x, int32_t y) {
        // Sampling at the pixel centre, wa, wb and wc give the share of each corner. They add up
        // to 1, and at corner a they are 1, 0 and 0.
        const double px = x + 0.5, py = y + 0.5;
        const double wa = ((double(b.At.Y) - c.At.Y) * (px - c.At.X) + (double(c.At.X) - b.At.X) * (py - c.At.Y)) / d;
        const double wb = ((double(c.At.Y) - a.At.Y) * (px - c.At.X) + (double(a.At.X) - c.At.X) * (py - c.At.Y)) / d;
        const double wc = 1 - wa - wb;
        double m[3];
        for (int i = 0; i < 3; ++i) m[i] = wa * a.C[i] + wb * b.C[i] + wc * c.C[i];
        return pixel(m);
      };
    } else {
      Vertex a, b;
      if (!vertex(rd.U32(at), a) || !vertex(rd.U32(at + 4), b)) return skip();
      shape = rectPoints(a.L[0], a.L[1], b.L[0], b.L[1]);
      const int axis = mode == 0 ? 0 : 1;
      // The colour depends on the logical coordinate along one axis, so the shading turns with the
      // rectangle. A second corner left of or above the first gives a negative span, which still
      // runs t from 0 to 1.
      const double from = a.L[axis], span = b.L[axis] - a.L[axis];
      const Xform back = *inv;
      shade = [a, b, axis, from, span, back, pixel](int32_t x, int32_t y) {
        const double px = x + 0.5, py = y + 0.5;
        const double l = axis == 0 ? px * back.M11 + py * back.M21 + back.Dx : px * back.M12 + py * back.M22 + back.Dy;
        // From 10 with a span of 20, position 15 gives t = 0.25. The clamp holds edge pixels whose
        // centres fall just outside the shape, and a zero span takes the first corner's colour.
        const double t = span != 0 ? std::clamp((l - from) / span, 0.0, 1.0) : 0.0;
        double m[3];
        for (int i = 0; i < 3; ++i) m[i] = a.C[i] + (b.C[i] - a.C[i]) * t;
        return pixel(m);
      };
    }
    const TArrayOfArrayOfFloatPoint polys{shape};
    if (FInPath) continue;
    const TRect box = boxOf(polys, 1);
    if (emptyRect(box)) continue;
    // Each shaded pixel costs a call: files of endless gradients stop at the work budget.
    const int64_t area = int64_t(box.Right - box.Left) * (box.Bottom - box.Top);
    if (FShadeWork + area > kMaxClipWorkBase + kClipWorkPerPixel * int64_t(FTarget.GetWidth()) * FTarget.GetHeight())
      return skip();
    // The member keeps adding up from one gradient record to the next, so the budget is not
    // renewed for each record.
    FShadeWork += area;
    if (renderCoverage(polys, false, box)) paintCoverage(box, FCoverage, nullptr, 0, &shade);
  }
}

// Plays the bitmap records. The switch brings their different layouts to one set of source and
// target rectangles, offsets and options; the rest then decodes the bitmap and draws it, or fills
// without a source.
void TPlayerState::emfBlit(const TRecordReader& rd, uint32_t type) {
  double dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t offBmi, cbBmi, offBits, cbBits, usage, rop = SRCCOPY, alpha = 255, transparent = 0;
  bool keepAlpha = false, useTransparent = false, bottomUpOrigin = false;
  switch (type) {
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      // These four records share their layout up to the bitmap sizes, so the U_EMRBITBLT offsets
      // serve them all. BITBLT has no source size and copies one to one; the others store it after
      // the shared fields.
      dx = rd.I32(offsetof(U_EMRBITBLT, Dest));
      dy = rd.I32(offsetof(U_EMRBITBLT, Dest) + 4);
      dw = rd.I32(offsetof(U_EMRBITBLT, cDest));
      dh = rd.I32(offsetof(U_EMRBITBLT, cDest) + 4);
      sx = rd.I32(offsetof(U_EMRBITBLT, Src));
      sy = rd.I32(offsetof(U_EMRBITBLT, Src) + 4);
      usage = rd.U32(offsetof(U_EMRBITBLT, iUsageSrc));
      offBmi = rd.U32(offsetof(U_EMRBITBLT, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRBITBLT, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRBITBLT, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRBITBLT, cbBitsSrc));
      if (type == U_EMR_BITBLT) {
        sw = dw;
        sh = dh;
      } else {
        sw = rd.I32(offsetof(U_EMRSTRETCHBLT, cSrc));
        sh = rd.I32(offsetof(U_EMRSTRETCHBLT, cSrc) + 4);
      }
      if (type == U_EMR_ALPHABLEND) {
        // The blend function takes the place of the raster operation here, so rop stays SRCCOPY. A
        // value of 0x01800000 gives a constant alpha of 128 and turns on the per-pixel alpha.
        const uint32_t blend = rd.U32(offsetof(U_EMRALPHABLEND, Blend));
        alpha = (blend >> 16) & 0xFF;
        keepAlpha = ((blend >> 24) & 0xFF) != 0;  // AC_SRC_ALPHA
      } else if (type == U_EMR_TRANSPARENTBLT) {
        transparent = rd.U32(offsetof(U_EMRTRANSPARENTBLT, TColor));
        useTransparent = true;
      } else {
        rop = rd.U32(offsetof(U_EMRBITBLT, dwRop));
      }
      break;
    case U_EMR_STRETCHDIBITS:
      dx = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Dest));
      dy = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Dest) + 4);
      sx = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Src));
      sy = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Src) + 4);
      sw = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cSrc));
      sh = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cSrc) + 4);
      offBmi = rd.U32(offsetof(U_EMRSTRETCHDIBITS, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRSTRETCHDIBITS, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRSTRETCHDIBITS, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRSTRETCHDIBITS, cbBitsSrc));
      usage = rd.U32(offsetof(U_EMRSTRETCHDIBITS, iUsageSrc));
      rop = rd.U32(offsetof(U_EMRSTRETCHDIBITS, dwRop));
      dw = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cDest));
      dh = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cDest) + 4);
      bottomUpOrigin = true;
      break;
    case U_EMR_SETDIBITSTODEVICE:
      dx = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Dest));
      dy = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Dest) + 4);
      sx = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Src));
      sy = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Src) + 4);
      // This record has a single size, used for both source and target, so it does not stretch.
      sw = dw = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, cSrc));
      sh = dh = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, cSrc) + 4);
      offBmi = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, cbBitsSrc));
      usage = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, iUsageSrc));
      bottomUpOrigin = true;
      break;
    default: return skip();
  }
  // These operations need no source, and a record without a bitmap header has none to decode.
  if (cbBmi == 0 || rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
    patBlt(dx, dy, dw, dh, rop);
    return;
  }
  const auto bitmap = decodeDib(rd, offBmi, cbBmi, offBits, cbBits, usage, keepAlpha, logicalPalette());
  if (!bitmap) return skip();
  if (keepAlpha) {
    // AlphaBlend's source alpha comes premultiplied; our pixels carry it straight.
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      TColor32* row = bitmap->GetScanLine(y);
      for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
        const uint32_t c = row[x], a = c >> 24;
        if (a == 0 || a == 255) continue;
        // Dividing by alpha undoes the premultiplication: a channel of 64 at alpha 128 becomes (64
        // * 255 + 64) / 128 = 128. The limit of 255 catches channels larger than their alpha.
        auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
        row[x] = (a << 24) | (un((c >> 16) & 0xFF) << 16) | (un((c >> 8) & 0xFF) << 8) | un(c & 0xFF);
      }
    }
  }
  // The source origin of the DIB forms counts from the bitmap's bottom line.
  if (bottomUpOrigin) sy = bitmap->GetHeight() - sy - sh;
  drawBitmap(*bitmap, sx, sy, sw, sh, dx, dy, dw, dh, alpha, transparent, useTransparent);
}

// Plays both text records, which share one layout and differ in the size of a character. The
// offsets of the string and the advances count from the start of the record.
void TPlayerState::emfText(const TRecordReader& rd, bool wide) {
  const uint32_t at = offsetof(U_EMREXTTEXTOUTW, emrtext);
  const double x = rd.I32(at), y = rd.I32(at + 4);
  const uint32_t chars = rd.U32(at + 8), offString = rd.U32(at + 12), options = rd.U32(at + 16);
  // The rectangle is optional and takes up 16 bytes when present, which moves the advance offset
  // behind it from at + 20 to at + 36.
  const bool hasRect = !(options & U_ETO_NO_RECT);
  TRect rect{0, 0, 0, 0};
  uint32_t offDxAt = at + 20;
  if (hasRect) {
    rect = TRect{rd.I32(at + 20), rd.I32(at + 24), rd.I32(at + 28), rd.I32(at + 32)};
    offDxAt = at + 36;
  }
  const uint32_t offDx = rd.U32(offDxAt);
  rd.Need(offString, uint64_t(chars) * (wide ? 2 : 1));
  std::u16string text;
  text.reserve(chars);
  for (uint32_t i = 0; i < chars; ++i)
    text.push_back(wide ? static_cast<char16_t>(rd.U16(offString + i * 2)) : static_cast<char16_t>(rd.U8(offString + i)));
  std::vector<float> advances;
  // With ETO_PDY each character has a vertical offset after its advance; the offsets are not drawn.
  const uint32_t perChar = (options & kEtoPdy) ? 8 : 4;
  // Unlike the string, the advances may be missing or reach past the record: the list then stays
  // empty and the text is still drawn.
  if (offDx != 0 && rd.Fits(offDx, uint64_t(chars) * perChar)) {
    advances.reserve(chars);
    for (uint32_t i = 0; i < chars; ++i) advances.push_back(static_cast<float>(rd.I32(offDx + i * perChar)));
  }
  double px = x, py = y;
  // With TA_UPDATECP the text starts at the current position and the record's own reference point
  // is ignored.
  if (FDc.TextAlign & TA_UPDATECP) {
    px = FDc.CurX;
    py = FDc.CurY;
  }
  drawText(text, px, py, options, hasRect && rect.Right > rect.Left ? &rect : nullptr, advances);
}

// Dispatches one record by its type. Fields are read at fixed offsets from the record start, the
// first after type and size being at 8. Setters change FDc and affect only later records; types
// without a case are skipped.
void TPlayerState::playEmf(const TRecordReader& rd) {
  const uint32_t type = rd.GetRecord().Type;
  switch (type) {
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_COMMENT:
      return;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
      return emfPoly(rd, type, false);
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
      return emfPoly(rd, type, true);
    case U_EMR_POLYPOLYLINE: return emfPolyPoly(rd, false, false);
    case U_EMR_POLYPOLYGON: return emfPolyPoly(rd, true, false);
    case U_EMR_POLYPOLYLINE16: return emfPolyPoly(rd, false, true);
    case U_EMR_POLYPOLYGON16: return emfPolyPoly(rd, true, true);
    case U_EMR_POLYDRAW: return emfPolyDraw(rd, false);
    case U_EMR_POLYDRAW16: return emfPolyDraw(rd, true);
    case U_EMR_SETWINDOWEXTEX: return setWindowExt(rd.I32(8), rd.I32(12));
    case U_EMR_SETWINDOWORGEX:
      FDc.WinOrgX = rd.I32(8);
      FDc.WinOrgY = rd.I32(12);
      // The combined transform is only marked stale here, so a series of origin, extent and world
      // changes costs one recalculation when it is next needed.
      FDirty = true;
      return;
    case U_EMR_SETVIEWPORTEXTEX: return setViewportExt(rd.I32(8), rd.I32(12));
    case U_EMR_SETVIEWPORTORGEX:
      FDc.VpOrgX = rd.I32(8);
      FDc.VpOrgY = rd.I32(12);
      FDirty = true;
      return;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
      const double xn = rd.I32(8), xd = rd.I32(12), yn = rd.I32(16), yd = rd.I32(20);
      // The extents are multiplied by a fraction, such as 100 * 1 / 2 = 50; a zero denominator is
      // refused before the division.
      if (xd == 0 || yd == 0) return skip();
      if (type == U_EMR_SCALEVIEWPORTEXTEX)
        return setViewportExt(FDc.VpExtX * xn / xd, FDc.VpExtY * yn / yd);
      return setWindowExt(FDc.WinExtX * xn / xd, FDc.WinExtY * yn / yd);
    }
    case U_EMR_SETMAPMODE: return setMapMode(rd.I32(8));
    case U_EMR_SETBKMODE: FDc.BkMode = rd.I32(8); return;
    case U_EMR_SETPOLYFILLMODE: FDc.PolyFill = rd.I32(8); return;
    case U_EMR_SETROP2: FDc.Rop2 = rd.I32(8); return;
    case U_EMR_SETTEXTALIGN: FDc.TextAlign = rd.U32(8); return;
    case U_EMR_SETTEXTCOLOR: FDc.TextColor = rd.U32(8); return;
    case U_EMR_SETBKCOLOR: FDc.BkColor = rd.U32(8); return;
    case U_EMR_SETARCDIRECTION: FDc.ArcDir = rd.I32(8); return;
    case U_EMR_SETMITERLIMIT: FDc.MiterLimit = static_cast<float>(std::clamp<uint32_t>(rd.U32(8), 1, 100)); return;
    case U_EMR_MOVETOEX:
      FDc.CurX = rd.I32(8);
      FDc.CurY = rd.I32(12);
      if (FInPath) pathMoveTo(map(FDc.CurX, FDc.CurY));
      return;
    case U_EMR_LINETO: {
      const double x = rd.I32(8), y = rd.I32(12);
      // The line starts at the old current position, so that is updated only after drawing.
      if (FInPath)
        pathLineTo(map(x, y));
      else
        drawPolyline({map(FDc.CurX, FDc.CurY), map(x, y)}, false, false, true);
      FDc.CurX = x;
      FDc.CurY = y;
      return;
    }
    case U_EMR_SETPIXELV: {
      const double x = rd.I32(8), y = rd.I32(12);
      const TFloatPoint p = map(x, y);
      TGdiBrush b;
      b.Color = rd.U32(16);
      // The pixel is filled as a unit square on the pixel grid, so one pixel is set whatever the
      // scale: a point mapped to 10.7, 3.2 fills 10 to 11 across and 3 to 4 down.
      const float px = std::floor(p.X), py = std::floor(p.Y);
      fill({{{px, py}, {px + 1, py}, {px + 1, py + 1}, {px, py + 1}}}, b, false);
      return;
    }
    case U_EMR_SAVEDC: return saveDc();
    case U_EMR_RESTOREDC: return restoreDc(rd.I32(8));
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM: {
      Xform x{rd.F32(8), rd.F32(12), rd.F32(16), rd.F32(20), rd.F32(24), rd.F32(28)};
      // A NaN or infinity in the world transform would spread to every coordinate mapped after it,
      // so such a record is skipped.
      if (!x.Finite()) return skip();
      if (type == U_EMR_SETWORLDTRANSFORM) {
        FDc.World = x;
      } else {
        // Mode 1 resets to identity, 2 applies the new transform before the current one, 3 applies
        // it after, and 4 replaces it. Modes 2 and 3 differ because scaling and then moving is not
        // the same as moving and then scaling.
        switch (rd.U32(offsetof(U_EMRMODIFYWORLDTRANSFORM, iMode))) {
          case 1: FDc.World = Xform{}; break;
          case 2: FDc.World = thenApply(x, FDc.World); break;
          case 3: FDc.World = thenApply(FDc.World, x); break;
          case 4: FDc.World = x; break;
          default: return skip();
        }
      }
      FDirty = true;
      return;
    }
    case U_EMR_SELECTOBJECT: return selectObject(rd.U32(8));
    case U_EMR_DELETEOBJECT: return deleteObject(rd.U32(8));
    case U_EMR_CREATEPEN: {
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U32(12);
      // The width is stored as a point; only its x part is used, so the four bytes at 20 are
      // passed over.
      o.PenValue.Width = static_cast<float>(rd.I32(16));
      o.PenValue.Color = rd.U32(24);
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_EXTCREATEPEN: {
      const uint32_t elp = offsetof(U_EMREXTCREATEPEN, elp);
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U32(elp);
      o.PenValue.Extended = true;
      // The limit of 1 << 24 bounds the width at a value up to which a float holds whole numbers
      // exactly.
      o.PenValue.Width = static_cast<float>(std::min<uint32_t>(rd.U32(elp + 4), 1u << 24));
      // A pen without PS_GEOMETRIC is cosmetic and has its width set to 0, whatever the record
      // says.
      if (!(o.PenValue.Style & PS_GEOMETRIC)) o.PenValue.Width = 0;
      // A pen whose brush is null draws nothing, so its line style is replaced with PS_NULL and
      // the other style bits are kept.
      if (rd.U32(elp + 8) == BS_NULL) o.PenValue.Style = (o.PenValue.Style & ~PS_STYLE_MASK) | PS_NULL;
      o.PenValue.Color = rd.U32(elp + 12);
      const uint32_t entries = rd.U32(elp + 20);
      if ((o.PenValue.Style & PS_STYLE_MASK) == PS_USERSTYLE) {
        // The whole dash array must lie in the record, although no more than 64 entries are kept.
        rd.Need(elp + 24, uint64_t(entries) * 4);
        for (uint32_t i = 0; i < entries && i < 64; ++i) o.PenValue.Dashes.push_back(static_cast<float>(rd.U32(elp + 24 + i * 4)));
      }
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      o.BrushValue.Style = rd.U32(12);
      o.BrushValue.Color = rd.U32(16);
      o.BrushValue.Hatch = rd.U32(20);
      // Styles other than solid, null and hatched become solid, so the brush still paints its
      // colour.
      if (o.BrushValue.Style != BS_SOLID && o.BrushValue.Style != BS_NULL && o.BrushValue.Style != BS_HATCHED)
        o.BrushValue.Style = BS_SOLID;
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      const uint32_t usage = rd.U32(12);
      auto bitmap =
          decodeDib(rd, rd.U32(16), rd.U32(20), rd.U32(24), rd.U32(28), usage == 2 ? 0 : usage, false, logicalPalette());
      // The colours are taken when the brush is created, so later changes to the text or
      // background colour do not alter it. Pixels decoded as black take FDc.TextColor and others
      // FDc.BkColor.
      if (type == U_EMR_CREATEMONOBRUSH && bitmap) {
        // A monochrome pattern paints its set bits in the text colour and the rest in the background.
        for (int32_t y = 0; y < bitmap->GetHeight(); ++y)
          for (int32_t x = 0; x < bitmap->GetWidth(); ++x)
            bitmap->SetPixel(x, y, (bitmap->GetPixel(x, y) & 0xFFFFFF) ? colorOf(FDc.BkColor) : colorOf(FDc.TextColor));
      }
      // A pattern that cannot be decoded becomes a solid black brush, so the handle still exists
      // when later records select it.
      o.BrushValue.Style = bitmap ? BS_DIBPATTERNPT : BS_SOLID;
      o.BrushValue.Color = 0;
      o.BrushValue.Pattern = std::move(bitmap);
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      const uint32_t lf = offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw);
      GdiObject o;
      o.Type = GdiObject::Font;
      TGdiFont& f = o.FontValue;
      f.Height = rd.I32(lf);
      f.Width = rd.I32(lf + 4);
      f.Escapement = rd.I32(lf + 8);
      f.Weight = rd.I32(lf + 16);
      f.Italic = rd.U8(lf + 20) != 0;
      f.Underline = rd.U8(lf + 21) != 0;
      f.StrikeOut = rd.U8(lf + 22) != 0;
      // The name ends at the first zero, or at the end of the field when it has none.
      for (uint32_t i = 0; i < U_LF_FACESIZE; ++i) {
        const char16_t c = static_cast<char16_t>(rd.U16(lf + 28 + i * 2));
        if (c == 0) break;
        f.FaceName.push_back(c);
      }
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE:
    case U_EMR_ROUNDRECT: {
      const double l = rd.I32(8), t = rd.I32(12), r = rd.I32(16), b = rd.I32(20);
      // Only the chosen branch is evaluated, so the corner sizes at 24 and 28 are read for a
      // rounded rectangle alone; the other two records end before them.
      TArrayOfFloatPoint pts = type == U_EMR_RECTANGLE ? rectPoints(l, t, r, b)
                               : type == U_EMR_ELLIPSE ? ellipsePoints(l, t, r, b)
                                                       : roundRectPoints(l, t, r, b, rd.I32(24), rd.I32(28));
      return drawPolyline(pts, true, true, true);
    }
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_ARCTO: {
      const double l = rd.I32(8), t = rd.I32(12), r = rd.I32(16), b = rd.I32(20);
      // Kind 0 is an open arc, 1 a chord and 2 a pie; the last two are closed and filled as well
      // as stroked.
      const int kind = type == U_EMR_CHORD ? 1 : type == U_EMR_PIE ? 2 : 0;
      const bool to = type == U_EMR_ARCTO;
      TArrayOfFloatPoint pts = arcPoints(l, t, r, b, rd.I32(24), rd.I32(28), rd.I32(32), rd.I32(36), kind, to);
      if (to && FInPath) {
        Figure& f = currentFigure();
        // The first point is left out when joining the current figure, and the test for an empty
        // list keeps the iterator from stepping past its end.
        f.Points.insert(f.Points.end(), pts.begin() + (pts.empty() ? 0 : 1), pts.end());
        return;
      }
      return drawPolyline(pts, kind != 0, kind != 0, true);
    }
    case U_EMR_ANGLEARC: {
      const double cx = rd.I32(8), cy = rd.I32(12), radius = rd.U32(16);
      const double start = rd.F32(20), sweep = rd.F32(24);
      if (!std::isfinite(start) || !std::isfinite(sweep)) return skip();
      // The sweep is limited to ten full turns either way, which bounds the length that the
      // segment count is worked out from.
      const double a0 = start * std::numbers::pi / 180, sw = std::clamp(sweep, -3600.0, 3600.0) * std::numbers::pi / 180;
      const double px = radius * scale() * std::fabs(sw);
      const int n = steps(px * 0.5, 4, 4096);
      // The current position comes first, so a straight line joins it to the start of the arc. In
      // a path this point is dropped again below, since the figure continues from there.
      TArrayOfFloatPoint pts{map(FDc.CurX, FDc.CurY)};
      double ex = cx, ey = cy;
      for (int i = 0; i <= n; ++i) {
        const double a = a0 + sw * i / n;
        ex = cx + radius * std::cos(a);
        // Angles run counterclockwise while logical y normally grows downward, hence the minus: at
        // 90 degrees the point lies radius above the centre.
        ey = cy - radius * std::sin(a);
        pts.push_back(map(ex, ey));
      }
      FDc.CurX = ex;
      FDc.CurY = ey;
      if (FInPath) {
        Figure& f = currentFigure();
        f.Points.insert(f.Points.end(), pts.begin() + 1, pts.end());
        return;
      }
      return drawPolyline(pts, false, false, true);
    }
    case U_EMR_BEGINPATH:
      FInPath = true;
      FPath.clear();
      FHasCurrentFigure = false;
      return;
    // Ending a path keeps its figures in FPath for a later fill, stroke or clip record, whereas
    // aborting throws them away.
    case U_EMR_ENDPATH: FInPath = false; return;
    case U_EMR_ABORTPATH:
      FInPath = false;
      FPath.clear();
      return;
    case U_EMR_CLOSEFIGURE:
      if (!FPath.empty()) {
        FPath.back().Closed = true;
        FHasCurrentFigure = true;
      }
      return;
    case U_EMR_FLATTENPATH:
    case U_EMR_WIDENPATH:
      return;  // the path is flat already; widening leaves it as it is
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
      // The path must have been ended first. Swapping it out also uses it up, so a second fill or
      // stroke record finds an empty path.
      if (FInPath) return skip();
      std::vector<Figure> figures;
      figures.swap(FPath);
      drawFigures(figures, type != U_EMR_STROKEPATH, type != U_EMR_FILLPATH);
      return;
    }
    case U_EMR_SELECTCLIPPATH: {
      if (FInPath) return skip();
      TArrayOfArrayOfFloatPoint polys;
      // The clip takes the points of each figure as an outline, follows the current fill mode and
      // uses up the path as well.
      for (const Figure& f : FPath) polys.push_back(f.Points);
      FPath.clear();
      return clipToPolys(polys, FDc.PolyFill == 2, rd.I32(8));
    }
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT:
      return clipRect(rd.I32(8), rd.I32(12), rd.I32(16), rd.I32(20), type == U_EMR_EXCLUDECLIPRECT);
    case U_EMR_EXTSELECTCLIPRGN:
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN:
    case U_EMR_FRAMERGN:
    case U_EMR_INVERTRGN:
      return emfRegion(rd, type);
    case U_EMR_GRADIENTFILL: return emfGradient(rd);
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      return emfBlit(rd, type);
    case U_EMR_EXTTEXTOUTW: return emfText(rd, true);
    case U_EMR_EXTTEXTOUTA: return emfText(rd, false);
    // LOGPALETTE: version, count, then the entries.
    case U_EMR_CREATEPALETTE: return setPaletteEntries(rd.U32(8), rd, 16, 0, rd.U16(14), true);
    // This changes part of an existing palette, so it passes a first index and a count, with the
    // entries at 20. Creating one starts at index 0, with a 16-bit count at 14.
    case U_EMR_SETPALETTEENTRIES: return setPaletteEntries(rd.U32(8), rd, 20, rd.U32(12), rd.U32(16), false);
    case U_EMR_RESIZEPALETTE: {
      const uint32_t index = rd.U32(8);
      if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
      // Growth is limited to 1024 entries and new ones are zero; the test above makes sure the
      // slot holds a palette before PaletteValue is used.
      FObjects[index].PaletteValue->resize(std::min<uint32_t>(rd.U32(12), 1024), 0);
      return;
    }
    case U_EMR_SELECTPALETTE: return selectPalette(rd.U32(8));
    case U_EMR_SETBRUSHORGEX:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETSTRETCHBLTMODE:
    case U_EMR_SETICMMODE:
    case U_EMR_SETLAYOUT:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_SETMETARGN:
      return;  // nothing to draw with: the target has no stretching modes, no layout
    default: return skip();
  }
}

}  // namespace vistrel::metafile
