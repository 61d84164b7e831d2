/*
 * Reads the tables of an ODBC data source into sheets. A TConnection opens the environment, then
 * the connection, and lists the tables; a read checks the wanted name against that list, runs one
 * SELECT with the name quoted and copies the result row by row. Cell values come through readCell,
 * in pieces and under a byte bound. THandle objects own the ODBC handles, and the order in which
 * they are declared matters: statements must go before the disconnect, and the connection handle
 * before its environment.
 */
#include "platform/sheets/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

// Success with info counts too: ODBC returns it with a warning, such as a value cut to the buffer,
// and readCell relies on that to go on to the next piece.
bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// Takes the first diagnostic record only, its text cut to 511 bytes. It must run before another
// ODBC call on the same handle, since that call drops the records of the one before.
std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!ok(SQLGetDiagRecA(type, handle, 1, state, &native, text, sizeof text, &length)))
    return "no reason given";
  return FieldText(reinterpret_cast<const char*>(text));
}

// Owns one ODBC handle. A failed allocation does not throw but leaves SQL_NULL_HANDLE, so users
// test Get() first; copying is barred because two owners would free the same handle twice.
class THandle {
 public:
  THandle(SQLSMALLINT type, SQLHANDLE parent) : FType(type) {
    if (!ok(SQLAllocHandle(type, parent, &FH))) FH = SQL_NULL_HANDLE;
  }
  ~THandle() {
    if (FH != SQL_NULL_HANDLE) SQLFreeHandle(FType, FH);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  SQLHANDLE Get() const { return FH; }
  SQLSMALLINT Type() const { return FType; }

 private:
  SQLSMALLINT FType;
  SQLHANDLE FH = SQL_NULL_HANDLE;
};

// One column's value of the current row as the driver gives it in type (SQL_C_CHAR: as text;
// SQL_C_BINARY: its bytes as stored, a NUL among them too), NULL as empty, read in pieces within
// the bound.
bool readCell(SQLHANDLE st, SQLUSMALLINT column, SQLSMALLINT type, size_t bound, std::string& out) {
  out.clear();
  char piece[8192];
  // Text comes with its terminating NUL in each piece.
  const size_t room = type == SQL_C_CHAR ? sizeof piece - 1 : sizeof piece;
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN r = SQLGetData(st, column, type, piece, sizeof piece, &length);
    if (r == SQL_NO_DATA) return true;
    if (!ok(r)) return false;
    // Must come before the sizes below: SQL_NULL_DATA is negative too and would pass for a full
    // piece.
    if (length == SQL_NULL_DATA) return true;
    // length is what was left before this call, not what the piece holds, so a length above room
    // means a full piece. A text of 10000 bytes gives 8191 with length 10000, then 1809 with
    // length 1809 and plain success.
    const size_t got = (length == SQL_NO_TOTAL || length < 0 || static_cast<size_t>(length) > room)
                           ? room
                           : static_cast<size_t>(length);
    out.append(piece, got);
    if (out.size() > bound)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", bound));
    if (r == SQL_SUCCESS) return true;
  }
}

class TConnection {
 public:
  explicit TConnection(const std::string& connection) : FEnv(SQL_HANDLE_ENV, SQL_NULL_HANDLE), FDbc(nullptr) {
    if (FEnv.Get() == SQL_NULL_HANDLE) fail("the ODBC driver manager is missing");
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(FEnv.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    FDbc = std::make_unique<THandle>(SQL_HANDLE_DBC, FEnv.Get());
    if (FDbc->Get() == SQL_NULL_HANDLE) fail(diagnostic(SQL_HANDLE_ENV, FEnv.Get()));
    SQLSetConnectAttr(FDbc->Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    // A bare name is a data source's.
    std::string text = rtl::Trim(connection);
    if (text.find('=') == std::string::npos) text = "DSN=" + text;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    // With no prompt allowed, a connection string that lacks something fails here instead of
    // opening a dialog.
    const SQLRETURN r = SQLDriverConnectA(FDbc->Get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                          static_cast<SQLSMALLINT>(std::min<size_t>(text.size(), 32767)), out,
                                          sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    if (!ok(r)) fail(diagnostic(SQL_HANDLE_DBC, FDbc->Get()));
    // Set last: when the constructor throws, the destructor does not run and nothing is
    // disconnected, yet the members still free their handles.
    FConnected = true;
  }
  ~TConnection() {
    if (FConnected) SQLDisconnect(FDbc->Get());
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  SQLHANDLE Dbc() const { return FDbc->Get(); }

  std::vector<std::string> Tables() const {
    THandle st(SQL_HANDLE_STMT, Dbc());
    std::vector<std::string> names;
    SQLCHAR kinds[] = "TABLE,VIEW";
    if (st.Get() == SQL_NULL_HANDLE ||
        !ok(SQLTablesA(st.Get(), nullptr, 0, nullptr, 0, nullptr, 0, kinds, SQL_NTS)))
      fail(diagnostic(SQL_HANDLE_DBC, Dbc()));
    // A name of any length, in pieces.
    std::string name;
    while (ok(SQLFetch(st.Get()))) {
      // Column 3 of an SQLTables result is the table's name; a name over 65536 bytes makes
      // readCell throw.
      if (readCell(st.Get(), 3, SQL_C_CHAR, size_t{1} << 16, name) && !name.empty()) names.push_back(name);
    }
    return names;
  }

  [[noreturn]] static void fail(const std::string& reason) {
    throw ESheetError(rtl::Format("The data source cannot be opened: %s", reason.c_str()));
  }

 private:
  THandle FEnv;
  std::unique_ptr<THandle> FDbc;
  bool FConnected = false;
};

}  // namespace

std::vector<std::string> OdbcTableNames(const std::string& connection) {
  return TConnection(connection).Tables();
}

TSheet ReadOdbcTable(const std::string& connection, const std::string& table, const TSheetLimits& limits) {
  TConnection db(connection);
  const std::vector<std::string> tables = db.Tables();
  // The match is exact, letter case included, so only a name the source itself listed reaches the
  // statement.
  if (std::find(tables.begin(), tables.end(), table) == tables.end())
    throw ESheetError(rtl::Format("The data source has no table \"%s\"", table.c_str()));
  SQLCHAR quote[8] = {};
  SQLSMALLINT quoteLength = 0;
  // Stays in use when the driver names no quote sign; ODBC reports a blank where quoting is not
  // supported.
  std::string q = "\"";
  if (ok(SQLGetInfoA(db.Dbc(), SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &quoteLength)) &&
      quote[0] != ' ' && quote[0] != '\0')
    q = reinterpret_cast<const char*>(quote);
  std::string quoted = q;
  // With a double quote as q, the name a"b gets q put in before its own quote and becomes "a""b".
  for (size_t i = 0; i < table.size(); ++i) {
    if (table.compare(i, q.size(), q) == 0) quoted += q;  // a quote inside the name is doubled
    quoted += table[i];
  }
  quoted += q;
  std::string sql = "SELECT * FROM " + quoted;
  // Declared after db, so the statement is freed before the connection closes.
  THandle st(SQL_HANDLE_STMT, db.Dbc());
  const auto fail = [&] {
    throw ESheetError(
        rtl::Format("The table cannot be read: %s", diagnostic(SQL_HANDLE_STMT, st.Get()).c_str()));
  };
  if (st.Get() == SQL_NULL_HANDLE ||
      !ok(SQLExecDirectA(st.Get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS)))
    fail();
  SQLSMALLINT columns = 0;
  if (!ok(SQLNumResultCols(st.Get(), &columns)) || columns < 0) fail();
  if (static_cast<size_t>(columns) > limits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
  TSheetBuilder sheet(limits);
  TSheetRow names;
  std::vector<SQLSMALLINT> kinds;  // how each column is read; 0: not at all
  for (SQLSMALLINT c = 1; c <= columns; ++c) {
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!ok(SQLDescribeColA(st.Get(), static_cast<SQLUSMALLINT>(c), name, sizeof name, &length, &type, &size,
                            &digits, &nullable)))
      fail();
    names.push_back(FieldText(reinterpret_cast<const char*>(name)));
    // Text as its bytes, so that the driver's conversion does not end it at a NUL; binary data
    // is no text (the driver would give it as hexadecimal digits).
    if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY)
      kinds.push_back(0);
    else if (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR)
      kinds.push_back(SQL_C_BINARY);
    else
      kinds.push_back(SQL_C_CHAR);
  }
  // A copy, because names is moved into the sheet next and the notes at the end still need it.
  const TSheetRow fieldNames = names;
  sheet.Add(std::move(names));
  std::string cell;
  for (;;) {
    const SQLRETURN r = SQLFetch(st.Get());
    if (r == SQL_NO_DATA) break;
    // Only SQL_NO_DATA ends the table; a fetch that breaks off must not pass for a shorter one.
    if (!ok(r)) fail();
    TSheetRow row;
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      const SQLSMALLINT kind = kinds[static_cast<size_t>(c - 1)];
      // A column of kind 0 is not fetched and leaves an empty cell, so later fields keep their
      // places.
      cell.clear();
      if (kind && !readCell(st.Get(), static_cast<SQLUSMALLINT>(c), kind, limits.MaxCellBytes, cell)) fail();
      // A NUL stays for the cleaning every reader's cells get, which drops it and says so.
      const bool plain = IsValidUtf8(cell) || cell.find('\0') != std::string::npos;
      sheet.Cell(row, plain ? cell : FieldText(cell));
    }
    sheet.AddCounted(std::move(row));
  }
  TSheet out = sheet.Take();
  // One note for each binary column, not for each of its cells: the row is given as 0 and the
  // field is counted from 1.
  for (size_t c = 0; c < kinds.size(); ++c)
    if (!kinds[c])
      AddNote(out, 0, c + 1,
              rtl::Format("The field %s holds data of the kind \"%s\", which is no text; it was left out",
                          fieldNames[c].c_str(), "binary"),
              limits);
  return out;
}

}  // namespace vistrel::sheets
