/*
 * Finds fonts through fontconfig, opens and measures them with FreeType, and draws text into
 * 32-bit bitmaps. A TFont takes its face from TFontFace::Find, turns the requested height into an
 * em size, and walks the text with a pen, taking glyphs from the face. A face that lacks a
 * character passes the request to a borrowed face that has it. Rendered glyphs and hinted advances
 * go into one cache shared by the process. The FreeType library, the faces and that cache are
 * shared state, so code that touches them must hold engineLock.
 */
#include "platform/fonts/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/gr32/GR32Blend.h"
#include "platform/rtl/CpuFeatures.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows1252.h"

namespace vistrel::fonts {
namespace {

// Fonts that the designs name but Debian installs outside fontconfig's folders (Wine's Tahoma).
constexpr const char* cExtraFontDirs[] = {"/usr/share/wine/fonts"};

// One lock for FreeType, fontconfig and the glyph cache. It is recursive because the locked
// methods call one another: Find holds it while calling MatchFont and OpenFile, and
// GetGlyphMetrics holds it while calling FaceFor.
std::recursive_mutex& engineLock() {
  static std::recursive_mutex lock;
  return lock;
}

// The first serial is 1 and none is given twice. OpenFile already holds the lock when it creates
// an Impl, so this takes it a second time.
uint64_t nextFaceSerial() {
  static uint64_t last = 0;
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  return ++last;
}

// 26.6 pixels, as the face is sized for an em of emPixels.
FT_F26Dot6 sizeOf(double emPixels) {
  // 0 marks a size that cannot be used, and setPixels refuses it. Finite sizes are held between
  // 1/64 pixel and 1e9 pixels, so zero and negative sizes become 1 and the conversion stays within
  // a 64-bit integer. An em of 12.5 pixels gives 800.
  if (!std::isfinite(emPixels)) return 0;
  return static_cast<FT_F26Dot6>(std::max(1.0, std::nearbyint(std::min(emPixels, 1e9) * 64.0)));
}

// Rendered glyphs and hinted advances by face, size, glyph and hinting, shared by every font: a
// paint draws the same few glyphs again and again, and hinting is most of their cost. Held to
// cMaxBytes; when full it starts again, so a cached glyph is never stale, only gone.
class TGlyphCache {
 public:
  // 32 MiB, measured by the estimate in Add.
  static constexpr size_t cMaxBytes = size_t{32} << 20;
  struct TKey {
    uint64_t Face;
    FT_F26Dot6 Size;
    char32_t C;
    int Kind;  // 0 unhinted, 1 hinted bitmap, 2 hinted advance
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    // The character is shifted by two bits to make room for Kind, whose values 0 to 2 fit there,
    // so the two never overlap before mixing.
    size_t operator()(const TKey& k) const {
      uint64_t h = k.Face * 0x9E3779B97F4A7C15ull;
      h ^= uint64_t(k.Size) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
      h ^= (uint64_t(k.C) << 2 | uint64_t(k.Kind)) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
      return size_t(h);
    }
  };
  // Kinds 0 and 1 fill Glyph; kind 2 fills only Advance and leaves Glyph null.
  struct TEntry {
    std::shared_ptr<const TGlyphBitmap> Glyph;
    int32_t Advance = 0;
  };
  // The pointer holds until an Add empties the map, so callers copy what they need from it before
  // anything else is added.
  const TEntry* Find(const TKey& key) const {
    auto it = FMap.find(key);
    return it == FMap.end() ? nullptr : &it->second;
  }
  // Call it only after Find has missed for the key, under the same hold of the lock: replacing an
  // entry would count its cost a second time. The reference returned is good until the next Add.
  const TEntry& Add(const TKey& key, TEntry entry) {
    // An estimate, not the allocator's figure. A glyph of 10 by 12 pixels adds 120 bytes of
    // coverage to the fixed part.
    const size_t cost = sizeof(TEntry) + sizeof(TKey) + 32 + (entry.Glyph ? entry.Glyph->Coverage.size() + sizeof(TGlyphBitmap) : 0);
    if (FBytes + cost > cMaxBytes) {
      // Only the cache's share of each glyph is dropped. Bitmaps that a TFont or another caller
      // still holds through a shared_ptr live on.
      FMap.clear();
      FBytes = 0;
    }
    FBytes += cost;
    return FMap.insert_or_assign(key, std::move(entry)).first->second;
  }
  size_t GetBytes() const { return FBytes; }

 private:
  std::unordered_map<TKey, TEntry, THash> FMap;
  size_t FBytes = 0;
};

TGlyphCache& glyphCache() {
  static TGlyphCache cache;
  return cache;
}

// Started once, at first use. A failed start is remembered as null, and OpenFile then throws for
// each file.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Loads the system's configuration once and adds the extra folders to it. Null when fontconfig
// cannot load; MatchFont throws then, and findFaceWith finds nothing.
FcConfig* fontConfig() {
  static FcConfig* config = [] {
    FcConfig* c = FcInitLoadConfigAndFonts();
    if (!c) return c;
    std::error_code ec;
    for (const char* dir : cExtraFontDirs) {
      // With the error code given, a folder that does not exist yields an empty range instead of
      // an exception, so a system without it simply gets no extra fonts.
      for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string path = entry.path().string();
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (ext == ".ttf" || ext == ".otf")
          FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(path.c_str()));
      }
    }
    // Freed at exit, so that leak checkers see only what is really lost.
    std::atexit([] { FcConfigDestroy(fontConfig()); });
    return c;
  }();
  return config;
}

// The unsigned char parameter matters: tolower is undefined for the negative values that bytes
// above 127 would have as plain char.
std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// Rounds to nearest, halves to even.
int32_t roundInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

std::string unableToCreate(const std::string& name) {
  return rtl::Format("Unable to create font with name \"%s\"", name.c_str());
}

}  // namespace

// Asks fontconfig for the nearest installed font. An unknown family still gets an answer, so
// callers learn from Exact whether they got what they asked for. It throws EFontError only when
// there is no configuration or no file comes back.
TFontMatch MatchFont(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  FcConfig* config = fontConfig();
  if (!config) throw EFontError("No font is installed");
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // A preference in the match, not a guarantee, which is why OpenFile checks again that the face
  // is scalable.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before the match: the first applies the configuration's aliases
  // to the family list, the second fills in the properties left unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, pattern, &result);
  TFontMatch match;
  if (found) {
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int index = 0;
    // The strings belong to the found pattern, so they are copied into match before that pattern
    // is destroyed.
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) match.File = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) match.Index = index;
    if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch) match.Family = reinterpret_cast<char*>(name);
    // Exact: the family itself, or a stand-in the configuration binds strongly to it (the
    // metric-compatible aliases), as opposed to the weak generic fallbacks that follow.
    const std::string want = lowerAscii(family);
    // Collects the leading families of the substituted pattern, in lower case, up to the first
    // weakly bound one. If the configuration binds Liberation Sans to Arial as an equal, a request
    // for Arial gives "arial" and "liberation sans", and a match on either counts as exact.
    std::vector<std::string> offered;
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
      if (binding == FcValueBindingWeak) break;
      if (value.type == FcTypeString) offered.push_back(lowerAscii(reinterpret_cast<const char*>(value.u.s)));
    }
    // An empty family never counts as exact, nor does a request that substitution has pushed from
    // the front of the list.
    const bool asked = !want.empty() && !offered.empty() && offered.front() == want;
    // A font can carry several family names, in different languages for instance, so each is tried
    // until one is among those offered.
    for (int j = 0; asked && !match.Exact && FcPatternGetString(found, FC_FAMILY, j, &name) == FcResultMatch; ++j)
      match.Exact = std::find(offered.begin(), offered.end(), lowerAscii(reinterpret_cast<char*>(name))) != offered.end();
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  if (match.File.empty()) throw EFontError("No font is installed");
  return match;
}

// The FreeType side of a face, which it owns and closes. Its methods take no lock themselves: the
// caller must hold engineLock, because they use the face's single glyph slot and its current size.
struct TFontFace::Impl {
  FT_Face Face = nullptr;
  // Names the face in the glyph cache for the life of the process, as an address would not.
  uint64_t Serial = nextFaceSerial();
  // The size the face is set to, in 26.6 pixels; 0 while none is set.
  FT_F26Dot6 Size = 0;
  // Faces lent for characters this one lacks; nil: none has it.
  std::unordered_map<char32_t, std::shared_ptr<TFontFace>> Fallbacks;
  // The face has no Unicode map, only a symbol one (Wingdings): its glyphs stand at U+F000 + the
  // single-byte code.
  bool SymbolMap = false;
  ~Impl() {
    if (Face) FT_Done_Face(Face);
  }

  // Loads c without scaling or hinting; false when FreeType refuses it.
  // The glyph of c; a symbol face is asked by the Windows-1252 byte of c, as the system draws
  // text in such a face.
  FT_UInt glyphIndex(char32_t c) const {
    // Returns 0, FreeType's missing glyph, when the face lacks c. In a symbol face "A" is byte
    // 0x41 and is looked up at U+F041 first, then at 0x41 itself; a character already in U+F000 to
    // U+F0FF is asked for directly.
    if (!SymbolMap || (c >= 0xF000 && c <= 0xF0FF)) return FT_Get_Char_Index(Face, c);
    const std::optional<uint8_t> code = rtl::UnicodeToWindows1252(c);
    // Characters outside Windows-1252 and control codes have no place in a symbol face.
    if (!code || *code < 0x20) return 0;
    if (const FT_UInt index = FT_Get_Char_Index(Face, 0xF000u + *code)) return index;
    return FT_Get_Char_Index(Face, *code);
  }

  // Leaves the glyph in the face's slot in font units, where the next load overwrites it. A
  // character the face lacks loads glyph 0, the missing-glyph shape, and still counts as success.
  bool loadUnscaled(char32_t c) const {
    const FT_UInt index = glyphIndex(c);
    return FT_Load_Glyph(Face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
  }
  // Must succeed before a hinted or rendered load. The size is recorded only after FreeType
  // accepts it, so a refused size is tried again next time and the face is not taken to be at a
  // size it never reached.
  bool setPixels(double emPixels) {
    const FT_F26Dot6 size = sizeOf(emPixels);
    if (size == 0) return false;
    if (size == Size) return true;
    // At 72 dots per inch a point is a pixel, so the 26.6 value goes in as it is. A width of 0
    // means the same as the height.
    if (FT_Set_Char_Size(Face, 0, size, 72, 72) != 0) return false;
    Size = size;
    return true;
  }
};

// Reads the face's metrics in font units and fills the gaps, so that later divisions by UnitsPerEm
// and by the cell height never meet a zero.
TFontFace::TFontFace(std::string requested, TFontMatch match, std::unique_ptr<Impl> impl)
    : FRequested(std::move(requested)), FMatch(std::move(match)), FImpl(std::move(impl)) {
  FT_Face face = FImpl->Face;
  FMetrics.UnitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  FMetrics.UnderlinePosition = face->underline_position;
  FMetrics.UnderlineThickness = face->underline_thickness;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. Without usable Windows metrics the
  // general ascender and descender serve instead; the descender is normally negative below the
  // baseline, so its sign is turned.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    FMetrics.WinAscent = os2->usWinAscent;
    FMetrics.WinDescent = os2->usWinDescent;
    FMetrics.StrikeoutPosition = os2->yStrikeoutPosition;
    FMetrics.StrikeoutSize = os2->yStrikeoutSize;
    FMetrics.AvgCharWidth = os2->xAvgCharWidth;
  } else {
    FMetrics.WinAscent = face->ascender;
    FMetrics.WinDescent = -face->descender;
  }
  // TFont divides by this sum. A face with 1000 units per em and no usable heights gets 800 above
  // the baseline and 200 below.
  if (FMetrics.WinAscent + FMetrics.WinDescent <= 0) {
    FMetrics.WinAscent = FMetrics.UnitsPerEm * 4 / 5;
    FMetrics.WinDescent = FMetrics.UnitsPerEm / 5;
  }
  if (FMetrics.StrikeoutSize <= 0) {
    FMetrics.StrikeoutPosition = FMetrics.WinAscent * 3 / 10;
    FMetrics.StrikeoutSize = std::max(1, FMetrics.UnitsPerEm / 20);
  }
  if (FMetrics.UnderlineThickness <= 0) FMetrics.UnderlineThickness = std::max(1, FMetrics.UnitsPerEm / 20);
  if (FMetrics.AvgCharWidth <= 0) FMetrics.AvgCharWidth = std::max(1, FMetrics.UnitsPerEm / 2);
}

TFontFace::~TFontFace() = default;

// Opens a new face at each call, with its own serial and so its own cache entries; sharing is left
// to Find and findFaceWith. Throws EFontError when the file cannot be read or is not scalable.
std::shared_ptr<TFontFace> TFontFace::OpenFile(const std::string& file, int32_t index) {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  FT_Library lib = library();
  auto impl = std::make_unique<Impl>();
  if (!lib || FT_New_Face(lib, file.c_str(), index, &impl->Face) != 0) {
    // Keeps the destructor from closing a face that was never opened.
    impl->Face = nullptr;
    throw EFontError(unableToCreate(file));
  }
  if (!FT_IS_SCALABLE(impl->Face)) throw EFontError(unableToCreate(file));
  // The symbol map is tried only when there is no Unicode one, so SymbolMap stays false for
  // ordinary fonts.
  if (FT_Select_Charmap(impl->Face, FT_ENCODING_UNICODE) != 0)
    impl->SymbolMap = FT_Select_Charmap(impl->Face, FT_ENCODING_MS_SYMBOL) == 0;
  TFontMatch match{file, index, impl->Face->family_name ? impl->Face->family_name : "", true};
  return std::shared_ptr<TFontFace>(new TFontFace(file, std::move(match), std::move(impl)));
}

// Faces are kept for the life of the process by family, bold and italic, so equal requests share
// one face. The family is compared as written: "Arial" and "arial" are two entries. A request that
// throws is not remembered and is tried again next time.
std::shared_ptr<TFontFace> TFontFace::Find(const std::string& family, TFontStyles style) {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  const bool bold = (style & fsBold) != 0;
  const bool italic = (style & fsItalic) != 0;
  static std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<TFontFace>> cache;
  const auto key = std::make_tuple(family, bold, italic);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<TFontFace> face;
  try {
    const TFontMatch match = MatchFont(family, bold, italic);
    face = OpenFile(match.File, match.Index);
    // Replaces the match that OpenFile made up from the file, which always says Exact, with
    // fontconfig's own verdict.
    face->FMatch = match;
  } catch (const EFontError&) {
    // A face fontconfig names but FreeType cannot read: the plain sans-serif face stands in.
    try {
      const TFontMatch match = MatchFont("sans-serif", bold, italic);
      face = OpenFile(match.File, match.Index);
      face->FMatch = match;
      // The sans-serif match may be exact for that name, but it is not the family the caller asked
      // for.
      face->FMatch.Exact = false;
    } catch (const EFontError&) {
      throw EFontError(unableToCreate(family));
    }
  }
  face->FRequested = family;
  cache[key] = face;
  return face;
}

// Asks this face alone, without borrowing.
bool TFontFace::HasGlyph(char32_t c) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  return FImpl->glyphIndex(c) != 0;
}

namespace {

// The first installed face of this weight and slant, in fontconfig's order, that has c.
std::shared_ptr<TFontFace> findFaceWith(char32_t c, bool bold, bool italic) {
  FcConfig* config = fontConfig();
  if (!config) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, c);
  // The character set only weighs in the ordering; a font without c can still be listed, so the
  // loop below checks each one.
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcTrue leaves out fonts that add no characters to those listed before them, which keeps the
  // list short.
  FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  std::string file;
  int index = 0;
  for (int i = 0; set && i < set->nfont && file.empty(); ++i) {
    FcCharSet* has = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c)) continue;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &name) != FcResultMatch) continue;
    // Copied because the string belongs to the set, which is destroyed below.
    file = reinterpret_cast<char*>(name);
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
  }
  if (set) FcFontSetDestroy(set);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  if (file.empty()) return nullptr;
  // Lent faces are shared by every face that borrows from them.
  static std::map<std::pair<std::string, int>, std::shared_ptr<TFontFace>> opened;
  // Creates an empty slot for a new file. When opening fails the slot stays null, and the next
  // request for the same file tries again.
  auto& face = opened[{file, index}];
  if (!face) {
    try {
      face = TFontFace::OpenFile(file, index);
    } catch (const EFontError&) {
      return nullptr;
    }
  }
  // fontconfig's character set and the map FreeType selected can differ, so the face itself is
  // asked. This also ends the borrowing after one step: the lent face has c, so its own FaceFor
  // answers with itself.
  return face->HasGlyph(c) ? face : nullptr;
}

}  // namespace

const TFontFace& TFontFace::FaceFor(char32_t c) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  // Control characters draw nothing in any face; they never borrow.
  if (c < 0x20 || FImpl->glyphIndex(c) != 0) return *this;
  // Answers are remembered for each character, including null when no font has it, because sorting
  // the installed fonts is costly. The stored shared_ptr keeps a lent face alive, so the reference
  // returned is good as long as this face exists.
  auto it = FImpl->Fallbacks.find(c);
  if (it == FImpl->Fallbacks.end()) {
    // The style comes from the opened face, not from the request, so a bold request served by a
    // regular file borrows regular glyphs.
    const bool bold = (FImpl->Face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (FImpl->Face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    it = FImpl->Fallbacks.emplace(c, findFaceWith(c, bold, italic)).first;
  }
  // With no lender this face answers itself and its missing-glyph shape is used.
  return it->second ? *it->second : *this;
}

// Measures the unhinted design, scaled to emSize and then rounded, so the results can differ from
// the hinted pixels that TFont draws. All fields keep their defaults when the glyph cannot be
// loaded.
TGlyphMetrics TFontFace::GetGlyphMetrics(char32_t c, double emSize) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  if (const TFontFace& face = FaceFor(c); &face != this) return face.GetGlyphMetrics(c, emSize);
  TGlyphMetrics m;
  if (!FImpl->loadUnscaled(c)) return m;
  const double s = emSize / FMetrics.UnitsPerEm;
  FT_GlyphSlot slot = FImpl->Face->glyph;
  // With 2048 units per em and an em of 16, an advance of 1139 units is 8.9 and becomes 9.
  m.IncX = roundInt(static_cast<double>(slot->metrics.horiAdvance) * s);
  m.IncY = 0;
  // A glyph without ink, such as a space, keeps the default black box and only has an advance.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Each edge is rounded outwards so that the box never cuts into the shape: at 16/2048, edges
    // at 100 and 1100 units are 0.78 and 8.59, giving 0 and 9. The y axis points up, so the top is
    // the larger value.
    const auto left = static_cast<int32_t>(std::floor(static_cast<double>(box.xMin) * s));
    const auto right = static_cast<int32_t>(std::ceil(static_cast<double>(box.xMax) * s));
    const auto top = static_cast<int32_t>(std::ceil(static_cast<double>(box.yMax) * s));
    const auto bottom = static_cast<int32_t>(std::floor(static_cast<double>(box.yMin) * s));
    m.BlackBoxLeft = left;
    m.BlackBoxTop = top;
    m.BlackBoxWidth = std::max(1, right - left);
    m.BlackBoxHeight = std::max(1, top - bottom);
  }
  return m;
}

TGlyphOutline TFontFace::GetGlyphOutline(char32_t c, double emSize) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  if (const TFontFace& face = FaceFor(c); &face != this) return face.GetGlyphOutline(c, emSize);
  TGlyphOutline result;
  if (!FImpl->loadUnscaled(c)) return result;
  FT_GlyphSlot slot = FImpl->Face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return result;
  const FT_Outline& outline = slot->outline;
  // Font units to 16.16: with 2048 units per em and an em of 16, one unit is 512.
  const double s = emSize * 65536.0 / FMetrics.UnitsPerEm;
  auto fixed = [&](const FT_Vector& v) {
    return gr32::TFixedPoint{roundInt(static_cast<double>(v.x) * s), roundInt(static_cast<double>(v.y) * s)};
  };
  int first = 0;
  for (int ci = 0; ci < outline.n_contours; ++ci) {
    // FreeType stores the index of each contour's last point, so the next contour starts one after
    // it.
    const int last = outline.contours[ci];
    const int n = last - first + 1;
    // An empty contour or an index past the points ends the conversion, keeping the contours
    // already read.
    if (n <= 0 || last >= outline.n_points) break;
    // Indexes wrap around the contour, which lets the walk begin at any point and run past its
    // end.
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + (i % n)]); };
    auto point = [&](int i) { return fixed(outline.points[first + (i % n)]); };
    // Start on the first on-curve point; a contour of controls only starts between the last two.
    int start = -1;
    for (int i = 0; i < n; ++i)
      if (tag(i) == FT_CURVE_TAG_ON) {
        start = i;
        break;
      }
    TOutlineContour contour;
    if (start >= 0) {
      contour.Start = point(start);
    } else {
      // Between two neighbouring quadratic controls lies an implied on-curve point at their
      // middle; that point becomes the start.
      const gr32::TFixedPoint a = point(n - 1);
      const gr32::TFixedPoint b = point(0);
      contour.Start = gr32::TFixedPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    }
    // The points after the start, ending with the start itself as an on-curve point.
    std::vector<std::pair<gr32::TFixedPoint, int>> pts;
    // With five points and the start at 2 this takes 3, 4, 0 and 1; the start is added again
    // below. Without an on-curve point all of them are taken, from 0.
    for (int i = (start >= 0 ? start + 1 : 0); i < (start >= 0 ? start + n : n); ++i) pts.emplace_back(point(i), tag(i));
    pts.emplace_back(contour.Start, FT_CURVE_TAG_ON);
    const size_t closing = pts.size() - 1;
    for (size_t i = 0; i < pts.size();) {
      const int t = pts[i].second;
      if (t == FT_CURVE_TAG_ON) {
        // The closing line back to the start is implied.
        if (i == closing) break;
        // Neighbouring straight segments are gathered into one line run, and cubic ones below are
        // gathered in the same way.
        if (contour.Curves.empty() || contour.Curves.back().Kind != TCurveKind::Line)
          contour.Curves.push_back(TOutlineCurve{TCurveKind::Line, {}});
        contour.Curves.back().Points.push_back(pts[i].first);
        ++i;
      } else if (t == FT_CURVE_TAG_CUBIC) {
        // A cubic segment needs two controls and an end point. One cut short ends the contour here
        // instead of reading past the list.
        if (i + 2 > closing) break;
        if (contour.Curves.empty() || contour.Curves.back().Kind != TCurveKind::CSpline)
          contour.Curves.push_back(TOutlineCurve{TCurveKind::CSpline, {}});
        for (size_t k = 0; k < 3; ++k) contour.Curves.back().Points.push_back(pts[i + k].first);
        i += 3;
      } else {
        // A run of quadratic controls up to the next on-curve point.
        TOutlineCurve q{TCurveKind::QSpline, {}};
        while (pts[i].second == FT_CURVE_TAG_CONIC) q.Points.push_back(pts[i++].first);
        // The last entry of the list is an on-curve point, so the loop above stops inside the list
        // and there is a point to take here. Midpoints between controls are not written out; the
        // run carries only the controls and its end.
        q.Points.push_back(pts[i++].first);
        contour.Curves.push_back(std::move(q));
      }
    }
    result.push_back(std::move(contour));
    first = last + 1;
  }
  return result;
}

// Scaled from the Windows metrics without hinting. An ascent of 1854 in 2048 units at an em of 16
// is 14.48 and gives 14.
int32_t TFontFace::CellAscent(double emSize) const {
  return roundInt(FMetrics.WinAscent * emSize / FMetrics.UnitsPerEm);
}

int32_t TFontFace::CellDescent(double emSize) const {
  return roundInt(FMetrics.WinDescent * emSize / FMetrics.UnitsPerEm);
}

// The advance in whole pixels that the hinted glyph has. It is cached under its own kind, so
// measuring text does not render it.
int32_t TFontFace::HintedAdvance(char32_t c, double emPixels) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  if (const TFontFace& face = FaceFor(c); &face != this) return face.HintedAdvance(c, emPixels);
  const TGlyphCache::TKey key{FImpl->Serial, sizeOf(emPixels), c, 2};
  if (const TGlyphCache::TEntry* known = glyphCache().Find(key)) return known->Advance;
  // A refused size gives 0 and is not cached, while a glyph that fails to load below is cached
  // with an advance of 0.
  if (!FImpl->setPixels(emPixels)) return 0;
  int32_t advance = 0;
  // Loaded with the same hinting as a hinted glyph in renderNow, so measured widths agree with the
  // steps the pen takes in drawText.
  if (FT_Load_Glyph(FImpl->Face, FImpl->glyphIndex(c), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
    advance = static_cast<int32_t>((FImpl->Face->glyph->advance.x + 32) >> 6);
  glyphCache().Add(key, {nullptr, advance});
  return advance;
}

// Gives the caller a copy of its own; Glyph shares the cached bitmap without copying its coverage.
TGlyphBitmap TFontFace::RenderGlyph(char32_t c, double emPixels, bool hinted) const {
  const std::shared_ptr<const TGlyphBitmap> g = Glyph(c, emPixels, hinted);
  return g ? *g : TGlyphBitmap{};
}

// Never answers null: a size or glyph that cannot be drawn gives an empty bitmap. The key holds
// the size rounded to 1/64 pixel, so ems that round alike share a glyph.
std::shared_ptr<const TGlyphBitmap> TFontFace::Glyph(char32_t c, double emPixels, bool hinted) const {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  if (const TFontFace& face = FaceFor(c); &face != this) return face.Glyph(c, emPixels, hinted);
  const TGlyphCache::TKey key{FImpl->Serial, sizeOf(emPixels), c, hinted ? 1 : 0};
  if (const TGlyphCache::TEntry* known = glyphCache().Find(key)) return known->Glyph;
  // A size the face refuses is not remembered: nothing was drawn for it.
  if (!FImpl->setPixels(emPixels)) return std::make_shared<const TGlyphBitmap>();
  // Rendering uses the size that setPixels has just set, and the lock is held throughout, so no
  // other caller can change it in between.
  return glyphCache().Add(key, {std::make_shared<const TGlyphBitmap>(renderNow(c, hinted)), 0}).Glyph;
}

// Needs the lock held, the size already set, and c belonging to this face, all of which Glyph sees
// to.
TGlyphBitmap TFontFace::renderNow(char32_t c, bool hinted) const {
  TGlyphBitmap out;
  // Embedded bitmaps are ignored so that the outline is always what gets rendered, as grey levels
  // from 0 to 255.
  FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;
  if (!hinted) flags |= FT_LOAD_NO_HINTING;
  if (FT_Load_Glyph(FImpl->Face, FImpl->glyphIndex(c), flags) != 0) return out;
  FT_GlyphSlot slot = FImpl->Face->glyph;
  // Rounds 26.6 to whole pixels: 571, or 8.92 pixels, becomes 603 >> 6 = 9.
  out.AdvanceX = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  // A space ends here with no coverage but with its advance already set, which the pen still
  // needs.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return out;
  out.Left = slot->bitmap_left;
  out.Top = slot->bitmap_top;
  out.Width = static_cast<int32_t>(bm.width);
  out.Height = static_cast<int32_t>(bm.rows);
  out.Coverage.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  for (int32_t y = 0; y < out.Height; ++y) {
    // FreeType's rows may be padded to a pitch larger than the width. They are copied one by one,
    // so Coverage is packed with exactly Width bytes to a row.
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    std::copy(row, row + out.Width, out.Coverage.begin() + static_cast<ptrdiff_t>(y) * out.Width);
  }
  return out;
}

// The cache's own estimate, which falls back when a full cache is emptied.
size_t GlyphCacheBytes() {
  std::lock_guard<std::recursive_mutex> guard(engineLock());
  return glyphCache().GetBytes();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Code points of UTF-16 text; a lone surrogate stands for itself.
template <class F>
void forEachCodePoint(const std::u16string& text, F&& f) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    f(c);
  }
}

// Coverage blended into the colour channels, as the system's text output does; alpha stays. Each
// channel moves by ((source - dest) x cover + 127) / 255, the division truncating towards zero,
// worked without a division or a branch (a cover of 0 changes nothing).
//
// With the difference's magnitude k = |source - dest| x cover, the moved magnitude is
// q(k + 127) towards a larger source and q(max(k - 127, 0)) towards a smaller one, where
// q(a) = (a + 1 + a / 256) / 256 is a / 255 for a <= 65152; every value stays below 65536, so
// the channels go through 16-bit lanes, eight or sixteen at once. A pixel's cover is spread over
// its colour bytes by multiplying with 0x010101, which leaves alpha a cover of 0.
int32_t blendChannel(int32_t dc, int32_t sc, int32_t c) {
  // From 200 towards 100 with a cover of 128, t is -12673 and its magnitude gives q = (12674 + 49)
  // >> 8 = 49, so the channel becomes 151. The vector versions must give the same values, or a
  // glyph would change with its position in a row.
  const int32_t t = (sc - dc) * c + 127;
  const int32_t sign = t >> 31;
  const int32_t a = (t ^ sign) - sign;
  const int32_t q = (a + 1 + (a >> 8)) >> 8;
  return dc + ((q ^ sign) - sign);
}

// Blends pixels from up to n, which the vector loops left over, or the whole row where there are
// none. The alpha of color is not used.
void blendCoverageTail(gr32::TColor32* d, const uint8_t* cover, int64_t from, int64_t n, gr32::TColor32 color) {
  const int32_t sb = int32_t(color & 0xFF), sg = int32_t((color >> 8) & 0xFF), sr = int32_t((color >> 16) & 0xFF);
  for (int64_t i = from; i < n; ++i) {
    const uint32_t p = d[i];
    const int32_t c = cover[i];
    const int32_t b = blendChannel(int32_t(p & 0xFF), sb, c), g = blendChannel(int32_t((p >> 8) & 0xFF), sg, c),
                  r = blendChannel(int32_t((p >> 16) & 0xFF), sr, c);
    d[i] = (p & 0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
}

#ifdef __SSE2__
// Works on eight 16-bit lanes holding values up to 255. The product reaches 65025, beyond a signed
// lane, so the subtraction is the unsigned saturating one, which also supplies the max with 0, and
// the shifts are logical.
__m128i blendLanes(__m128i dest, __m128i source, __m128i c) {
  const __m128i smaller = _mm_cmpgt_epi16(dest, source);
  const __m128i k = _mm_mullo_epi16(_mm_sub_epi16(_mm_max_epi16(source, dest), _mm_min_epi16(source, dest)), c);
  const __m128i c127 = _mm_set1_epi16(127);
  const __m128i a = _mm_or_si128(_mm_and_si128(smaller, _mm_subs_epu16(k, c127)),
                                 _mm_andnot_si128(smaller, _mm_add_epi16(k, c127)));
  const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_set1_epi16(1)), _mm_srli_epi16(a, 8)), 8);
  // Where the mask is all ones, xor and subtract negate q; elsewhere they leave it alone.
  return _mm_add_epi16(dest, _mm_sub_epi16(_mm_xor_si128(q, smaller), smaller));
}

// Blends whole groups of four pixels and answers how many pixels it went through; the caller
// finishes the rest.
int64_t blendCoverageSse2(gr32::TColor32* d, const uint8_t* cover, int64_t n, gr32::TColor32 color) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(color & 0xFFFFFF)), zero);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t c4;
    std::memcpy(&c4, cover + i, 4);
    // Groups without ink are common around glyphs and need neither load nor store.
    if (c4 == 0) continue;
    __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c4)), zero), zero);
    // Copies the cover from byte 0 into bytes 1 and 2, so 0x80 becomes 0x808080. Byte 3 stays 0,
    // which leaves the pixel's alpha unchanged.
    c = _mm_or_si128(c, _mm_or_si128(_mm_slli_epi32(c, 8), _mm_slli_epi32(c, 16)));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i lo = blendLanes(_mm_unpacklo_epi8(p, zero), source, _mm_unpacklo_epi8(c, zero));
    const __m128i hi = blendLanes(_mm_unpackhi_epi8(p, zero), source, _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}
#endif

#ifdef VISTREL_X86_DISPATCH
// The attribute compiles this function alone for AVX2, so it may run only after CpuHasAvx2 has
// said yes.
__attribute__((target("avx2"))) __m256i blendLanes256(__m256i dest, __m256i source, __m256i c) {
  const __m256i smaller = _mm256_cmpgt_epi16(dest, source);
  const __m256i k =
      _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_max_epi16(source, dest), _mm256_min_epi16(source, dest)), c);
  const __m256i c127 = _mm256_set1_epi16(127);
  const __m256i a = _mm256_blendv_epi8(_mm256_add_epi16(k, c127), _mm256_subs_epu16(k, c127), smaller);
  const __m256i q =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, _mm256_set1_epi16(1)), _mm256_srli_epi16(a, 8)), 8);
  return _mm256_add_epi16(dest, _mm256_sub_epi16(_mm256_xor_si256(q, smaller), smaller));
}

__attribute__((target("avx2"))) int64_t blendCoverageAvx2(gr32::TColor32* d, const uint8_t* cover, int64_t n,
                                                          gr32::TColor32 color) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i source = _mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(color & 0xFFFFFF)), zero);
  const __m256i spread = _mm256_set1_epi32(0x010101);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t c8;
    std::memcpy(&c8, cover + i, 8);
    if (c8 == 0) continue;
    const __m256i c = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(c8))), spread);
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    // Unpacking and packing both work within each 128-bit half: lo holds pixels 0, 1, 4 and 5, hi
    // holds 2, 3, 6 and 7, and packing puts them back in order.
    const __m256i lo = blendLanes256(_mm256_unpacklo_epi8(p, zero), source, _mm256_unpacklo_epi8(c, zero));
    const __m256i hi = blendLanes256(_mm256_unpackhi_epi8(p, zero), source, _mm256_unpackhi_epi8(c, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#endif

// Each stage starts where the one before stopped. With AVX2 a row of 23 pixels is split into 16,
// then 4, then 3. The pixels and the cover must not overlap, as __restrict promises the compiler.
void blendCoverageRow(gr32::TColor32* __restrict d, const uint8_t* __restrict cover, int64_t n,
                      gr32::TColor32 color) {
  int64_t i = 0;
#ifdef VISTREL_X86_DISPATCH
  if (rtl::CpuHasAvx2()) i = blendCoverageAvx2(d, cover, n, color);
#endif
#ifdef __SSE2__
  i += blendCoverageSse2(d + i, cover + i, n - i, color);
#endif
  blendCoverageTail(d, cover, i, n, color);
}

// Coverage added to the alpha byte alone, as white on black brightens each channel:
// a + ((255 - a) x cover + 127) / 255 (never negative, so the division is the q above). Where a
// is 0 that is the cover itself. The colour bytes stay.
void addCoverageTail(gr32::TColor32* d, const uint8_t* cover, int64_t from, int64_t n) {
  for (int64_t i = from; i < n; ++i) {
    const uint32_t a = d[i] >> 24;
    // An alpha of 128 with a cover of 128 gives k = 16383 and adds (16384 + 63) >> 8 = 64, making
    // 192. The amount added is at most 255 - a, so the sum cannot carry out of the top byte.
    const uint32_t k = (255 - a) * cover[i] + 127;
    d[i] += ((k + 1 + (k >> 8)) >> 8) << 24;
  }
}

#ifdef __SSE2__
int64_t addCoverageSse2(gr32::TColor32* d, const uint8_t* cover, int64_t n) {
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi32(255), c127 = _mm_set1_epi32(127),
                one = _mm_set1_epi32(1);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t c4;
    std::memcpy(&c4, cover + i, 4);
    if (c4 == 0) continue;
    // Widens four cover bytes to 32-bit lanes, one for each pixel, since only a single channel is
    // computed.
    const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c4)), zero), zero);
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // Both factors are below 256, so the 16-bit product fills the low half of each lane.
    const __m128i k = _mm_mullo_epi16(_mm_sub_epi32(c255, _mm_srli_epi32(p, 24)), c);
    const __m128i t = _mm_add_epi32(k, c127);
    const __m128i q = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t, one), _mm_srli_epi32(t, 8)), 8);
    // The addition touches only the top byte of each pixel, so the colour bytes pass through.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi32(p, _mm_slli_epi32(q, 24)));
  }
  return i;
}
#endif

#ifdef VISTREL_X86_DISPATCH
__attribute__((target("avx2"))) int64_t addCoverageAvx2(gr32::TColor32* d, const uint8_t* cover, int64_t n) {
  const __m256i c255 = _mm256_set1_epi32(255), c127 = _mm256_set1_epi32(127), one = _mm256_set1_epi32(1);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t c8;
    std::memcpy(&c8, cover + i, 8);
    if (c8 == 0) continue;
    const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(c8)));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    // As in the SSE2 version, the 16-bit product is enough because the upper half of each lane is
    // zero in both factors.
    const __m256i k = _mm256_mullo_epi16(_mm256_sub_epi32(c255, _mm256_srli_epi32(p, 24)), c);
    const __m256i t = _mm256_add_epi32(k, c127);
    const __m256i q =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(t, one), _mm256_srli_epi32(t, 8)), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_add_epi32(p, _mm256_slli_epi32(q, 24)));
  }
  return i;
}

// A glyph's rows at once, so the dispatch is decided once for the glyph.
__attribute__((target("avx2"))) void addCoverageRowsAvx2(gr32::TColor32* d, int64_t stride,
                                                         const uint8_t* cover, int64_t coverStride, int64_t n,
                                                         int64_t rows) {
  for (int64_t r = 0; r < rows; ++r, d += stride, cover += coverStride) {
    int64_t i = addCoverageAvx2(d, cover, n);
    i += addCoverageSse2(d + i, cover + i, n - i);
    addCoverageTail(d, cover, i, n);
  }
}
#endif

// Strides are counted in pixels for d and in bytes for cover. A coverStride of 0 uses the same row
// of cover again for each row, as the underline bar does.
void addCoverageRows(gr32::TColor32* d, int64_t stride, const uint8_t* cover, int64_t coverStride, int64_t n,
                     int64_t rows) {
#ifdef VISTREL_X86_DISPATCH
  if (rtl::CpuHasAvx2()) return addCoverageRowsAvx2(d, stride, cover, coverStride, n, rows);
#endif
  for (int64_t r = 0; r < rows; ++r, d += stride, cover += coverStride) {
    int64_t i = 0;
#ifdef __SSE2__
    i = addCoverageSse2(d, cover, n);
#endif
    addCoverageTail(d, cover, i, n);
  }
}

}  // namespace

// A negative height is the em size, a positive one the height of the whole cell, and 0 stands for
// 16. With 2048 units per em, an ascent of 1854 and a descent of 434, height -16 gives an em of 16
// and a cell of 14 + 3 = 17, while height 16 gives an em of 14.32 and a cell of 13 + 3.
TFont::TFont(const std::string& name, int32_t height, TFontStyles style)
    : FName(name), FHeight(height), FStyle(style), FFace(TFontFace::Find(name, style)) {
  const TFaceMetrics& m = FFace->GetMetrics();
  const int32_t cell = m.WinAscent + m.WinDescent;
  const int32_t h = height == 0 ? 16 : height;
  if (h < 0) {
    FEm = -static_cast<double>(h);
    FAscent = FFace->CellAscent(FEm);
    FDescent = FFace->CellDescent(FEm);
  } else {
    FEm = static_cast<double>(h) * m.UnitsPerEm / cell;
    FAscent = FFace->CellAscent(FEm);
    // Taken as the remainder, not rounded by itself, so that ascent and descent add up to exactly
    // the height asked for.
    FDescent = h - FAscent;
  }
}

// Keeps the advances at this font's em in a table of its own, which spares the engine lock on
// repeated characters. That table changes without a lock even though the method is const, so one
// TFont must not be used from two threads at once.
int32_t TFont::CharWidth(char32_t c) const {
  if (auto it = FAdvances.find(c); it != FAdvances.end()) return it->second;
  const int32_t w = FFace->HintedAdvance(c, FEm);
  FAdvances.emplace(c, w);
  return w;
}

// The width is the plain sum of the advances, without kerning; the height is that of the cell,
// even for empty text.
gr32::TPoint TFont::TextExtent(const std::u16string& text) const {
  int32_t width = 0;
  forEachCodePoint(text, [&](char32_t c) { width += CharWidth(c); });
  return gr32::TPoint{width, FAscent + FDescent};
}

gr32::TPoint TFont::TextExtentAtEm(const std::u16string& text, int32_t emPixels) const {
  const double em = emPixels;
  int32_t width = 0;
  // Goes to the face directly, because the font's own table holds advances for FEm only.
  forEachCodePoint(text, [&](char32_t c) { width += FFace->HintedAdvance(c, em); });
  return gr32::TPoint{width, FFace->CellAscent(em) + FFace->CellDescent(em)};
}

// Returns a bitmap that the font itself keeps alive, even after the shared cache is emptied. For
// characters from cDirectGlyphs up only the last one is held, so that reference is good until the
// next such call.
const TGlyphBitmap& TFont::glyph(char32_t c) const {
  if (c < cDirectGlyphs) {
    // Grows to at least 128 entries at the first use and later just far enough for c. Growing
    // moves the pointers but not the bitmaps, so references given out earlier stay good.
    if (c >= FGlyphs.size()) FGlyphs.resize(std::max<size_t>(c + 1, 128));
    std::shared_ptr<const TGlyphBitmap>& g = FGlyphs[c];
    if (!g) g = FFace->Glyph(c, FEm, true);
    return *g;
  }
  FOther = FFace->Glyph(c, FEm, true);
  return *FOther;
}

// The one walk behind TextOut and CoverageOut, which differ only in rows, the function that puts a
// block of cover onto the pixels. The point x, y is the top left of the text cell, so the baseline
// lies FAscent below y.
template <class Rows>
void TFont::drawText(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text,
                     const Rows& rows) const {
  const gr32::TRect clip = bitmap.GetClipRect();
  const int32_t baseline = y + FAscent;
  const int64_t stride = bitmap.GetWidth();
  int32_t pen = x;
  forEachCodePoint(text, [&](char32_t c) {
    const TGlyphBitmap& g = glyph(c);
    // The glyph's rows and columns inside the clip, decided once for the glyph.
    const int64_t left = int64_t(pen) + g.Left, top = int64_t(baseline) - g.Top;
    // A glyph whose left edge is 2 pixels outside the clip starts at its column 2. The positions
    // are 64-bit so that text placed far away cannot overflow, and an empty range skips the glyph.
    const int64_t row0 = std::max<int64_t>(0, clip.Top - top), row1 = std::min<int64_t>(g.Height, clip.Bottom - top);
    const int64_t col0 = std::max<int64_t>(0, clip.Left - left), col1 = std::min<int64_t>(g.Width, clip.Right - left);
    if (row1 > row0 && col1 > col0)
      rows(bitmap.GetPixelPtr(int32_t(left + col0), int32_t(top + row0)), stride,
           g.Coverage.data() + row0 * g.Width + col0, int64_t(g.Width), col1 - col0, row1 - row0);
    // The pen moves for clipped glyphs too, so the characters after them and the bars below keep
    // their places.
    pen += g.AdvanceX;
  });
  // Draws a horizontal line from x to where the pen ended, so it must run after the glyphs.
  // Position is in font units above the baseline, and the line is at least one pixel thick.
  auto bar = [&](int32_t position, int32_t thickness) {
    const double s = FEm / FFace->GetMetrics().UnitsPerEm;
    const int32_t t = std::max(1, roundInt(thickness * s));
    // With 2048 units per em, an em of 16 and the baseline at 13, position -217 and thickness 150
    // give t = 1 and y0 = 13 + 2 - 0 = 15.
    const int32_t y0 = baseline - roundInt(position * s) - t / 2;
    const int32_t x0 = std::max(x, clip.Left), x1 = std::min(pen, clip.Right);
    const int32_t top = std::max(y0, clip.Top), bottom = std::min(y0 + t, clip.Bottom);
    if (x1 <= x0 || bottom <= top) return;
    // One row of full cover serves the whole bar, since it is passed with a stride of 0.
    const std::vector<uint8_t> full(static_cast<size_t>(x1 - x0), 255);
    rows(bitmap.GetPixelPtr(x0, top), stride, full.data(), 0, int64_t(x1 - x0), int64_t(bottom - top));
  };
  const TFaceMetrics& m = FFace->GetMetrics();
  if (FStyle & fsUnderline) bar(m.UnderlinePosition, m.UnderlineThickness);
  if (FStyle & fsStrikeOut) bar(m.StrikeoutPosition + m.StrikeoutSize / 2, m.StrikeoutSize);
}

// Blends the text in color into the colour channels and leaves the bitmap's alpha as it was.
void TFont::TextOut(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text,
                    gr32::TColor32 color) const {
  drawText(bitmap, x, y, text,
           [color](gr32::TColor32* d, int64_t stride, const uint8_t* cover, int64_t coverStride, int64_t n,
                   int64_t rows) {
             for (int64_t r = 0; r < rows; ++r)
               blendCoverageRow(d + r * stride, cover + r * coverStride, n, color);
           });
}

// Adds the shape of the text to the alpha channel and leaves the colour bytes alone. Overlapping
// glyphs build up towards 255 without passing it.
void TFont::CoverageOut(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text) const {
  drawText(bitmap, x, y, text, addCoverageRows);
}

}  // namespace vistrel::fonts
