// The paper-format database "paper" (file data2.ADB): the tables "data2", "dataname", "datavend"
// and "update" behind the data module, the look-ups the windows make, the sheet vocabulary, the
// format rules, and opening the user's copy (made from the shipped seed, never overwritten; a
// damaged file is kept aside and the seed used instead).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Table.h"

namespace vistrel::printing {

VISTREL_DECLARE_ERROR(EPaperFormatError, EVistrelError);

// The rule of CheckPaperFormat that a format breaks: the "data2" field ("NAMES" for the three
// names), its limits (mm, or a count) and the value found, so that a window can say it in its
// own language.
class EPaperRuleError : public EPaperFormatError {
 public:
  EPaperRuleError(const std::string& message, std::string field, double low, double high, double value)
      : EPaperFormatError(message), Field(std::move(field)), Low(low), High(high), Value(value) {}
  std::string Field;
  double Low = 0, High = 0, Value = 0;
};

// The rule a format breaks, said in the user's language with its numbers as the language writes them.
std::string PaperRuleMessage(const EPaperRuleError& e);

// Integer lengths of "data2" per millimetre and per inch.
inline constexpr int64_t EmuPerMillimetre = 36000;
inline constexpr int64_t EmuPerInch = 914400;
inline constexpr const char* PaperDatabaseFileName = "data2.ADB";
inline constexpr const char* StandardVendor = "Standard";
inline constexpr const char* StandardPaperModel = "Standard 90x50";

// A paper format's name as the user reads it: the shipped formats' names in the program's
// language, every other name as it stands. The database keeps the stored name.
std::string ShownPaperName(const std::string& stored);

// Every field of "data2", in table order.
extern const std::vector<std::string> PaperFields;

// The size of a sheet type in mm, before the landscape turn: the first eight rows of the kit's
// page-format table by name, "Single" the card, "Custom" WIDTH4 x HEIGHT3 (each 0 unless above
// 0); any other type 0 x 0.
struct TSheetSize {
  double Width = 0;
  double Height = 0;
};
TSheetSize SheetSizeOf(std::string_view paper, double docW, double docH, double width4, double height3);
// The sheet types the format editor offers.
extern const std::vector<std::string> EditorPaperTypes;

// One row of "data2" as the application reads it.
struct TPaperFormat {
  std::string Vendor, LocName, Name, Paper, Units, LayoutGroup, Copyright;
  bool Landscape = false;
  bool Cut = false;
  double DocW = 0, DocH = 0, Width4 = 0, Height3 = 0;
  int64_t MLeft = 0, MTop = 0, BLeft = 0, BTop = 0, GX = 0, GY = 0;
  double NumAcross = 0, NumDown = 0, CutType1 = 0, CutType2 = 0, VendorId = 0, Identyfika = 0;

  bool IsTentCard() const { return LayoutGroup == "Tent Cards"; }
  // The fields as a row to insert.
  std::vector<std::pair<std::string, db::TFieldValue>> Fields() const;
};

// The current record of a "data2" table; rtl::EConvertError for a value that is not a number.
TPaperFormat ReadPaperFormat(const db::TTable& data2);

// The format editor's rules: card 1 to 300 mm, a sheet of its own ("Custom") 1 to 520 mm, margins
// -20 to 50 mm, gaps 0 to 50 mm, columns and rows 0 (as many as fit) to 30, the three names
// given. EPaperRuleError with the first rule broken.
void CheckPaperFormat(const TPaperFormat& format);
// What a format read from a design or a file must be to be taken as it is: the editor's limits
// are for typing, so only a format no sheet could hold is refused (card 1 to 1000 mm, a sheet of
// its own 1 to 5000 mm, margins -1000 to 1000 mm, gaps 0 to 1000 mm, up to 1000 columns and rows,
// the three names given).
void CheckStoredPaperFormat(const TPaperFormat& format);

// The data module's database and tables.
class Tdatamod {
 public:
  Tdatamod() = default;
  Tdatamod(const Tdatamod&) = delete;
  Tdatamod& operator=(const Tdatamod&) = delete;

  // Opens the file exclusively and its four tables ("update" made when missing).
  // db::EDatabaseError for a file that is no database or is damaged; EPaperFormatError
  // "File \"%s\" is not a paper-format database" for one without our tables.
  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return dbase1.IsOpen(); }

  db::TDatabase dbase1;
  std::unique_ptr<db::TTable> dbf12;     // "data2"
  std::unique_ptr<db::TTable> dbname;    // "dataname", in LOCNAME order
  std::unique_ptr<db::TTable> dbvend;    // "datavend"
  std::unique_ptr<db::TTable> dbupdate;  // "update"

  // The look-ups; every value is bound and compares whole, without regard to case.
  // VENDOR, LOCNAME and, when name is not empty, NAME equal.
  void FindLayout(std::string_view vendor, std::string_view locName, std::string_view name);
  // LOCNAME equal (the print preview).
  void FindFormatName(std::string_view locName);
  // Any VENDOR, LOCNAME equal and, when name is not empty, NAME equal.
  void FindLayoutsAnyVendor(std::string_view locName, std::string_view name);
  // "dataname": VENDOR equal.
  void FindNamesOfVendor(std::string_view vendor);
  // "dataname": LOCNAME contains text (its own wildcards keep their meaning) and, when vendor is
  // not empty, VENDOR equal.
  void FindNamesContaining(std::string_view text, std::string_view vendor);
  // "dataname": VENDOR and LOCNAME equal.
  void FindNameRow(std::string_view vendor, std::string_view locName);
  // "datavend": VENDOR equal.
  void FindVendorRow(std::string_view vendor);
  // Every VENDOR of "datavend" in table order.
  std::vector<std::string> VendorList();
  // The LOCNAMEs "dataname" shows now.
  std::vector<std::string> NameList();
};

// The shipped seed: <content>/data/data2.ADB.
std::string PaperSeedFile(const std::string& appFolder);

// Opens <dataFolder>/data2.ADB, first copying the seed there when it is missing (an existing file
// is never overwritten). A file that does not open as a sound paper database is renamed to
// "data2.ADB.damaged" (".damaged2", ... when taken) and a fresh copy of the seed opened. Answers
// a message for the user when that happened, else empty. EPaperFormatError "The paper-format
// database cannot be opened: %s" when not even the seed opens, or when another program holds
// the file or it cannot be written (it is then left as it is).
std::string OpenUserPaperDatabase(Tdatamod& data, const std::string& dataFolder, const std::string& seedFile);

}  // namespace vistrel::printing
