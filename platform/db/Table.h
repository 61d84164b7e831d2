// A table of the database seen through a filter, with a current record and record numbers, as
// the application's data module uses it: narrow, read the current record, append, edit, post.
// Filter values are bound, never written into the SQL text, and compare case-insensitively
// beyond ASCII. The rows matched are read when the filter is set (our tables are small), or only
// their ids with the current record read on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"

namespace vistrel::db {

enum class TFilterKind {
  fkEquals,    // the whole value, without regard to case
  fkContains,  // LIKE '%' || value || '%': the value's own "%" and "_" keep their meaning
  fkLike,      // LIKE value
  // The field begins with the value; every character of it, "%", "_" and the backslash included, matches
  // only itself.
  fkBeginsWith,
};

// value with LIKE's "%", "_" and the backslash escaped by a backslash, so that under
// LIKE ... ESCAPE it matches only itself.
std::string EscapeLike(std::string_view value);

struct TFilterTerm {
  std::string Field;
  TFilterKind Kind = TFilterKind::fkEquals;
  std::string Value;
};

class TTable {
 public:
  // EDatabaseError "Table \"%s\" not found" when the database lacks it.
  TTable(TDatabase& db, std::string name);

  const std::string& GetTableName() const { return FName; }
  TDatabase& GetDatabase() const { return FDb; }
  const std::vector<std::string>& GetFieldNames() const { return FFields; }
  // -1 when the table has no such field (names compare without regard to ASCII case).
  int FieldIndex(std::string_view field) const;

  // Narrows the table to the rows matching every term and moves to the first; an empty list shows
  // every row. EDatabaseError "Field \"%s\" not found" for a field the table lacks.
  void SetFilter(std::vector<TFilterTerm> terms);
  void ClearFilter() { SetFilter({}); }
  // Reads the rows again under the same filter (after another writer changed them).
  void Refresh();
  const std::vector<TFilterTerm>& GetFilter() const { return FFilter; }
  // The order of the rows: by that field, case folded ("" for table order), then table order.
  void SetIndexFieldNames(std::string_view field);
  // On: a filter reads only the matched rows' ids, and the current record's values are read when
  // asked for (a large table searched at every keystroke).
  void SetReadOnDemand(bool value);

  int32_t RecordCount() const {
    rows();
    return static_cast<int32_t>(FRows.size());
  }
  // 1 for the first record; 0 when the table shows none.
  int32_t GetRecNo() const {
    rows();
    return FRows.empty() ? 0 : FCurrent + 1;
  }
  void SetRecNo(int32_t recNo);
  bool IsEmpty() const {
    rows();
    return FRows.empty();
  }
  bool Eof() const {
    rows();
    return FEof;
  }
  void First();
  void Next();
  // Moves to the first record whose field equals value (case folded); false, and no move, when
  // there is none.
  bool Locate(std::string_view field, std::string_view value);

  // The current record's field; null when there is no current record.
  // EDatabaseError "Field \"%s\" not found".
  const TFieldValue& FieldValue(std::string_view field) const;
  bool IsNullField(std::string_view field) const { return IsNull(FieldValue(field)); }
  std::string AsString(std::string_view field) const;
  // A text that does not read as a number: rtl::EConvertError "'%s' is not a valid floating point value".
  double AsFloat(std::string_view field) const;
  int64_t AsInteger(std::string_view field) const;
  // Numbers other than 0, and "True" (any case), are true.
  bool AsBoolean(std::string_view field) const;

  // Inserts a row of the given fields (the rest null) and refreshes; the new row becomes current
  // when it passes the filter. Answers its rowid.
  int64_t Insert(const std::vector<std::pair<std::string, TFieldValue>>& values);
  // Changes fields of the current record.
  void Update(const std::vector<std::pair<std::string, TFieldValue>>& values);
  // Deletes the current record.
  void Delete();

 private:
  struct TRow {
    int64_t RowId = 0;
    std::vector<TFieldValue> Values;
  };
  int requireField(std::string_view field) const;
  std::string whereClause(std::vector<std::string>& binds) const;
  void load(int64_t keepRowId) const;
  // The rows are read when first asked for after the table was made or its filter or order
  // changed, so that a large table narrowed before use is never read whole.
  void rows() const {
    if (FStale) load(0);
  }

  TDatabase& FDb;
  std::string FName;
  std::vector<std::string> FFields;
  std::vector<TFilterTerm> FFilter;
  std::string FOrderField;
  mutable std::vector<TRow> FRows;
  mutable int32_t FCurrent = 0;
  mutable bool FEof = true;
  mutable bool FStale = true;
  bool FOnDemand = false;
  // The values of the record read last on demand.
  mutable int64_t FFetchedRowId = 0;
  mutable std::vector<TFieldValue> FFetched;
  mutable std::unique_ptr<TStatement> FFetch;
  const std::vector<TFieldValue>& valuesAt(size_t row) const;
};

}  // namespace vistrel::db
