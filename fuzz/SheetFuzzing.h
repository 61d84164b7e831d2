// What the contacts' exchange readers' fuzz targets share: bounds small enough that one input
// stays quick, and the seeds our own writers make.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::fuzz {

inline sheets::TSheetLimits SheetFuzzLimits() {
  sheets::TSheetLimits limits;
  limits.MaxEntryBytes = size_t{4} << 20;
  limits.MaxRows = 20000;
  limits.MaxColumns = 256;
  limits.MaxCells = 200000;
  return limits;
}

// Three contacts with quotes, separators, line breaks and letters beyond ASCII.
inline sheets::TSheet SeedSheet() {
  return {{{"COMPANY", "NAME", "CITY"}, {"O\"Neil, Ltd.", "Zoë\nSmith", "Łódź"}, {"", "  Ж  ", "a\tb"}}};
}

// The zip formats' inputs come in two forms: a whole archive (it begins with "PK"), or the parts
// themselves one after another, each ending in kPartEnd, which the target zips up in the format's
// order, stored. The second keeps the fuzzer in the XML: a mutated archive rarely passes its CRCs.
inline constexpr std::string_view kPartEnd = "\n--part--\n";

inline std::string ZipOfParts(std::string_view input, const std::vector<std::string>& names) {
  sheets::TZipWriter zip;
  for (const std::string& name : names) {
    const size_t end = input.find(kPartEnd);
    zip.Add(name, std::string(input.substr(0, end)), true);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kPartEnd.size());
  }
  return zip.Finish();
}

// The parts of an archive in the order of names, as ZipOfParts takes them.
inline std::string PartsOfZip(const std::string& archive, const std::vector<std::string>& names) {
  const sheets::TZipReader zip(archive, sheets::TSheetLimits{});
  std::string parts;
  for (const std::string& name : names) {
    if (!parts.empty()) parts += kPartEnd;
    parts += zip.Read(name).value_or("");
  }
  return parts;
}

inline bool IsZip(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'P' && data[1] == 'K'; }

// A frozen file of another program from tests/data, or nothing when the tree is not at hand.
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VISTREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A frozen file cut to what its reader needs: only the chunks (of chunk bytes) in kept, [first,
// end) each, the rest zeroed, the file ending with the last of them. A fuzzer's mutations then land
// in the pages the library reads, not in the free space of a large file. Which chunks a reading
// needs was found by zeroing each chunk in turn and reading the file again.
inline std::string KeptChunks(const std::string& file, size_t chunk,
                              const std::vector<std::pair<size_t, size_t>>& kept) {
  if (kept.empty() || kept.back().second * chunk > file.size()) return {};
  std::string out(kept.back().second * chunk, '\0');
  for (const auto& [first, end] : kept) out.replace(first * chunk, (end - first) * chunk, file, first * chunk, (end - first) * chunk);
  return out;
}

// Seeds of an OLE compound-file format we write none of: the bare header, where the libraries
// start, that header before a sector of 0xFF, and another program's frozen file (relative to the
// source tree), which gets the fuzzer into the library's own records.
inline std::vector<std::string> CompoundFileSeeds(const std::string& frozen) {
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0') + "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00";
  header.resize(512, '\0');
  std::vector<std::string> all = {header, header + std::string(512, '\xFF')};
  if (std::string file = SourceFile(frozen); !file.empty()) all.push_back(std::move(file));
  return all;
}

}  // namespace vistrel::fuzz
