// The remembered printers: a "printers.ini" read for the chosen printer and its record, the
// metrics of the paper it gives, and the file written back.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/rtl/Streams.h"
#include "printing/paper/PaperTables.h"
#include "printing/print/PrinterSetup.h"

namespace {

using namespace vistrel;

// The first name contains brackets and an equals sign, which have a meaning of their own in an ini
// file. "Letter" leaves its margins at their defaults, and the second queue differs from the first
// in name alone.
std::vector<print::TPrinterQueue> queues() {
  print::TPrinterQueue a;
  a.Name = "Office [1] = x";
  a.Papers = {{"A4", 210, 297, 4, 4, 4, 4}, {"Letter", 215.9, 279.4}};
  a.DefaultPaper = "A4";
  a.DefaultResolution = 600;
  a.Duplex = true;
  print::TPrinterQueue b = a;
  b.Name = "Studio";
  return {a, b};
}

void exercise(const std::string& file) {
  printing::TPrinterSetup setup(queues(), file);
  setup.LoadCurrentPrinter();
  // Both loading calls stand outside the try, so an exception from reading the file reaches the
  // fuzzer instead of being ignored.
  setup.LoadPrinterSettings();
  try {
    (void)setup.Metrics();
    printing::TPaperFormat f;
    f.Paper = "Custom";
    f.Width4 = 480;
    f.Height3 = 330;
    setup.SetPrinterOptions(f);
    setup.SavePrinterSettings();
    // Switches to the other of the two queues: index 0 goes to 1, and anything else, a negative
    // index included, goes to 0.
    setup.ChoosePrinter(setup.PrinterIndex() == 0 ? 1 : 0);
  } catch (const EVistrelError&) {
  }
}

void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".ini");
  exercise(file);
  std::remove(file.c_str());
  // Clears a copy that may have been left under this second name beside the input.
  std::remove((file + ".damaged").c_str());
}

std::vector<std::string> seeds() {
  const std::string file = fuzz::WriteScratchFile(nullptr, 0, ".ini");
  {
    printing::TPrinterSetup setup(queues(), file);
    setup.LoadCurrentPrinter();
    setup.SetSettings({"SRA3", 320, 450, true, print::dmLongEdge, print::cmMonochrome, 300});
    setup.SavePrinterSettings();
    // The second save comes after the switch, so that the file is also written with the other
    // printer chosen.
    setup.ChoosePrinter(1);
    setup.SavePrinterSettings();
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  // The hand-written text has a negative printer index and a paper of zero width.
  return {text, "[CurrentPrinter]\nCurrent=-1\n[Printer1]\nName=Studio\nPaper=A4\nWidth=0\n"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
