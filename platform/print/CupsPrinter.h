// A print queue of CUPS. The pages are spooled by our PDF printer into a temporary file and the
// file is handed to the queue whole at EndDoc, with the job's title, paper, orientation, sides,
// colour mode and copies as CUPS options. Until EndDoc the queue has seen nothing, so a job that is
// aborted or fails leaves CUPS nothing and removes its spool file.
//
// The server is the one libcups finds (CUPS_SERVER, the client configuration, else the local one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/print/PdfPrinter.h"
#include "platform/print/Printers.h"

namespace vistrel::print {

enum class TDuplexMode { dmSimplex, dmLongEdge, dmShortEdge };
using enum TDuplexMode;
enum class TColourMode { cmDefault, cmColour, cmMonochrome };
using enum TColourMode;

// One paper a queue offers: its name (as the queue's own list shows it), its upright size in mm
// and the unprintable border on each side in mm.
struct TQueuePaper {
  std::string Name;
  double WidthMm = 0, HeightMm = 0;
  double LeftMm = 0, TopMm = 0, RightMm = 0, BottomMm = 0;
};

// One of a queue's own options (a tray, a media type, a print quality, ...) as its PPD offers it:
// the keyword, the text the queue shows, its choices as keyword and text, and the default choice.
struct TQueueOption {
  std::string Keyword, Text;
  std::vector<std::pair<std::string, std::string>> Choices;
  std::string Default;
  bool Offers(const std::string& choice) const;
};

// What the platform reports of an installed queue.
struct TPrinterQueue {
  std::string Name;
  bool IsDefault = false;
  std::vector<TQueuePaper> Papers;
  std::string DefaultPaper;         // one of Papers' names; empty when the queue names none
  std::vector<int32_t> Resolutions;  // dpi
  int32_t DefaultResolution = 0;
  bool Duplex = false;
  bool Colour = false;
  // Its own options, but for those the settings choose themselves (paper, resolution, sides, colour).
  std::vector<TQueueOption> Options;
  const TQueueOption* Option(const std::string& keyword) const;
};

// What a queue's PPD tells, read once through libcups: its own options and the default resolution
// it names (dpi, 0 when none). Empty when the queue has no PPD or the server does not answer.
struct TQueueDriver {
  std::vector<TQueueOption> Options;
  int32_t DefaultResolution = 0;
};
TQueueDriver CupsQueueDriver(const std::string& queue);

// The technology a queue's device speaks, upper-cased: "POSTSCRIPT" when its driver hands the
// device PostScript (a PPD without filters, or only filters that pass CUPS's PostScript on as it
// is), else empty; empty too when the queue has no PPD or the server does not answer.
std::string IsPostScriptPrinter(const std::string& queue);
// The same for a PPD file.
std::string PpdTechnology(const std::string& ppdFile);

// The paper and the settings of one job on a queue.
struct TCupsJobSettings {
  std::string Queue;
  // The sheet upright in mm, its unprintable border, and the device resolution.
  TQueuePaper Paper{"A4", 210, 297};
  int32_t Dpi = 300;
  TDuplexMode Duplex = dmSimplex;
  TColourMode Colour = cmDefault;
  // Choices of the queue's own options, as keyword and choice.
  std::vector<std::pair<std::string, std::string>> Options;
};

// The CUPS "media" of a sheet: the PWG name of a standard size it matches within 0.5 mm (A3, A4,
// A5, Letter, ...), else a custom size "Custom.<w>x<h>mm".
std::string CupsMediaName(double widthMm, double heightMm);

class TCupsPrinter : public TPrinter {
 public:
  // EPrinterError "Invalid paper size" for a paper PaperMetrics refuses.
  explicit TCupsPrinter(const TCupsJobSettings& settings);
  ~TCupsPrinter() override;

  std::string GetPrinterName() const override { return FSettings.Queue; }
  TPrinterMetrics GetMetrics() const override;
  const TCupsJobSettings& GetSettings() const { return FSettings; }

  // The options handed to CUPS with the next job, as name and value.
  std::vector<std::pair<std::string, std::string>> JobOptions() const;
  // The id CUPS gave the last delivered job; 0 before one.
  int32_t GetLastJobId() const { return FLastJobId; }

 protected:
  void DoBeginDoc() override;
  void DoNewPage() override;
  void DoEndDoc() override;
  void DoAbort() noexcept override;
  void DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override;

 private:
  void dropSpool() noexcept;

  TCupsJobSettings FSettings;
  TPrinterMetrics FPortrait;
  std::unique_ptr<TPdfPrinter> FSpool;
  std::string FSpoolFile;
  int32_t FLastJobId = 0;
};

}  // namespace vistrel::print
