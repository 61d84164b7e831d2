// The data module's two readers of files it did not write: the first byte picks whether the rest
// is the user's contacts file (even) or a paper-format update package (odd), opened as at start,
// with the package merged into a small paper database of our own.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/contacts/DataModule.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/PaperFuzzing.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

std::string scratchFolder(const char* what) {
  return fuzz::ScratchPath(what);
}

// The seed a first start copies.
std::string paperSeed() {
  static const std::string file = [] {
    const std::string name = scratchFolder("paper") + ".ADB";
    fuzz::WritePaperDatabase(name);
    return name;
  }();
  return file;
}

void writeFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void read(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string folder = scratchFolder("data");
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const bool package = (data[0] & 1) != 0;
  writeFile(folder + "/" + (package ? app::UpdatePackageFileName : app::ContactsDatabaseFileName), data + 1, size - 1);
  {
    app::TDataModule module;
    try {
      (void)module.Open(folder, paperSeed());
      if (module.dbf1)
        for (module.dbf1->First(); !module.dbf1->Eof(); module.dbf1->Next()) (void)module.dbf1->AsString("COMPANY");
    } catch (const EVistrelError&) {
    }
  }
  fs::remove_all(folder, ec);
}

std::vector<std::string> seeds() {
  const std::string folder = scratchFolder("seed");
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::vector<std::string> all;
  {
    // A contacts table of the first versions, which the start widens.
    const std::string contacts = folder + "/data.ADB";
    {
      db::TDatabase base;
      base.Open(contacts, db::TOpenMode::omCreate);
      base.Execute("PRAGMA page_size=512");
      std::string sql = "CREATE TABLE data (";
      for (const std::string& f : app::ContactFields) sql += f + (f.rfind("MEMO", 0) == 0 ? " TEXT, " : " NVARCHAR(100), ");
      base.Execute(sql + "EXTRA); INSERT INTO data (COMPANY, CITY, NAME) VALUES ('O''Neil', 'Łódź', 'Zoë')");
    }
    all.push_back(std::string(1, '\0') + fuzz::FileBytes(contacts));
  }
  {
    const std::string update = folder + "/update.ADB";
    fuzz::WritePaperDatabase(update);
    {
      // A package differs from the database it updates only in its rows.
      db::TDatabase base;
      base.Open(update, db::TOpenMode::omReadWrite);
      base.Execute("INSERT INTO \"update\" VALUES ('Avery'); INSERT INTO datavend VALUES ('Avery');"
                   " INSERT INTO dataname VALUES ('Card', 'Avery');"
                   " INSERT INTO data2 (VENDOR, LOCNAME, NAME, PAPER, DOCW, DOCH, CUT) VALUES"
                   " ('Avery', 'Card', '2 x 5', 'A4', '85.5', 'x', 'True')");
    }
    const std::string bytes = fuzz::FileBytes(update);
    all.push_back(std::string(1, '\1') + bytes);
    all.push_back(std::string(1, '\1') + bytes.substr(0, 1024));
  }
  all.push_back(std::string(1, '\0') + "SQLite format 3" + std::string(1, '\0') + std::string(100, '\x01'));
  fs::remove_all(folder, ec);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
