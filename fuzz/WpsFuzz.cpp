// Lotus 1-2-3 and Quattro Pro spreadsheets, through libwps and librevenge's CSV generator.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Wps.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadWpsSheet(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// Nothing here writes these formats: the seed sheet laid out record by record as a Lotus 1-2-3
// release 2 worksheet and as a Quattro Pro one (whose labels carry one more byte).
std::vector<std::string> seeds() {
  const auto u16 = [](size_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  };
  std::vector<std::string> out;
  for (const size_t version : {size_t{0x0406}, size_t{0x5120}}) {
    std::string file;
    const auto record = [&](size_t type, const std::string& body) {
      file += u16(type) + u16(body.size()) + body;
    };
    record(0, u16(version));
    record(6, u16(0) + u16(0) + u16(2) + u16(2));
    const sheets::TSheet seed = fuzz::SeedSheet();
    for (size_t r = 0; r < seed.Rows.size(); ++r)
      for (size_t c = 0; c < seed.Rows[r].size(); ++c)
        record(0x0F, std::string(1, '\xFF') + u16(c) + u16(r) +
                         (version == 0x5120 ? std::string(1, '\0') : "") + "'" + seed.Rows[r][c] +
                         std::string(1, '\0'));
    record(0x0D, std::string(1, '\xFF') + u16(3) + u16(1) + u16(17));
    record(1, "");
    out.push_back(file);
  }
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
