// A paper-format database of 200,000 layouts (and as many names) opened as the program opens the
// user's copy: the file checked, the four tables opened, then one layout looked up; with the peak
// memory of each run (VmHWM, reset before it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/PeakMemory.h"
#include "platform/db/Database.h"
#include "printing/paper/PaperTables.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr int kRows = 200000;

void writeDatabase(const std::string& file) {
  db::TDatabase base;
  base.Open(file, db::TOpenMode::omCreate);
  std::string fields;
  for (const std::string& f : printing::PaperFields) fields += (fields.empty() ? "" : ", ") + f;
  base.Execute("CREATE TABLE data2 (" + fields + "); CREATE TABLE dataname (LOCNAME, VENDOR);"
               " CREATE TABLE datavend (VENDOR); CREATE TABLE \"update\" (Vendor VARCHAR(254));"
               " INSERT INTO datavend VALUES ('Standard');");
  base.Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
      ") INSERT INTO data2 (VENDOR, LOCNAME, NAME, PAPER, UNITS, DOCW, DOCH, NUMACROSS, NUMDOWN, MLEFT, MTOP)"
      " SELECT 'Standard', 'Format ' || i, 'A4, 10 per sheet ' || i, 'A4', 'mm', 90, 50, 2, 5, 540000, 360000"
      " FROM n");
  base.Execute("INSERT INTO dataname SELECT DISTINCT LOCNAME, VENDOR FROM data2");
}

void BM_PaperDatabaseOpen(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("vistrel-paper-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / printing::PaperDatabaseFileName).string();
  writeDatabase(file);
  bench::ResetPeakMemory();
  for (auto _ : state) {
    printing::Tdatamod data;
    const std::string note = printing::OpenUserPaperDatabase(data, folder.string(), file);
    if (!note.empty()) {
      state.SkipWithError(note.c_str());
      break;
    }
    data.FindLayout("Standard", "Format 123456", "");
    benchmark::DoNotOptimize(data.dbf12->RecordCount());
  }
  state.counters["peak_MB"] = bench::PeakMemoryMb();
  fs::remove_all(folder);
}
BENCHMARK(BM_PaperDatabaseOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
