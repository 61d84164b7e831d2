// test-label: histogram
// The histogram window's rules: the export size, the four histograms, the 64-bit bins of a large
// shape, Auto-Levels on and off with its undo records; ImageMagick's histogram judges the bins.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include "docengine/document/dtpDocument.h"
#include "editors/pictures/HistogramRules.h"
#include "platform/gr32/GR32.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "tests/shapes/pictures/PicturesTestHelpers.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

using gr32::Color32;
using gr32::TBitmap32;

uint64_t total(const THistogramBins& bins) { return std::accumulate(bins.begin(), bins.end(), uint64_t{0}); }

// Bins other than the ones named are 0.
void expectOnly(const THistogramBins& bins, const std::map<size_t, uint64_t>& expected, const char* name) {
  for (size_t v = 0; v < 256; ++v) {
    const auto it = expected.find(v);
    EXPECT_EQ(bins[v], it == expected.end() ? 0 : it->second) << name << " bin " << v;
  }
}

TEST(HistogramCount, WhiteTenByTenGivesAHundredAt255InAllFour) {
  TBitmap32 b;
  b.SetSize(10, 10);
  b.Clear(0xFFFFFFFF);
  THistograms h;
  CalcHistograms(&b, h);
  for (const auto& [bins, name] :
       {std::pair{&h.RedH, "red"}, {&h.GreenH, "green"}, {&h.BlueH, "blue"}, {&h.GrayH, "gray"}})
    expectOnly(*bins, {{255, 100}}, name);
}

TEST(HistogramCount, AlphaIsIgnoredAndGrayIsTheWeightedSumRoundedDown) {
  struct TCase {
    const char* Name;
    gr32::TColor32 Pixel;
    int32_t Count;
    std::map<size_t, uint64_t> Red, Green, Blue, Gray;
  };
  const TCase cases[] = {
      // Transparent black: bin 0 of every channel.
      {"transparent black", 0x00000000, 7, {{0, 7}}, {{0, 7}}, {{0, 7}}, {{0, 7}}},
      // A transparent pixel counts with its colour bytes.
      {"transparent red", 0x00FF0000, 256, {{255, 256}}, {{0, 256}}, {{0, 256}}, {{255, 61}, {0, 195}}},
      {"one opaque red", 0xFFFF0000, 1, {{255, 1}}, {{0, 1}}, {{0, 1}}, {}},
      {"mixed",
       Color32(10, 20, 30),
       256,
       {{10, 256}},
       {{20, 256}},
       {{30, 256}},
       {{10, 61}, {20, 174}, {30, 21}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b;
    b.SetSize(c.Count, 1);
    b.Clear(c.Pixel);
    THistograms h;
    CalcHistograms(&b, h);
    expectOnly(h.RedH, c.Red, "red");
    expectOnly(h.GreenH, c.Green, "green");
    expectOnly(h.BlueH, c.Blue, "blue");
    expectOnly(h.GrayH, c.Gray, "gray");
  }
  // No bitmap clears what was counted before.
  THistograms h;
  h.RedH[3] = h.GrayH[9] = 5;
  CalcHistograms(nullptr, h);
  EXPECT_EQ(total(h.RedH) + total(h.GrayH), 0u);
}

TEST(HistogramExport, OnePixelAMillimetreHeldToTheBound) {
  struct TCase {
    float W, H;
    int32_t Width, Height;
  };
  const TCase cases[] = {
      {85, 55, 85, 55},          {84.5f, 55.5f, 84, 56},  // halves to even
      {0.4f, 10, 0, 0},          {10, -3, 0, 0},
      {std::nanf(""), 10, 0, 0}, {3000, 3000, 3000, 3000},  // 9 million pixels: measured whole
      {5000, 5000, 4096, 4096},  {9990, 9990, 4096, 4096},
      {9990, 10, 9990, 10},      {100000, 1, 32768, 1},  // the longest render side
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    const THistogramSize s = HistogramExportSize(c.W, c.H);
    EXPECT_EQ(s.Width, c.Width);
    EXPECT_EQ(s.Height, c.Height);
    EXPECT_LE(int64_t(s.Width) * s.Height, cHistogramMaxPixels);
  }
  // A long shape keeps its aspect as it shrinks.
  const THistogramSize s = HistogramExportSize(8000, 4000);
  EXPECT_EQ(s.Width, 5792);
  EXPECT_EQ(s.Height, 2896);
}

std::unique_ptr<TdtpRectangleShape> rectangle(float w, float h, vcl::TColor fill) {
  auto r = std::make_unique<TdtpRectangleShape>();
  r->SetDocBounds(0, 0, w, h);
  r->SetFillColor(fill);
  r->SetUseFill(true);
  r->SetUseOutline(false);
  return r;
}

TEST(HistogramExport, AShapeIsMeasuredAtItsSizeInMillimetres) {
  auto r = rectangle(85, 55, 0xFFFFFF);
  const auto b = ExportForHistogram(*r);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 85);
  EXPECT_EQ(b->GetHeight(), 55);
  THistograms h;
  CalcHistograms(b.get(), h);
  expectOnly(h.RedH, {{255, 85 * 55}}, "red");

  // An outline only: the inside is left transparent, in the shape's edge colour with alpha 0.
  r->SetUseFill(false);
  r->SetUseOutline(true);
  r->SetOutlineColor(0xFFFFFF);
  r->SetOutlineWidth(2);
  r->SetBHandleEdgeColor(0x000000);
  const auto open = ExportForHistogram(*r);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(gr32::AlphaComponent(open->GetPixel(42, 27)), 0);
  CalcHistograms(open.get(), h);
  for (const THistogramBins* bins : {&h.RedH, &h.GreenH, &h.BlueH}) {
    EXPECT_GT((*bins)[0], 60u * 40) << "the inside counts in bin 0";
    EXPECT_GT((*bins)[255], 0u) << "the outline";
    EXPECT_EQ(total(*bins), 85u * 55);
  }

  // Too small to measure: empty bins.
  THistogramRules rules;
  auto tiny = rectangle(0.3f, 20, 0xFFFFFF);
  rules.SetDataFromShape(tiny.get());
  EXPECT_EQ(total(rules.Histograms().RedH), 0u);
}

TEST(HistogramExport, AThreeMetreShapeCountsWithoutOverflow) {
  // 9 million white pixels: the grey bin reaches 2.3 x 10^9 before the division, past 32 bits.
  auto r = rectangle(3000, 3000, 0xFFFFFF);
  THistogramRules rules;
  rules.SetDataFromShape(r.get());
  const THistograms& h = rules.Histograms();
  EXPECT_EQ(h.RedH[255], 9000000u);
  EXPECT_EQ(h.GrayH[255], 9000000u);
  EXPECT_EQ(total(h.BlueH), 9000000u);
}

// A document holding one rectangle of one grey, measured.
struct HistogramAutoLevels : ::testing::Test {
  test::FakeHost Host;
  TdtpDocument Doc;
  TdtpRectangleShape* Shape = nullptr;
  void SetUp() override {
    Doc.SetHost(&Host);
    auto r = rectangle(40, 20, 0x646464);
    Shape = r.get();
    Doc.ShapeAdd(std::move(r));
    Shape->EffectAddClass(TdtpSepiaEffect::StaticClass(), false);
    Doc.UndoClear();
  }
};

TEST_F(HistogramAutoLevels, OnAddsMeasuredLevelsAndOffRestoresTheListWithTwoRecords) {
  THistogramRules rules;
  rules.SetDataFromShape(Shape);
  ASSERT_TRUE(rules.AutoLevelsEnabled());
  EXPECT_EQ(rules.Histograms().RedH[100], 800u);
  TdtpEffect* sepia = Shape->GetEffects(0);

  rules.SetAutoLevels(true);
  EXPECT_TRUE(rules.GetAutoLevels());
  ASSERT_EQ(Shape->GetEffectCount(), 2);
  auto* levels = dynamic_cast<TdtpBrightContrEffect*>(Shape->GetEffects(1));
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(rules.Effect(), levels);
  EXPECT_EQ(Doc.GetUndoCount(), 1);
  // Every pixel in bin 100: lo = 2, hi = 98, so level 100 goes to 255 x (0.98 + 0.15 x (98/255 - 0.98)).
  const double hiT = (98.0 / 255 - 0.98) * 0.15 + 0.98;
  const int32_t moved =
      int32_t(std::nearbyint((100 - 127) * levels->GetContrast() + 127 + levels->GetBrightness()));
  EXPECT_NEAR(moved, hiT * 255 + (100 - 98) * levels->GetContrast(), 1);
  // The window shows the shape with the new levels, and the page view gets no coarse cache.
  EXPECT_EQ(rules.Histograms().RedH[size_t(moved)], 800u);
  EXPECT_FALSE(Shape->CacheValid());

  rules.SetAutoLevels(true);
  EXPECT_EQ(Shape->GetEffectCount(), 2) << "the same value does nothing";

  rules.SetAutoLevels(false);
  EXPECT_FALSE(rules.GetAutoLevels());
  EXPECT_EQ(rules.Effect(), nullptr);
  ASSERT_EQ(Shape->GetEffectCount(), 1);
  EXPECT_EQ(Shape->GetEffects(0), sepia);
  EXPECT_EQ(Doc.GetUndoCount(), 2);
  EXPECT_EQ(rules.Histograms().RedH[100], 800u);

  // Undo puts the effect back, then takes it away again.
  Doc.Undo();
  EXPECT_EQ(Shape->GetEffectCount(), 2);
  Doc.Undo();
  EXPECT_EQ(Shape->GetEffectCount(), 1);
}

TEST_F(HistogramAutoLevels, ABlackShapeGetsAnUnchangedEffect) {
  Shape->SetFillColor(0);
  THistogramRules rules;
  rules.SetDataFromShape(Shape);
  rules.SetAutoLevels(true);
  auto* levels = dynamic_cast<TdtpBrightContrEffect*>(Shape->GetEffects(1));
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->GetBrightness(), 0);
  EXPECT_EQ(levels->GetContrast(), 1);
}

TEST(HistogramAutoLevelsOffer, DisabledForAShapeWithoutEffects) {
  TdtpShape plain;
  plain.SetDocBounds(0, 0, 10, 10);
  THistogramRules rules;
  rules.SetDataFromShape(&plain);
  EXPECT_FALSE(rules.AutoLevelsEnabled());
  rules.SetAutoLevels(true);
  EXPECT_FALSE(rules.GetAutoLevels());
  rules.SetDataFromShape(nullptr);
  EXPECT_FALSE(rules.AutoLevelsEnabled());
  EXPECT_EQ(total(rules.Histograms().GrayH), 0u);
}

// ImageMagick's "histogram:info" of a PNG: the count of every colour, read back into three channel
// histograms. Alpha is switched off, as the window ignores it.
bool magickHistograms(const std::string& png, THistograms& h) {
  const QString convert = QStandardPaths::findExecutable("convert");
  if (convert.isEmpty()) return false;
  QProcess p;
  p.start(convert,
          {QString::fromStdString(png), "-alpha", "off", "-depth", "8", "-format", "%c", "histogram:info:-"});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
  std::istringstream lines(p.readAllStandardOutput().toStdString());
  std::string line;
  h = THistograms{};
  while (std::getline(lines, line)) {
    // "    12: (255,255,255) #FFFFFF white"
    const size_t colon = line.find(':'), hash = line.find('#');
    if (colon == std::string::npos || hash == std::string::npos || hash + 7 > line.size()) continue;
    const uint64_t count = std::stoull(line.substr(0, colon));
    const uint32_t rgb = uint32_t(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
    h.RedH[rgb >> 16] += count;
    h.GreenH[(rgb >> 8) & 0xFF] += count;
    h.BlueH[rgb & 0xFF] += count;
  }
  return true;
}

TEST(HistogramJudge, ChannelBinsEqualImageMagicksHistogramOfTheExport) {
  test::TempDir dir;
  // A picture with a pattern and a transparent corner, on a turned picture shape.
  TBitmap32 picture;
  test::FillPattern(picture, 120, 80);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) picture.SetPixel(x, y, 0x00000000);
  const std::string source = dir.file("source.png");
  ASSERT_TRUE(test::WritePngWithLibpng(source, picture));
  TdtpBitmapShape shape;
  shape.SetDocBounds(0, 0, 60, 40);
  shape.LoadPictureFile(source, 60, 40, 300);
  shape.SetDocAngle(20);
  // What the turn leaves uncovered counts in bin 0.
  shape.SetBHandleEdgeColor(0);

  const auto exported = ExportForHistogram(shape);
  ASSERT_NE(exported, nullptr);
  THistograms ours;
  CalcHistograms(exported.get(), ours);
  const std::string png = dir.file("export.png");
  ASSERT_TRUE(test::WritePngWithLibpng(png, *exported));
  THistograms theirs;
  if (!magickHistograms(png, theirs)) GTEST_SKIP() << "ImageMagick's convert is missing";
  EXPECT_EQ(ours.RedH, theirs.RedH);
  EXPECT_EQ(ours.GreenH, theirs.GreenH);
  EXPECT_EQ(ours.BlueH, theirs.BlueH);
  EXPECT_GT(ours.RedH[0], 0u);
  EXPECT_GT(std::count_if(ours.RedH.begin(), ours.RedH.end(), [](uint64_t n) { return n > 0; }), 100);
}

}  // namespace
}  // namespace vistrel::editors
