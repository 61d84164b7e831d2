#include "platform/print/CupsPrinter.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

#include "platform/rtl/LateLibrary.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::print {
namespace {

// libcups is loaded when a queue is first asked for, not linked: it brings TLS, Kerberos and Avahi,
// a dozen libraries every start would map and set up, and most starts never print.
// clang-format off
#define VISTREL_CUPS_FUNCTIONS(F)                                                                  \
  F(cupsGetPPD2) F(cupsAddOption) F(cupsFreeOptions) F(cupsPrintFile2) F(cupsLastErrorString)      \
  F(ppdOpenFile) F(ppdClose) F(ppdMarkDefaults) F(ppdFirstOption) F(ppdNextOption)                 \
  F(ppdFindOption) F(ppdFindAttr) F(ppdFindNextAttr)
// clang-format on

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
VISTREL_LATE_TABLE(TCups, VISTREL_CUPS_FUNCTIONS)
// The library's functions, or null when it cannot be loaded (then no queue answers).
VISTREL_LATE_LOADER(TCups, cups, "libcups.so.2", VISTREL_CUPS_FUNCTIONS)
#pragma GCC diagnostic pop
#undef VISTREL_CUPS_FUNCTIONS

struct TStandardMedia {
  const char* Pwg;
  double Width, Height;
};
// The sizes every queue knows by name; anything else goes as a custom size.
constexpr TStandardMedia kStandardMedia[] = {
    {"iso_a3_297x420mm", 297, 420},
    {"iso_a4_210x297mm", 210, 297},
    {"iso_a5_148x210mm", 148, 210},
    {"na_letter_8.5x11in", 215.9, 279.4},
    {"na_legal_8.5x14in", 215.9, 355.6},
};

std::string MmText(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", mm);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

// The options the settings choose themselves, never offered as the queue's own.
bool chosenByTheSettings(const std::string& keyword) {
  static const char* const own[] = {"PageSize", "PageRegion", "Resolution", "Duplex", "ColorModel",
                                    "ManualFeed", "PaperDimension", "ImageableArea"};
  for (const char* k : own)
    if (keyword == k) return true;
  return false;
}

// The queue's PPD opened through libcups (its ppd API is marked old but is how CUPS 2 serves a
// driver's options); closed and its temporary copy removed when this goes.
class TQueuePpd {
 public:
  explicit TQueuePpd(const std::string& queue) {
    if (queue.empty() || !cups()) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* file = cups()->cupsGetPPD2(CUPS_HTTP_DEFAULT, queue.c_str());
    if (!file) return;
    FFile = file;
    FPpd = cups()->ppdOpenFile(file);
    if (FPpd) cups()->ppdMarkDefaults(FPpd);
#pragma GCC diagnostic pop
  }
  ~TQueuePpd() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (FPpd) cups()->ppdClose(FPpd);
#pragma GCC diagnostic pop
    if (!FFile.empty()) ::unlink(FFile.c_str());
  }
  TQueuePpd(const TQueuePpd&) = delete;
  TQueuePpd& operator=(const TQueuePpd&) = delete;
  ppd_file_t* get() const { return FPpd; }

 private:
  std::string FFile;
  ppd_file_t* FPpd = nullptr;
};

// A PPD keyword as the PPD rules allow one; others (a damaged driver) are left out, so that a
// keyword can never change what a settings file or a job's options say.
bool plainKeyword(const char* text) {
  size_t n = 0;
  for (; text[n]; ++n)
    if (!(std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_' || text[n] == '-' || text[n] == '.'))
      return false;
  return n > 0 && n <= 40;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::vector<TQueueOption> optionsOf(ppd_file_t* ppd) {
  std::vector<TQueueOption> options;
  for (ppd_option_t* o = cups()->ppdFirstOption(ppd); o; o = cups()->ppdNextOption(ppd)) {
    if (o->ui == PPD_UI_BOOLEAN && o->num_choices < 2) continue;
    if (chosenByTheSettings(o->keyword) || o->num_choices < 1 || !plainKeyword(o->keyword)) continue;
    TQueueOption option;
    option.Keyword = o->keyword;
    option.Text = o->text[0] ? o->text : o->keyword;
    option.Default = o->defchoice;
    for (int i = 0; i < o->num_choices; ++i)
      if (plainKeyword(o->choices[i].choice))
        option.Choices.emplace_back(o->choices[i].choice, o->choices[i].text[0] ? o->choices[i].text : o->choices[i].choice);
    if (!option.Choices.empty()) options.push_back(std::move(option));
  }
  return options;
}
#pragma GCC diagnostic pop

// A filter line ("type cost program" of cupsFilter, "source destination cost program" of
// cupsFilter2) that hands the device CUPS's PostScript unchanged.
bool passesPostScript(const char* line, bool withDestination) {
  std::istringstream words(line ? line : "");
  std::string source, destination, cost, program;
  words >> source;
  if (withDestination) words >> destination;
  words >> cost >> program;
  return source == "application/vnd.cups-postscript" && program == "-";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string technologyOf(ppd_file_t* ppd) {
  if (!ppd) return {};
  // CUPS gives a PPD without filters its own PostScript filter: the device takes PostScript.
  for (int i = 0; i < ppd->num_filters; ++i)
    if (!passesPostScript(ppd->filters[i], false)) return {};
  for (ppd_attr_t* a = cups()->ppdFindAttr(ppd, "cupsFilter2", nullptr); a;
       a = cups()->ppdFindNextAttr(ppd, "cupsFilter2", nullptr))
    if (!passesPostScript(a->value, true)) return {};
  return "POSTSCRIPT";
}
#pragma GCC diagnostic pop

}  // namespace

std::string IsPostScriptPrinter(const std::string& queue) {
  const TQueuePpd ppd(queue);
  return technologyOf(ppd.get());
}

std::string PpdTechnology(const std::string& ppdFile) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!cups()) return {};
  ppd_file_t* ppd = cups()->ppdOpenFile(ppdFile.c_str());
  const std::string technology = technologyOf(ppd);
  if (ppd) cups()->ppdClose(ppd);
#pragma GCC diagnostic pop
  return technology;
}

bool TQueueOption::Offers(const std::string& choice) const {
  for (const auto& c : Choices)
    if (c.first == choice) return true;
  return false;
}

const TQueueOption* TPrinterQueue::Option(const std::string& keyword) const {
  for (const TQueueOption& o : Options)
    if (o.Keyword == keyword) return &o;
  return nullptr;
}

TQueueDriver CupsQueueDriver(const std::string& queue) {
  TQueueDriver driver;
  const TQueuePpd ppd(queue);
  if (!ppd.get()) return driver;
  driver.Options = optionsOf(ppd.get());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const ppd_option_t* o = cups()->ppdFindOption(ppd.get(), "Resolution");
#pragma GCC diagnostic pop
  int dpi = 0;
  if (o && std::sscanf(o->defchoice, "%d", &dpi) == 1 && dpi > 0 && dpi <= 100000) driver.DefaultResolution = dpi;
  return driver;
}

std::string CupsMediaName(double widthMm, double heightMm) {
  for (const TStandardMedia& m : kStandardMedia)
    if (std::fabs(widthMm - m.Width) <= 0.5 && std::fabs(heightMm - m.Height) <= 0.5) return m.Pwg;
  return "Custom." + MmText(widthMm) + "x" + MmText(heightMm) + "mm";
}

TCupsPrinter::TCupsPrinter(const TCupsJobSettings& settings) : FSettings(settings) {
  const TQueuePaper& p = FSettings.Paper;
  FPortrait = PaperMetrics(p.WidthMm, p.HeightMm, FSettings.Dpi, FSettings.Dpi, p.LeftMm, p.TopMm, p.RightMm,
                           p.BottomMm);
}

TCupsPrinter::~TCupsPrinter() { dropSpool(); }

TPrinterMetrics TCupsPrinter::GetMetrics() const {
  return GetOrientation() == poLandscape ? TurnMetrics(FPortrait) : FPortrait;
}

std::vector<std::pair<std::string, std::string>> TCupsPrinter::JobOptions() const {
  std::vector<std::pair<std::string, std::string>> options;
  options.emplace_back("media", CupsMediaName(FSettings.Paper.WidthMm, FSettings.Paper.HeightMm));
  // The spooled pages are already turned; the queue must neither turn nor scale them again.
  options.emplace_back("orientation-requested", GetOrientation() == poLandscape ? "4" : "3");
  options.emplace_back("print-scaling", "none");
  options.emplace_back("sides", FSettings.Duplex == dmLongEdge    ? "two-sided-long-edge"
                                : FSettings.Duplex == dmShortEdge ? "two-sided-short-edge"
                                                                  : "one-sided");
  if (FSettings.Colour != cmDefault)
    options.emplace_back("print-color-mode", FSettings.Colour == cmColour ? "color" : "monochrome");
  options.emplace_back("copies", std::to_string(GetCopies()));
  if (FSettings.Dpi > 0) options.emplace_back("printer-resolution", std::to_string(FSettings.Dpi) + "dpi");
  for (const auto& option : FSettings.Options) options.push_back(option);
  return options;
}

void TCupsPrinter::dropSpool() noexcept {
  if (FSpool) {
    FSpool->Abort();
    FSpool.reset();
  }
  if (!FSpoolFile.empty()) {
    ::unlink(FSpoolFile.c_str());
    FSpoolFile.clear();
  }
}

void TCupsPrinter::DoBeginDoc() {
  dropSpool();
  if (FSettings.Queue.empty()) throw EPrinterError("There is no default printer currently selected");
  FSpoolFile = rtl::CreateTempFile(rtl::GetTempFolder(), "vistrel-job-");
  if (FSpoolFile.empty()) throw EPrinterError("Cannot create the spool file of the print job");
  // The spool holds the whole sheet, the unprintable border included, so that what the queue
  // prints lies where the layout put it.
  TPdfPrinterSettings pdf;
  pdf.PrinterName = FSettings.Queue;
  pdf.PaperWidthMm = FSettings.Paper.WidthMm;
  pdf.PaperHeightMm = FSettings.Paper.HeightMm;
  pdf.DpiX = pdf.DpiY = FSettings.Dpi;
  FSpool = std::make_unique<TPdfPrinter>(FSpoolFile, pdf);
  FSpool->SetOrientation(GetOrientation());
  FSpool->SetTitle(GetTitle());
  FSpool->BeginDoc();
}

void TCupsPrinter::DoNewPage() { FSpool->NewPage(); }

void TCupsPrinter::DoStretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  const TPrinterMetrics m = GetMetrics();
  const gr32::TRect onSheet{dest.Left + m.PhysicalOffsetX, dest.Top + m.PhysicalOffsetY, dest.Right + m.PhysicalOffsetX,
                            dest.Bottom + m.PhysicalOffsetY};
  FSpool->StretchDraw(onSheet, bitmap);
}

void TCupsPrinter::DoEndDoc() {
  FSpool->EndDoc();
  FSpool.reset();
  const TCups* api = cups();
  if (!api) {
    dropSpool();
    throw EPrinterError("\"" + FSettings.Queue + "\": the CUPS library (libcups.so.2) cannot be loaded");
  }
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : JobOptions())
    count = api->cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const std::string title = GetTitle().empty() ? "Vistrel" : GetTitle();
  const int job = api->cupsPrintFile2(CUPS_HTTP_DEFAULT, FSettings.Queue.c_str(), FSpoolFile.c_str(),
                                      title.c_str(), count, options);
  api->cupsFreeOptions(count, options);
  // CUPS has its own copy now (or nothing, when it refused).
  ::unlink(FSpoolFile.c_str());
  FSpoolFile.clear();
  if (job <= 0) {
    const char* reason = api->cupsLastErrorString();
    throw EPrinterError("\"" + FSettings.Queue + "\": " + (reason && *reason ? reason : "the job was refused"));
  }
  FLastJobId = job;
}

void TCupsPrinter::DoAbort() noexcept { dropSpool(); }

}  // namespace vistrel::print
