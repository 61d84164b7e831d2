/*
 * Opens the user's paper-format database, checks it, finds rows in it and turns them into
 * TPaperFormat values that can be held against size rules. OpenUserPaperDatabase puts a seed copy
 * in place where needed and goes through Tdatamod::Open, which creates the four table objects. The
 * look-ups return nothing: they leave a filter on one of those shared tables, and the caller then
 * reads that table, for a "data2" row through ReadPaperFormat. The look-ups need a successful Open
 * first, since the table pointers are null until then and again after Close.
 */
#include "printing/paper/PaperTables.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::printing {

// For display only: look-ups compare the stored name, so the translated text must not be passed to
// them. The match is exact, and a constant with no text falls back to the stored name.
std::string ShownPaperName(const std::string& stored) {
  static const std::pair<const char*, const char*> kShipped[] = {{"A4, 10 per sheet", "paperA4Ten"},
                                                                 {"Letter, 10 per sheet", "paperLetterTen"},
                                                                 {"A4, 2 per sheet", "paperA4Two"},
                                                                 {"Standard tent card", "paperTentCard"}};
  for (const auto& [name, constant] : kShipped)
    if (stored == name) {
      const std::string shown = lang::LangConstant(constant);
      return shown.empty() ? stored : shown;
    }
  return stored;
}
namespace {

namespace fs = std::filesystem;
using db::TFilterKind;
using db::TFilterTerm;

TFilterTerm equals(std::string field, std::string_view value) {
  return {std::move(field), TFilterKind::fkEquals, std::string(value)};
}

// Names compare without regard to case and extra columns are accepted; the first missing one
// refuses the whole file.
void requireColumns(db::TDatabase& base, const char* table, const std::vector<std::string>& fields) {
  const std::vector<std::string> have = base.TableColumns(table);
  for (const std::string& field : fields) {
    bool found = false;
    for (const std::string& h : have) found = found || rtl::SameText(h, field);
    if (!found)
      throw EPaperFormatError(rtl::Format("File \"%s\" is not a paper-format database", base.GetFileName().c_str()));
  }
}

std::string mm(double value) { return rtl::Format("%g mm", value); }

void checkRange(const char* field, const char* what, double value, double low, double high) {
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused too.
  if (!(value >= low && value <= high))
    throw EPaperRuleError(rtl::Format("%s must be between %s and %s, not %s", what, mm(low).c_str(),
                                      mm(high).c_str(), mm(value).c_str()),
                          field, low, high, value);
}

void checkCount(const char* field, const char* what, double value, double high = 30) {
  // 0 passes and stands for as many as fit. 2.5 is refused because its floor is 2, and NaN fails
  // the negated range test.
  if (!(value >= 0 && value <= high) || value != std::floor(value))
    throw EPaperRuleError(rtl::Format("%s must be a whole number from 1 to %g, not %g", what, high, value), field, 1,
                          high, value);
}

// The rules with the card's, the sheet's, the margins' and the gaps' limits given.
struct TFormatLimits {
  // Filled by position in the two callers below, so the order of these members matters. Count is a
  // plain number, the others are mm.
  double Card, Sheet, MarginLow, MarginHigh, Gap, Count;
};

// Throws at the first broken rule, so the order of the checks decides which one the user hears
// about when several are broken.
void checkFormat(const TPaperFormat& f, const TFormatLimits& l) {
  if (f.Vendor.empty() || f.LocName.empty() || f.Name.empty())
    throw EPaperRuleError("A paper format needs a manufacturer, a format name and a layout name", "NAMES", 0, 0, 0);
  checkRange("DOCW", "The card width", f.DocW, 1, l.Card);
  checkRange("DOCH", "The card height", f.DocH, 1, l.Card);
  // Other sheet types take their size from elsewhere, so whatever WIDTH4 and HEIGHT3 hold for them
  // is not checked.
  if (f.Paper == "Custom") {
    checkRange("WIDTH4", "The sheet width", f.Width4, 1, l.Sheet);
    checkRange("HEIGHT3", "The sheet height", f.Height3, 1, l.Sheet);
  }
  // A double, so that dividing the integer lengths keeps the fraction: an MLEFT of 90000 is
  // checked as 2.5 mm.
  const double e = EmuPerMillimetre;
  checkRange("MLEFT", "The left margin", f.MLeft / e, l.MarginLow, l.MarginHigh);
  checkRange("MTOP", "The top margin", f.MTop / e, l.MarginLow, l.MarginHigh);
  checkRange("BLEFT", "The left margin of the back", f.BLeft / e, l.MarginLow, l.MarginHigh);
  checkRange("BTOP", "The top margin of the back", f.BTop / e, l.MarginLow, l.MarginHigh);
  checkRange("GX", "The horizontal space", f.GX / e, 0, l.Gap);
  checkRange("GY", "The vertical space", f.GY / e, 0, l.Gap);
  checkCount("NUMACROSS", "The number of columns", f.NumAcross, l.Count);
  checkCount("NUMDOWN", "The number of rows", f.NumDown, l.Count);
}

// Copies the seed beside target and links it in: an existing target is never replaced.
void copySeed(const std::string& seedFile, const std::string& target) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  const std::string temp = target + ".new";
  // A leftover from an interrupted run would make copy_file fail, as it does not overwrite by
  // default.
  fs::remove(temp, ec);
  if (!fs::copy_file(seedFile, temp, ec))
    throw EPaperFormatError(rtl::Format("The paper-format database cannot be opened: cannot copy \"%s\"",
                                        seedFile.c_str()));
  // A seed installed read-only must not make a copy the user cannot change.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  // link() fails when the target exists, where a rename would replace it. The name also appears
  // only once the copy is complete, so no half-written database can be found under it.
  const int linked = ::link(temp.c_str(), target.c_str());
  fs::remove(temp, ec);
  // A failed link with the target present means that another process made the file in the
  // meantime; that file is then used.
  if (linked != 0 && !fs::exists(target, ec))
    throw EPaperFormatError(rtl::Format("The paper-format database cannot be opened: cannot write \"%s\"",
                                        target.c_str()));
}

// Answers the new name of the file, or an empty string when it had to be removed instead.
std::string moveAside(const std::string& file) {
  const std::string aside = rtl::MoveDamagedFileAside(file);
  // The seed must take its place: a file that cannot be set aside goes.
  std::error_code ec;
  if (aside.empty()) fs::remove(file, ec);
  return aside;
}

// Opens and checks a file: our tables and a clean integrity check.
void openChecked(Tdatamod& data, const std::string& file) {
  data.Open(file);
  const std::string check = data.dbase1.IntegrityCheck();
  if (check != "ok") {
    // Closed before throwing, because OpenUserPaperDatabase then moves this file away and opens
    // another under the same name.
    data.Close();
    throw db::EDatabaseError(rtl::Format("File \"%s\" is damaged: %s", file.c_str(), check.c_str()));
  }
}

}  // namespace

std::string PaperRuleMessage(const EPaperRuleError& e) {
  if (e.Field == "NAMES") return lang::LangConstant("strRuleNames");
  // Each rule's field has its own constant, "strRule" and the field.
  const std::string key = "strRule" + e.Field;
  // "DOCW" looks up "strRuleDOCW", so a new field in checkFormat needs a language constant of that
  // form.
  const std::string what = lang::LangConstant(key);
  if (e.Field == "NUMACROSS" || e.Field == "NUMDOWN") return lang::LangFormat("strRuleCount", {what, lang::LangNumber(e.Value)});
  const auto length = [](double v) { return lang::LangNumber(v) + " mm"; };
  return lang::LangFormat("strRuleRange", {what, length(e.Low), length(e.High), length(e.Value)});
}

// Open demands each of these columns, so a name added here shuts out existing databases that lack
// it. TPaperFormat::Fields() lists the same names in the same order.
const std::vector<std::string> PaperFields = {
    "VENDOR", "LOCNAME", "NAME", "PAPER", "LANDSCAPE", "UNITS", "DOCW", "DOCH", "MLEFT",
    "MTOP", "BLEFT", "BTOP", "GX", "GY", "NUMACROSS", "NUMDOWN", "WIDTH4", "HEIGHT3",
    "CUT", "LAYOUTGROU", "CUTTYPE1", "CUTTYPE2", "COPYRIGHT", "VENDORID", "IDENTYFIKA"};

const std::vector<std::string> EditorPaperTypes = {"A3", "A4", "A5", "Letter", "SRA3", "SRA3+", "Single", "Custom"};

TSheetSize SheetSizeOf(std::string_view paper, double docW, double docH, double width4, double height3) {
  if (paper == "Single") return {docW, docH};
  // The comparison turns a negative or NaN size into 0.
  if (paper == "Custom") return {width4 > 0 ? width4 : 0, height3 > 0 ? height3 : 0};
  for (size_t i = 0; i < 8; ++i)
    if (paper == DefaultPaperSizes[i].Name) return {DefaultPaperSizes[i].Width, DefaultPaperSizes[i].Height};
  return {};
}

// The two flags are written as 0 or 1. The casts of the counts drop a fraction, so 2.5 would be
// written as 2; the format checks refuse such a count beforehand.
std::vector<std::pair<std::string, db::TFieldValue>> TPaperFormat::Fields() const {
  using V = db::TFieldValue;
  return {{"VENDOR", V{Vendor}},
          {"LOCNAME", V{LocName}},
          {"NAME", V{Name}},
          {"PAPER", V{Paper}},
          {"LANDSCAPE", V{int64_t{Landscape}}},
          {"UNITS", V{Units}},
          {"DOCW", V{DocW}},
          {"DOCH", V{DocH}},
          {"MLEFT", V{MLeft}},
          {"MTOP", V{MTop}},
          {"BLEFT", V{BLeft}},
          {"BTOP", V{BTop}},
          {"GX", V{GX}},
          {"GY", V{GY}},
          {"NUMACROSS", V{static_cast<int64_t>(NumAcross)}},
          {"NUMDOWN", V{static_cast<int64_t>(NumDown)}},
          {"WIDTH4", V{Width4}},
          {"HEIGHT3", V{Height3}},
          {"CUT", V{int64_t{Cut}}},
          {"LAYOUTGROU", V{LayoutGroup}},
          {"CUTTYPE1", V{CutType1}},
          {"CUTTYPE2", V{CutType2}},
          {"COPYRIGHT", V{Copyright}},
          {"VENDORID", V{VendorId}},
          {"IDENTYFIKA", V{Identyfika}}};
}

TPaperFormat ReadPaperFormat(const db::TTable& t) {
  TPaperFormat f;
  f.Vendor = t.AsString("VENDOR");
  f.LocName = t.AsString("LOCNAME");
  f.Name = t.AsString("NAME");
  f.Paper = t.AsString("PAPER");
  f.Units = t.AsString("UNITS");
  f.LayoutGroup = t.AsString("LAYOUTGROU");
  f.Copyright = t.AsString("COPYRIGHT");
  f.Landscape = t.AsBoolean("LANDSCAPE");
  f.Cut = t.AsBoolean("CUT");
  f.DocW = t.AsFloat("DOCW");
  f.DocH = t.AsFloat("DOCH");
  f.Width4 = t.AsFloat("WIDTH4");
  f.Height3 = t.AsFloat("HEIGHT3");
  f.MLeft = t.AsInteger("MLEFT");
  f.MTop = t.AsInteger("MTOP");
  f.BLeft = t.AsInteger("BLEFT");
  f.BTop = t.AsInteger("BTOP");
  f.GX = t.AsInteger("GX");
  f.GY = t.AsInteger("GY");
  // Read as floating point, not as an integer, so that a fractional count can reach checkCount and
  // be refused there.
  f.NumAcross = t.AsFloat("NUMACROSS");
  f.NumDown = t.AsFloat("NUMDOWN");
  f.CutType1 = t.AsFloat("CUTTYPE1");
  f.CutType2 = t.AsFloat("CUTTYPE2");
  f.VendorId = t.AsFloat("VENDORID");
  f.Identyfika = t.AsFloat("IDENTYFIKA");
  return f;
}

// A card 350 mm wide breaks the first limit here and throws with Low 1, High 300 and Value 350;
// CheckStoredPaperFormat lets the same card pass.
void CheckPaperFormat(const TPaperFormat& f) { checkFormat(f, {300, 520, -20, 50, 50, 30}); }

void CheckStoredPaperFormat(const TPaperFormat& f) { checkFormat(f, {1000, 5000, -1000, 1000, 1000, 1000}); }

void Tdatamod::Open(const std::string& fileName) {
  Close();
  dbase1.Open(fileName, db::TOpenMode::omReadWrite, true);
  try {
    requireColumns(dbase1, "data2", PaperFields);
    requireColumns(dbase1, "dataname", {"LOCNAME", "VENDOR"});
    requireColumns(dbase1, "datavend", {"VENDOR"});
    // Made before its column is checked, so a database without this table is still accepted. The
    // name is quoted because UPDATE is an SQL keyword.
    if (!dbase1.TableExists("update")) dbase1.Execute("CREATE TABLE \"update\" (Vendor VARCHAR(254))");
    requireColumns(dbase1, "update", {"Vendor"});
    dbf12 = std::make_unique<db::TTable>(dbase1, "data2");
    dbname = std::make_unique<db::TTable>(dbase1, "dataname");
    dbname->SetIndexFieldNames("LOCNAME");
    dbvend = std::make_unique<db::TTable>(dbase1, "datavend");
    dbupdate = std::make_unique<db::TTable>(dbase1, "update");
  } catch (...) {
    // Undoes a half-finished opening, then passes on the same exception, whose type
    // OpenUserPaperDatabase needs to tell a busy file from a damaged one.
    Close();
    throw;
  }
}

void Tdatamod::Close() {
  // The table objects were created on dbase1, so they go before it is closed.
  dbf12.reset();
  dbname.reset();
  dbvend.reset();
  dbupdate.reset();
  dbase1.Close();
}

void Tdatamod::FindLayout(std::string_view vendor, std::string_view locName, std::string_view name) {
  std::vector<TFilterTerm> terms = {equals("VENDOR", vendor), equals("LOCNAME", locName)};
  // Without a name the filter covers every layout of this vendor's format.
  if (!name.empty()) terms.push_back(equals("NAME", name));
  dbf12->SetFilter(std::move(terms));
}

void Tdatamod::FindFormatName(std::string_view locName) { dbf12->SetFilter({equals("LOCNAME", locName)}); }

void Tdatamod::FindLayoutsAnyVendor(std::string_view locName, std::string_view name) {
  std::vector<TFilterTerm> terms = {{"VENDOR", TFilterKind::fkLike, "%"}, equals("LOCNAME", locName)};
  if (!name.empty()) terms.push_back(equals("NAME", name));
  dbf12->SetFilter(std::move(terms));
}

void Tdatamod::FindNamesOfVendor(std::string_view vendor) { dbname->SetFilter({equals("VENDOR", vendor)}); }

void Tdatamod::FindNamesContaining(std::string_view text, std::string_view vendor) {
  std::vector<TFilterTerm> terms = {{"LOCNAME", TFilterKind::fkContains, std::string(text)}};
  if (!vendor.empty()) terms.push_back(equals("VENDOR", vendor));
  dbname->SetFilter(std::move(terms));
}

void Tdatamod::FindNameRow(std::string_view vendor, std::string_view locName) {
  // Both terms are set even when a value is empty, unlike FindNamesContaining, which leaves out an
  // empty vendor.
  dbname->SetFilter({equals("VENDOR", vendor), equals("LOCNAME", locName)});
}

void Tdatamod::FindVendorRow(std::string_view vendor) { dbvend->SetFilter({equals("VENDOR", vendor)}); }

std::vector<std::string> Tdatamod::VendorList() {
  // FindVendorRow leaves its filter on this table, and the list would otherwise hold only the
  // vendor last looked for.
  dbvend->ClearFilter();
  std::vector<std::string> list;
  for (dbvend->First(); !dbvend->Eof(); dbvend->Next()) list.push_back(dbvend->AsString("VENDOR"));
  return list;
}

std::vector<std::string> Tdatamod::NameList() {
  std::vector<std::string> list;
  for (dbname->First(); !dbname->Eof(); dbname->Next()) list.push_back(dbname->AsString("LOCNAME"));
  // The loop ends past the last row; going back lets the caller read a record straight away. The
  // filter is kept on purpose, but the row that was current before is not restored.
  dbname->First();
  return list;
}

std::string PaperSeedFile(const std::string& appFolder) {
  // An appFolder of "/opt/app", with or without the final slash, gives "/opt/app/data/data2.ADB".
  return rtl::IncludeTrailingPathDelimiter(appFolder) + "data/" + PaperDatabaseFileName;
}

std::string OpenUserPaperDatabase(Tdatamod& data, const std::string& dataFolder, const std::string& seedFile) {
  const std::string file = rtl::IncludeTrailingPathDelimiter(dataFolder) + PaperDatabaseFileName;
  std::error_code ec;
  if (!fs::exists(file, ec)) copySeed(seedFile, file);
  try {
    openChecked(data, file);
    return {};
  } catch (const db::EDatabaseBusy& e) {
    // Perhaps sound, only held by another program or not writable: nothing to set aside.
    throw EPaperFormatError(rtl::Format("The paper-format database cannot be opened: %s", e.what()));
  } catch (const EVistrelError& e) {
    const std::string reason = e.what();
    // The name must be free before the seed is copied: copySeed accepts an existing target, so the
    // damaged file would simply be opened again.
    const std::string aside = moveAside(file);
    try {
      copySeed(seedFile, file);
      // The fresh copy passes the same checks, and a failure here ends in an exception rather than
      // another attempt.
      openChecked(data, file);
    } catch (const EVistrelError& seedError) {
      throw EPaperFormatError(rtl::Format("The paper-format database cannot be opened: %s", seedError.what()));
    }
    // A returned text is a notice, not a failure: the database is open at this point.
    return rtl::Format("The paper-format database could not be read (%s). The formats shipped with the program "
                       "are used; the damaged file was kept as \"%s\".",
                       reason.c_str(), aside.c_str());
  }
}

}  // namespace vistrel::printing
