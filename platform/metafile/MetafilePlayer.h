// Plays a metafile record by record onto a TBitmap32, as the window system's metafile playback
// does onto a device context: the state stack, mapping modes with window and viewport, world
// transforms, pens, brushes (solid, hatched, pattern), paths, the figures, bitmaps, text (glyph
// outlines from the font layer) and clipping by rectangle, region and path. Drawing is anti-aliased and blended by the bitmap's
// combine mode; the picture's frame lands on the destination rectangle.
//
// A record the player does not know is skipped. A damaged record (a size, count or offset that
// does not fit its record or the file) ends the playback: what was drawn before it stays, and Play
// throws EMetafileError. Nothing read from the file can make the player allocate more than the
// target's pixels and the file's bytes bear out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/metafile/Metafile.h"

namespace vistrel::vcl {
class TPen;
class TBrush;
class TBitmap;
}  // namespace vistrel::vcl

namespace vistrel::metafile {

// A pen as the metafile describes one: style bits (line style, end cap, join, geometric flag),
// width in logical units (0: one pixel), COLORREF 0x00BBGGRR. Extended pens (ExtCreatePen) follow
// their cosmetic or geometric flag, caps and joins; the others (CreatePen) are round and draw
// their dash styles only while one device unit wide.
struct TGdiPen {
  uint32_t Style = 0;
  float Width = 0;
  uint32_t Color = 0;
  bool Extended = false;
  std::vector<float> Dashes;  // user style, in logical units
};

// A brush: BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, BS_PATTERN 3, BS_DIBPATTERN 5 (and 6).
struct TGdiBrush {
  uint32_t Style = 0;
  uint32_t Color = 0xFFFFFF;
  uint32_t Hatch = 0;
  std::shared_ptr<const gr32::TBitmap32> Pattern;  // tiled from the brush origin
};

struct TGdiFont {
  int32_t Height = 0;  // logical units; negative: the character height, positive: the cell height
  int32_t Width = 0;
  int32_t Escapement = 0;  // tenths of a degree
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::u16string FaceName;
};

// The vcl forms of a pen and a brush in the metafile's terms (for replacing the metafile's own).
TGdiPen GdiPenOf(const vcl::TPen& pen);
TGdiBrush GdiBrushOf(const vcl::TBrush& brush, const vcl::TBitmap* pattern);

class TPlayerState;

class TMetafilePlayer {
 public:
  // metafile and target are borrowed and must outlive the player. dest: target pixels that the
  // picture's frame (EMF) or placeable box (WMF) is mapped onto. Drawing stays inside the target's
  // ClipRect and dest.
  TMetafilePlayer(const TMetafile& metafile, gr32::TBitmap32& target, const gr32::TFloatRect& dest);
  ~TMetafilePlayer();
  TMetafilePlayer(const TMetafilePlayer&) = delete;
  TMetafilePlayer& operator=(const TMetafilePlayer&) = delete;

  // Called for each record in place of PlayRecord; it plays the record itself (with PlayRecord) and
  // answers false to stop the playback.
  using TRecordHandler = std::function<bool(TMetafilePlayer& player, const TMetafileRecord& record)>;

  // Plays every record. Throws EMetafileError at a damaged record, after drawing what came before.
  void Play(const TRecordHandler& handler = {});
  void PlayRecord(const TMetafileRecord& record);

  // The pen and brush selected now; selecting one answers the one it replaces, as selecting an
  // object into a device context does.
  TGdiPen SelectPen(const TGdiPen& pen);
  TGdiBrush SelectBrush(const TGdiBrush& brush);

  // Records played and records skipped as unknown so far.
  int32_t GetPlayedCount() const { return FPlayed; }
  int32_t GetSkippedCount() const { return FSkipped; }

 private:
  const TMetafile& FMetafile;
  gr32::TBitmap32& FTarget;
  std::unique_ptr<TPlayerState> FState;
  int32_t FPlayed = 0;
  int32_t FSkipped = 0;
};

// Plays the whole metafile into dest of target; see TMetafilePlayer::Play.
void PlayMetafile(const TMetafile& metafile, gr32::TBitmap32& target, const gr32::TFloatRect& dest);

}  // namespace vistrel::metafile
