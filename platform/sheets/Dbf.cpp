#include "platform/sheets/Dbf.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>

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

  std::string_view Read(uint32_t block, const TSheetLimits& limits) const {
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
    return rest.substr(0, length);
  }
};

bool isFox(unsigned char version) { return version == 0xF5 || version == 0x30 || version == 0x31 || version == 0x32; }
bool isDbase7(unsigned char version) { return version == 0x04 || version == 0x8C; }

int64_t le64(std::string_view b) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
  return static_cast<int64_t>(v);
}
uint64_t be64(std::string_view b) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}
double asDouble(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A Julian day number and the milliseconds of the day as "yyyy-mm-dd hh:mm:ss" (no time when
// withTime is false); empty for a day 0.
std::string julianText(int64_t day, int64_t ms, bool withTime) {
  if (day <= 0 || day > 5373484) return {};  // past 9999-12-31
  // Fliegel and Van Flandern's conversion to the Gregorian calendar.
  int64_t l = day + 68569;
  const int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  const int64_t d = l - 2447 * j / 80;
  l = j / 11;
  const int64_t m = j + 2 - 12 * l;
  const int64_t y = 100 * (n - 49) + i + l;
  std::string text = rtl::Format("%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                                 static_cast<long long>(d));
  if (!withTime) return text;
  if (ms < 0 || ms >= 86400000) ms = 0;
  const int64_t s = ms / 1000;
  return text + rtl::Format(" %02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                            static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

// The number a dBase 7 field keeps in an order that sorts as bytes: big-endian, the sign bit set
// for positive values (and every bit turned for negative doubles).
double dbase7Double(std::string_view raw) {
  uint64_t bits = be64(raw);
  bits = bits & (uint64_t{1} << 63) ? bits ^ (uint64_t{1} << 63) : ~bits;
  return asDouble(bits);
}
int32_t dbase7Integer(std::string_view raw) { return static_cast<int32_t>(be(raw, 0, 4) ^ 0x80000000u); }

struct TContext {
  const TMemo& Memo;
  const std::string& Page;
  const TSheetLimits& Limits;
  unsigned char Version;
  bool* MemoNamed;  // set when a memo field names a block the memo file lacks
  size_t* Lacking;  // bytes the code page lacks
};

// The value of one field as text; nullopt for a kind no text can show (pictures, objects).
std::optional<std::string> fieldValue(char type, std::string_view raw, const TContext& x) {
  switch (type) {
    case 'C':
    case 'V':
      return CodePageText(raw, x.Page, x.Lacking);
    case 'N':
    case 'F': {
      const std::string t = trim(raw);
      return t.find_first_not_of("*") == std::string::npos ? std::string() : t;  // stars: a value too wide
    }
    case 'D': {
      const std::string t = trim(raw);
      if (t.size() != 8) return std::string();
      return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
    }
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return std::string("True");
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return std::string("False");
      return std::string();
    }
    case 'I':
    case '+':
      if (raw.size() != 4) return std::string();
      if (isDbase7(x.Version)) return std::to_string(dbase7Integer(raw));
      return std::to_string(static_cast<int32_t>(le(raw, 0, 4)));
    case 'Y':  // FoxPro currency: an integer of ten-thousandths
      if (raw.size() != 8) return std::string();
      return NumberText(static_cast<double>(le64(raw)) / 10000.0);
    case 'T':  // FoxPro date and time: a Julian day, then the milliseconds of the day
    case '@':  // dBase 7 time stamp: the milliseconds since day 0 of the Julian count, as a double
      if (raw.size() != 8) return std::string();
      if (type == 'T') return julianText(le(raw, 0, 4), le(raw, 4, 4), true);
      {
        const double ms = dbase7Double(raw);
        if (!(ms > 0) || ms > 4.7e14) return std::string();
        const auto whole = static_cast<int64_t>(ms);
        return julianText(whole / 86400000, whole % 86400000, true);
      }
    case 'O':
      return raw.size() == 8 ? NumberText(dbase7Double(raw)) : std::string();
    case 'B':
      // FoxPro keeps doubles here; dBase, the block of a binary memo.
      if (isFox(x.Version)) return raw.size() == 8 ? NumberText(asDouble(static_cast<uint64_t>(le64(raw)))) : std::string();
      return std::nullopt;
    case 'M': {
      uint32_t block = 0;
      if (raw.size() == 4) {
        block = le(raw, 0, 4);
      } else {
        const std::string t = trim(raw);
        if (t.empty()) return std::string();
        if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9)
          throw ESheetError(kDamaged);
        block = static_cast<uint32_t>(std::stoul(t));
      }
      if (block != 0 && x.Memo.Bytes.empty()) {
        *x.MemoNamed = true;
        return std::string();
      }
      return CodePageText(x.Memo.Read(block, x.Limits), x.Page, x.Lacking);
    }
    case '0':  // FoxPro's flags of null fields, no field of the user
      return std::string();
    default:
      return std::nullopt;
  }
}

std::string typeName(char type) {
  switch (type) {
    case 'G':
      return "OLE object";
    case 'B':
      return "binary memo";
    case 'P':
      return "picture";
    case 'W':
    case 'Q':
      return "binary";
    default:
      return std::string(1, type);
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
  // dBase 7 names its language driver before fields of 48 bytes with names of 32.
  const bool seven = isDbase7(version);
  const size_t first = seven ? 68 : 32, step = seven ? 48 : 32, nameBytes = seven ? 32 : 11;
  const size_t typeAt = seven ? 32 : 11, lengthAt = seven ? 33 : 16;
  for (size_t at = first; at + step <= headerLength && table[at] != '\x0D'; at += step) {
    const size_t length = static_cast<unsigned char>(table[at + lengthAt]);
    const char type = table[at + typeAt];
    // Character fields may run past 255 bytes, the high byte in the decimals.
    const size_t wide =
        type == 'C' && !seven ? length | static_cast<size_t>(static_cast<unsigned char>(table[at + 17])) << 8
                              : length;
    fields.push_back({type, offset, wide});
    names.push_back(CodePageText(table.substr(at, nameBytes), page));
    offset += wide;
  }
  if (fields.empty() || offset > recordLength) throw ESheetError(kDamaged);

  TMemo memo;
  memo.Bytes = memoBytes;
  memo.Fox = isFox(version);
  memo.Four = version == 0x8B || version == 0x8E || version == 0x7B || isDbase7(version);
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
  const TSheetRow fieldNames = names;
  sheet.Add(std::move(names));
  bool memoNamed = false;
  size_t lacking = 0;
  std::vector<bool> leftOut(fields.size(), false);
  const TContext context{memo, page, sheet.Limits(), version, &memoNamed, &lacking};
  // A header may count more records than the file holds; those that are there are read.
  const size_t present = (table.size() - headerLength) / recordLength;
  const size_t count = std::min<size_t>(records, present);
  size_t read = 0;
  for (size_t r = 0; r < count; ++r) {
    const std::string_view record = table.substr(headerLength + r * recordLength, recordLength);
    if (record[0] == '\x1A') break;
    ++read;
    if (record[0] == '*') continue;
    TSheetRow row;
    for (size_t f = 0; f < fields.size(); ++f) {
      const size_t before = lacking;
      std::optional<std::string> value = fieldValue(fields[f].Type, record.substr(fields[f].Offset, fields[f].Length), context);
      if (!value) leftOut[f] = true;
      if (lacking != before)
        AddNote(sheet.Sheet(), sheet.Sheet().Rows.size() + 1, f + 1,
                "Letters the code page lacks were read as U+FFFD", sheet.Limits());
      sheet.Cell(row, value ? std::move(*value) : std::string());
    }
    sheet.AddCounted(std::move(row));
  }
  TSheet out = sheet.Take();
  for (size_t f = 0; f < fields.size(); ++f)
    if (leftOut[f])
      AddNote(out, 0, f + 1,
              rtl::Format("The field %s holds data of the kind \"%s\", which is no text; it was left out",
                          fieldNames[f].c_str(), typeName(fields[f].Type).c_str()),
              limits);
  if (memoNamed)
    AddNote(out, 0, 0, "The memo file is missing or too short; the memo fields were read empty", limits);
  if (read < records)
    AddNote(out, 0, 0, rtl::Format("The table is cut short: %zu of its %zu records were read", read,
                                   static_cast<size_t>(records)), limits);
  return out;
}

TSheet ReadDbfFile(const std::string& fileName, const TSheetLimits& limits) {
  const std::string table = ReadFileBytes(fileName, limits);
  std::string memo;
  // FoxPro keeps its memos in .fpt, dBase in .dbt; a folder may hold both beside a table.
  const bool fox = !table.empty() && isFox(static_cast<unsigned char>(table[0]));
  const std::initializer_list<const char*> dbase = {".dbt", ".DBT", ".Dbt", ".fpt", ".FPT", ".Fpt"};
  const std::initializer_list<const char*> foxPro = {".fpt", ".FPT", ".Fpt", ".dbt", ".DBT", ".Dbt"};
  for (const char* ext : fox ? foxPro : dbase) {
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
