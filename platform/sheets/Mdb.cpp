#include "platform/sheets/Mdb.h"

#include <mdbtools.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not an Access database or is damaged";

struct TDatabase {
  std::string Bytes;  // libmdb reads from this copy for the handle's life
  MdbHandle* H = nullptr;
  TDatabase(std::string_view bytes, const TSheetLimits& limits) : Bytes(bytes) {
    if (bytes.size() > limits.MaxFileBytes)
      throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
    if (Bytes.size() < 4096) throw ESheetError(kDamaged);
    H = mdb_open_buffer(Bytes.data(), Bytes.size(), MDB_NOFLAGS);
    if (!H) throw ESheetError(kDamaged);
    mdb_set_date_fmt(H, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(H, MDB_TABLE)) {
      mdb_close(H);
      throw ESheetError(kDamaged);
    }
  }
  ~TDatabase() { mdb_close(H); }
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  std::vector<std::string> Tables() const {
    std::vector<std::string> names;
    for (unsigned int i = 0; i < H->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(H->catalog, i));
      if (entry && entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
        names.emplace_back(entry->object_name);
    }
    return names;
  }
};

// An Access date and time, days since 1899-12-30 with the time as the fraction (of the day's
// absolute value before that day), as "yyyy-mm-dd hh:mm:ss": libmdb gives "1900-01-00" for dates
// it cannot convert (the year 9999, those before 1900), where Access keeps the years 100 to 9999.
std::string accessDate(double value) {
  if (!std::isfinite(value) || value < -657435.0 || value > 2958466.0) return {};
  double whole = std::trunc(value);
  auto ms = static_cast<int64_t>(std::llround(std::fabs(value - whole) * 86400000.0));
  int64_t day = static_cast<int64_t>(whole);
  if (ms >= 86400000) ms -= 86400000, ++day;
  // Days from 1970-01-01 to the civil date (Howard Hinnant's algorithm).
  const int64_t z = day - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  const int64_t s = (ms + 500) / 1000;
  return rtl::Format("%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y), static_cast<long long>(m),
                     static_cast<long long>(d), static_cast<long long>(s / 3600 % 24),
                     static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

struct TFreeTable {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

}  // namespace

std::vector<std::string> MdbTableNames(std::string_view bytes, const TSheetLimits& limits) {
  return TDatabase(bytes, limits).Tables();
}

TSheet ReadMdbTable(std::string_view bytes, const std::string& table, const TSheetLimits& limits) {
  TDatabase db(bytes, limits);
  const std::vector<std::string> tables = db.Tables();
  std::string name = table;
  if (name.empty()) {
    if (tables.empty()) throw ESheetError(rtl::Format("The database has no table \"%s\"", ""));
    name = tables.front();
  }
  if (std::find(tables.begin(), tables.end(), name) == tables.end())
    throw ESheetError(rtl::Format("The database has no table \"%s\"", name.c_str()));
  std::unique_ptr<MdbTableDef, TFreeTable> def(mdb_read_table_by_name(db.H, name.data(), MDB_TABLE));
  if (!def || !mdb_read_columns(def.get())) throw ESheetError(kDamaged);
  const unsigned int columns = def->num_cols;
  if (columns > limits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
  if (def->num_rows > limits.MaxRows)
    throw ESheetError(rtl::Format("The file has more than %zu rows", limits.MaxRows));
  mdb_rewind_table(def.get());
  // libmdb writes a value into its column's buffer cut at the handle's bind size. Memo columns
  // take up to a field's bound and one byte more, so that a longer one shows; a value of any
  // other kind comes from one page (4 KiB at most, as text three times that) and fits far less.
  const size_t bind = std::max<size_t>(MDB_BIND_SIZE, limits.MaxCellBytes + 2);
  constexpr size_t kInPage = 4 * MDB_BIND_SIZE;
  mdb_set_bind_size(db.H, bind);
  std::vector<std::unique_ptr<char[]>> buffers(columns);
  std::vector<int> lengths(columns, 0);
  std::vector<bool> objects(columns, false), money(columns, false);
  std::vector<MdbColumn*> dates(columns, nullptr);
  TSheetBuilder sheet(limits);
  TSheetRow names;
  for (unsigned int c = 0; c < columns; ++c) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
    names.emplace_back(col ? col->name : "");
    // An OLE object (a picture, a document) gives only its reference here, no text.
    objects[c] = col && col->col_type == MDB_OLE;
    money[c] = col && col->col_type == MDB_MONEY;
    if (col && col->col_type == MDB_DATETIME) dates[c] = col;
    buffers[c].reset(new char[col && col->col_type == MDB_MEMO ? bind : kInPage]());
    mdb_bind_column(def.get(), static_cast<int>(c + 1), buffers[c].get(), &lengths[c]);
  }
  const TSheetRow fieldNames = names;
  sheet.Add(std::move(names));
  while (mdb_fetch_row(def.get())) {
    TSheetRow row;
    for (unsigned int c = 0; c < columns; ++c) {
      const size_t n = objects[c] ? 0 : static_cast<size_t>(std::max(lengths[c], 0));
      if (n > limits.MaxCellBytes)
        throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", limits.MaxCellBytes));
      std::string text = n ? FieldText(std::string_view(buffers[c].get(), n)) : std::string();
      // A date is read from its eight bytes in the row's page, which the fetch leaves in place.
      if (MdbColumn* date = dates[c]; date && n && date->cur_value_len == 8 && date->cur_value_start >= 0 &&
                                      static_cast<size_t>(date->cur_value_start) + 8 <= static_cast<size_t>(db.H->fmt->pg_size)) {
        double value;
        std::memcpy(&value, db.H->pg_buf + date->cur_value_start, sizeof value);
        text = accessDate(value);
      }
      // libmdb gives currency with four decimals ("1995.5000"); the value is shown as a number.
      if (money[c] && text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
      }
      sheet.Cell(row, std::move(text));
    }
    sheet.AddCounted(std::move(row));
  }
  TSheet out = sheet.Take();
  for (unsigned int c = 0; c < columns; ++c)
    if (objects[c])
      AddNote(out, 0, c + 1,
              rtl::Format("The field %s holds data of the kind \"%s\", which is no text; it was left out",
                          fieldNames[c].c_str(), "OLE object"),
              limits);
  return out;
}

}  // namespace vistrel::sheets
