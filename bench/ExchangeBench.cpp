// 10,000 contacts: importing them from CSV and from XLSX (read, mapped, written in one
// transaction) beside the anchor, plain prepared SQLite inserts of the same rows in one
// transaction; and exporting them to XLSX. A Lotus 1-2-3 sheet of 100,000 labels read as the
// import reads it (through the reader program) beside libwps's own parse of it into librevenge's
// CSV generator.
#include <benchmark/benchmark.h>

#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#include <libwps/libwps.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"
#include "app/contacts/DataModule.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/LotusSheet.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

// A fixture built on first use generates contacts in memory, stores them through plain inserts and
// exports the table to CSV and XLSX, and the import benchmarks then read those two files back. The
// contact benchmarks share that one open database, so each starts from the table the previous one
// left. The Lotus pair has its own fixture, which keeps the sheet both as a file for the import's
// reader and as bytes for libwps.
constexpr int kContacts = 10000;

struct TBench {
  std::string Folder;
  app::TDataModule Data;
  std::string Csv, Xlsx;
  std::vector<std::vector<std::string>> Rows;  // ContactFields order, as texts

  TBench() {
    Folder = rtl::GetTempFolder() + "vistrel-exchange-bench";
    // Leftovers of an interrupted run go first, or their contacts would be counted and exported
    // along with the new ones.
    fs::remove_all(Folder);
    Data.OpenContacts(Folder);
    for (int i = 0; i < kContacts; ++i) {
      std::vector<std::string> row(app::ContactFields.size());
      // Column 0 stays empty and is never inserted. Two of three columns get non-ASCII letters, a
      // comma and quotes, so the CSV has to quote them: for contact 7, column 1 ends in `7 Łódź,
      // "x"` and column 3 in plain `7`.
      for (size_t f = 1; f < row.size(); ++f)
        row[f] = app::ContactFields[f] + " " + std::to_string(i) + (f % 3 ? " Łódź, \"x\"" : "");
      Rows.push_back(std::move(row));
    }
    // Has to precede the exports, which read the table and not Rows.
    insertPlain();
    Csv = Folder + "/c.csv";
    Xlsx = Folder + "/c.xlsx";
    app::TExportOptions out;
    out.AddTitles = true;
    out.Format = app::TExportFormat::xfText;
    out.FileName = Csv;
    app::ExportContacts(Data.datadane1, out);
    // The options are reused, so the titles stay on for the XLSX file too.
    out.Format = app::TExportFormat::xfExcel;
    out.FileName = Xlsx;
    app::ExportContacts(Data.datadane1, out);
  }
  ~TBench() {
    // The database is closed before its folder is deleted.
    Data.Close();
    fs::remove_all(Folder);
  }

  void insertPlain() {
    std::string names, marks;
    // Numbered parameters follow the column index: columns 1 and 2 give "?1, ?2", so Bind(f) below
    // fills column f.
    for (size_t f = 1; f < app::ContactFields.size(); ++f) {
      names += (f > 1 ? ", " : "") + app::ContactFields[f];
      marks += (f > 1 ? ", ?" : "?") + std::to_string(f);
    }
    db::TTransaction transaction(Data.datadane1);
    db::TStatement insert(Data.datadane1, "INSERT INTO data (" + names + ") VALUES (" + marks + ")");
    for (const auto& row : Rows) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      insert.Reset();
      for (size_t f = 1; f < row.size(); ++f) insert.Bind(static_cast<int>(f), std::string_view(row[f]));
      insert.Run();
    }
    transaction.Commit();
  }

  void import(app::TImportFormat format, const std::string& file) {
    app::TImportOptions options;
    options.Format = format;
    options.FileName = file;
    const app::TImportSource source = app::PrepareImport(app::ReadImportSheet(options), options);
    app::ImportContacts(Data.datadane1, source, app::AutoMap(source.Columns), app::TImportMode::imEmptyAppend);
  }
};

// Created at the first call, so a run filtered to the Lotus benchmarks never builds it.
TBench& bench() {
  static TBench b;
  return b;
}

// The contacts and their files are made once, before the first timing.
void BM_ImportCsv(benchmark::State& state) {
  TBench& b = bench();
  for (auto _ : state) b.import(app::TImportFormat::ifText, b.Csv);
  state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ImportXlsx(benchmark::State& state) {
  TBench& b = bench();
  for (auto _ : state) b.import(app::TImportFormat::ifExcel, b.Xlsx);
  state.SetItemsProcessed(state.iterations() * kContacts);
}

// The anchor: the same rows straight into SQLite.
void BM_PlainSqliteInserts(benchmark::State& state) {
  TBench& b = bench();
  for (auto _ : state) {
    // The delete is timed along with the inserts; it keeps the table at 10,000 rows however many
    // iterations run.
    b.Data.datadane1.Execute("DELETE FROM data");
    b.insertPlain();
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ExportXlsx(benchmark::State& state) {
  TBench& b = bench();
  // AddTitles keeps its default here, unlike in the fixture's files.
  app::TExportOptions out;
  out.Format = app::TExportFormat::xfExcel;
  out.FileName = b.Folder + "/out.xlsx";
  for (auto _ : state) benchmark::DoNotOptimize(app::ExportContacts(b.Data.datadane1, out));
  state.SetItemsProcessed(state.iterations() * kContacts);
}

// 10,000 rows of 10 labels.
struct TLotus {
  std::string Folder = rtl::GetTempFolder() + "vistrel-exchange-bench-lotus";
  std::string File = Folder + "/labels.wk1";
  std::string Bytes = test::LotusLabels(10000, 10);
  TLotus() {
    fs::create_directories(Folder);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(File, std::ios::binary) << Bytes;
  }
  ~TLotus() { fs::remove_all(Folder); }
};

TLotus& lotus() {
  static TLotus l;
  return l;
}

void BM_ReadLotusLabels(benchmark::State& state) {
  TLotus& l = lotus();
  app::TImportOptions options;
  options.Format = app::TImportFormat::ifLotus;
  options.FileName = l.File;
  for (auto _ : state) benchmark::DoNotOptimize(app::ReadImportSheet(options));
  // Items are labels: 10,000 rows of 10.
  state.SetItemsProcessed(state.iterations() * 100000);
}

// The anchor: libwps alone, from memory into the CSV text our reader takes.
void BM_LibwpsParseLotusLabels(benchmark::State& state) {
  TLotus& l = lotus();
  for (auto _ : state) {
    // Stream, result vector and generator are made anew each iteration, so every parse starts at
    // the first byte and sheets[0] is its own result.
    librevenge::RVNGStringStream input(reinterpret_cast<const unsigned char*>(l.Bytes.data()),
                                       static_cast<unsigned int>(l.Bytes.size()));
    librevenge::RVNGStringVector sheets;
    librevenge::RVNGCSVSpreadsheetGenerator csv(sheets);
    csv.setSeparators(',', '"', '.');
    if (libwps::WPSDocument::parse(&input, &csv, "", "") != libwps::WPS_OK || sheets.empty()) {
      state.SkipWithError("libwps did not read the sheet");
      break;
    }
    benchmark::DoNotOptimize(sheets[0].size());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteInserts)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order registered, so in a full run this one exports the rows the plain
// inserts left.
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLotusLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibwpsParseLotusLabels)->Unit(benchmark::kMillisecond);

}  // namespace
