// test-label: metafile
// Outside judges of the player: EMF files rendered by Inkscape's EMF import, WMF files by libwmf
// (wmf2svg, its SVG rasterised by Inkscape), both exported to PNG at the size we play them at. The
// mean difference of the colour channels over the picture must stay under 1 % (3 % for text):
// anti-aliasing, pen joins and curve flattening differ a little between the three, a misplaced or
// missing figure costs far more. The pictures of a failed comparison are kept in the temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/rtl/Streams.h"
#include "tests/support/MetafileWriter.h"
#include "tests/support/PictureDifference.h"

namespace vistrel::metafile {
namespace {

using testing::TEmfWriter;
using testing::TWmfWriter;

constexpr double kTolerance = 0.01;
constexpr U_COLORREF kRed{0xFF, 0, 0, 0}, kBlue{0, 0, 0xFF, 0}, kGreen{0, 0x80, 0, 0}, kGold{0xFF, 0xD7, 0, 0};

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Picture {
  std::string Name;
  std::vector<uint8_t> Bytes;
  double Tolerance = kTolerance;
};

std::vector<Picture> emfSet() {
  std::vector<Picture> set;
  {
    TEmfWriter w(200, 100);
    w.Select(w.Brush(U_BS_SOLID, kRed));
    w.Select(w.Pen(U_PS_SOLID, 4, kBlue));
    w.Polygon({{20, 10}, {180, 20}, {100, 90}});
    w.Ellipse(10, 50, 80, 95);
    w.Select(w.Brush(U_BS_SOLID, kGreen));
    w.Rectangle(120, 50, 190, 90);
    set.push_back({"shapes", w.Finish()});
  }
  {
    TEmfWriter w(200, 100);
    w.Select(w.Brush(U_BS_SOLID, kGold));
    w.Select(w.Pen(U_PS_SOLID | U_PS_GEOMETRIC | U_PS_JOIN_ROUND, 3, kBlue));
    w.Add(U_EMRBEGINPATH_set());
    w.Add(U_EMRMOVETOEX_set(U_POINTL{10, 90}));
    const U_POINTL bez[6] = {{40, 0}, {80, 0}, {100, 50}, {120, 100}, {160, 100}, {190, 10}};
    w.Add(U_EMRPOLYBEZIERTO_set(U_RECTL{10, 0, 190, 100}, 6, bez));
    w.Add(U_EMRLINETO_set(U_POINTL{190, 90}));
    w.Add(U_EMRCLOSEFIGURE_set());
    w.Add(U_EMRENDPATH_set());
    w.Add(U_EMRSTROKEANDFILLPATH_set(U_RECTL{10, 0, 190, 100}));
    // A square with a square hole, by the alternate rule.
    const U_POINTL pts[8] = {{70, 30}, {130, 30}, {130, 80}, {70, 80}, {85, 45}, {115, 45}, {115, 65}, {85, 65}};
    const uint32_t counts[2] = {4, 4};
    w.Select(w.Brush(U_BS_SOLID, kGreen));
    w.Add(U_EMRPOLYPOLYGON_set(U_RECTL{70, 30, 130, 80}, 2, counts, 8, pts));
    set.push_back({"paths", w.Finish()});
  }
  {
    TEmfWriter w(200, 100);
    std::vector<uint32_t> rgb;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) rgb.push_back((uint32_t(x * 3) << 16) | (uint32_t(y * 6) << 8) | 0x80);
    w.Bitmap(20, 10, 160, 80, 80, 40, rgb);
    set.push_back({"bitmap", w.Finish()});
  }
  {
    TEmfWriter w(200, 100);
    w.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    w.Add(U_EMRSETTEXTCOLOR_set(kBlue));
    w.Select(w.Font(-40, u"DejaVu Sans"));
    w.Text(10, 20, u"Vistrel");
    w.Add(U_EMRSETTEXTCOLOR_set(kRed));
    w.Select(w.Font(-20, u"DejaVu Serif"));
    w.Text(110, 70, u"cards");
    // Glyph edges are nearly all the ink of a text, and the judge puts the cell's top a pixel off.
    set.push_back({"text", w.Finish(), 0.03});
  }
  return set;
}

std::vector<Picture> wmfSet() {
  std::vector<Picture> set;
  // libwmf takes the drawing's own extent as the picture, so each file covers its box first; it
  // also writes colours as the nearest named ones, so these are named colours.
  {
    TWmfWriter w(2000, 1000, 1440);
    w.Select(w.Pen(U_PS_NULL, 0, kBlue));
    w.Select(w.Brush(U_BS_SOLID, U_COLORREF{0xFF, 0xFF, 0xFF, 0}));
    w.Rectangle(0, 0, 2000, 1000);
    w.Select(w.Brush(U_BS_SOLID, kRed));
    w.Select(w.Pen(U_PS_SOLID, 30, kBlue));
    w.Polygon({{200, 150}, {1800, 200}, {1000, 900}});
    w.Select(w.Brush(U_BS_SOLID, kGreen));
    w.Ellipse(100, 500, 800, 950);
    set.push_back({"wshapes", w.Finish()});
  }
  {
    TWmfWriter w(2000, 1000, 1440);
    w.Select(w.Pen(U_PS_NULL, 0, kBlue));
    w.Select(w.Brush(U_BS_SOLID, U_COLORREF{0xFF, 0xFF, 0xFF, 0}));
    w.Rectangle(0, 0, 2000, 1000);
    w.Select(w.Brush(U_BS_SOLID, kGold));
    w.Select(w.Pen(U_PS_SOLID, 20, kBlue));
    w.Add(U_WMRROUNDRECT_set(300, 300, U_RECT16{100, 100, 900, 900}));
    w.Select(w.Brush(U_BS_SOLID, kRed));
    w.Rectangle(1100, 500, 1900, 900);
    w.Select(w.Pen(U_PS_SOLID, 40, kGreen));
    w.Select(w.Brush(U_BS_SOLID, kBlue));
    w.Rectangle(1100, 100, 1900, 350);
    set.push_back({"wround", w.Finish()});
  }
  return set;
}

void compareWithJudge(const std::vector<Picture>& set, const std::string& ext, int32_t w, int32_t h) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vistrel_metafile_judge";
  std::filesystem::create_directories(dir);
  std::string inputs;
  for (const Picture& p : set) {
    std::string file = (dir / (p.Name + ext)).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(p.Bytes.data()), p.Bytes.size());
    if (ext == ".wmf") {
      const std::string svg = (dir / (p.Name + ".svg")).string();
      ASSERT_EQ(std::system(("wmf2svg -o '" + svg + "' '" + file + "' >/dev/null 2>&1").c_str()), 0);
      file = svg;
    }
    inputs += " '" + file + "'";
  }
  // One Inkscape run for the whole set: its start-up is most of its time.
  const std::string command = "inkscape" + inputs + " --export-type=png -w " + std::to_string(w) + " -h " +
                              std::to_string(h) + " --export-background=white --export-background-opacity=1" +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const Picture& p : set) {
    SCOPED_TRACE(p.Name);
    const std::string judged = (dir / (p.Name + ".png")).string();
    const auto theirs = testing::LoadPngPicture(judged);
    ASSERT_EQ(theirs->GetWidth(), w);
    ASSERT_EQ(theirs->GetHeight(), h);
    TMetafile mf;
    mf.LoadFromBytes(p.Bytes.data(), p.Bytes.size());
    gr32::TBitmap32 ours(w, h);
    ours.Clear(0xFFFFFFFF);
    PlayMetafile(mf, ours, gr32::TFloatRect{0, 0, float(w), float(h)});
    const double d = testing::MeanChannelDifference(ours, *theirs);
    ::testing::Test::RecordProperty(p.Name, std::to_string(d));
    if (d >= p.Tolerance) SaveDibToFile((dir / (p.Name + "_ours.png")).string(), ours);
    EXPECT_LT(d, p.Tolerance) << "judged " << judged;
    std::printf("%s: mean difference %.4f\n", p.Name.c_str(), d);
  }
}

TEST(MetafileJudge, EmfAgreesWithInkscape) {
  if (!have("inkscape")) GTEST_SKIP() << "inkscape missing";
  compareWithJudge(emfSet(), ".emf", 400, 200);
}

TEST(MetafileJudge, WmfAgreesWithLibwmf) {
  if (!have("inkscape") || !have("wmf2svg")) GTEST_SKIP() << "inkscape or wmf2svg missing";
  compareWithJudge(wmfSet(), ".wmf", 400, 200);
}

}  // namespace
}  // namespace vistrel::metafile
