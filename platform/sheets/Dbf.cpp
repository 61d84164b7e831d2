#include "platform/sheets/Dbf.h"

#include <cstdint>
#include <filesystem>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not a dBase table or is damaged";
const char* const kMemoDamaged = "The memo file is damaged";

uint32_t le(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
uint32_t be(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The code pages of the language bytes that tables of this region carry.
std::string codePage(unsigned char id) {
  switch (id) {
    case 0x01:
      return "CP437";
    case 0x02:
      return "CP850";
    case 0x03:
    case 0x57:
      return "CP1252";
    case 0x64:
      return "CP852";
    case 0x65:
    case 0x26:
      return "CP866";
    case 0x87:
      return "CP852";
    case 0xC8:
      return "CP1250";
    case 0xC9:
      return "CP1251";
    default:
      return {};
  }
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

struct TMemo {
  std::string_view Bytes;
  bool Fox = false;
  bool Four = false;  // dBase IV: blocks carry their length
  size_t Block = 512;

  std::string Read(uint32_t block, const TSheetLimits& limits) const {
    if (block == 0 || Bytes.empty()) return {};
    const uint64_t at = uint64_t{block} * Block;
    if (at >= Bytes.size()) throw ESheetError(kMemoDamaged);
    std::string_view rest = Bytes.substr(static_cast<size_t>(at));
    size_t length;
    if (Fox || Four) {
      if (rest.size() < 8) throw ESheetError(kMemoDamaged);
      if (Fox) {
        length = be(rest, 4, 4);
        rest.remove_prefix(8);
      } else {
        if (le(rest, 0, 4) != 0x0008FFFF) throw ESheetError(kMemoDamaged);
        length = le(rest, 4, 4);
        if (length < 8) throw ESheetError(kMemoDamaged);
        length -= 8;
        rest.remove_prefix(8);
      }
      if (length > rest.size()) throw ESheetError(kMemoDamaged);
    } else {
      // dBase III ends a memo with two end-of-file marks.
      length = rest.find("\x1A\x1A");
      if (length == std::string_view::npos) length = rest.find('\x1A');
      if (length == std::string_view::npos) length = rest.size();
    }
    if (length > limits.MaxCellBytes)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", limits.MaxCellBytes));
    return std::string(rest.substr(0, length));
  }
};

std::string fieldValue(char type, std::string_view raw, const TMemo& memo, const std::string& page,
                       const TSheetLimits& limits) {
  switch (type) {
    case 'C':
    case 'V':
      return CodePageText(raw, page);
    case 'N':
    case 'F': {
      const std::string t = trim(raw);
      return t.find_first_not_of("*") == std::string::npos ? std::string() : t;  // stars: a value too wide
    }
    case 'D': {
      const std::string t = trim(raw);
      if (t.size() != 8) return {};
      return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    }
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "True";
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "False";
      return {};
    }
    case 'I':
      if (raw.size() == 4) return std::to_string(static_cast<int32_t>(le(raw, 0, 4)));
      return {};
    case 'M':
    case 'G':
    case 'B': {
      if (type != 'M') return {};
      uint32_t block = 0;
      if (raw.size() == 4) {
        block = le(raw, 0, 4);
      } else {
        const std::string t = trim(raw);
        if (t.empty()) return {};
        if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9)
          throw ESheetError(kDamaged);
        block = static_cast<uint32_t>(std::stoul(t));
      }
      return CodePageText(memo.Read(block, limits), page);
    }
    default:
      return {};
  }
}

}  // namespace

TSheet ReadDbf(std::string_view table, std::string_view memoBytes, const TSheetLimits& limits) {
  if (table.size() < 33) throw ESheetError(kDamaged);
  const auto version = static_cast<unsigned char>(table[0]);
  const uint32_t records = le(table, 4, 4);
  const size_t headerLength = le(table, 8, 2), recordLength = le(table, 10, 2);
  if (headerLength < 33 || headerLength > table.size() || recordLength < 1) throw ESheetError(kDamaged);
  const std::string page = codePage(static_cast<unsigned char>(table[29]));

  struct TField {
    char Type;
    size_t Offset, Length;
  };
  std::vector<TField> fields;
  TSheetRow names;
  size_t offset = 1;  // after the deletion mark
  for (size_t at = 32; at + 32 <= headerLength && table[at] != '\x0D'; at += 32) {
    const size_t length = static_cast<unsigned char>(table[at + 16]);
    const char type = table[at + 11];
    // Character fields may run past 255 bytes, the high byte in the decimals.
    const size_t wide =
        type == 'C' ? length | static_cast<size_t>(static_cast<unsigned char>(table[at + 17])) << 8 : length;
    fields.push_back({type, offset, wide});
    names.push_back(CodePageText(table.substr(at, 11), page));
    offset += wide;
  }
  if (fields.empty() || offset > recordLength) throw ESheetError(kDamaged);

  TMemo memo;
  memo.Bytes = memoBytes;
  memo.Fox = version == 0xF5 || version == 0x30 || version == 0x31 || version == 0x32;
  memo.Four = version == 0x8B || version == 0x8E || version == 0x7B;
  if (memoBytes.size() >= 512) {
    if (memo.Fox)
      memo.Block = be(memoBytes, 6, 2);
    else if (memo.Four)
      memo.Block = le(memoBytes, 20, 2);
    if (memo.Block == 0) memo.Block = 512;
  } else {
    memo.Bytes = {};
  }

  TSheetBuilder sheet(limits);
  sheet.Add(std::move(names));
  // A header may count more records than the file holds; those that are there are read.
  const size_t present = (table.size() - headerLength) / recordLength;
  const size_t count = std::min<size_t>(records, present);
  for (size_t r = 0; r < count; ++r) {
    const std::string_view record = table.substr(headerLength + r * recordLength, recordLength);
    if (record[0] == '*') continue;
    if (record[0] == '\x1A') break;
    TSheetRow row;
    for (const TField& f : fields)
      row.push_back(fieldValue(f.Type, record.substr(f.Offset, f.Length), memo, page, sheet.Limits()));
    sheet.Add(std::move(row));
  }
  return sheet.Take();
}

TSheet ReadDbfFile(const std::string& fileName, const TSheetLimits& limits) {
  const std::string table = ReadFileBytes(fileName, limits);
  std::string memo;
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT", ".Dbt", ".Fpt"}) {
    const std::string name = rtl::ChangeFileExt(fileName, ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
      memo = ReadFileBytes(name, limits);
      break;
    }
  }
  return ReadDbf(table, memo, limits);
}

}  // namespace vistrel::sheets
