/*
 * Parses an SPSS file held in memory: libreadstat pulls the bytes through I/O handlers over a
 * TSource, and hands names and values to onVariable and onValue, which gather them in a TCollect.
 * The sheet is built only after the parse has succeeded, so the handlers check the bounds
 * themselves while the cells arrive. Both contexts are locals of ReadSav, passed to the handlers
 * as untyped pointers.
 */
#include "platform/sheets/Sav.h"

#include <readstat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kDamaged = "The file is not an SPSS data file or is damaged";

// The bytes are borrowed from ReadSav's caller. At never passes Bytes.size(): seekSource refuses
// such a position and readSource advances by no more than what is left.
struct TSource {
  std::string_view Bytes;
  size_t At = 0;
};

int openSource(const char*, void*) { return 0; }
int closeSource(void*) { return 0; }
readstat_off_t seekSource(readstat_off_t offset, readstat_io_flags_t whence, void* io) {
  auto* s = static_cast<TSource*>(io);
  const auto size = static_cast<readstat_off_t>(s->Bytes.size());
  readstat_off_t to = whence == READSTAT_SEEK_SET   ? offset
                      : whence == READSTAT_SEEK_CUR ? static_cast<readstat_off_t>(s->At) + offset
                                                    : size + offset;
  // The end itself is a valid position: with 100 bytes, an offset of -10 from the end gives 90,
  // and 0 gives 100. A refused seek leaves At as it was.
  if (to < 0 || to > size) return -1;
  s->At = static_cast<size_t>(to);
  return to;
}
ssize_t readSource(void* buf, size_t n, void* io) {
  auto* s = static_cast<TSource*>(io);
  // At the end this is 0, which tells the library that the data is over.
  const size_t take = std::min(n, s->Bytes.size() - s->At);
  std::memcpy(buf, s->Bytes.data() + s->At, take);
  s->At += take;
  return static_cast<ssize_t>(take);
}
readstat_error_t updateSource(long, readstat_progress_handler, void*, void*) { return READSTAT_OK; }

// What the handlers collect; a bound passed stops the parse with its message kept.
struct TCollect {
  const TSheetLimits* Limits;
  TSheetRow Names;
  std::vector<TSheetRow> Rows;
  size_t Cells = 0;
  std::optional<std::string> Problem;
};

int onVariable(int index, readstat_variable_t* variable, const char*, void* ctx) {
  auto* c = static_cast<TCollect*>(ctx);
  // Indexes start at 0, so with MaxColumns 256 the last one accepted is 255.
  if (index < 0 || static_cast<size_t>(index) >= c->Limits->MaxColumns) {
    c->Problem = rtl::Format("A row of the file has more than %zu fields", c->Limits->MaxColumns);
    return READSTAT_HANDLER_ABORT;
  }
  const char* name = readstat_variable_get_name(variable);
  if (c->Names.size() <= static_cast<size_t>(index)) c->Names.resize(static_cast<size_t>(index) + 1);
  c->Names[static_cast<size_t>(index)] = name ? name : "";
  return READSTAT_HANDLER_OK;
}

int onValue(int row, readstat_variable_t* variable, readstat_value_t value, void* ctx) {
  auto* c = static_cast<TCollect*>(ctx);
  const int column = readstat_variable_get_index(variable);
  // No Problem is set here, so ReadSav reports this abort as kDamaged.
  if (row < 0 || column < 0 || static_cast<size_t>(column) >= c->Limits->MaxColumns)
    return READSTAT_HANDLER_ABORT;
  // The row of names counts too: with MaxRows 1000 the last row accepted is 998, the 999th case.
  if (static_cast<size_t>(row) + 1 >= c->Limits->MaxRows) {
    c->Problem = rtl::Format("The file has more than %zu rows", c->Limits->MaxRows);
    return READSTAT_HANDLER_ABORT;
  }
  if (++c->Cells > c->Limits->MaxCells) {
    c->Problem = rtl::Format("The file has more than %zu fields in all", c->Limits->MaxCells);
    return READSTAT_HANDLER_ABORT;
  }
  // Row and cell are made before the test for a missing value, so a case with nothing but missing
  // values still keeps its place as a row.
  if (c->Rows.size() <= static_cast<size_t>(row)) c->Rows.resize(static_cast<size_t>(row) + 1);
  TSheetRow& cells = c->Rows[static_cast<size_t>(row)];
  if (cells.size() <= static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column) + 1);
  std::string& cell = cells[static_cast<size_t>(column)];
  if (readstat_value_is_system_missing(value) || readstat_value_is_tagged_missing(value))
    return READSTAT_HANDLER_OK;
  if (readstat_value_type_class(value) == READSTAT_TYPE_CLASS_STRING) {
    const char* text = readstat_string_value(value);
    // The padding blanks of fixed-width strings are cut, while leading blanks stay.
    cell = text ? text : "";
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    if (!IsValidUtf8(cell)) cell = FieldText(cell);
  } else {
    cell = NumberText(readstat_double_value(value));
  }
  // Measured after trimming and conversion, so the bound applies to the text that the sheet will
  // hold.
  if (cell.size() > c->Limits->MaxCellBytes) {
    c->Problem = rtl::Format("A field of the file is longer than %zu bytes", c->Limits->MaxCellBytes);
    return READSTAT_HANDLER_ABORT;
  }
  return READSTAT_HANDLER_OK;
}

struct TFreeParser {
  void operator()(readstat_parser_t* p) const { readstat_parser_free(p); }
};

}  // namespace

TSheet ReadSav(std::string_view bytes, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  std::unique_ptr<readstat_parser_t, TFreeParser> parser(readstat_parser_init());
  if (!parser) throw ESheetError(kDamaged);
  TSource source{bytes, 0};
  readstat_set_open_handler(parser.get(), openSource);
  readstat_set_close_handler(parser.get(), closeSource);
  readstat_set_seek_handler(parser.get(), seekSource);
  readstat_set_read_handler(parser.get(), readSource);
  readstat_set_update_handler(parser.get(), updateSource);
  readstat_set_io_ctx(parser.get(), &source);
  readstat_set_variable_handler(parser.get(), onVariable);
  readstat_set_value_handler(parser.get(), onValue);
  readstat_set_handler_character_encoding(parser.get(), "UTF-8");
  TCollect collect{&limits, {}, {}, 0, std::nullopt};
  const readstat_error_t error = readstat_parse_sav(parser.get(), "", &collect);
  // Looked at before the error code: a handler's abort also makes the parse fail, and the other
  // order would hide the bound's message behind kDamaged.
  if (collect.Problem) throw ESheetError(*collect.Problem);
  if (error != READSTAT_OK) throw ESheetError(kDamaged);
  TSheetBuilder sheet(limits);
  // The names go in first, as the header row; the builder checks the bounds again and drops
  // trailing empty cells.
  sheet.Add(std::move(collect.Names));
  for (TSheetRow& row : collect.Rows) sheet.Add(std::move(row));
  return sheet.Take();
}

}  // namespace vistrel::sheets
