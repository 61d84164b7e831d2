// Importing contacts from a Paradox table (1,000 rows written by pxlib), an Access database (the
// 65 rows of "Asset Items") and a Word document (lista.doc): read, mapped and written in one
// transaction, as the import wizard does, the reading in the reader program; beside the same
// import with the same reading done in this process, as it was before the reader program (the
// reader kept for the session, its child for the job and the answer's pipes are the
// difference). Timed by the CPU of this process, of the children it waited for and of the
// session's reader with the job children it reaped.
#include <benchmark/benchmark.h>
extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/contacts/ContactsExchange.h"
#include "app/contacts/DataModule.h"
#include "bench/SideBySide.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/reader/ReaderJobs.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

void* pxAlloc(pxdoc_t*, size_t size, const char*) { return std::calloc(1, size); }
void* pxRealloc(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size); }
void pxFree(pxdoc_t*, void* mem) { std::free(mem); }

// NAME, CITY, IDENT: the texts in code page 1250, as a Polish Paradox table holds them.
bool writeParadox(const std::string& file, int rows) {
  pxdoc_t* p = PX_new2(nullptr, pxAlloc, pxRealloc, pxFree);
  auto* fields = static_cast<pxfield_t*>(std::calloc(3, sizeof(pxfield_t)));
  const char* names[] = {"NAME", "CITY", "IDENT"};
  for (int i = 0; i < 3; ++i) {
    fields[i].px_fname = strdup(names[i]);
    fields[i].px_ftype = i < 2 ? pxfAlpha : pxfLong;
    fields[i].px_flen = i < 2 ? 30 : 4;
  }
  if (PX_create_file(p, fields, 3, file.c_str(), pxfFileTypNonIndexDB) != 0) return false;
  PX_set_value(p, "codepage", 1250);
  for (int r = 0; r < rows; ++r) {
    std::string name = "Za\xBF\xF3\xB3\xE6 " + std::to_string(r), city = "\xA3\xF3\x64\x9F";
    pxval_t values[3] = {};
    pxval_t* pointers[3] = {&values[0], &values[1], &values[2]};
    std::string* texts[] = {&name, &city};
    for (int i = 0; i < 2; ++i) {
      values[i].type = pxfAlpha;
      values[i].value.str.val = texts[i]->data();
      values[i].value.str.len = static_cast<int>(texts[i]->size());
    }
    values[2].type = pxfLong;
    values[2].value.lval = r;
    if (PX_insert_record(p, pointers) < 0) return false;
  }
  PX_close(p);
  PX_delete(p);
  return true;
}

struct TBench {
  std::string Folder;
  app::TDataModule Data;
  std::string Paradox;
  bool Ready = false;

  TBench() {
    Folder = rtl::GetTempFolder() + "vistrel-import-readers-bench";
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    Data.OpenContacts(Folder);
    Paradox = Folder + "/kontakty.db";
    Ready = writeParadox(Paradox, 1000);
  }
  ~TBench() {
    Data.Close();
    fs::remove_all(Folder);
  }
  // inProcess: the reader's job is answered here, not by the reader program.
  size_t import(app::TImportFormat format, const std::string& file, const char* inProcess = nullptr) {
    app::TImportOptions options;
    options.Format = format;
    options.FileName = file;
    sheets::TSheet sheet;
    if (inProcess) {
      sheets::TSheetJob job;
      job.Format = inProcess;
      job.FileName = file;
      sheet = sheets::DecodeSheetAnswer(sheets::AnswerSheetJob(sheets::EncodeSheetJob(job)), job.Limits,
                                        [] { std::abort(); });
    } else {
      sheet = app::ReadImportSheet(options);
    }
    const app::TImportSource source = app::PrepareImport(std::move(sheet), options);
    // A file that names none of our fields gives its first column to the name, as a user would.
    std::vector<app::TFieldMapping> mapping = app::AutoMap(source.Columns);
    if (!app::AnyMapped(mapping) && !source.Columns.empty()) mapping = {{"NAME", source.Columns.front()}};
    app::ImportContacts(Data.datadane1, source, mapping, app::TImportMode::imEmptyAppend);
    return source.Records.size();
  }
};

TBench& bench() {
  static TBench b;
  return b;
}

// The session's reader is reaped only at its end: its time, with that of the children it reaped,
// is as it said at its last answer.
double withReader() { return bench::processAndChildrenSeconds() + sheets::ReaderSessionSeconds(); }

// Ours through the reader program beside the same import read in this process, in turns.
void run(benchmark::State& state, app::TImportFormat format, const char* reader, const std::string& file) {
  TBench& b = bench();
  if (!b.Ready || !fs::exists(file)) {
    state.SkipWithError("no file to import");
    return;
  }
  size_t rows = 0, rowsHere = 0;
  bench::compareBy(
      state, [&] { rows = b.import(format, file); }, [&] { rowsHere = b.import(format, file, reader); }, 1,
      withReader);
  if (rows != rowsHere) state.SkipWithError("the reader program and this process read different rows");
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ImportParadoxVsInProcess(benchmark::State& state) {
  run(state, app::TImportFormat::ifParadox, "paradox", bench().Paradox);
}
void BM_ImportAccessVsInProcess(benchmark::State& state) {
  run(state, app::TImportFormat::ifAccess, "access", VISTREL_TEST_DATA_DIR "/contacts/ASampleDatabase.accdb");
}
void BM_ImportWordVsInProcess(benchmark::State& state) {
  run(state, app::TImportFormat::ifWord, "word", VISTREL_TEST_DATA_DIR "/contacts/lista.doc");
}
// A session's first import: the reader's start, pxlib's loading and the job, beside the same
// import read in this process.
void BM_FirstImportOfASessionVsInProcess(benchmark::State& state) {
  TBench& b = bench();
  if (!b.Ready) {
    state.SkipWithError("no file to import");
    return;
  }
  bench::compareBy(
      state,
      [&] {
        sheets::EndReaderSession();
        b.import(app::TImportFormat::ifParadox, b.Paradox);
      },
      [&] { b.import(app::TImportFormat::ifParadox, b.Paradox, "paradox"); }, 1, withReader);
}
BENCHMARK(BM_ImportParadoxVsInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(BM_ImportAccessVsInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(BM_ImportWordVsInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);
BENCHMARK(BM_FirstImportOfASessionVsInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1);

}  // namespace
