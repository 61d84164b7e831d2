// The main window's data module: the contacts database "dane" (data.ADB, table "data") with its
// one-time widening, the paper-format database (printing::Tdatamod) and the one-time merge of a
// paper-format update package (update.ADB). Toolkit-free: what the user must be told comes back
// as texts for the window to show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::app {

VISTREL_DECLARE_ERROR(EDataModuleError, EVistrelError);

inline constexpr const char* ContactsDatabaseName = "dane";
inline constexpr const char* ContactsDatabaseFileName = "data.ADB";
inline constexpr const char* ContactsTableName = "data";
inline constexpr const char* UpdatePackageFileName = "update.ADB";
// Characters of the contacts' text fields before and after the widening.
inline constexpr int32_t NarrowContactFieldSize = 100;
inline constexpr int32_t ContactFieldSize = 200;

// Every field of "data", in table order.
extern const std::vector<std::string> ContactFields;
// The text fields the widening takes from 100 to 200 characters.
extern const std::vector<std::string> WidenedContactFields;

// The characters a text field of "data" is declared with ("NVARCHAR(200)" gives 200); 0 for a
// field without a size or one the table lacks.
int32_t ContactFieldSizeOf(db::TDatabase& base, const std::string& field);

// The target's fields for a record copied from source's current record: for each field of target
// that source also has (names compare without regard to ASCII case), source's value converted to
// the kind target declares (numbers for INTEGER, REAL, FLOAT, NUMERIC, BOOLEAN columns; texts
// otherwise); target's other fields are left out. EDataModuleError "Could not copy record from %s
// to %s." (the two component names) for a value the target's kind cannot take.
std::vector<std::pair<std::string, db::TFieldValue>> CopyRecordFields(const db::TTable& source,
                                                                      const std::string& sourceName,
                                                                      const db::TTable& target,
                                                                      const std::string& targetName);

// What the update merge did.
struct TUpdateMerge {
  bool Found = false;          // there was a package
  bool Merged = false;         // its rows were added now (false: merged before, or unreadable)
  bool PackageKept = false;    // the package file is still there (or set aside, see Note)
  std::vector<std::string> Errors;  // one "Could not copy record from ..." per record not copied
  std::string Note;            // a message for the user about the package itself, or empty
};

class TDataModule {
 public:
  TDataModule() = default;
  TDataModule(const TDataModule&) = delete;
  TDataModule& operator=(const TDataModule&) = delete;

  // Opens <dataFolder>/data.ADB exclusively, making the file and the table "data" when missing,
  // and widens a table whose COMPANY still has 100 characters (every row kept, in one
  // transaction). A file that is no database, is damaged or whose "data" lacks our fields is
  // renamed to "data.ADB.damaged" (".damaged2", ... when taken) and an empty one made; the answer
  // is then a message for the user, else empty. A table lacking some of our fields gets them.
  // EDataModuleError "The contacts database cannot be opened: %s" when another program holds it,
  // it cannot be written, a sound file cannot be brought to our table (a full disk), or not even
  // a fresh file can be made (the file is then left as it is).
  std::string OpenContacts(const std::string& dataFolder);

  // printing::OpenUserPaperDatabase into Paper.
  std::string OpenPaper(const std::string& dataFolder, const std::string& seedFile);

  // Merges <dataFolder>/update.ADB into Paper once: when the paper table "update" has no row
  // whose Vendor equals (whole, without regard to case, the value bound) the package's first
  // "update" row, the rows of the package's "datavend", "dataname", "data2" and "update" are
  // appended to Paper's in that order, all in one transaction. A record whose copy fails is left
  // out whole and reported in Errors; the other records are merged. The package is deleted
  // afterwards (also when merged before), but kept when a record failed. A package that cannot
  // be read (no database, damaged, without our tables or a vendor row) is renamed to
  // "update.ADB.damaged" with a Note and nothing merged. Paper must be open.
  TUpdateMerge MergeUpdatePackage(const std::string& dataFolder);

  // The creation's steps in their order: contacts, paper formats, update package. Answers every
  // message for the user (notes, then the merge's errors). Errors of OpenContacts and OpenPaper
  // pass through.
  std::vector<std::string> Open(const std::string& dataFolder, const std::string& paperSeedFile);
  void Close();

  // Called when something other than the panel's cursor changed the contacts (an import); the
  // contacts panel installs it to show the table as it now is.
  std::function<void()> OnContactsReplaced;

  db::TDatabase datadane1;            // "dane"
  std::unique_ptr<db::TTable> dbf1;   // "data"
  printing::Tdatamod Paper;           // "paper"
};

}  // namespace vistrel::app
