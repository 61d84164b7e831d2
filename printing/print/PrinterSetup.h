// The printer the print preview prints on, chosen and remembered: the installed queues followed by
// the "PDF file" printer, the current one's index and settings kept in "printers.ini" of the user's
// data folder, the paper of the chosen sheet (SetPrinterOptions), the metrics of the paper in use
// and the job's printer. Toolkit-free: the queues come from the platform, the dialogs from the
// window.
//
// printers.ini:
//   [CurrentPrinter]  Current=<index in the list>, Name=<its name, which wins when the list changed>
//   [Printer<n>]      Name=<printer name>, Paper=, Width=, Height= (mm, upright), Orientation=
//                     (Portrait, Landscape), Duplex= (Simplex, LongEdge, ShortEdge), Colour=
//                     (Default, Colour, Monochrome), Resolution= (dpi, up to 2400),
//                     Option.<keyword>=<choice> (the queue's own options, as its PPD names them)
// The name is a value, not a section or key, so any character in it is safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/print/CupsPrinter.h"
#include "printing/sheets/SheetPrinter.h"

namespace vistrel::printing {

struct TPaperFormat;

// The name the file printer is stored under; the list shows the localised "ppPdfFilePrinter".
inline constexpr const char* PdfFilePrinterName = "PDF file";
// The highest resolution a job is rendered at (the kit renders it in bands), and the highest a
// queue's default gives without the user choosing it.
inline constexpr int32_t MaximumPrintDpi = 2400;
inline constexpr int32_t DefaultPrintDpiLimit = 600;

// The settings of one printer.
struct TPrinterRecord {
  std::string Paper = "A4";
  double WidthMm = 210, HeightMm = 297;  // upright: WidthMm <= HeightMm
  bool Landscape = false;
  print::TDuplexMode Duplex = print::dmSimplex;
  print::TColourMode Colour = print::cmDefault;
  int32_t Resolution = 300;
  // The queue's own options the user chose, as keyword and choice.
  std::vector<std::pair<std::string, std::string>> Options;
  friend bool operator==(const TPrinterRecord&, const TPrinterRecord&) = default;
};

// The named sheets SetPrinterOptions knows by name (upright, mm).
struct TNamedPaper {
  const char* Name;
  double Width, Height;
};
const TNamedPaper* NamedPaper(const std::string& name);

// What a format's sheet asks of the printer.
struct TPaperRequest {
  enum TKind { prKeep, prNamed, prUser } Kind = prKeep;
  std::string Name;
  // prUser: tenths of a mm, width <= length, and the orientation from the sheet's aspect.
  int32_t WidthTenths = 0, LengthTenths = 0;
  bool Landscape = false;
  // A sheet of its own without a size: the printer's paper is kept.
  bool MissingSize = false;
};
TPaperRequest PaperRequestOf(const TPaperFormat& format);

class TPrinterSetup : public ISheetPrinter {
 public:
  // iniFile: the printers.ini to remember in (empty: nothing remembered). withFileQueue: the
  // "PDF file" printer ends the list.
  TPrinterSetup(std::vector<print::TPrinterQueue> queues, std::string iniFile, bool withFilePrinter = true);
  ~TPrinterSetup() override;

  // --- the list ---
  int32_t PrinterCount() const;
  bool PrinterInstalled() const { return PrinterCount() > 0; }
  // The stored name of a printer of the list ("PDF file" for the file printer).
  std::string PrinterName(int32_t index) const;
  bool IsFilePrinter(int32_t index) const;
  int32_t PrinterIndex() const { return FIndex; }
  // The queue behind the current printer; nullptr for the file printer or none.
  const print::TPrinterQueue* CurrentQueue() const;
  // Another printer of the list: remembered and given its stored settings. False for the same
  // index or one outside the list.
  bool ChoosePrinter(int32_t index);

  // --- remembering ---
  // The stored index: one outside the list selects printer 0, and with no queue the file printer;
  // the stored name, when it names another printer of the list, selects that one.
  void LoadCurrentPrinter();
  void SaveCurrentPrinter();
  // The current printer's stored record; without one, or with a damaged one (noted in
  // LoadNote()), the queue's own defaults.
  void LoadPrinterSettings();
  void SavePrinterSettings();
  const std::string& LoadNote() const { return FLoadNote; }

  // --- settings ---
  const TPrinterRecord& Settings() const { return FRecord; }
  void SetSettings(const TPrinterRecord& record);
  // The queue's own defaults (A4 at 300 dpi for the file printer).
  TPrinterRecord DefaultSettings() const;
  // The chosen sheet's paper (copies are left as they are).
  void SetPrinterOptions(const TPaperFormat& format);
  // Not empty while the printer's paper was kept for a sheet that has no size.
  const std::string& PaperNote() const { return FPaperNote; }
  // The current paper's unprintable border in mm (the queue's for a paper of that size).
  print::TQueuePaper CurrentPaper() const;

  // --- the job ---
  std::string JobTitle;
  int32_t Copies = 1;
  std::string FileName;  // the file printer's target
  // Makes the job's printer; tests hand their own.
  std::function<std::unique_ptr<print::TPrinter>(const TPrinterSetup&)> JobPrinterFactory;
  std::unique_ptr<print::TPrinter> MakeJobPrinter() const;
  // True when the last PrintSheets was aborted.
  bool LastJobAborted() const { return FLastAborted; }

  // --- ISheetPrinter ---
  std::string Name() const override;
  print::TPrinterMetrics Metrics() const override;
  std::string FormName() const override { return FRecord.Paper; }
  void ApplyPaper(const TPaperFormat& format) override { SetPrinterOptions(format); }
  void PrintSheets(TdtpDocument& sheets, int32_t start, int32_t count) override;
  std::string PaperLabelNote() const override { return FPaperNote; }

 private:
  std::optional<TPrinterRecord> readRecord(const std::string& name);
  std::string sectionOf(const std::string& name, bool create);

  std::vector<print::TPrinterQueue> FQueues;
  std::string FIniFile;
  bool FWithFilePrinter;
  int32_t FIndex = 0;
  TPrinterRecord FRecord;
  std::string FLoadNote;
  std::string FPaperNote;
  bool FLastAborted = false;
};

}  // namespace vistrel::printing
