// test-label: kitparts
// Whether a queue's device speaks PostScript, read from its driver's PPD as libcups opens it.
#include "platform/print/CupsPrinter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TestSupport.h"

namespace vistrel::print {
namespace {

// Writes small PPD files that differ only in their filter lines and checks what PpdTechnology
// answers for each. The answer is "POSTSCRIPT" when PostScript reaches the device unconverted, and
// an empty string when a filter program stands in between or the file cannot be read as a PPD.
std::string ppd(const test::TempDir& dir, const std::string& name, const std::string& filters) {
  const std::string file = dir.file(name + ".ppd");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(file) << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                         "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
                         "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"Test\"\n"
                         "*ShortNickName: \"Test\"\n*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
                         "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
                      << filters
                      << "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n";
  return file;
}

TEST(PostScriptPrinter, ThePpdsFiltersTellWhetherTheDeviceTakesPostScript) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* filters;
    const char* technology;
  };
  // The input type alone does not decide: "passing" and "ripped" both take
  // application/vnd.cups-postscript, but "-" runs no program while foomatic-rip does.
  const Case cases[] = {
      {"plain", "", "POSTSCRIPT"},
      {"passing", "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n", "POSTSCRIPT"},
      {"passing2", "*cupsFilter2: \"application/vnd.cups-postscript application/postscript 0 -\"\n", "POSTSCRIPT"},
      {"raster", "*cupsFilter: \"application/vnd.cups-raster 100 rastertoepson\"\n", ""},
      {"ripped", "*cupsFilter: \"application/vnd.cups-postscript 1000 foomatic-rip\"\n", ""},
      {"raster2", "*cupsFilter2: \"application/vnd.cups-raster application/vnd.x 0 rastertox\"\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PpdTechnology(ppd(dir, c.name, c.filters)), c.technology) << c.name;
  // A missing file and a damaged one give an empty answer, not an exception.
  EXPECT_EQ(PpdTechnology(dir.file("missing.ppd")), "");
  std::ofstream(dir.file("damaged.ppd")) << "not a PPD\n";
  EXPECT_EQ(PpdTechnology(dir.file("damaged.ppd")), "");
}

}  // namespace
}  // namespace vistrel::print
