/*
 * Opens the user's contacts and paper-format databases at start, repairs or replaces what it can,
 * and merges an update package into the paper formats when one lies in the data folder. Contacts
 * are checked for damage, brought up to the current columns and sizes, and indexed before their
 * table is offered; a damaged file is set aside and an empty one made. The merge copies records by
 * field name within one transaction, so it needs the paper database open first. Problems the
 * program can live with come back as texts for the user, others as EDataModuleError.
 */
#include "app/contacts/DataModule.h"

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;
using db::TFieldValue;

// Fields declared NCHAR instead of NVARCHAR. The lookup is case-sensitive, so names are passed as
// ContactFields spells them.
const std::set<std::string> kFixedLength = {"COMPANY"};

// Compares without regard to case, as the engine does with column names; otherwise a column "City"
// would be taken for missing and adding "CITY" would fail as a duplicate.
bool isOneOf(const std::string& name, const std::vector<std::string>& list) {
  for (const std::string& n : list)
    if (rtl::SameText(n, name)) return true;
  return false;
}

// The declared type of one of our contact fields with its text size.
std::string contactFieldType(const std::string& field, int32_t size) {
  if (rtl::SameText(field, "IDENTYFIKA")) return "FLOAT";
  // rfind with position 0 tests for the prefix only, so MEMO1 to MEMO3 become TEXT without a size.
  if (field.rfind("MEMO", 0) == 0) return "TEXT";
  return (kFixedLength.count(field) ? "NCHAR(" : "NVARCHAR(") + std::to_string(size) + ")";
}

// Our own fields come first in the order of ContactFields and extra columns follow, so the result
// reads like IDENTYFIKA FLOAT, COMPANY NCHAR(n), CITY NVARCHAR(n) and so on.
std::string contactsTableSql(const std::string& table, const std::vector<std::string>& extraFields) {
  std::string sql = "CREATE TABLE " + db::QuoteIdentifier(table) + " (";
  bool first = true;
  for (const std::string& f : ContactFields) {
    sql += (first ? "" : ", ") + db::QuoteIdentifier(f) + " " + contactFieldType(f, ContactFieldSize);
    first = false;
  }
  // Columns another version added keep their values; their declared types are not ours to copy.
  for (const std::string& f : extraFields) sql += ", " + db::QuoteIdentifier(f);
  return sql + ")";
}

// The declared types of a table's columns, in order.
std::vector<std::string> declaredTypes(db::TDatabase& base, const std::string& table) {
  // The types are returned in upper case because kindOf searches for upper-case parts. A column
  // declared without a type gives an empty string and still takes its place in the list.
  db::TStatement st(base, "SELECT type FROM pragma_table_info(?1)");
  st.Bind(1, std::string_view(table));
  std::vector<std::string> types;
  while (st.Step()) types.push_back(rtl::UpperCase(st.ColumnText(0)));
  return types;
}

// Builds the table anew at 200 characters, rowids (and with them the order) kept.
void widenContacts(db::TDatabase& base) {
  const std::vector<std::string> columns = base.TableColumns(ContactsTableName);
  std::vector<std::string> extra;
  for (const std::string& c : columns)
    if (!isOneOf(c, ContactFields)) extra.push_back(c);
  const std::string widened = std::string(ContactsTableName) + "_widened";
  std::string list;
  // The list starts with a comma because it follows rowid in both halves of the INSERT; using the
  // same list twice keeps source and target columns paired.
  for (const std::string& c : columns) list += ", " + db::QuoteIdentifier(c);
  // The steps from here to the rename go through together or not at all: a stop between DROP and
  // RENAME would otherwise leave the contacts under the wrong table name.
  db::TTransaction transaction(base);
  base.Execute(contactsTableSql(widened, extra));
  base.Execute("INSERT INTO " + db::QuoteIdentifier(widened) + " (rowid" + list + ") SELECT rowid" + list +
               " FROM " + db::QuoteIdentifier(ContactsTableName));
  // The old table's indexes go with it. OpenContacts makes the search indexes after this step, so
  // they land on the new table.
  base.Execute("DROP TABLE " + db::QuoteIdentifier(ContactsTableName));
  base.Execute("ALTER TABLE " + db::QuoteIdentifier(widened) + " RENAME TO " + db::QuoteIdentifier(ContactsTableName));
  transaction.Commit();
}

// What a column takes, by the engine's affinity rules on its declared type.
enum class TFieldKind { fkText, fkInteger, fkReal, fkNumeric, fkAny };

// The order of the tests decides when a type holds several of the parts: "FLOATING POINT" contains
// INT and so counts as integer. "NVARCHAR(200)" is text, and "DECIMAL(10,2)" matches nothing and
// ends as numeric. The argument must be in upper case.
TFieldKind kindOf(const std::string& declared) {
  if (declared.find("INT") != std::string::npos) return TFieldKind::fkInteger;
  if (declared.find("CHAR") != std::string::npos || declared.find("CLOB") != std::string::npos ||
      declared.find("TEXT") != std::string::npos)
    return TFieldKind::fkText;
  if (declared.empty() || declared.find("BLOB") != std::string::npos) return TFieldKind::fkAny;
  if (declared.find("REAL") != std::string::npos || declared.find("FLOA") != std::string::npos ||
      declared.find("DOUB") != std::string::npos)
    return TFieldKind::fkReal;
  return TFieldKind::fkNumeric;
}

// A value for a numeric field, as a field assignment converts it; nullopt when it cannot.
std::optional<TFieldValue> asNumber(const TFieldValue& value, TFieldKind kind) {
  const auto* text = std::get_if<std::string>(&value);
  // Values that are not text pass unchanged, apart from infinities and NaN, which are refused.
  if (!text) {
    if (const auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) return std::nullopt;
    return value;
  }
  const std::string t = rtl::Trim(*text);
  // Blank text becomes null, not zero.
  if (t.empty()) return TFieldValue{};
  if (rtl::SameText(t, "True")) return TFieldValue{int64_t{1}};
  if (rtl::SameText(t, "False")) return TFieldValue{int64_t{0}};
  const std::optional<double> d = rtl::TryStrToFloat(t);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  // Whole numbers become integers unless the column is real: "12.0" is stored as 12 in a numeric
  // column and as 12.0 in a real one, while "2.5" stays 2.5 even for an integer column. The limit
  // lies just under 2^53, up to which a double holds whole numbers exactly, so the cast loses
  // nothing.
  if (kind != TFieldKind::fkReal && *d == std::floor(*d) && std::fabs(*d) < 9.0e15)
    return TFieldValue{static_cast<int64_t>(*d)};
  return TFieldValue{*d};
}

// Built from the two table names alone, which is why failures within one table give equal texts
// that Open can merge.
std::string copyError(const std::string& sourceName, const std::string& targetName) {
  return "Could not copy record from " + sourceName + " to " + targetName + ".";
}

// Borrows both tables; the owners must keep them alive for the whole merge. The names are used in
// error texts.
struct TTablePair {
  db::TTable* Source;
  const char* SourceName;
  db::TTable* Target;
  const char* TargetName;
};

}  // namespace

// The order is the column order of a newly made table. An existing table is checked against the
// same list, so a field added here is also added to older databases when they are opened.
const std::vector<std::string> ContactFields = {
    "IDENTYFIKA", "COMPANY", "CITY",  "STREET", "TELEC", "EMAILC", "WWW",   "INFO",  "NAME",
    "POSI",       "TELEO",   "TELEM", "EMAILO", "INFO1", "INFO2",  "INFO3", "INFO4", "INFO5",
    "INFO6",      "INFO7",   "INFO8", "INFO9",  "MEMO1", "MEMO2",  "MEMO3"};

// ContactFields without IDENTYFIKA and the three MEMO fields, that is, the fields for which
// contactFieldType gives a size.
const std::vector<std::string> WidenedContactFields = {
    "COMPANY", "CITY",  "STREET", "TELEC", "EMAILC", "WWW",   "INFO",  "NAME",  "POSI",  "TELEO", "TELEM",
    "EMAILO",  "INFO1", "INFO2",  "INFO3", "INFO4",  "INFO5", "INFO6", "INFO7", "INFO8", "INFO9"};

// Reads the size out of the declared type: for "NVARCHAR(200)" the bracket is at 8 and the digits
// after it give 200. Returns 0 when the column is missing, its type has no bracket, or no digit
// follows it.
int32_t ContactFieldSizeOf(db::TDatabase& base, const std::string& field) {
  db::TStatement st(base, "SELECT type FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
  st.Bind(1, std::string_view(ContactsTableName));
  st.Bind(2, std::string_view(field));
  if (!st.Step()) return 0;
  const std::string type = st.ColumnText(0);
  const size_t open = type.find('(');
  if (open == std::string::npos) return 0;
  int32_t size = 0;
  size_t i = open + 1;
  while (i < type.size() && type[i] == ' ') ++i;
  const size_t start = i;
  // Stops after nine digits, so the largest result is 999999999 and fits int32_t.
  for (; i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])) && i - start < 9; ++i)
    size = size * 10 + (type[i] - '0');
  return i > start ? size : 0;
}

// Pairs fields by name, in the target's order, and converts values to what the target's columns
// take. It changes neither table; the caller does the insert.
std::vector<std::pair<std::string, TFieldValue>> CopyRecordFields(const db::TTable& source,
                                                                 const std::string& sourceName,
                                                                 const db::TTable& target,
                                                                 const std::string& targetName) {
  // Matched to the field names by index. A field beyond the end of this list is treated as one
  // that takes anything.
  const std::vector<std::string> types = declaredTypes(target.GetDatabase(), target.GetTableName());
  const std::vector<std::string>& fields = target.GetFieldNames();
  std::vector<std::pair<std::string, TFieldValue>> record;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A field the source lacks is left out of the record, so the insert gives it the column's
    // default.
    if (source.FieldIndex(fields[i]) < 0) continue;
    const TFieldValue& value = source.FieldValue(fields[i]);
    const TFieldKind kind = i < types.size() ? kindOf(types[i]) : TFieldKind::fkAny;
    if (kind == TFieldKind::fkText || kind == TFieldKind::fkAny || db::IsNull(value)) {
      record.emplace_back(fields[i], value);
      continue;
    }
    const std::optional<TFieldValue> number = asNumber(value, kind);
    // One value that cannot be converted fails the whole record, for example "abc" bound for a
    // numeric column.
    if (!number) throw EDataModuleError(copyError(sourceName, targetName));
    record.emplace_back(fields[i], *number);
  }
  return record;
}

// Returns an empty string on success, or a note when a damaged file was replaced by an empty
// database. On an EDataModuleError no contacts are open.
std::string TDataModule::OpenContacts(const std::string& dataFolder) {
  // The table works on the database, so it is released before the database is closed, here and in
  // the error path below.
  dbf1.reset();
  datadane1.Close();
  const std::string file = rtl::IncludeTrailingPathDelimiter(dataFolder) + ContactsDatabaseFileName;
  std::error_code ec;
  // The error code is ignored on purpose: a folder that already exists is fine, and one that
  // cannot be made shows up when the file is opened.
  fs::create_directories(dataFolder, ec);
  // Set once the file has read as sound: a failure after that (a full disk while widening) is
  // no damage, and the file stays where it is.
  bool sound = false;
  // Runs at most twice: on the file as found and, after a damaged one was moved aside, on a new
  // file at the same path.
  const auto open = [&] {
    try {
      datadane1.Open(file, db::TOpenMode::omCreate, true);
      const std::string check = datadane1.IntegrityCheck();
      if (check != "ok") throw db::EDatabaseError(rtl::Format("File \"%s\" is damaged: %s", file.c_str(), check.c_str()));
      sound = true;
      if (!datadane1.TableExists(ContactsTableName)) {
        datadane1.Execute(contactsTableSql(ContactsTableName, {}));
      } else {
        // Fields an older table lacks are added, so that its contacts stay usable.
        const std::vector<std::string> have = datadane1.TableColumns(ContactsTableName);
        for (const std::string& f : ContactFields)
          if (!isOneOf(f, have))
            datadane1.Execute("ALTER TABLE " + db::QuoteIdentifier(ContactsTableName) + " ADD COLUMN " +
                              db::QuoteIdentifier(f) + " " + contactFieldType(f, ContactFieldSize));
        // The width of COMPANY stands for that of the whole table. This follows the adding of
        // missing fields, so widenContacts copies a table that already has all of ours.
        if (ContactFieldSizeOf(datadane1, "COMPANY") == NarrowContactFieldSize) widenContacts(datadane1);
      }
      // The search by name or company at every keystroke reads a range of these, not the table;
      // without them (a full disk) it only scans.
      for (const char* field : {"NAME", "COMPANY"}) {
        // Caught for each index separately, so a failure neither stops the other index nor reaches
        // the outer handler, which would close the database.
        try {
          datadane1.Execute("CREATE INDEX IF NOT EXISTS " +
                            db::QuoteIdentifier(std::string(ContactsTableName) + "_" + field + "_search") + " ON " +
                            db::QuoteIdentifier(ContactsTableName) + " (" + db::QuoteIdentifier(field) + ")");
        } catch (const db::EDatabaseError& e) {
          std::fprintf(stderr, "vistrel: the contacts' search index cannot be made: %s\n", e.what());
        }
      }
      dbf1 = std::make_unique<db::TTable>(datadane1, ContactsTableName);
      // Searched at every keystroke: only the matches' ids are read, the shown record on demand.
      dbf1->SetReadOnDemand(true);
    } catch (...) {
      // Closed before the error goes on, because the handler below may have to move the file.
      dbf1.reset();
      datadane1.Close();
      throw;
    }
  };
  try {
    open();
    return {};
  } catch (const db::EDatabaseBusy& e) {
    // A file locked by someone else says nothing about damage, so it is not set aside. This
    // handler has to stand before the general one to catch the case.
    throw EDataModuleError(rtl::Format("The contacts database cannot be opened: %s", e.what()));
  } catch (const EVistrelError& e) {
    const std::string reason = e.what();
    // The file passed its integrity check, so moving it aside would take good contacts away from
    // the user.
    if (sound) throw EDataModuleError(rtl::Format("The contacts database cannot be opened: %s", reason.c_str()));
    const std::string aside = rtl::MoveDamagedFileAside(file);
    // The user's contacts are never overwritten: without a place to set them aside, stop.
    if (aside.empty())
      throw EDataModuleError(rtl::Format("The contacts database cannot be opened: %s", reason.c_str()));
    try {
      // The damaged file has left the path, so this creates an empty database and its table. A
      // second failure is reported with its own reason, not the first one.
      open();
    } catch (const EVistrelError& fresh) {
      throw EDataModuleError(rtl::Format("The contacts database cannot be opened: %s", fresh.what()));
    }
    return rtl::Format("The contacts database could not be read (%s). An empty one is used; the damaged file was "
                       "kept as \"%s\".",
                       reason.c_str(), aside.c_str());
  }
}

std::string TDataModule::OpenPaper(const std::string& dataFolder, const std::string& seedFile) {
  return printing::OpenUserPaperDatabase(Paper, dataFolder, seedFile);
}

// Merges the package at most once per vendor. The result tells whether a package was found,
// whether it was merged, whether the file was kept and what to tell the user. Problems with the
// package come back in the result; only a paper database that is not open throws here directly.
TUpdateMerge TDataModule::MergeUpdatePackage(const std::string& dataFolder) {
  TUpdateMerge result;
  const std::string file = rtl::IncludeTrailingPathDelimiter(dataFolder) + UpdatePackageFileName;
  std::error_code ec;
  // Having no package is the usual case and gives an untouched result.
  if (!fs::is_regular_file(file, ec)) return result;
  result.Found = true;
  if (!Paper.IsOpen()) throw EDataModuleError("The paper-format database is not open");

  // Declared before its tables, so that on any exit C++ destroys the tables first and the database
  // after them.
  db::TDatabase updbase1;
  std::unique_ptr<db::TTable> updbvend, updbname, updbf12, updbupdate;
  std::string vendor;
  try {
    updbase1.Open(file, db::TOpenMode::omReadOnly);
    const std::string check = updbase1.IntegrityCheck();
    if (check != "ok") throw db::EDatabaseError(rtl::Format("File \"%s\" is damaged: %s", file.c_str(), check.c_str()));
    updbvend = std::make_unique<db::TTable>(updbase1, "datavend");
    updbname = std::make_unique<db::TTable>(updbase1, "dataname");
    updbf12 = std::make_unique<db::TTable>(updbase1, "data2");
    updbupdate = std::make_unique<db::TTable>(updbase1, "update");
    // Without its vendor a package would count as new at every start and be merged again and again.
    if (updbupdate->FieldIndex("Vendor") >= 0) vendor = updbupdate->AsString("Vendor");
    if (vendor.empty())
      throw EDataModuleError(rtl::Format("File \"%s\" names no vendor in its table \"update\"", file.c_str()));
  } catch (const db::EDatabaseBusy& e) {
    // A busy package is left in its place and under its name, so a later start can find it again.
    result.PackageKept = true;
    result.Note = rtl::Format("The paper-format update package cannot be read now: %s", e.what());
    return result;
  } catch (const EVistrelError& e) {
    // The tables and the database are let go before the file is moved, since an open file cannot
    // be moved on every platform.
    updbvend.reset();
    updbname.reset();
    updbf12.reset();
    updbupdate.reset();
    updbase1.Close();
    const std::string aside = rtl::MoveDamagedFileAside(file);
    result.PackageKept = true;
    result.Note = aside.empty()
                      ? rtl::Format("The paper-format update package could not be read (%s).", e.what())
                      : rtl::Format("The paper-format update package could not be read (%s); it was kept as \"%s\".",
                                    e.what(), aside.c_str());
    return result;
  }

  // The filter serves as a lookup: a row with this vendor in the paper database's update table
  // means the package was merged earlier. It is cleared at once, so that later users of the table
  // see its other rows.
  Paper.dbupdate->SetFilter({{"Vendor", db::TFilterKind::fkEquals, vendor}});
  const bool mergedBefore = !Paper.dbupdate->IsEmpty();
  Paper.dbupdate->ClearFilter();
  if (!mergedBefore) {
    // The update table is one of the pairs, so the vendor's row is written in the same transaction
    // as the data. That row is what the lookup above finds at the next start.
    const TTablePair pairs[] = {{updbvend.get(), "updbvend", Paper.dbvend.get(), "dbvend"},
                                {updbname.get(), "updbname", Paper.dbname.get(), "dbname"},
                                {updbf12.get(), "updbf12", Paper.dbf12.get(), "dbf12"},
                                {updbupdate.get(), "updbupdate", Paper.dbupdate.get(), "dbupdate"}};
    db::TDatabase& paper = Paper.dbase1;
    try {
      // One transaction: a merge cut short by a crash leaves nothing, and the package comes again.
      db::TTransaction transaction(paper);
      for (const TTablePair& pair : pairs) {
        for (pair.Source->First(); !pair.Source->Eof(); pair.Source->Next()) {
          // A savepoint inside the transaction lets one bad record be undone while the good ones
          // before it remain.
          paper.Execute("SAVEPOINT copyrecord");
          try {
            const auto record = CopyRecordFields(*pair.Source, pair.SourceName, *pair.Target, pair.TargetName);
            // Builds matching lists for the INSERT; two fields give the names of both and "?1,
            // ?2". Values are bound and do not become part of the SQL text.
            std::string names, marks;
            for (size_t i = 0; i < record.size(); ++i) {
              names += (i ? ", " : "") + db::QuoteIdentifier(record[i].first);
              marks += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            const std::string table = db::QuoteIdentifier(pair.Target->GetTableName());
            // With no field in common the column list would be empty, which is not valid SQL, so a
            // row of defaults is inserted instead.
            db::TStatement insert(paper, record.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                                        : "INSERT INTO " + table + " (" + names + ") VALUES (" +
                                                              marks + ")");
            for (size_t i = 0; i < record.size(); ++i) insert.BindValue(static_cast<int>(i + 1), record[i].second);
            insert.Run();
            paper.Execute("RELEASE copyrecord");
          } catch (const EVistrelError&) {
            // The record goes whole or not at all.
            paper.Execute("ROLLBACK TO copyrecord");
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so it still has to be
            // released before the next record opens its own.
            paper.Execute("RELEASE copyrecord");
            result.Errors.push_back(copyError(pair.SourceName, pair.TargetName));
          }
        }
      }
      transaction.Commit();
      // Set once the commit has gone through, even if some records were skipped; those are listed
      // in Errors.
      result.Merged = true;
    } catch (const EVistrelError& e) {
      // The database itself failed (full disk, lost lock): nothing was merged.
      result.Errors.clear();
      result.Note = rtl::Format("The paper-format update package could not be merged: %s", e.what());
    }
    // The rows were written by direct SQL, past these table objects, so they are refreshed after
    // success and after failure.
    for (const TTablePair& pair : pairs) pair.Target->Refresh();
  }

  // The package must be closed before the DeleteFile below, for the same reason as before a move.
  updbvend.reset();
  updbname.reset();
  updbf12.reset();
  updbupdate.reset();
  updbase1.Close();
  // A failed merge is reported before skipped records. The file is deleted when the merge was
  // complete or the vendor had been merged earlier.
  if (!result.Note.empty()) {
    result.PackageKept = true;
  } else if (!result.Errors.empty()) {
    result.PackageKept = true;
    result.Note = rtl::Format("Some records of the paper-format update package could not be copied; the package "
                              "\"%s\" was kept.",
                              file.c_str());
  } else if (!rtl::DeleteFile(file)) {
    result.PackageKept = true;
  }
  return result;
}

// The order is fixed: the merge needs the paper database open. An exception from one step ends the
// start there, while notes are collected in the order in which the steps ran.
std::vector<std::string> TDataModule::Open(const std::string& dataFolder, const std::string& paperSeedFile) {
  std::vector<std::string> messages;
  if (std::string note = OpenContacts(dataFolder); !note.empty()) messages.push_back(std::move(note));
  if (std::string note = OpenPaper(dataFolder, paperSeedFile); !note.empty()) messages.push_back(std::move(note));
  TUpdateMerge merge = MergeUpdatePackage(dataFolder);
  // Every failed record of a table gives the same text: one box for each, not one per record.
  for (const std::string& error : merge.Errors)
    if (std::find(messages.begin(), messages.end(), error) == messages.end()) messages.push_back(error);
  // Comes after the record errors, so the texts about single tables are followed by the one about
  // the package.
  if (!merge.Note.empty()) messages.push_back(std::move(merge.Note));
  return messages;
}

// The contacts table goes before its database, as in OpenContacts.
void TDataModule::Close() {
  dbf1.reset();
  datadane1.Close();
  Paper.Close();
}

}  // namespace vistrel::app
