// test-label: printjob
#include "platform/print/CupsPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vistrel::print {
namespace {

// Checks how a job's settings turn into the name and value pairs that go with a CUPS job, and into
// the metrics of its page. A sheet in millimetres is matched to a standard media name first and
// falls back to a custom size. The settings tests look up single options by name through the
// helper below, where "(none)" stands for an option that was not set.
std::string option(const TCupsPrinter& p, const std::string& name) {
  const auto options = p.JobOptions();
  const auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
  return it == options.end() ? "(none)" : it->second;
}

TEST(CupsPrinter, TheSheetGoesAsItsStandardMediaOrAsACustomSize) {
  struct TCase {
    double w, h;
    const char* media;
  } cases[] = {
      {210, 297, "iso_a4_210x297mm"},      {297, 420, "iso_a3_297x420mm"},  {148, 210, "iso_a5_148x210mm"},
      {215.9, 279.4, "na_letter_8.5x11in"}, {210.3, 297.2, "iso_a4_210x297mm"},
      {320, 450, "Custom.320x450mm"},       {330, 480, "Custom.330x480mm"},  {50, 90.5, "Custom.50x90.5mm"},
  };
  // A few tenths of a millimetre are forgiven: 210.3 x 297.2 is still iso_a4_210x297mm.
  for (const TCase& c : cases) EXPECT_EQ(CupsMediaName(c.w, c.h), c.media) << c.w << " x " << c.h;
}

TEST(CupsPrinter, TheJobsSettingsBecomeItsOptionsAndTheBorderItsMetrics) {
  TCupsJobSettings s;
  s.Queue = "Office";
  s.Paper = {"SRA3", 320, 450, 5, 4, 3, 2};
  s.Dpi = 300;
  s.Duplex = dmLongEdge;
  s.Colour = cmMonochrome;
  TCupsPrinter p(s);
  p.SetCopies(3);
  p.SetOrientation(poLandscape);
  EXPECT_EQ(option(p, "media"), "Custom.320x450mm");
  EXPECT_EQ(option(p, "sides"), "two-sided-long-edge");
  EXPECT_EQ(option(p, "print-color-mode"), "monochrome");
  EXPECT_EQ(option(p, "copies"), "3");
  EXPECT_EQ(option(p, "orientation-requested"), "4");
  const TPrinterMetrics m = p.GetMetrics();
  // The borders 5, 4, 3, 2 mm are left, top, right, bottom of the upright sheet, so the turn comes
  // after them.
  EXPECT_EQ(m, TurnMetrics(PaperMetrics(320, 450, 300, 300, 5, 4, 3, 2)));
  s.Colour = cmDefault;
  s.Duplex = dmSimplex;
  TCupsPrinter plain(s);
  EXPECT_EQ(option(plain, "print-color-mode"), "(none)");  // the queue's own
  EXPECT_EQ(option(plain, "sides"), "one-sided");
  EXPECT_THROW(TCupsPrinter({"Office", {"x", 0, 0}, 300, dmSimplex, cmDefault, {}}), EPrinterError);
}

TEST(CupsPrinter, AJobWithoutAQueueNeverStarts) {
  TCupsPrinter p(TCupsJobSettings{});
  EXPECT_THROW(p.BeginDoc(), EPrinterError);
  EXPECT_FALSE(p.GetPrinting());
}

}  // namespace
}  // namespace vistrel::print
