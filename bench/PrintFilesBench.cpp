// What a print shop's CMYK file costs: the CMYK export of a business card (the black-ink link of the
// profiles, then one render converted in process into the CMYK TIFF) at 600 and 1200 dpi beside the
// same file made the tool's way (the link, the same render into the RGB TIFF, tificc through the
// link), with the old way (both temporary pictures rendered, "-c 0") timed once as a counter; timed
// by the processor time of the process and of the tool it runs. And CMYK proofing switched on for a
// page of 50 shapes beside Little CMS building the one proofing transform it needs.
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

double cpuSeconds() { return bench::processAndChildrenSeconds(); }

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
  const std::string link = folder + "link.icc";

  // The old export once: both temporary pictures, then the tool without its precalculation.
  double t0 = cpuSeconds();
  printing::ExportPageToFile(doc, page, dpi, folder + printing::CmykTempJpeg);
  printing::ExportPageToFile(doc, page, dpi, input);
  run(tificc("-c 0", input, out));
  const double old = cpuSeconds() - t0;

  // Ours as the dialog exports, the link made and then one render converted in process into the
  // CMYK TIFF; the anchor the same result the tool's way, the link made and the same render
  // written as the RGB TIFF, then tificc converting it through the link with the arguments the
  // program gives it. The tool embeds no profile with a link, so ours embeds none either.
  printing::TCmykToolOptions options;
  options.Tiff = true;
  options.CmykProfile = kCmyk;
  options.EmbedProfile = false;
  printing::TCmykToolOptions tool = options;
  tool.DeviceLink = link;
  std::string toolCommand = printing::CmykToolProgram(true);
  for (const std::string& a : printing::CmykToolArguments(tool, input, out)) toolCommand += " '" + a + "'";
  double sumOurs = 0;
  bench::compareBy(
      state,
      [&] {
        const double start = cpuSeconds();
        printing::MakeBlackInkLink(kSrgb, kCmyk, 0, false, link);
        printing::ExportCmykPicture(doc, page, dpi, options, link, folder + "inprocess.tif");
        sumOurs += cpuSeconds() - start;
      },
      [&] {
        printing::MakeBlackInkLink(kSrgb, kCmyk, 0, false, link);
        printing::RenderCmykInputs(doc, page, dpi, folder, true, {});
        if (!run(toolCommand)) state.SkipWithError("tificc failed");
      },
      1, cpuSeconds);
  const double ours = sumOurs / double(state.iterations());
  state.counters["old ms"] = old * 1e3;
  state.counters["old ratio"] = ours / old;
  printing::RemoveCmykWorkFolder(folder);
}
BENCHMARK(BM_CmykExportVsTificc)
    ->Arg(600)
    ->Arg(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One proofing transform as the anchor: the profiles opened and the transform built once, with the
// flags ours takes.
void buildOneTransform(const std::string& cmyk, bool blackPoint) {
  cmsHPROFILE rgb = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsHPROFILE proof = cmsOpenProfileFromFile(cmyk.c_str(), "r");
  cmsHPROFILE back = cmsOpenProfileFromFile(kSrgb.c_str(), "r");
  cmsHTRANSFORM t =
      cmsCreateProofingTransform(rgb, TYPE_BGRA_8, back, TYPE_BGRA_8, proof, INTENT_PERCEPTUAL, INTENT_PERCEPTUAL,
                                 cmsFLAGS_SOFTPROOFING | (blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0));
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
  // a user choosing another one in the list: no transform kept from a run before serves, and the
  // one the settings need is built once for the 50 shapes.
  // The copies are made before timing: the anchor does not copy a file either.
  constexpr int kRuns = 20;
  const std::string folder = printing::MakeCmykWorkFolder(std::filesystem::temp_directory_path().string());
  std::vector<std::string> copies;
  for (int i = 0; i < kRuns; ++i) {
    copies.push_back(folder + "cmyk-" + std::to_string(i) + ".icc");
    std::filesystem::copy_file(i % 2 ? kCmyk : kOtherCmyk, copies.back());
  }
  size_t n = 0;
  bench::compare(
      state,
      [&] {
        s.CmykProfile = copies[n++ % copies.size()];
        printing::ApplyProofing(doc, s, true);
      },
      [&] { buildOneTransform(s.CmykProfile, s.BlackPoint); });
  printing::RemoveCmykWorkFolder(folder);
}
BENCHMARK(BM_Proofing50Shapes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
