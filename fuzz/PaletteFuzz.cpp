// Palette files: the line reader from memory and from a file, each line's colour, and the swatch
// grids of the dialog and of the panel filled from them.
#include <cstdio>
#include <string>

#include "editors/colour/PaletteFile.h"
#include "editors/colour/SwatchGrid.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  editors::TSwatchGrid dialog(17, 17, 8, 8, 1);
  dialog.SetColors(editors::SplitPaletteLines(text, 289));
  editors::TSwatchGrid panel(8, 5, 13, 11, 1);
  const std::string file = fuzz::WriteScratchFile(data, size, ".pal");
  panel.SetColors(editors::ReadPaletteFile(file, 40));
  std::remove(file.c_str());
  for (int32_t i = 0; i < panel.Count(); ++i) (void)panel.ColorOf(i);
  (void)editors::ParseHexText(text.substr(0, 6));
}

std::vector<std::string> seeds() {
  return {"0000FF\r\nFF0000\r\n00FF00\r\n", "80h first\nffffffH\r\rzz\n", "00GG00 x\r\n123456789\r\n",
          std::string("\0\xFF\r\n\n\r", 6)};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
