/*
 * Caches fonts by name and style, and their glyphs as polygons flattened from face outlines at a
 * height of 1000 units. FontByNameAndStyle finds or adds a font and counts the reference;
 * GlyphByChar then opens the face when needed, loads the glyph and keeps it for the next call.
 * RemoveFontReference only lowers the count, and RemoveUnusedFonts does the deleting, which
 * SaveToStream triggers first. Saved fonts carry their cached glyphs, so a loaded font can supply
 * those without opening a face. Loading builds everything aside and takes it over only once every
 * record has been read.
 */
#include "shapes/text/dtpFontManager.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include "docengine/model/dtpShapeDocument.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {
namespace {

constexpr char cCorruptFontFile[] = "Font file is corrupt or incorrect";
constexpr uint16_t cFntVersion = 0x0100;
// Fixed part of a font record after its name: style, ascent, descent, references, glyph count.
constexpr int64_t cFontRecordTail = 1 + 4 + 4 + 4 + 4;
// A glyph record without outline: character, six metrics, the outline flag.
constexpr int64_t cGlyphRecordSize = 2 + 6 * 4 + 1;

TFixedPoint mid(TFixedPoint a, TFixedPoint b) {
  // Halves of the sums in 64 bits: two 16.16 coordinates may add up beyond 32 bits.
  return TFixedPoint{static_cast<TFixed>((int64_t{a.X} + b.X) / 2), static_cast<TFixed>((int64_t{a.Y} + b.Y) / 2)};
}

int64_t manhattan(TFixedPoint a, TFixedPoint b) {
  return std::llabs(int64_t{a.X} - b.X) + std::llabs(int64_t{a.Y} - b.Y);
}

void addPoint(TPolygon32Ex& poly, TFixedPoint p) { poly.Add(p); }

// Cubic pieces are split at their middle like the quadratic ones, until both halves' control
// polygons are short; the points added are the halves' control points.
void addCubicCurve(TPolygon32Ex& poly, TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, TFixedPoint p3, int depth) {
  // The control polygon is never shorter than the curve, so a short one means the piece is small
  // enough to be replaced by these points. Depth 16 ends the halving when points lie far apart.
  const int64_t length = manhattan(p0, p1) + manhattan(p1, p2) + manhattan(p2, p3);
  if (length <= cOutlineFlatness || depth >= 16) {
    addPoint(poly, p1);
    addPoint(poly, p2);
    addPoint(poly, p3);
    return;
  }
  // Halving by repeated midpoints: for (0,0), (0,8), (8,8), (8,0) a is (0,4), b (4,8), c (8,4), ab
  // (2,6), bc (6,6) and m (4,6), the point on the curve where the halves meet.
  const TFixedPoint a = mid(p0, p1);
  const TFixedPoint b = mid(p1, p2);
  const TFixedPoint c = mid(p2, p3);
  const TFixedPoint ab = mid(a, b);
  const TFixedPoint bc = mid(b, c);
  const TFixedPoint m = mid(ab, bc);
  addCubicCurve(poly, p0, a, ab, m, depth + 1);
  addCubicCurve(poly, m, bc, c, p3, depth + 1);
}

// Appends the curve without its start p0, which the caller must already have added; adding it here
// would store every joint between pieces twice.
void addQuadratic(TPolygon32Ex& poly, TFixedPoint p0, TFixedPoint p1, TFixedPoint p2, int depth) {
  if (p0 == p1 || p1 == p2) {
    addPoint(poly, p1);
    addPoint(poly, p2);
    return;
  }
  // For (0,0), (4,8), (8,0) this gives a (2,4), b (6,4) and m (4,4); the halves are p0, a, m and
  // m, b, p2. Each is tested on its own, so a flat half stops while the other goes on.
  const TFixedPoint a = mid(p0, p1);
  const TFixedPoint b = mid(p1, p2);
  const TFixedPoint m = mid(a, b);
  // Depth guards against damaged outlines whose points lie far apart; real glyphs stop long before.
  if (manhattan(p0, a) + manhattan(a, m) > cOutlineFlatness && depth < 24) {
    addQuadratic(poly, p0, a, m, depth + 1);
  } else {
    addPoint(poly, a);
    addPoint(poly, m);
  }
  if (manhattan(m, b) + manhattan(b, p2) > cOutlineFlatness && depth < 24) {
    addQuadratic(poly, m, b, p2, depth + 1);
    return;
  }
  addPoint(poly, b);
  addPoint(poly, p2);
}

// Bytes still to read in S.
int64_t bytesLeft(rtl::TStream& S) { return S.GetSize() - S.GetPosition(); }

void need(rtl::TStream& S, int64_t count) {
  if (count < 0 || bytesLeft(S) < count) throw EdtpFontError(cCorruptFontFile);
}

uint32_t readLE32(const uint8_t* b) {
  // Each byte is widened before the shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t readUInt16(rtl::TStream& S) {
  uint8_t b[2];
  S.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void writeUInt16(rtl::TStream& S, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
  S.WriteBuffer(b, 2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Glyphs

TdtpGlyph::TdtpGlyph(TdtpFont* AParent) : FParent(AParent) {}

// Sums the cross products of neighbouring points, twice the signed area, over all contours. With Y
// pointing down, the square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, which is
// clockwise. Contours of fewer than three points enclose nothing and are skipped; a sum of zero
// leaves the direction unset.
TdtpWindingDirectionType TdtpGlyph::DetectWindingDirection() const {
  if (!FPolygon) return TdtpWindingDirectionType::wdNotSet;
  int64_t area = 0;
  for (const TArrayOfFixedPoint& contour : FPolygon->GetPoints()) {
    const size_t n = contour.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; ++i) {
      const TFixedPoint& p = contour[i];
      const TFixedPoint& q = contour[(i + 1) % n];
      // Products of 16.16 values need the full 64 bits; the sum wraps like the original's.
      area = static_cast<int64_t>(static_cast<uint64_t>(area) +
                                  static_cast<uint64_t>(int64_t{p.X} * q.Y - int64_t{q.X} * p.Y));
    }
  }
  if (area > 0) return TdtpWindingDirectionType::wdClockwise;
  if (area < 0) return TdtpWindingDirectionType::wdCounterClockwise;
  return TdtpWindingDirectionType::wdNotSet;
}

int32_t TdtpGlyphList::DoCompare(const TdtpGlyph* item1, const TdtpGlyph* item2) const {
  const uint16_t a = item1->GetChar();
  const uint16_t b = item2->GetChar();
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Binary search, right only while the list is in the ascending character order of DoCompare. Null
// tells TdtpFont::GlyphByChar to load the glyph.
TdtpGlyph* TdtpGlyphList::GlyphByChar(char16_t AChar) const {
  int32_t lo = 0;
  int32_t hi = Count() - 1;
  while (lo <= hi) {
    const int32_t m = lo + (hi - lo) / 2;
    const char16_t c = Items(m)->GetChar();
    if (c < AChar)
      lo = m + 1;
    else if (c > AChar)
      hi = m - 1;
    else
      return Items(m);
  }
  return nullptr;
}

void AddQuadraticCurve(TPolygon32Ex& APoly, TFixedPoint P0, TFixedPoint P1, TFixedPoint P2) {
  addQuadratic(APoly, P0, P1, P2, 0);
}

// Writes each contour as a closed polygon. APoly must hold at least one contour, and the first
// outline contour goes into its last one, which should therefore be empty: Y is negated for
// everything from there on.
void ParseGlyphOutline(const fonts::TGlyphOutline& outline, TPolygon32Ex& APoly) {
  bool first = true;
  const size_t firstContour = APoly.GetPoints().size() - 1;
  for (const fonts::TOutlineContour& contour : outline) {
    if (!first) APoly.Newline();
    first = false;
    TFixedPoint p = contour.Start;
    APoly.Add(p);
    for (const fonts::TOutlineCurve& curve : contour.Curves) {
      const auto& pts = curve.Points;
      switch (curve.Kind) {
        case fonts::TCurveKind::Line:
          for (const TFixedPoint& q : pts) {
            if (!(q == APoly.GetPoints().back().back())) APoly.Add(q);
            p = q;
          }
          break;
        case fonts::TCurveKind::QSpline: {
          if (pts.size() < 2) break;
          TFixedPoint s = p;
          for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const TFixedPoint b = pts[i];
            // Between two control points the curve passes through their middle, which is not
            // stored. For three points the pieces end at mid(pts[0], pts[1]) and then at pts[2]
            // itself.
            const TFixedPoint e = i + 2 == pts.size() ? pts[i + 1] : mid(pts[i], pts[i + 1]);
            addQuadratic(APoly, s, b, e, 0);
            s = e;
          }
          p = s;
          break;
        }
        case fonts::TCurveKind::CSpline:
          // Points come in threes, two controls and an end; an incomplete rest is ignored.
          for (size_t i = 0; i + 2 < pts.size(); i += 3) {
            addCubicCurve(APoly, p, pts[i], pts[i + 1], pts[i + 2], 0);
            p = pts[i + 2];
          }
          break;
      }
    }
    if (!(APoly.GetPoints().back().back() == contour.Start)) APoly.Add(contour.Start);
  }
  // Turn Y down for the contours just added.
  TArrayOfArrayOfFixedPoint points = APoly.GetPoints();
  // Contours that were finished in APoly before this call keep their Y; negating them again would
  // turn them upside down.
  for (size_t c = firstContour; c < points.size(); ++c)
    for (TFixedPoint& q : points[c]) q.Y = -q.Y;
  APoly.SetPoints(points);
}

// ---------------------------------------------------------------------------------------------
// Fonts

TdtpFont::TdtpFont(TdtpFontManager* AParent) : FParent(AParent) {}

TdtpFont::~TdtpFont() = default;

// Ascent and descent are thousandths of the font height: 900 and 200 at height 12 give 1100 * 12 /
// 1000 = 13.2.
double TdtpFont::GetLineHeight(double FontHeight) const {
  return (static_cast<double>(FAscent) + FDescent) * FontHeight / 1000.0;
}

// Opens the face once; after a failure FHandle stays empty, so a later call searches again. The
// face becomes the manager's current one even when it was already open.
void TdtpFont::CreateHandle() {
  if (!FHandle) {
    try {
      FHandle = fonts::TFontFace::Find(FName, FStyle);
    } catch (const fonts::EFontError&) {
      throw EdtpFontError(rtl::Format("Unable to create font with name \"%s\"", FName.c_str()));
    }
    // An embedded font drawn with a stand-in face keeps its own line metrics, so that its texts
    // keep their layout.
    if (!FFromStream || FHandle->GetMatch().Exact) {
      FAscent = FHandle->CellAscent(1000);
      FDescent = FHandle->CellDescent(1000);
    }
  }
  if (FParent) FParent->SelectFont(FHandle);
}

void TdtpFont::LoadGlyph(TdtpGlyph& AGlyph) {
  const fonts::TGlyphMetrics m = FHandle->GetGlyphMetrics(AGlyph.GetChar(), 1000);
  AGlyph.SetIncX(m.IncX);
  AGlyph.SetIncY(m.IncY);
  AGlyph.SetBlackboxLeft(m.BlackBoxLeft);
  AGlyph.SetBlackboxTop(m.BlackBoxTop);
  AGlyph.SetBlackboxWidth(m.BlackBoxWidth);
  AGlyph.SetBlackboxHeight(m.BlackBoxHeight);
  const fonts::TGlyphOutline outline = FHandle->GetGlyphOutline(AGlyph.GetChar(), 1000);
  // A character without an outline, such as a space, keeps its metrics and gets no polygon.
  if (outline.empty()) return;
  auto poly = std::make_unique<TPolygon32Ex>();
  ParseGlyphOutline(outline, *poly);
  AGlyph.SetPolygon(std::move(poly));
}

// The face is opened only for a character not in the cache, so glyphs read from a stream are used
// without one. The new glyph is stored even when blank, and later calls return that blank glyph
// without trying the face again.
TdtpGlyph* TdtpFont::GlyphByChar(char16_t AChar) {
  if (TdtpGlyph* g = FGlyphs.GlyphByChar(AChar)) return g;
  auto glyph = std::make_unique<TdtpGlyph>(this);
  glyph->SetChar(AChar);
  // Without any face the glyph stays blank: it neither advances nor draws, and nothing fails.
  try {
    CreateHandle();
  } catch (const EdtpFontError&) {
  }
  if (FHandle) LoadGlyph(*glyph);
  TdtpGlyph* result = glyph.get();
  FGlyphs.Add(glyph.release());
  return result;
}

// The order and widths of these fields are the file format and must match LoadFromStream field by
// field. Only glyphs requested or loaded so far are written.
void TdtpFont::SaveToStream(rtl::TStream& S) const {
  S.WriteInt32(static_cast<int32_t>(FName.size()));
  S.WriteString(FName);
  S.WriteByte(FStyle);
  S.WriteInt32(FAscent);
  S.WriteInt32(FDescent);
  S.WriteInt32(FReferenceCount);
  S.WriteUInt32(static_cast<uint32_t>(FGlyphs.Count()));
  for (int32_t i = 0; i < FGlyphs.Count(); ++i) {
    const TdtpGlyph& g = *FGlyphs.Items(i);
    writeUInt16(S, g.GetChar());
    S.WriteInt32(g.GetIncX());
    S.WriteInt32(g.GetIncY());
    S.WriteInt32(g.GetBlackboxLeft());
    S.WriteInt32(g.GetBlackboxTop());
    S.WriteInt32(g.GetBlackboxWidth());
    S.WriteInt32(g.GetBlackboxHeight());
    const TPolygon32Ex* poly = g.GetPolygon();
    S.WriteByte(poly ? 1 : 0);
    if (!poly) continue;
    const auto& contours = poly->GetPoints();
    S.WriteUInt32(static_cast<uint32_t>(contours.size()));
    for (const auto& contour : contours) {
      S.WriteUInt32(static_cast<uint32_t>(contour.size()));
      for (const TFixedPoint& p : contour) {
        S.WriteInt32(p.X);
        S.WriteInt32(p.Y);
      }
    }
  }
}

void TdtpFont::LoadFromStream(rtl::TStream& S) {
  need(S, 4);
  const int32_t nameLength = S.ReadInt32();
  std::string name;
  if (nameLength > 0) {
    need(S, nameLength);
    name.resize(static_cast<size_t>(nameLength));
    S.ReadBuffer(name.data(), nameLength);
  }
  need(S, cFontRecordTail);
  const uint8_t style = S.ReadByte();
  const int32_t ascent = S.ReadInt32();
  const int32_t descent = S.ReadInt32();
  S.ReadInt32();  // the reference count as it was when written; only shapes give references
  const uint32_t glyphCount = S.ReadUInt32();
  // Dividing the bytes left rejects a huge count before the loop starts: 100 bytes left allow 100
  // / 27 = 3 glyphs.
  if (glyphCount > static_cast<uint64_t>(bytesLeft(S)) / cGlyphRecordSize) throw EdtpFontError(cCorruptFontFile);
  TdtpGlyphList glyphs;
  std::vector<uint8_t> points;
  for (uint32_t i = 0; i < glyphCount; ++i) {
    need(S, cGlyphRecordSize);
    auto glyph = std::make_unique<TdtpGlyph>(this);
    glyph->SetChar(static_cast<char16_t>(readUInt16(S)));
    glyph->SetIncX(S.ReadInt32());
    glyph->SetIncY(S.ReadInt32());
    glyph->SetBlackboxLeft(S.ReadInt32());
    glyph->SetBlackboxTop(S.ReadInt32());
    glyph->SetBlackboxWidth(S.ReadInt32());
    glyph->SetBlackboxHeight(S.ReadInt32());
    if (S.ReadByte() != 0) {
      need(S, 4);
      const uint32_t contourCount = S.ReadUInt32();
      // Each contour takes at least its 4-byte point count, and each point below takes 8 bytes, so
      // a damaged count cannot ask for memory out of proportion to the stream.
      if (contourCount > static_cast<uint64_t>(bytesLeft(S)) / 4) throw EdtpFontError(cCorruptFontFile);
      TArrayOfArrayOfFixedPoint contours(contourCount);
      for (auto& contour : contours) {
        need(S, 4);
        const uint32_t pointCount = S.ReadUInt32();
        if (pointCount > static_cast<uint64_t>(bytesLeft(S)) / 8) throw EdtpFontError(cCorruptFontFile);
        // A contour's points come in one read, not two stream calls a point.
        points.resize(size_t(pointCount) * 8);
        S.ReadBuffer(points.data(), static_cast<int64_t>(points.size()));
        contour.resize(pointCount);
        const uint8_t* at = points.data();
        for (TFixedPoint& p : contour) {
          p.X = static_cast<int32_t>(readLE32(at));
          p.Y = static_cast<int32_t>(readLE32(at + 4));
          at += 8;
        }
      }
      auto poly = std::make_unique<TPolygon32Ex>();
      poly->SetPoints(contours);
      glyph->SetPolygon(std::move(poly));
    }
    // Stored in ascending order; a damaged order or a repeated character must not break the
    // binary search, so each glyph goes to its place and the later of two equal ones wins.
    glyphs.AddUnique(glyph.release(), false);
  }
  // From here on nothing more is read. References start at 0, and FFromStream keeps
  // RemoveUnusedFonts from deleting the font before shapes have claimed it.
  FName = std::move(name);
  FStyle = style;
  FAscent = ascent;
  FDescent = descent;
  FReferenceCount = 0;
  FGlyphs.Clear();
  while (glyphs.Count() > 0) FGlyphs.Append(glyphs.Extract(0));
  FFromStream = true;
}

// ---------------------------------------------------------------------------------------------
// The font manager

TdtpFontManager::TdtpFontManager() = default;

TdtpFontManager::~TdtpFontManager() { FCurrentFont.reset(); }

// Moves a reference from OldFont to the font asked for. Asking again for the name and style of
// OldFont changes no count, so a caller may repeat the call. Going from A to B takes A from 1 to 0
// and B from 0 to 1; A stays in the list until RemoveUnusedFonts.
TdtpFont* TdtpFontManager::FontByNameAndStyle(const std::string& AName, TFontStyles AStyle, TdtpFont* OldFont) {
  if (AName.empty()) return nullptr;
  if (OldFont && OldFont->FName == AName && OldFont->FStyle == AStyle) return OldFont;
  if (OldFont) --OldFont->FReferenceCount;
  for (int32_t i = 0; i < FFonts.Count(); ++i) {
    TdtpFont* f = FFonts.Items(i);
    if (f->FName == AName && f->FStyle == AStyle) {
      ++f->FReferenceCount;
      return f;
    }
  }
  TdtpFont* f = AddFont(AName, AStyle);
  f->FReferenceCount = 1;
  // A font that cannot be opened at all stays cached without face; its glyphs then come empty.
  try {
    f->CreateHandle();
  } catch (const EdtpFontError&) {
  }
  return f;
}

// Lowers the count without deleting, so the font and its glyphs can be taken up again; an unknown
// name does nothing.
void TdtpFontManager::RemoveFontReference(const std::string& AName, TFontStyles AStyle) {
  for (int32_t i = 0; i < FFonts.Count(); ++i) {
    TdtpFont* f = FFonts.Items(i);
    if (f->FName == AName && f->FStyle == AStyle) {
      --f->FReferenceCount;
      return;
    }
  }
}

TdtpFont* TdtpFontManager::AddFont(const std::string& AName, TFontStyles AStyle) {
  auto f = std::make_unique<TdtpFont>(this);
  f->FName = AName;
  f->FStyle = AStyle;
  TdtpFont* result = f.get();
  FFonts.Add(f.release());
  return result;
}

void TdtpFontManager::RemoveUnusedFonts() {
  // Runs backwards, because a deletion moves the later entries down and a forward loop would skip
  // one.
  for (int32_t i = FFonts.Count() - 1; i >= 0; --i) {
    TdtpFont* f = FFonts.Items(i);
    if (f->FReferenceCount <= 0 && !f->FFromStream) {
      if (FCurrentFont && FCurrentFont == f->FHandle) FCurrentFont.reset();
      FFonts.Delete(i);
    }
  }
}

// Ends the protection of loaded fonts: after this RemoveUnusedFonts deletes those whose count is
// still 0, so shapes must have claimed their fonts by then.
void TdtpFontManager::CountStoredFontsAsUsed() {
  for (int32_t i = 0; i < FFonts.Count(); ++i) FFonts.Items(i)->FFromStream = false;
}

// Empties the cache whatever the counts say; TdtpFont pointers handed out earlier must not be used
// afterwards.
void TdtpFontManager::ClearFontList() {
  FCurrentFont.reset();
  FFonts.Clear();
}

void TdtpFontManager::SelectFont(const HFONT& AFont) {
  if (AFont != FCurrentFont) FCurrentFont = AFont;
}

// Unreferenced fonts are dropped first and not written, so a TdtpFont pointer without a counted
// reference may be invalid after saving.
void TdtpFontManager::SaveToStream(rtl::TStream& S) {
  RemoveUnusedFonts();
  S.WriteString("FNT");
  writeUInt16(S, cFntVersion);
  S.WriteUInt32(static_cast<uint32_t>(FFonts.Count()));
  for (int32_t i = 0; i < FFonts.Count(); ++i) FFonts.Items(i)->SaveToStream(S);
}

void TdtpFontManager::LoadFromStream(rtl::TStream& S) {
  char tag[3] = {};
  if (bytesLeft(S) < 3) throw EdtpFontError(cCorruptFontFile);
  S.ReadBuffer(tag, 3);
  if (tag[0] != 'F' || tag[1] != 'N' || tag[2] != 'T') throw EdtpFontError(cCorruptFontFile);
  need(S, 2);
  if (readUInt16(S) != cFntVersion) throw EdtpFontError("Font file has unknown version");
  need(S, 4);
  const uint32_t count = S.ReadUInt32();
  // The smallest font record: name length and the fixed tail.
  if (count > static_cast<uint64_t>(bytesLeft(S)) / (4 + cFontRecordTail)) throw EdtpFontError(cCorruptFontFile);
  // All or nothing: a damaged record leaves the cache as it was.
  TdtpFontList read;
  for (uint32_t i = 0; i < count; ++i) {
    auto f = std::make_unique<TdtpFont>(this);
    f->LoadFromStream(S);
    read.Add(f.release());
  }
  while (read.Count() > 0) FFonts.Add(read.Extract(0));
}

// Null without a document and also for one whose font store is of another class, so callers must
// test the result.
TdtpFontManager* FontManagerOf(IdtpShapeDocument* document) {
  if (!document) return nullptr;
  return dynamic_cast<TdtpFontManager*>(document->GetFontManager());
}

// Registers the factory that creates a font store as a TdtpFontManager, so code that creates
// stores needs to know only TdtpFontStore.
void RegisterFontManagerUnit() {
  RegisterFontStoreClass([]() -> std::unique_ptr<TdtpFontStore> { return std::make_unique<TdtpFontManager>(); });
}

}  // namespace vistrel
