#include "platform/sheets/Sheets.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {
namespace {

// Windows-1250 from 0x80 up.
constexpr std::array<char16_t, 128> kCp1250 = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

void notText() { throw ESheetError("The file is not a text file"); }

}  // namespace

std::string ReadFileBytes(const std::string& fileName, const TSheetLimits& limits) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec))
    throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  const auto size = std::filesystem::file_size(fileName, ec);
  if (ec) throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  if (size > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("File \"%s\" is larger than %zu bytes", fileName.c_str(), limits.MaxFileBytes));
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ESheetError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may have shrunk since it was measured; it never reads past the bound.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void WriteFileBytes(const std::string& fileName, std::string_view bytes) {
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  writer.Commit();
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return false;
    if (i + static_cast<size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

std::string DecodeText(std::string_view bytes) {
  std::string text;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    const bool little = bytes[0] == '\xFF';
    std::u16string units;
    units.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      units.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    text = rtl::Utf16ToUtf8(units);
  } else {
    if (bytes.substr(0, Utf8Bom.size()) == Utf8Bom) bytes.remove_prefix(Utf8Bom.size());
    if (IsValidUtf8(bytes)) {
      text.assign(bytes);
    } else {
      std::u16string units;
      units.reserve(bytes.size());
      for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        units.push_back(c < 0x80 ? c : kCp1250[c - 0x80]);
      }
      text = rtl::Utf16ToUtf8(units);
    }
  }
  if (text.find('\0') != std::string::npos) notText();
  return text;
}

void CheckRow(const TSheetRow& row, const TSheetLimits& limits) {
  if (row.size() > limits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
  for (const std::string& cell : row)
    if (cell.size() > limits.MaxCellBytes)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", limits.MaxCellBytes));
}

void CheckRowCount(size_t rows, const TSheetLimits& limits) {
  if (rows > limits.MaxRows) throw ESheetError(rtl::Format("The file has more than %zu rows", limits.MaxRows));
}

void CheckCellCount(size_t cells, const TSheetLimits& limits) {
  if (cells > limits.MaxCells) throw ESheetError(rtl::Format("The file has more than %zu fields in all", limits.MaxCells));
}

}  // namespace vistrel::sheets
