/*
 * Builds a small paper database with plain SQL and reads finished files back as bytes, so that a
 * target can make the database once and start each input from a copy.
 */
#include "fuzz/PaperFuzzing.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/db/Database.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::fuzz {

void WritePaperDatabase(const std::string& file) {
  std::remove(file.c_str());
  db::TDatabase base;
  base.Open(file, db::TOpenMode::omCreate);
  // Has to precede the first CREATE TABLE, after which SQLite would keep the page size it already
  // has.
  base.Execute("PRAGMA page_size=512");
  std::string fields;
  for (const std::string& f : printing::PaperFields) fields += (fields.empty() ? "" : ", ") + f;
  // The columns carry no type, which SQLite allows. "update" is quoted because it is an SQL
  // keyword. The insert into data2 names its columns, so the other paper fields stay NULL.
  base.Execute("CREATE TABLE data2 (" + fields + "); CREATE TABLE dataname (LOCNAME, VENDOR);"
               " CREATE TABLE datavend (VENDOR); CREATE TABLE \"update\" (Vendor VARCHAR(254));"
               " INSERT INTO datavend VALUES ('Standard');"
               " INSERT INTO dataname VALUES ('Standard 90x50', 'Standard');"
               " INSERT INTO data2 (VENDOR, LOCNAME, NAME, PAPER, UNITS, DOCW, DOCH, NUMACROSS, NUMDOWN) VALUES"
               " ('Standard', 'Standard 90x50', 'A4, 10 per sheet', 'A4', 'mm', 90, 50, 2, 5)");
}

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vistrel::fuzz
