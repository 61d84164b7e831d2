/*
 * Plays the records of a 16-bit Windows metafile against the player's device context. playWmf
 * picks a case by record type: state records write FDc, drawing records map their points and pass
 * them to the shared fill, stroke and polyline methods, and create records store an object in the
 * slot wmfFreeSlot gives. Bitmap and text records go through wmfBlit and wmfText, which read their
 * own layouts before calling the common drawing code; wmfDib serves both blits and pattern
 * brushes. Records must be played in file order, since the current position, the selected objects
 * and the slot numbers all carry over from one to the next.
 */
#include "platform/metafile/MetafilePlayerState.h"

#include <uwmf.h>

#include <algorithm>
#include <cmath>

#include "platform/gr32/GR32Polygons.h"

namespace vistrel::metafile {

// --- WMF records: parameters are 16-bit words after the 6-byte record header, mostly in reverse ---

// A WMF bitmap runs from at to the record's end: the header, the palette its header implies, then
// the bits.
std::shared_ptr<TBitmap32> TPlayerState::wmfDib(const TRecordReader& rd, uint32_t at, uint32_t usage) {
  const uint32_t headerSize = rd.U32(at);
  const uint32_t bmiSize = rd.Size() - at;
  uint32_t paletteBytes = 0;
  if (headerSize >= 40) {
    const uint32_t bpp = rd.U16(at + 14), used = rd.U32(at + 32), compression = rd.U32(at + 16);
    // A used count of 0 means the full palette for the depth. At 4 bits per pixel that is 16
    // entries of 4 bytes, so with a 40-byte header the bits start at + 104. With usage 1 the
    // entries are 2-byte palette indexes instead of colours, and the same palette takes 32 bytes.
    if (bpp <= 8) paletteBytes = (used ? std::min<uint32_t>(used, 256) : (1u << bpp)) * (usage == 1 ? 2 : 4);
    // Bit-field bitmaps keep three 4-byte colour masks after a 40-byte header. Longer headers
    // contain the masks themselves, so nothing is added for them.
    if (compression == 3 && headerSize == 40) paletteBytes = 12;
  } else if (headerSize == 12) {
    // The old 12-byte header has no used count, and its palette entries are 3 bytes each.
    const uint32_t bpp = rd.U16(at + 10);
    if (bpp <= 8) paletteBytes = (1u << bpp) * 3;
  } else {
    return nullptr;
  }
  // Summed in 64 bits because headerSize comes straight from the record: a value near the 32-bit
  // limit would otherwise wrap to a small sum and pass the check below.
  const uint64_t infoSize = uint64_t(headerSize) + paletteBytes;
  if (infoSize > bmiSize) rd.Fail();
  return decodeDib(rd, at, static_cast<uint32_t>(infoSize), static_cast<uint32_t>(at + infoSize),
                   static_cast<uint32_t>(bmiSize - infoSize), usage, false, logicalPalette());
}

// Each case unpacks its own word order into one set of source and destination values, so that the
// code after the switch is shared. Words 0 and 1 hold the raster operation.
void TPlayerState::wmfBlit(const TRecordReader& rd, uint32_t fn) {
  auto w = [&](uint32_t i) { return static_cast<double>(rd.I16(6 + 2 * i)); };
  const uint32_t rop = rd.U32(6);
  double dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t bitmapAt;
  uint32_t usage = 0;
  switch (fn & 0xFF) {
    case U_WMR_DIBBITBLT:
      // Without a bitmap the record has one word more before its destination and works as PATBLT.
      if (rd.Size() == 6 + 2 * 9) return patBlt(w(8), w(7), w(6), w(5), rop);
      sy = w(2), sx = w(3), dh = sh = w(4), dw = sw = w(5), dy = w(6), dx = w(7);
      bitmapAt = 6 + 2 * 8;
      break;
    case U_WMR_DIBSTRETCHBLT:
      if (rd.Size() == 6 + 2 * 11) return patBlt(w(10), w(9), w(8), w(7), rop);
      sh = w(2), sw = w(3), sy = w(4), sx = w(5), dh = w(6), dw = w(7), dy = w(8), dx = w(9);
      bitmapAt = 6 + 2 * 10;
      break;
    case U_WMR_STRETCHDIB:
      // The usage word sits between the raster operation and the sizes, so every later word lies
      // one place further on than in DIBSTRETCHBLT.
      usage = rd.U16(10);
      sh = w(3), sw = w(4), sy = w(5), sx = w(6), dh = w(7), dw = w(8), dy = w(9), dx = w(10);
      bitmapAt = 6 + 2 * 11;
      break;
    default: return skip();
  }
  // These operations take nothing from a source, so they are painted before the bitmap is looked
  // at, and its contents do not matter.
  if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) return patBlt(dx, dy, dw, dh, rop);
  // The bitmap's header size field must be present. This also keeps the rd.Size() - at of wmfDib
  // from wrapping below zero.
  if (rd.Size() < bitmapAt + 4) rd.Fail();
  const auto bitmap = wmfDib(rd, bitmapAt, usage);
  if (!bitmap) return skip();
  // Turns a source y counted from the bottom edge into one counted from the top: in a bitmap 100
  // high, sy 10 with sh 30 becomes 60.
  sy = bitmap->GetHeight() - sy - sh;
  drawBitmap(*bitmap, sx, sy, sw, sh, dx, dy, dw, dh, 255, 0, false);
}

void TPlayerState::wmfText(const TRecordReader& rd, bool ext) {
  std::u16string text;
  double x, y;
  uint32_t options = 0;
  TRect rect{0, 0, 0, 0};
  std::vector<float> advances;
  if (!ext) {
    const uint32_t count = rd.U16(6);
    // The string is padded to a whole word, and the position follows it: 5 characters take 6
    // bytes, which puts y at 14 and x at 16.
    const uint32_t padded = (count + 1) & ~1u;
    rd.Need(8, padded + 4);
    // Each byte becomes one UTF-16 unit of the same value; no code page is applied here.
    for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(rd.U8(8 + i)));
    y = rd.I16(8 + padded);
    x = rd.I16(10 + padded);
  } else {
    y = rd.I16(6);
    x = rd.I16(8);
    const uint32_t count = rd.U16(10);
    options = rd.U16(12);
    uint32_t at = 14;
    // The rectangle is stored only when the opaque (2) or clipped (4) option is set, and it moves
    // the string from 14 to 22. Unlike most parameters it runs left, top, right, bottom.
    if (options & 6) {
      rect = TRect{rd.I16(14), rd.I16(16), rd.I16(18), rd.I16(20)};
      at = 22;
    }
    rd.Need(at, count);
    for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(rd.U8(at + i)));
    const uint32_t dxAt = at + ((count + 1) & ~1u);
    // The advances are optional and taken only when the record has room for all of them. Otherwise
    // the list stays empty, and no partial list is passed on.
    if (rd.Fits(dxAt, uint64_t(count) * 2))
      for (uint32_t i = 0; i < count; ++i) advances.push_back(rd.I16(dxAt + 2 * i));
  }
  // With this flag the text starts at the current position, and the point read from the record is
  // ignored.
  if (FDc.TextAlign & TA_UPDATECP) {
    x = FDc.CurX;
    y = FDc.CurY;
  }
  drawText(text, x, y, options, (options & 6) ? &rect : nullptr, advances);
}

void TPlayerState::playWmf(const TRecordReader& rd) {
  const uint32_t fn = rd.GetRecord().Type;
  auto w = [&](uint32_t i) { return static_cast<double>(rd.I16(6 + 2 * i)); };
  // Only the low byte names the function; the high byte is masked off here and in the comparisons
  // below.
  switch (fn & 0xFF) {
    case U_WMR_EOF: return;
    // Origins are written straight into FDc, so each of the four origin cases sets FDirty itself,
    // while extents go through their setters.
    case U_WMR_SETWINDOWORG:
      FDc.WinOrgY = w(0);
      FDc.WinOrgX = w(1);
      FDirty = true;
      return;
    case U_WMR_SETWINDOWEXT: return setWindowExt(w(1), w(0));
    case U_WMR_SETVIEWPORTORG:
      FDc.VpOrgY = w(0);
      FDc.VpOrgX = w(1);
      FDirty = true;
      return;
    case U_WMR_SETVIEWPORTEXT: return setViewportExt(w(1), w(0));
    case U_WMR_OFFSETWINDOWORG:
      FDc.WinOrgY += w(0);
      FDc.WinOrgX += w(1);
      FDirty = true;
      return;
    case U_WMR_OFFSETVIEWPORTORG:
      FDc.VpOrgY += w(0);
      FDc.VpOrgX += w(1);
      FDirty = true;
      return;
    case U_WMR_SCALEWINDOWEXT:
    case U_WMR_SCALEVIEWPORTEXT: {
      const double yd = w(0), yn = w(1), xd = w(2), xn = w(3);
      // Both divisors are tested before either axis is scaled, so a bad record leaves the extents
      // whole. With xn 1 and xd 2, an extent of 1000 becomes 500.
      if (xd == 0 || yd == 0) return skip();
      if ((fn & 0xFF) == U_WMR_SCALEWINDOWEXT) return setWindowExt(FDc.WinExtX * xn / xd, FDc.WinExtY * yn / yd);
      return setViewportExt(FDc.VpExtX * xn / xd, FDc.VpExtY * yn / yd);
    }
    case U_WMR_SETMAPMODE: return setMapMode(rd.I16(6));
    case U_WMR_SETBKCOLOR: FDc.BkColor = rd.U32(6); return;
    case U_WMR_SETTEXTCOLOR: FDc.TextColor = rd.U32(6); return;
    case U_WMR_SETBKMODE: FDc.BkMode = rd.U16(6); return;
    case U_WMR_SETROP2: FDc.Rop2 = rd.U16(6); return;
    case U_WMR_SETPOLYFILLMODE: FDc.PolyFill = rd.U16(6); return;
    case U_WMR_SETTEXTALIGN: FDc.TextAlign = rd.U16(6); return;
    case U_WMR_MOVETO:
      FDc.CurY = w(0);
      FDc.CurX = w(1);
      return;
    case U_WMR_LINETO: {
      const double y = w(0), x = w(1);
      drawPolyline({map(FDc.CurX, FDc.CurY), map(x, y)}, false, false, true);
      // The current position is kept in logical units, not mapped ones, so the next line maps it
      // afresh under whatever mapping holds then.
      FDc.CurX = x;
      FDc.CurY = y;
      return;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
      const uint32_t n = rd.U16(6);
      // Checked before the reserve, so the count cannot ask for more memory than the record's own
      // points justify.
      rd.Need(8, uint64_t(n) * 4);
      TArrayOfFloatPoint pts;
      pts.reserve(n);
      for (uint32_t i = 0; i < n; ++i) pts.push_back(map(rd.I16(8 + 4 * i), rd.I16(10 + 4 * i)));
      return drawPolyline(pts, (fn & 0xFF) == U_WMR_POLYGON, true, true);
    }
    case U_WMR_POLYPOLYGON: {
      const uint32_t n = rd.U16(6);
      rd.Need(8, uint64_t(n) * 2);
      uint64_t at = 8 + uint64_t(n) * 2;
      TArrayOfArrayOfFloatPoint polys;
      // A part of no points is a lone move whose point the writer stored all the same, sizing the
      // record by the counts (Inkscape writes its paths so, and reads them back so): the point is
      // passed over, and the parts after it end where the record ends.
      bool shifted = false;
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t c = rd.U16(8 + 2 * k);
        if (c == 0) {
          shifted = true;
          at += 4;
          continue;
        }
        // With counts 0 and 4 the points start at 12 and a record sized for four points ends at
        // 28. Passing over the lone point moves at to 16, which leaves (28 - 16) / 4 = 3 points
        // for the second part.
        if (shifted) c = static_cast<uint32_t>(std::min<uint64_t>(c, at < rd.Size() ? (rd.Size() - at) / 4 : 0));
        rd.Need(at, uint64_t(c) * 4);
        TArrayOfFloatPoint poly;
        poly.reserve(c);
        for (uint32_t i = 0; i < c; ++i)
          poly.push_back(map(rd.I16(static_cast<uint32_t>(at + 4 * i)), rd.I16(static_cast<uint32_t>(at + 4 * i + 2))));
        at += uint64_t(c) * 4;
        polys.push_back(std::move(poly));
      }
      // All parts go to one fill call so that the fill rule sees them together and inner parts can
      // cut holes; mode 2 is the winding rule. The stroke comes second so that the outline lies
      // over the fill.
      fill(polys, FDc.Brush, FDc.PolyFill == 2);
      stroke(polys, true);
      return;
    }
    case U_WMR_RECTANGLE:
    case U_WMR_ELLIPSE: {
      const double b = w(0), r = w(1), t = w(2), l = w(3);
      return drawPolyline((fn & 0xFF) == U_WMR_RECTANGLE ? rectPoints(l, t, r, b) : ellipsePoints(l, t, r, b), true,
                          true, true);
    }
    case U_WMR_ROUNDRECT: {
      const double h = w(0), wd = w(1), b = w(2), r = w(3), t = w(4), l = w(5);
      return drawPolyline(roundRectPoints(l, t, r, b, wd, h), true, true, true);
    }
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
      const double ye = w(0), xe = w(1), ys = w(2), xs = w(3), b = w(4), r = w(5), t = w(6), l = w(7);
      // An arc is 0, a chord 1 and a pie 2; the arc alone is left open.
      const int kind = (fn & 0xFF) == U_WMR_CHORD ? 1 : (fn & 0xFF) == U_WMR_PIE ? 2 : 0;
      return drawPolyline(arcPoints(l, t, r, b, xs, ys, xe, ye, kind, false), kind != 0, kind != 0, true);
    }
    case U_WMR_SETPIXEL: {
      const double y = w(2), x = w(3);
      const TFloatPoint p = map(x, y);
      TGdiBrush b;
      b.Color = rd.U32(6);
      // The mapped point is widened to the one target pixel that holds it, whatever the scale:
      // (10.7, 3.2) fills 10 to 11 by 3 to 4. The local brush leaves the selected one untouched.
      const float px = std::floor(p.X), py = std::floor(p.Y);
      fill({{{px, py}, {px + 1, py}, {px + 1, py + 1}, {px, py + 1}}}, b, false);
      return;
    }
    case U_WMR_PATBLT: {
      const uint32_t rop = rd.U32(6);
      return patBlt(w(5), w(4), w(3), w(2), rop);
    }
    case U_WMR_EXCLUDECLIPRECT:
    case U_WMR_INTERSECTCLIPRECT:
      return clipRect(w(3), w(2), w(1), w(0), (fn & 0xFF) == U_WMR_EXCLUDECLIPRECT);
    case U_WMR_SAVEDC: return saveDc();
    // The word is read as signed because a negative number counts back from the latest save.
    case U_WMR_RESTOREDC: return restoreDc(static_cast<int32_t>(w(0)));
    case U_WMR_SELECTOBJECT: return selectObject(rd.U16(6));
    case U_WMR_DELETEOBJECT: return deleteObject(rd.U16(6));
    case U_WMR_CREATEPENINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U16(6);
      o.PenValue.Width = rd.I16(8);
      o.PenValue.Color = rd.U32(12);
      // Create records carry no slot number; later select and delete records refer to the slot
      // taken here.
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      o.BrushValue.Style = rd.U16(6);
      o.BrushValue.Color = rd.U32(8);
      o.BrushValue.Hatch = rd.U16(12);
      // Any other style would need data this record does not hold, so the brush falls back to its
      // plain colour.
      if (o.BrushValue.Style != BS_SOLID && o.BrushValue.Style != BS_NULL && o.BrushValue.Style != BS_HATCHED)
        o.BrushValue.Style = BS_SOLID;
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_DIBCREATEPATTERNBRUSH: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      const uint32_t usage = rd.U16(8);
      std::shared_ptr<TBitmap32> bitmap = wmfDib(rd, 10, usage);
      // If wmfDib returns null, a solid black brush still takes the slot, so later numbers hold.
      // The style must be chosen before the bitmap is moved from.
      o.BrushValue.Style = bitmap ? BS_DIBPATTERNPT : BS_SOLID;
      o.BrushValue.Color = 0;
      o.BrushValue.Pattern = std::move(bitmap);
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_CREATEFONTINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Font;
      TGdiFont& f = o.FontValue;
      f.Height = rd.I16(6);
      f.Width = rd.I16(8);
      f.Escapement = rd.I16(10);
      f.Weight = rd.I16(14);
      f.Italic = rd.U8(16) != 0;
      f.Underline = rd.U8(17) != 0;
      f.StrikeOut = rd.U8(18) != 0;
      // The face name ends at a zero byte, after 32 bytes or with the record, whichever comes
      // first.
      for (uint32_t i = 24; i < rd.Size() && i < 24 + 32; ++i) {
        const uint8_t c = rd.U8(i);
        if (c == 0) break;
        f.FaceName.push_back(c);
      }
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    // Palette object: start, count, then the entries.
    case U_WMR_CREATEPALETTE: return setPaletteEntries(wmfFreeSlot(), rd, 10, 0, rd.U16(8), true);
    case U_WMR_SETPALENTRIES: {
      // Without this test a null selection could match an object that holds no palette, and the
      // entries would go to the wrong slot.
      if (FDc.SelectedPalette == nullptr) return skip();
      // The record changes the palette selected now.
      for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i].PaletteValue == FDc.SelectedPalette)
          return setPaletteEntries(static_cast<uint32_t>(i), rd, 10, rd.U16(6), rd.U16(8), false);
      // Reached when the selected palette is not among the stored objects.
      return skip();
    }
    case U_WMR_SELECTPALETTE: return selectPalette(rd.U16(6));
    case U_WMR_CREATEPATTERNBRUSH:
    case U_WMR_CREATEREGION: {
      // Held so that the numbering of later objects stays right; drawn with as nothing.
      GdiObject o;
      o.Type = GdiObject::Other;
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_TEXTOUT: return wmfText(rd, false);
    case U_WMR_EXTTEXTOUT: return wmfText(rd, true);
    case U_WMR_DIBBITBLT:
    case U_WMR_DIBSTRETCHBLT:
    case U_WMR_STRETCHDIB:
      return wmfBlit(rd, fn);
    // These are accepted with no effect on the drawing, and unlike unknown records they do not go
    // through skip().
    case U_WMR_SETSTRETCHBLTMODE:
    case U_WMR_SETMAPPERFLAGS:
    case U_WMR_REALIZEPALETTE:
    case U_WMR_ESCAPE:
      return;
    default: return skip();
  }
}

}  // namespace vistrel::metafile
