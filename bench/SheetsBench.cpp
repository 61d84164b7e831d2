// The print preview's sheet of ten 90 x 50 mm cards on A4 at a 600 dpi printer: BuildSheet with
// its SizeRefresh (cells, marks, map and the image at half the printer's resolution), the refresh
// a margin edit runs (it should stay well under half a second), and beside them the kit's own
// print of the same sheet into the PDF printer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/ContentFolder.h"
#include "printing/paper/PaperTables.h"
#include "printing/sheets/PreviewSheets.h"
#include "printing/print/PrinterSetup.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace {

using namespace vistrel;
using namespace vistrel::printing;

struct TTenUp {
  std::filesystem::path Folder;
  Tdatamod Data;
  TPaperState State;
  TdtpDocument Main;
  std::unique_ptr<TPrinterSetup> Printer;
  std::unique_ptr<TPreviewSheets> Sheets;

  TTenUp() {
    Folder = std::filesystem::temp_directory_path() / ("vistrel-sheets-bench-" + std::to_string(::getpid()));
    OpenUserPaperDatabase(Data, Folder.string(), PaperSeedFile(rtl::ProgramContentFolder()));
    State.SelectUnit(TDisplayUnit::duMillimetre);
    State.CurrentPaperModel = StandardPaperModel;
    Main.New();
    for (int32_t p = 0; p < 1; ++p) {
      TdtpPage& page = *Main.GetPages(p);
      page.SetPageWidth(90);
      page.SetPageHeight(50);
      auto back = std::make_unique<TdtpRectangleShape>();
      back->SetDocBounds(0, 0, 90, 50);
      back->SetFillColor(0x7F3F1F);
      page.ShapeAdd(std::move(back));
      auto name = std::make_unique<TdtpPolygonText>();
      name->SetDocBounds(8, 12, 70, 9);
      name->SetFontHeightPts(14);
      name->SetText(u"Anna Kowalska");
      page.ShapeAdd(std::move(name));
    }
    // The print preview's own printer where no queue is installed.
    Printer = std::make_unique<TPrinterSetup>(std::vector<vistrel::print::TPrinterQueue>{}, std::string());
    Printer->FileName = (Folder / "sheet.pdf").string();
    TPrinterRecord record = Printer->Settings();
    record.Resolution = 600;
    Printer->SetSettings(record);
    Sheets = std::make_unique<TPreviewSheets>(State, Data, *Printer);
    Sheets->FormShow(Main);
    Sheets->FormActivate();
  }
  ~TTenUp() {
    Sheets.reset();
    Data.Close();
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

TTenUp& tenUp() {
  static TTenUp sheet;
  return sheet;
}

void BM_BuildSheetTenUp(benchmark::State& state) {
  TTenUp& t = tenUp();
  for (auto _ : state) t.Sheets->BuildSheet(0);
  state.counters["cells"] = t.Sheets->ilepage[0];
}
BENCHMARK(BM_BuildSheetTenUp)->Unit(benchmark::kMillisecond);

void BM_MarginEditRefresh(benchmark::State& state) {
  TTenUp& t = tenUp();
  double margin = 15;
  for (auto _ : state) {
    margin = margin == 15 ? 16 : 15;
    t.Sheets->EditFormatLength(TFormatLength::flMLeft, margin);
  }
}
BENCHMARK(BM_MarginEditRefresh)->Unit(benchmark::kMillisecond);

void BM_KitPrintTenUpToPdf(benchmark::State& state) {
  TTenUp& t = tenUp();
  for (auto _ : state) t.Printer->PrintSheets(t.Sheets->Sheets(), 0, 1);
  state.counters["file_MB"] = std::filesystem::file_size(t.Printer->FileName) / 1048576.0;
}
BENCHMARK(BM_KitPrintTenUpToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
