// The embedded database: one SQLite file, prepared statements with bound values only, a
// case-insensitive collation and LIKE that fold letters beyond ASCII, transactions, the integrity
// check and compaction. Every file opened is treated as outside input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rtl/Exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vistrel::db {

VISTREL_DECLARE_ERROR(EDatabaseError, EVistrelError);
// The file may be sound, but cannot be had now: another connection holds it, or it cannot be
// written.
VISTREL_DECLARE_ERROR(EDatabaseBusy, EDatabaseError);

// The collation every look-up of names uses: Unicode simple case folding ("Łódź" = "ŁÓDŹ").
inline constexpr const char* UniCase = "UNICASE";

// One field's value: null, a whole number, a float or a text.
using TFieldValue = std::variant<std::monostate, int64_t, double, std::string>;
bool IsNull(const TFieldValue& value);

// A quoted identifier ("name", inner quotes doubled), for table and field names our code chooses.
std::string QuoteIdentifier(std::string_view name);

// The matching of LIKE in this layer: "%" any run, "_" one character, case folded beyond ASCII;
// escape, when given, takes the next character literally.
bool LikeMatch(std::string_view pattern, std::string_view text, std::optional<char32_t> escape = std::nullopt);

enum class TOpenMode { omReadOnly, omReadWrite, omCreate };

class TDatabase {
 public:
  TDatabase() = default;
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  // EDatabaseError "Cannot open database \"%s\": %s"; a file that is not an SQLite database, or is
  // damaged in its header or schema, gives "File \"%s\" is not a database or is damaged"; one
  // that another program holds EDatabaseBusy "Database \"%s\" is in use by another program", and
  // one that cannot be written, opened to write, EDatabaseBusy "Database \"%s\" is read-only".
  // omCreate makes the file when it is missing. exclusive keeps other processes out while open.
  void Open(const std::string& fileName, TOpenMode mode, bool exclusive = false);
  void Close();
  bool IsOpen() const { return FHandle != nullptr; }
  const std::string& GetFileName() const { return FFileName; }

  // Runs SQL text our code wrote (schema, pragmas); never text holding a value.
  void Execute(std::string_view sql);
  // PRAGMA user_version.
  int32_t GetSchemaVersion();
  void SetSchemaVersion(int32_t version);
  bool TableExists(std::string_view table);
  // The column names of a table, in order; empty when there is no such table.
  std::vector<std::string> TableColumns(std::string_view table);

  void BeginTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // "ok", or the problems the engine found, one a line.
  std::string IntegrityCheck();
  // Rewrites the file without its free pages.
  void Compact();
  int64_t LastInsertRowId() const;
  int32_t Changes() const;

  sqlite3* GetHandle() const { return FHandle; }
  // EDatabaseError with the engine's message for a failed call.
  [[noreturn]] void Raise(std::string_view what) const;

 private:
  sqlite3* FHandle = nullptr;
  std::string FFileName;
};

// Rolls back unless committed.
class TTransaction {
 public:
  explicit TTransaction(TDatabase& db) : FDb(db) { FDb.BeginTransaction(); }
  ~TTransaction();
  void Commit();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

 private:
  TDatabase& FDb;
  bool FDone = false;
};

// A prepared statement. Values reach it only through Bind (parameters are numbered from 1).
class TStatement {
 public:
  TStatement(TDatabase& db, std::string_view sql);
  ~TStatement();
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  void BindValue(int index, const TFieldValue& value);
  void BindNull(int index) { BindValue(index, TFieldValue{}); }
  void Bind(int index, int64_t value) { BindValue(index, TFieldValue{value}); }
  void Bind(int index, double value) { BindValue(index, TFieldValue{value}); }
  void Bind(int index, std::string_view value) { BindValue(index, TFieldValue{std::string(value)}); }
  // True when a row is ready; false when done.
  bool Step();
  // Runs to the end (statements without rows).
  void Run();
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  TFieldValue Column(int column) const;
  int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;

 private:
  TDatabase& FDb;
  sqlite3_stmt* FStmt = nullptr;
};

}  // namespace vistrel::db
