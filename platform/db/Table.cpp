/*
 * Shows one SQLite table as a list of records with a current one, read through a filter and an
 * order and changed by rowid. The setters only mark the rows as stale; load builds the SELECT,
 * fills FRows and puts the cursor on a given rowid, and a write ends by calling it. A begins-with
 * filter is turned into byte ranges that a plain index can serve. Rows hold either their values
 * or, when reading on demand, just the rowid, and valuesAt hides that difference from Locate and
 * the field getters.
 */
#include "platform/db/Table.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"

namespace vistrel::db {
namespace {

const TFieldValue kNull{};

std::string sqlFieldList(const std::vector<std::string>& fields) {
  std::string list;
  // Each name brings its comma before it, so the list can follow SELECT rowid directly; valuesAt
  // cuts off the first two characters.
  for (const std::string& f : fields) list += ", " + QuoteIdentifier(f);
  return list;
}

std::string utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The characters that fold alike, by their folded key, for the keys more than one has ("k": k, K
// and the Kelvin sign). Case is held by the first two planes only.
const std::map<std::string, std::vector<std::string>>& caseClasses() {
  static const std::map<std::string, std::vector<std::string>> classes = [] {
    std::map<std::string, std::vector<std::string>> all;
    for (char32_t c = 0; c < 0x20000; ++c) {
      // Surrogates are no characters and have no UTF-8 form.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string text = utf8Of(c);
      all[rtl::AnsiFoldKey(text)].push_back(std::move(text));
    }
    // Keys with one spelling go, so a look-up that finds nothing means the character is used just
    // as it stands.
    for (auto it = all.begin(); it != all.end();) it = it->second.size() > 1 ? std::next(it) : all.erase(it);
    return all;
  }();
  return classes;
}

// A prefix search as ranges of an index in the field's own (binary) order, so that the schema
// needs no collation of ours: every spelling of the prefix's first characters that folds as they
// do, at most kMostSpellings of them, each the range of texts that begin with its bytes. Whole:
// the spellings cover the whole prefix, and the ranges are the search; else LIKE checks the rest.
struct TPrefixRanges {
  std::vector<std::string> Spellings;
  bool Whole = true;
};
constexpr size_t kMostSpellings = 64;

std::optional<TPrefixRanges> prefixRanges(std::string_view prefix) {
  const std::string key = rtl::AnsiFoldKey(prefix);
  // A key holds 0xFF only for bytes that are no UTF-8, which LIKE matches by other rules.
  if (prefix.empty() || key.find('\xFF') != std::string::npos) return std::nullopt;
  TPrefixRanges ranges;
  ranges.Spellings = {std::string()};
  for (size_t i = 0; i < prefix.size();) {
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(prefix[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    const std::string character(prefix.substr(i, n));
    i += n;
    const auto found = caseClasses().find(rtl::AnsiFoldKey(character));
    const std::vector<std::string> one = {character};
    const std::vector<std::string>& alike = found == caseClasses().end() ? one : found->second;
    // With two spellings a letter, six letters make 64 and still fit; a seventh would make 128, so
    // the ranges stop at six letters and Whole turns false.
    if (ranges.Spellings.size() * alike.size() > kMostSpellings) {
      ranges.Whole = false;
      break;
    }
    std::vector<std::string> longer;
    for (const std::string& head : ranges.Spellings)
      for (const std::string& c : alike) longer.push_back(head + c);
    ranges.Spellings = std::move(longer);
  }
  // An empty spelling would be a range over everything and would give pastSpelling no last byte to
  // raise.
  if (ranges.Spellings.front().empty()) return std::nullopt;
  return ranges;
}

}  // namespace

std::string EscapeLike(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size() + 8);
  for (const char c : value) {
    // 50%_a becomes 50\%\_a; the backslash counts only where the query says ESCAPE '\'.
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

namespace {

// The first text past those that begin with spelling's bytes: the same with the last byte one
// more (UTF-8 never ends in 0xFF).
std::string pastSpelling(std::string spelling) {
  // ab gives ac, so the range holds ab and abz but not ac. Ł (C5 81) gives C5 82; the result need
  // not be a character, as the compare is by bytes.
  spelling.back() = static_cast<char>(static_cast<unsigned char>(spelling.back()) + 1);
  return spelling;
}

// A prefix search alone as one SELECT a spelling, joined by UNION ALL: SQLite reads each one's
// range from the field's index, where an OR of the ranges it reads by scanning the whole table in
// rowid order. No row comes twice: the spellings are distinct runs of as many whole UTF-8
// characters, so none begins with another. Empty when the prefix has no ranges.
std::string rangeUnion(const std::string& select, const std::string& column, const std::string& prefix,
                       std::vector<std::string>& binds) {
  const std::optional<TPrefixRanges> ranges = prefixRanges(prefix);
  if (!ranges) return {};
  std::string rest;
  if (!ranges->Whole) {
    // Bound first so that it is ?1 in every SELECT; the spellings then start at ?2.
    binds.push_back(EscapeLike(prefix) + "%");
    rest = " AND " + column + " LIKE ?1 ESCAPE '\\'";
  }
  std::string sql;
  for (const std::string& spelling : ranges->Spellings) {
    const std::string from = std::to_string(binds.size() + 1), to = std::to_string(binds.size() + 2);
    sql += (sql.empty() ? "" : " UNION ALL ") + select + " WHERE " + column + " >= ?" + from + " AND " + column +
           " < ?" + to + rest;
    binds.push_back(spelling);
    binds.push_back(pastSpelling(spelling));
  }
  // Column 1 is the rowid, so the joined parts come out in the order the plain query gives.
  return sql + " ORDER BY 1";
}

}  // namespace

TTable::TTable(TDatabase& db, std::string name) : FDb(db), FName(std::move(name)) {
  FFields = FDb.TableColumns(FName);
  if (FFields.empty()) throw EDatabaseError(rtl::Format("Table \"%s\" not found", FName.c_str()));
}

int TTable::FieldIndex(std::string_view field) const {
  for (size_t i = 0; i < FFields.size(); ++i)
    if (rtl::SameText(FFields[i], field)) return static_cast<int>(i);
  return -1;
}

int TTable::requireField(std::string_view field) const {
  const int i = FieldIndex(field);
  if (i < 0) throw EDatabaseError(rtl::Format("Field \"%.*s\" not found", static_cast<int>(field.size()), field.data()));
  return i;
}

// Joins the terms with AND and adds one entry to binds for each parameter, so that ?n is the n-th
// entry; load binds them in that order. Names come from FFields, not from the term, and an unknown
// one throws.
std::string TTable::whereClause(std::vector<std::string>& binds) const {
  std::string where;
  for (const TFilterTerm& term : FFilter) {
    const std::string column = QuoteIdentifier(FFields[static_cast<size_t>(requireField(term.Field))]);
    where += where.empty() ? " WHERE " : " AND ";
    // Spellings that cover the whole prefix need no more; otherwise the ranges only narrow the
    // search and the LIKE below decides. A prefix without ranges falls through to LIKE alone.
    if (term.Kind == TFilterKind::fkBeginsWith) {
      if (const std::optional<TPrefixRanges> ranges = prefixRanges(term.Value)) {
        std::string any;
        for (const std::string& spelling : ranges->Spellings) {
          // The texts that begin with these bytes.
          const std::string from = std::to_string(binds.size() + 1), to = std::to_string(binds.size() + 2);
          any += (any.empty() ? "(" : " OR ") + ("(" + column + " >= ?" + from + " AND " + column + " < ?" + to + ")");
          binds.push_back(spelling);
          binds.push_back(pastSpelling(spelling));
        }
        where += any + ")";
        if (ranges->Whole) continue;
        where += " AND ";
      }
    }
    // Taken only now because the ranges may have added binds: after two spellings in a first term,
    // the LIKE gets ?5.
    const std::string n = std::to_string(binds.size() + 1);
    switch (term.Kind) {
      case TFilterKind::fkEquals: where += column + " = ?" + n + " COLLATE " + UniCase; break;
      case TFilterKind::fkContains: where += column + " LIKE '%' || ?" + n + " || '%'"; break;
      case TFilterKind::fkLike: where += column + " LIKE ?" + n; break;
      case TFilterKind::fkBeginsWith: where += column + " LIKE ?" + n + " ESCAPE '\\'"; break;
    }
    binds.push_back(term.Kind == TFilterKind::fkBeginsWith ? EscapeLike(term.Value) + "%" : term.Value);
  }
  return where;
}

void TTable::load(int64_t keepRowId) const {
  std::vector<std::string> binds;
  const std::string select = "SELECT rowid" + (FOnDemand ? std::string() : sqlFieldList(FFields)) + " FROM " + QuoteIdentifier(FName);
  std::string sql;
  // The union serves only a lone prefix term in rowid order; other filters, an order field or a
  // prefix without ranges take the plain query.
  if (FOrderField.empty() && FFilter.size() == 1 && FFilter[0].Kind == TFilterKind::fkBeginsWith)
    sql = rangeUnion(select, QuoteIdentifier(FFields[static_cast<size_t>(requireField(FFilter[0].Field))]),
                     FFilter[0].Value, binds);
  if (sql.empty()) {
    // The rowid comes last to settle ties, so rows that compare equal keep a fixed order.
    const std::string order = FOrderField.empty() ? std::string() : QuoteIdentifier(FOrderField) + " COLLATE " + UniCase + ", ";
    sql = select + whereClause(binds) + " ORDER BY " + order + "rowid";
  }
  TStatement st(FDb, sql);
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(static_cast<int>(i + 1), std::string_view(binds[i]));
  // Filled apart from FRows, so a failing Step leaves the earlier rows as they were.
  std::vector<TRow> read;
  while (st.Step()) {
    TRow row;
    row.RowId = st.ColumnInt(0);
    if (!FOnDemand) {
      row.Values.reserve(FFields.size());
      for (size_t c = 0; c < FFields.size(); ++c) row.Values.push_back(st.Column(static_cast<int>(c + 1)));
    }
    read.push_back(std::move(row));
  }
  // A write may have changed the record read before.
  FFetchedRowId = 0;
  FRows = std::move(read);
  FCurrent = 0;
  // Looks for the rowid asked for; 0 asks for none, and one that no longer matches the filter
  // leaves the first row current.
  for (size_t i = 0; keepRowId != 0 && i < FRows.size(); ++i)
    if (FRows[i].RowId == keepRowId) FCurrent = static_cast<int32_t>(i);
  FEof = FRows.empty();
  FStale = false;
}

void TTable::SetFilter(std::vector<TFilterTerm> terms) {
  // Checked before anything is assigned: an unknown field throws and the old filter stays.
  for (const TFilterTerm& term : terms) requireField(term.Field);
  FFilter = std::move(terms);
  FStale = true;
}

void TTable::SetIndexFieldNames(std::string_view field) {
  // Keeps the table's own spelling of the name; an empty field means rowid order.
  FOrderField = field.empty() ? std::string() : FFields[static_cast<size_t>(requireField(field))];
  FStale = true;
}

void TTable::SetReadOnDemand(bool value) {
  if (value == FOnDemand) return;
  FOnDemand = value;
  FStale = true;
}

// On demand the result refers to FFetched, which the next fetch of another row overwrites, so it
// must be used before that row is asked for.
const std::vector<TFieldValue>& TTable::valuesAt(size_t row) const {
  const TRow& r = FRows[row];
  if (!FOnDemand) return r.Values;
  if (FFetchedRowId != r.RowId || FFetchedRowId == 0) {
    if (!FFetch)
      FFetch = std::make_unique<TStatement>(FDb, "SELECT " + sqlFieldList(FFields).substr(2) + " FROM " +
                                                     QuoteIdentifier(FName) + " WHERE rowid = ?1");
    FFetch->Reset();
    FFetch->Bind(1, r.RowId);
    FFetched.assign(FFields.size(), TFieldValue{});
    // A row another writer removed meanwhile reads as empty.
    if (FFetch->Step())
      for (size_t c = 0; c < FFields.size(); ++c) FFetched[c] = FFetch->Column(static_cast<int>(c));
    // A statement left standing on a row would keep its read of the database open.
    FFetch->Reset();
    FFetchedRowId = r.RowId;
  }
  return FFetched;
}

void TTable::Refresh() {
  if (FStale) return;  // read when first asked for, as it is now
  load(FRows.empty() ? 0 : FRows[static_cast<size_t>(FCurrent)].RowId);
}

void TTable::SetRecNo(int32_t recNo) {
  rows();
  if (FRows.empty()) return;
  // recNo counts from 1: with three rows, 7 is held to 3 and FCurrent becomes 2, and 0 gives the
  // first row.
  FCurrent = std::clamp(recNo, 1, RecordCount()) - 1;
  FEof = false;
}

void TTable::First() {
  rows();
  FCurrent = 0;
  FEof = FRows.empty();
}

void TTable::Next() {
  rows();
  // The end shows only on the step past the last row, and FCurrent stays on that row.
  if (FCurrent + 1 < RecordCount())
    ++FCurrent;
  else
    FEof = true;
}

// Goes through the rows from the first one and compares text values only, so a stored number is
// not found by its digits. Without a match the current row stays.
bool TTable::Locate(std::string_view field, std::string_view value) {
  const auto c = static_cast<size_t>(requireField(field));
  rows();
  const std::string key = rtl::AnsiFoldKey(value);
  for (size_t i = 0; i < FRows.size(); ++i) {
    const auto* s = std::get_if<std::string>(&valuesAt(i)[c]);
    if (s && rtl::AnsiFoldKey(*s) == key) {
      FCurrent = static_cast<int32_t>(i);
      FEof = false;
      return true;
    }
  }
  return false;
}

const TFieldValue& TTable::FieldValue(std::string_view field) const {
  const auto c = static_cast<size_t>(requireField(field));
  rows();
  if (FRows.empty()) return kNull;
  return valuesAt(static_cast<size_t>(FCurrent))[c];
}

std::string TTable::AsString(std::string_view field) const {
  const TFieldValue& v = FieldValue(field);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  // Fifteen digits give 0.1 as 0.1 and 2.0 as 2.
  if (const auto* d = std::get_if<double>(&v)) return rtl::Format("%.15g", *d);
  return {};
}

double TTable::AsFloat(std::string_view field) const {
  const TFieldValue& v = FieldValue(field);
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (rtl::Trim(*s).empty()) return 0.0;
    if (const auto value = rtl::TryStrToFloat(rtl::Trim(*s))) return *value;
    throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", s->c_str()));
  }
  return 0.0;
}

int64_t TTable::AsInteger(std::string_view field) const {
  const TFieldValue& v = FieldValue(field);
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  const double d = AsFloat(field);
  // Written as a negation so that NaN, for which both comparisons are false, throws too. What
  // passes loses its fraction: 2.9 gives 2 and -2.9 gives -2.
  if (!(d >= -9.2e18 && d <= 9.2e18))
    throw rtl::EConvertError(rtl::Format("'%s' is not a valid integer value", AsString(field).c_str()));
  return static_cast<int64_t>(d);
}

bool TTable::AsBoolean(std::string_view field) const {
  const TFieldValue& v = FieldValue(field);
  if (const auto* s = std::get_if<std::string>(&v)) {
    if (rtl::SameText(*s, "True")) return true;
    // Text that is neither True in any case nor a number is false, so Yes reads as false.
    if (const auto d = rtl::TryStrToFloat(*s)) return *d != 0;
    return false;
  }
  if (const auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0;
  return false;
}

int64_t TTable::Insert(const std::vector<std::pair<std::string, TFieldValue>>& values) {
  std::string names, marks;
  for (size_t i = 0; i < values.size(); ++i) {
    names += (i ? ", " : "") + QuoteIdentifier(FFields[static_cast<size_t>(requireField(values[i].first))]);
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  // SQLite takes no empty field list, hence the separate form for a row of defaults.
  const std::string sql = values.empty() ? "INSERT INTO " + QuoteIdentifier(FName) + " DEFAULT VALUES"
                                         : "INSERT INTO " + QuoteIdentifier(FName) + " (" + names + ") VALUES (" + marks + ")";
  TStatement st(FDb, sql);
  for (size_t i = 0; i < values.size(); ++i) st.BindValue(static_cast<int>(i + 1), values[i].second);
  st.Run();
  const int64_t rowId = FDb.LastInsertRowId();
  // The new row becomes current if it passes the filter; otherwise load leaves the first row
  // current.
  load(rowId);
  return rowId;
}

void TTable::Update(const std::vector<std::pair<std::string, TFieldValue>>& values) {
  rows();
  if (FRows.empty() || values.empty()) return;
  std::string sets;
  for (size_t i = 0; i < values.size(); ++i)
    sets += (i ? ", " : "") + QuoteIdentifier(FFields[static_cast<size_t>(requireField(values[i].first))]) + " = ?" +
            std::to_string(i + 1);
  // The rowid takes the number after the values: two fields use ?1 and ?2, the row ?3.
  TStatement st(FDb, "UPDATE " + QuoteIdentifier(FName) + " SET " + sets + " WHERE rowid = ?" +
                         std::to_string(values.size() + 1));
  for (size_t i = 0; i < values.size(); ++i) st.BindValue(static_cast<int>(i + 1), values[i].second);
  const int64_t rowId = FRows[static_cast<size_t>(FCurrent)].RowId;
  st.Bind(static_cast<int>(values.size() + 1), rowId);
  st.Run();
  load(rowId);
}

void TTable::Delete() {
  rows();
  if (FRows.empty()) return;
  TStatement st(FDb, "DELETE FROM " + QuoteIdentifier(FName) + " WHERE rowid = ?1");
  st.Bind(1, FRows[static_cast<size_t>(FCurrent)].RowId);
  st.Run();
  const int32_t keep = FCurrent;
  load(0);
  // The row after the deleted one takes its place; deleting the last of five leaves FCurrent at
  // min(4, 3) = 3.
  if (!FRows.empty()) FCurrent = std::min(keep, RecordCount() - 1);
}

}  // namespace vistrel::db
