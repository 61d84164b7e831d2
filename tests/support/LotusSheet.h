// A Lotus 1-2-3 release 2 worksheet (or a Quattro Pro one, by its version), record by record, as
// the contacts tests and benchmarks give the libwps reader: the beginning, the range, labels and
// integers, the end. Nothing here writes these formats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace vistrel::test {

inline constexpr uint16_t kLotusRelease2 = 0x0406;
inline constexpr uint16_t kQuattroPro = 0x5120;

// Each cell as (column, row, text); a text "#<n>" is the integer n. Quattro Pro's labels carry one
// byte more before their alignment mark.
inline std::string LotusSheet(uint16_t version, const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& cells) {
  std::string out;
  const auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  const auto record = [&](uint16_t type, const std::string& data) {
    out += u16(type) + u16(static_cast<uint16_t>(data.size())) + data;
  };
  record(0x0000, u16(version));
  uint16_t cols = 0, rows = 0;
  for (const auto& [c, r, t] : cells) cols = std::max(cols, c), rows = std::max(rows, r);
  record(0x0006, u16(0) + u16(0) + u16(cols) + u16(rows));
  for (const auto& [c, r, t] : cells) {
    if (!t.empty() && t[0] == '#')
      record(0x000D, std::string(1, '\xFF') + u16(c) + u16(r) + u16(static_cast<uint16_t>(std::stoi(t.substr(1)))));
    else
      record(0x000F, std::string(1, '\xFF') + u16(c) + u16(r) + (version == kQuattroPro ? std::string(1, '\0') : "") +
                         "'" + t + std::string(1, '\0'));
  }
  record(0x0001, "");
  return out;
}

// rows x columns labels "r<row> c<column>", the first row a row of names "F<column>".
inline std::string LotusLabels(uint16_t rows, uint16_t columns) {
  std::vector<std::tuple<uint16_t, uint16_t, std::string>> cells;
  cells.reserve(size_t{rows} * columns);
  for (uint16_t r = 0; r < rows; ++r)
    for (uint16_t c = 0; c < columns; ++c)
      cells.emplace_back(c, r, r ? "r" + std::to_string(r) + " c" + std::to_string(c) : "F" + std::to_string(c));
  return LotusSheet(kLotusRelease2, cells);
}

}  // namespace vistrel::test
