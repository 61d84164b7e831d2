/*
 * Wraps one SQLite connection and replaces the engine's ASCII-only LIKE with one that folds case
 * beyond ASCII, next to a collation that does the same. Open has to come first: it restricts the
 * connection, registers the UNICASE collation and the like function, then reads the schema. A
 * TStatement is prepared on the open handle, bound, stepped and read by column, while a
 * TTransaction rolls back in its destructor unless it was committed. Failures in preparing,
 * binding and stepping come out through Raise with the engine's message.
 */
#include "platform/db/Database.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"

namespace vistrel::db {
namespace {

// One code point from s at i (a stray byte stands for itself); i moves past it.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: Ł is C5 81, so len is 2, the mask 0x7F >> 2 leaves 5 of the
  // lead byte, and 5 << 6 | 1 makes U+0141. A continuation byte in this place gives 0.
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0x110000 + b;  // outside Unicode: never equal to a real character
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      // Only the lead byte is used up, so the byte that broke the sequence is read afresh as a
      // possible start.
      ++i;
      return 0x110000 + b;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += len;
  return c;
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(nextCodePoint(s, i));
  return out;
}

int uniCaseCompare(void*, int lenA, const void* a, int lenB, const void* b) {
  const std::string_view sa(static_cast<const char*>(a), static_cast<size_t>(lenA));
  const std::string_view sb(static_cast<const char*>(b), static_cast<size_t>(lenB));
  // An index's range is searched with a compare for each entry: the ASCII head, where a
  // character's key is its one folded byte, is compared in place, and only the rest is folded.
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  size_t i = 0;
  for (; i < sa.size() && i < sb.size(); ++i) {
    const auto ca = static_cast<unsigned char>(sa[i]), cb = static_cast<unsigned char>(sb[i]);
    if (ca >= 0x80 || cb >= 0x80) break;
    if (fold(ca) != fold(cb)) return fold(ca) < fold(cb) ? -1 : 1;
  }
  // One text ended inside the shared head, and the shorter sorts first: ab against abc stops at 2
  // with 0 bytes left against 1, giving -1.
  if (i == sa.size() || i == sb.size()) return sa.size() - i < sb.size() - i ? -1 : sa.size() == sb.size() ? 0 : 1;
  // Only ASCII came before i, so both tails start on a character boundary and can be folded by
  // themselves.
  const int c = rtl::AnsiFoldKey(sa.substr(i)).compare(rtl::AnsiFoldKey(sb.substr(i)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string_view textArg(sqlite3_value* v) {
  // The text is fetched before its size, because this call may convert the value and
  // sqlite3_value_bytes then counts the converted UTF-8.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// like(pattern, text [, escape]) in place of the engine's, which folds only ASCII.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // Leaving without a result makes the SQL answer NULL, as LIKE does for a null operand.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) return;
  const std::string_view pattern = textArg(argv[0]);
  if (pattern.size() > 50000) {
    sqlite3_result_error(ctx, "LIKE pattern too complex", -1);
    return;
  }
  std::optional<char32_t> escape;
  if (argc == 3) {
    const std::u32string e = codePoints(textArg(argv[2]));
    if (e.size() != 1) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = e[0];
  }
  sqlite3_result_int(ctx, LikeMatch(pattern, textArg(argv[1]), escape) ? 1 : 0);
}

}  // namespace

bool IsNull(const TFieldValue& value) { return std::holds_alternative<std::monostate>(value); }

std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // An inner quote cannot end the identifier early: a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Folds both sides and matches by code points, first by a cheap route for a literal with only "%"
// after it, then by the general loop. The whole text has to be used up: ab does not match abc.
bool LikeMatch(std::string_view patternText, std::string_view text, std::optional<char32_t> escape) {
  const std::u32string p = codePoints(rtl::AnsiFoldKey(patternText));
  // A literal followed only by "%" (a prefix search, typed letter by letter) folds no more of the
  // text than the literal is long: every character folds to at least one.
  std::u32string literal;
  size_t lit = 0;
  for (; lit < p.size(); ++lit) {
    const char32_t c = p[lit];
    if (escape && c == *escape && lit + 1 < p.size()) {
      literal.push_back(p[++lit]);
    } else if (c == U'%' || c == U'_') {
      break;
    } else {
      literal.push_back(c);
    }
  }
  if (lit < p.size() && p.find_first_not_of(U'%', lit) == std::u32string::npos) {
    size_t bytes = 0, count = 0;
    // For ab% against a long text this takes two characters, and just those are folded and
    // compared; a text that is too short gives a shorter head and fails.
    while (bytes < text.size() && count < literal.size()) {
      nextCodePoint(text, bytes);
      ++count;
    }
    const std::u32string head = codePoints(rtl::AnsiFoldKey(text.substr(0, bytes)));
    return head.size() >= literal.size() && head.compare(0, literal.size(), literal) == 0;
  }
  const std::u32string t = codePoints(rtl::AnsiFoldKey(text));
  // Greedy with one back-up point per "%": linear in practice, quadratic at worst.
  size_t pi = 0, ti = 0, starP = std::u32string::npos, starT = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      const char32_t c = p[pi];
      if (escape && c == *escape && pi + 1 < p.size()) {
        if (p[pi + 1] == t[ti]) {
          pi += 2;
          ++ti;
          continue;
        }
      } else if (c == U'%') {
        starP = ++pi;
        starT = ti;
        continue;
      } else if (c == U'_' || c == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (starP == std::u32string::npos) return false;
    // The last "%" takes one more character and matching restarts behind it. With %ab against aab,
    // b fails at ti 1, so pi and ti both go back to 1, and ab then matches to the end.
    pi = starP;
    ti = ++starT;
  }
  while (pi < p.size() && p[pi] == U'%') ++pi;
  return pi == p.size();
}

TDatabase::~TDatabase() { Close(); }

void TDatabase::Open(const std::string& fileName, TOpenMode mode, bool exclusive) {
  Close();
  // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use one
  // TDatabase at once.
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case TOpenMode::omReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case TOpenMode::omReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case TOpenMode::omCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  }
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(fileName.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    throw EDatabaseError(rtl::Format("Cannot open database \"%s\": %s", fileName.c_str(), message.c_str()));
  }
  FHandle = handle;
  FFileName = fileName;
  // The engine falls back to reading a write-protected file; a writer must hear of it.
  if (mode != TOpenMode::omReadOnly && sqlite3_db_readonly(FHandle, "main") == 1) {
    Close();
    throw EDatabaseBusy(rtl::Format("Database \"%s\" is read-only", fileName.c_str()));
  }
  // A foreign file may carry triggers, views or a schema crafted to harm: none of it runs.
  sqlite3_db_config(FHandle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(FHandle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(FHandle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(FHandle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_limit(FHandle, SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024);
  sqlite3_busy_timeout(FHandle, 0);
  // Has to come before any statement that names UNICASE, which the engine would refuse as an
  // unknown collation.
  sqlite3_create_collation(FHandle, UniCase, SQLITE_UTF8, nullptr, uniCaseCompare);
  const int textFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_function(FHandle, "like", 2, textFlags, nullptr, likeFunction, nullptr, nullptr);
  sqlite3_create_function(FHandle, "like", 3, textFlags, nullptr, likeFunction, nullptr, nullptr);
  try {
    // Reading the schema is what finds a file that is no database at all.
    TStatement probe(*this, "SELECT count(*) FROM sqlite_schema");
    probe.Step();
    if (exclusive) {
      // The lock is taken by the first write and then kept until the file is closed.
      Execute("PRAGMA locking_mode=EXCLUSIVE");
      // An empty exclusive transaction takes the lock now, and the locking mode set above keeps it
      // after COMMIT.
      Execute("BEGIN EXCLUSIVE");
      Execute("COMMIT");
    }
  } catch (const EDatabaseError&) {
    // Read while the handle still exists. The low byte is the primary code, so an extended one
    // such as 517 (517 & 0xFF = 5) reads as SQLITE_BUSY.
    const int code = sqlite3_errcode(FHandle) & 0xFF;
    Close();
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
      throw EDatabaseBusy(rtl::Format("Database \"%s\" is in use by another program", fileName.c_str()));
    throw EDatabaseError(rtl::Format("File \"%s\" is not a database or is damaged", fileName.c_str()));
  }
}

void TDatabase::Close() {
  if (!FHandle) return;
  // close_v2 accepts statements not yet finalized and frees the connection with the last of them.
  // FFileName keeps its value.
  sqlite3_close_v2(FHandle);
  FHandle = nullptr;
}

void TDatabase::Raise(std::string_view what) const {
  const char* message = FHandle ? sqlite3_errmsg(FHandle) : "database is not open";
  throw EDatabaseError(rtl::Format("%.*s: %s", static_cast<int>(what.size()), what.data(), message));
}

void TDatabase::Execute(std::string_view sql) {
  if (!FHandle) Raise("Execute");
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(FHandle, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw EDatabaseError("Database error: " + message);
  }
}

int32_t TDatabase::GetSchemaVersion() {
  TStatement st(*this, "PRAGMA user_version");
  return st.Step() ? static_cast<int32_t>(st.ColumnInt(0)) : 0;
}

void TDatabase::SetSchemaVersion(int32_t version) { Execute("PRAGMA user_version=" + std::to_string(version)); }

bool TDatabase::TableExists(std::string_view table) {
  TStatement st(*this, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
  st.Bind(1, table);
  return st.Step();
}

std::vector<std::string> TDatabase::TableColumns(std::string_view table) {
  TStatement st(*this, "SELECT name FROM pragma_table_info(?1)");
  st.Bind(1, table);
  std::vector<std::string> names;
  while (st.Step()) names.push_back(st.ColumnText(0));
  return names;
}

// IMMEDIATE takes the write lock at the start, so a conflict shows here and not at the first
// write; with a busy timeout of 0 it shows at once.
void TDatabase::BeginTransaction() { Execute("BEGIN IMMEDIATE"); }
void TDatabase::Commit() { Execute("COMMIT"); }
void TDatabase::Rollback() {
  // After some errors the engine has already rolled back by itself, and a second ROLLBACK would
  // then fail.
  if (InTransaction()) Execute("ROLLBACK");
}
bool TDatabase::InTransaction() const { return FHandle && sqlite3_get_autocommit(FHandle) == 0; }

std::string TDatabase::IntegrityCheck() {
  TStatement st(*this, "PRAGMA integrity_check(100)");
  std::string result;
  while (st.Step()) {
    if (!result.empty()) result += '\n';
    result += st.ColumnText(0);
  }
  return result.empty() ? std::string("no answer") : result;
}

void TDatabase::Compact() { Execute("VACUUM"); }

int64_t TDatabase::LastInsertRowId() const { return FHandle ? sqlite3_last_insert_rowid(FHandle) : 0; }
int32_t TDatabase::Changes() const { return FHandle ? sqlite3_changes(FHandle) : 0; }

TTransaction::~TTransaction() {
  if (FDone) return;
  try {
    FDb.Rollback();
  } catch (const EVistrelError&) {
    // Unwinding already: the engine rolls back by itself when the connection closes.
  }
}

void TTransaction::Commit() {
  FDb.Commit();
  // Set only after COMMIT succeeded, so that a failed one still leaves the destructor to roll
  // back.
  FDone = true;
}

TStatement::TStatement(TDatabase& db, std::string_view sql) : FDb(db) {
  if (!db.GetHandle()) db.Raise("Prepare");
  // Empty SQL or a lone comment gives SQLITE_OK but no statement, which counts as a failure too.
  if (sqlite3_prepare_v2(db.GetHandle(), sql.data(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK ||
      !FStmt) {
    // The destructor does not run for a constructor that throws, so the clean-up is done here.
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    db.Raise("Prepare");
  }
}

TStatement::~TStatement() { sqlite3_finalize(FStmt); }

// SQLITE_TRANSIENT makes the engine copy the text, which Bind needs because it passes a temporary
// value. A statement that has been stepped must be Reset before it is bound again.
void TStatement::BindValue(int index, const TFieldValue& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<int64_t>(&value))
    rc = sqlite3_bind_int64(FStmt, index, *i);
  else if (const auto* d = std::get_if<double>(&value))
    rc = sqlite3_bind_double(FStmt, index, *d);
  else if (const auto* s = std::get_if<std::string>(&value))
    rc = sqlite3_bind_text(FStmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else
    rc = sqlite3_bind_null(FStmt, index);
  if (rc != SQLITE_OK) FDb.Raise("Bind");
}

bool TStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  FDb.Raise("Database error");
}

void TStatement::Run() {
  while (Step()) {
  }
}

// The bindings go as well, so each parameter has to be bound again; one left out reads as null.
void TStatement::Reset() {
  sqlite3_reset(FStmt);
  sqlite3_clear_bindings(FStmt);
}

int TStatement::ColumnCount() const { return sqlite3_column_count(FStmt); }

std::string TStatement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(FStmt, column);
  return name ? name : "";
}

// Blobs have no type of their own here and come back as text with their bytes.
TFieldValue TStatement::Column(int column) const {
  switch (sqlite3_column_type(FStmt, column)) {
    case SQLITE_INTEGER: return TFieldValue{static_cast<int64_t>(sqlite3_column_int64(FStmt, column))};
    case SQLITE_FLOAT: return TFieldValue{sqlite3_column_double(FStmt, column)};
    case SQLITE_NULL: return TFieldValue{};
    default: return TFieldValue{ColumnText(column)};
  }
}

int64_t TStatement::ColumnInt(int column) const { return sqlite3_column_int64(FStmt, column); }

std::string TStatement::ColumnText(int column) const {
  // The order matters: this call may convert the value to UTF-8, and sqlite3_column_bytes then
  // gives the length of that form. Null gives an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(FStmt, column))) : std::string();
}

}  // namespace vistrel::db
