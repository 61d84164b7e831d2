// What the EMF and WMF targets share: one playback of the bytes onto a small bitmap, and seeds
// written by libuemf that touch every kind of record the player draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

namespace vistrel::fuzz {

// Loads and plays the bytes when they hold a metafile of the kind; anything else is refused.
inline void PlayMetafileBytes(const uint8_t* data, size_t size, metafile::TMetafileKind kind) {
  metafile::TMetafile mf;
  mf.LoadFromBytes(data, size);
  // The kind is known only after loading, so a metafile of the other kind is dropped here and each
  // target plays its own.
  if (mf.GetKind() != kind) return;
  gr32::TBitmap32 target(96, 64);
  target.Clear(0xFFFFFFFF);
  // The picture is fitted into 92 by 60 pixels, leaving a margin of two on each side of the
  // bitmap.
  metafile::TMetafilePlayer player(mf, target, gr32::TFloatRect{2, 2, 94, 62});
  player.Play();
}

inline std::string asSeed(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each block has its own writer and finishes one metafile: plain shapes, then device state with
// clipping and paths, then a bitmap with text.
inline std::vector<std::string> EmfSeeds() {
  using testing::TEmfWriter;
  std::vector<std::string> seeds;
  const U_COLORREF red{0xFF, 0, 0, 0}, blue{0, 0, 0xFF, 0};
  {
    TEmfWriter w(100, 50);
    w.Select(w.Brush(U_BS_SOLID, red));
    w.Select(w.Pen(U_PS_DASH, 3, blue));
    w.Polygon({{10, 10}, {90, 10}, {50, 40}});
    w.Polyline({{0, 0}, {100, 50}, {0, 50}});
    w.Rectangle(5, 5, 30, 30);
    w.Ellipse(40, 5, 95, 45);
    w.Add(U_EMRROUNDRECT_set(U_RECTL{10, 10, 60, 40}, U_SIZEL{10, 10}));
    // The box's centre is (35, 25), so the two points lie due right and due left of it and the pie
    // is half the ellipse.
    w.Add(U_EMRPIE_set(U_RECTL{10, 10, 60, 40}, U_POINTL{60, 25}, U_POINTL{10, 25}));
    w.Add(U_EMRCHORD_set(U_RECTL{10, 10, 60, 40}, U_POINTL{35, 10}, U_POINTL{35, 40}));
    w.Add(U_EMRARC_set(U_RECTL{10, 10, 60, 40}, U_POINTL{60, 25}, U_POINTL{35, 10}));
    seeds.push_back(asSeed(w.Finish()));
  }
  {
    TEmfWriter w(64, 64);
    w.Add(U_EMRSAVEDC_set());
    // The extents below count only in a mapping mode that lets them be set, so the mode comes
    // first; 640 units onto 64 then makes ten logical units to one device unit.
    w.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    w.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{640, 640}));
    w.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{64, 64}));
    // With 0.7 for both sine and cosine this turns the drawing by 45 degrees at nearly full size.
    w.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.7f, 0.7f, -0.7f, 0.7f, 32, 0)));
    w.Add(U_EMRBEGINPATH_set());
    w.Ellipse(0, 0, 400, 400);
    w.Add(U_EMRENDPATH_set());
    // Selecting the clip uses up the finished path, so it must follow the end of the path; the
    // next record then cuts a hole in that clip.
    w.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
    w.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{100, 100, 200, 200}));
    w.Select(w.Brush(U_BS_HATCHED, red, U_HS_DIAGCROSS));
    w.Rectangle(0, 0, 640, 640);
    // -1 returns to the latest saved state, which drops the clip, the mapping and the turn, so the
    // path below is in plain coordinates again.
    w.Add(U_EMRRESTOREDC_set(-1));
    w.Add(U_EMRBEGINPATH_set());
    w.Add(U_EMRMOVETOEX_set(U_POINTL{0, 0}));
    w.Add(U_EMRLINETO_set(U_POINTL{60, 10}));
    const U_POINTL bez[3] = {{10, 60}, {60, 60}, {30, 30}};
    // Three points make one curve from the current point (60, 10): two controls and the end (30,
    // 30), which closing the figure joins back to (0, 0).
    w.Add(U_EMRPOLYBEZIERTO_set(U_RECTL{0, 0, 64, 64}, 3, bez));
    w.Add(U_EMRCLOSEFIGURE_set());
    w.Add(U_EMRENDPATH_set());
    w.Add(U_EMRSTROKEANDFILLPATH_set(U_RECTL{0, 0, 64, 64}));
    seeds.push_back(asSeed(w.Finish()));
  }
  {
    TEmfWriter w(32, 32);
    // Six colours for 3 by 2 pixels, stretched over the whole 32 by 32 picture.
    w.Bitmap(0, 0, 32, 32, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080});
    w.Select(w.Font(-12, u"DejaVu Sans"));
    w.Text(2, 2, u"Ab");
    seeds.push_back(asSeed(w.Finish()));
  }
  return seeds;
}

inline std::vector<std::string> WmfSeeds() {
  using testing::TWmfWriter;
  std::vector<std::string> seeds;
  const U_COLORREF red{0xFF, 0, 0, 0}, blue{0, 0, 0xFF, 0};
  // Both seeds hold the same drawing and differ only in the inch value given to the writer.
  for (uint32_t inch : {1440u, 0u}) {
    TWmfWriter w(1000, 500, inch);
    w.Select(w.Brush(U_BS_HATCHED, red, U_HS_CROSS));
    w.Select(w.Pen(U_PS_DOT, 10, blue));
    w.Polygon({{100, 100}, {900, 100}, {500, 400}});
    w.Rectangle(50, 50, 300, 300);
    w.Ellipse(400, 50, 950, 450);
    w.Add(U_WMRSAVEDC_set());
    // Of the rounded rectangle below, spanning 100 to 600 by 100 to 400, this clip leaves only 100
    // to 500 by 100 to 250.
    w.Add(U_WMRINTERSECTCLIPRECT_set(U_RECT16{0, 0, 500, 250}));
    w.Add(U_WMRROUNDRECT_set(50, 50, U_RECT16{100, 100, 600, 400}));
    w.Add(U_WMRPIE_set(U_POINT16{600, 250}, U_POINT16{100, 250}, U_RECT16{100, 100, 600, 400}));
    w.Add(U_WMRRESTOREDC_set(-1));
    w.Add(U_WMRTEXTOUT_set(U_POINT16{10, 10}, const_cast<char*>("Hi")));
    seeds.push_back(asSeed(w.Finish()));
  }
  return seeds;
}

}  // namespace vistrel::fuzz
