// 10,000 contacts: importing them from CSV and from XLSX (read, mapped, written in one
// transaction) beside the anchor, plain prepared SQLite inserts of the same rows in one
// transaction; and exporting them to XLSX.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"
#include "app/contacts/DataModule.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr int kContacts = 10000;

struct TBench {
  std::string Folder;
  app::TDataModule Data;
  std::string Csv, Xlsx;
  std::vector<std::vector<std::string>> Rows;  // ContactFields order, as texts

  TBench() {
    Folder = rtl::GetTempFolder() + "vistrel-exchange-bench";
    fs::remove_all(Folder);
    Data.OpenContacts(Folder);
    for (int i = 0; i < kContacts; ++i) {
      std::vector<std::string> row(app::ContactFields.size());
      for (size_t f = 1; f < row.size(); ++f)
        row[f] = app::ContactFields[f] + " " + std::to_string(i) + (f % 3 ? " Łódź, \"x\"" : "");
      Rows.push_back(std::move(row));
    }
    insertPlain();
    Csv = Folder + "/c.csv";
    Xlsx = Folder + "/c.xlsx";
    app::TExportOptions out;
    out.AddTitles = true;
    out.Format = app::TExportFormat::xfText;
    out.FileName = Csv;
    app::ExportContacts(Data.datadane1, out);
    out.Format = app::TExportFormat::xfExcel;
    out.FileName = Xlsx;
    app::ExportContacts(Data.datadane1, out);
  }
  ~TBench() {
    Data.Close();
    fs::remove_all(Folder);
  }

  void insertPlain() {
    std::string names, marks;
    for (size_t f = 1; f < app::ContactFields.size(); ++f) {
      names += (f > 1 ? ", " : "") + app::ContactFields[f];
      marks += (f > 1 ? ", ?" : "?") + std::to_string(f);
    }
    db::TTransaction transaction(Data.datadane1);
    db::TStatement insert(Data.datadane1, "INSERT INTO data (" + names + ") VALUES (" + marks + ")");
    for (const auto& row : Rows) {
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
    b.Data.datadane1.Execute("DELETE FROM data");
    b.insertPlain();
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ExportXlsx(benchmark::State& state) {
  TBench& b = bench();
  app::TExportOptions out;
  out.Format = app::TExportFormat::xfExcel;
  out.FileName = b.Folder + "/out.xlsx";
  for (auto _ : state) benchmark::DoNotOptimize(app::ExportContacts(b.Data.datadane1, out));
  state.SetItemsProcessed(state.iterations() * kContacts);
}

BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond);

}  // namespace
