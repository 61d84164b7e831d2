// What a print shop's CMYK file costs: the CMYK export of a business card (the black-ink link of the
// profiles, then one render converted in process into the CMYK TIFF with its profile) at 600 and 1200 dpi
// beside tificc converting the same RGB TIFF alone, with the old way (both temporary pictures rendered,
// "-c 0") and the tool's way (one render into the RGB TIFF, tificc through the link) timed once as
// counters; and CMYK proofing switched on for a page of 50 shapes beside Little CMS building one proofing
// transform of the same profiles. Wall-clock time: the tool is a process of its own.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/SideBySide.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "printing/cmyk/CmykExport.h"
#include "printing/cmyk/CmykProofing.h"
#include "printing/export/ExportImage.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/BusinessCard.h"

namespace {

using namespace vistrel;

const std::string kSrgb = "/usr/share/color/icc/ghostscript/srgb.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::string kOtherCmyk = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

double wallSeconds() { return bench::cpuSeconds(CLOCK_MONOTONIC); }

bool run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

std::string tificc(const std::string& options, const std::string& in, const std::string& out) {
  return "tificc " + options + " -t 0 -i '" + kSrgb + "' -o '" + kCmyk + "' '" + in + "' '" + out + "'";
}

void BM_CmykExportVsTificc(benchmark::State& state) {
  const int32_t dpi = int32_t(state.range(0));
  if (!run("command -v tificc") || !std::filesystem::exists(kCmyk)) {
    state.SkipWithError("tificc or the ghostscript profiles are missing");
    return;
  }
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(90);
  page.SetDocHeight(50);
  test::AddBusinessCard(page);
  const std::string folder = printing::MakeCmykWorkFolder(std::filesystem::temp_directory_path().string());
  const std::string input = folder + printing::CmykTempTiff, out = folder + "out.tif";
  printing::RenderCmykInputs(doc, page, dpi, folder, true, {});
  const std::string anchorInput = folder + "anchor.tif", link = folder + "link.icc";
  std::filesystem::copy_file(input, anchorInput);

  // The old export once: both temporary pictures, then the tool without its precalculation.
  double t0 = wallSeconds();
  printing::ExportPageToFile(doc, page, dpi, folder + printing::CmykTempJpeg);
  printing::ExportPageToFile(doc, page, dpi, input);
  run(tificc("-c 0", input, out));
  const double old = wallSeconds() - t0;

  // The tool's way once: one render into the RGB TIFF, then tificc through the black-ink link.
  t0 = wallSeconds();
  printing::RenderCmykInputs(doc, page, dpi, folder, true, {});
  printing::MakeBlackInkLink(kSrgb, kCmyk, 0, false, link);
  run("tificc -l '" + link + "' '" + input + "' '" + out + "'");
  const double tool = wallSeconds() - t0;

  // As the dialog exports: the link, then one render converted in process into the CMYK TIFF with
  // its profile, no tool and no temporary RGB picture.
  printing::TCmykToolOptions options;
  options.Tiff = true;
  options.CmykProfile = kCmyk;
  options.EmbedProfile = true;
  double sumOurs = 0;
  bench::compare(
      state,
      [&] {
        const double start = wallSeconds();
        printing::MakeBlackInkLink(kSrgb, kCmyk, 0, false, link);
        printing::ExportCmykPicture(doc, page, dpi, options, link, folder + "inprocess.tif");
        sumOurs += wallSeconds() - start;
      },
      [&] { run(tificc("", anchorInput, out)); }, 1, CLOCK_MONOTONIC);
  const double ours = sumOurs / double(state.iterations());
  state.counters["old ms"] = old * 1e3;
  state.counters["old ratio"] = ours / old;
  state.counters["tool ms"] = tool * 1e3;
  state.counters["tool ratio"] = ours / tool;
  printing::RemoveCmykWorkFolder(folder);
}
BENCHMARK(BM_CmykExportVsTificc)
    ->Arg(600)
    ->Arg(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One proofing transform as the anchor: the profiles opened and the transform built once.
void buildOneTransform(const std::string& cmyk) {
  cmsHPROFILE rgb = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsHPROFILE proof = cmsOpenProfileFromFile(cmyk.c_str(), "r");
  cmsHPROFILE back = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsHTRANSFORM t = cmsCreateProofingTransform(rgb, TYPE_BGRA_8, back, TYPE_BGRA_8, proof, INTENT_PERCEPTUAL,
                                               INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
  if (t) cmsDeleteTransform(t);
  cmsCloseProfile(back);
  cmsCloseProfile(proof);
  cmsCloseProfile(rgb);
}

void BM_Proofing50Shapes(benchmark::State& state) {
  if (!std::filesystem::exists(kCmyk) || !std::filesystem::exists(kOtherCmyk)) {
    state.SkipWithError("the ghostscript profiles are missing");
    return;
  }
  TdtpDocument doc;
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(90);
  page.SetDocHeight(50);
  for (int i = 0; i < 50; ++i) {
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(float(i % 10) * 9, float(i / 10) * 10, 8, 9);
    box->SetUseFill(true);
    box->SetFillColor(0x800000);
    page.ShapeAdd(std::move(box));
  }
  printing::TProofingSettings s;
  s.Proofing = true;
  s.RgbProfile = kSrgb;
  // Every run a printing profile the page has not been proofed with (a copy under a new name), as
  // a user choosing another one in the list: its transform is built once for the 50 shapes.
  const std::string folder = printing::MakeCmykWorkFolder(std::filesystem::temp_directory_path().string());
  int n = 0;
  std::string used;
  bench::compare(
      state,
      [&] {
        used = folder + "cmyk-" + std::to_string(n++) + ".icc";
        std::filesystem::copy_file(n % 2 ? kCmyk : kOtherCmyk, used);
        s.CmykProfile = used;
        printing::ApplyProofing(doc, s, true);
      },
      [&] { buildOneTransform(used); });
  printing::RemoveCmykWorkFolder(folder);
}
BENCHMARK(BM_Proofing50Shapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
