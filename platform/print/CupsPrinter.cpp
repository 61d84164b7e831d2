#include "platform/print/CupsPrinter.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace vistrel::print {
namespace {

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

}  // namespace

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
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : JobOptions()) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  const std::string title = GetTitle().empty() ? "Vistrel" : GetTitle();
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, FSettings.Queue.c_str(), FSpoolFile.c_str(), title.c_str(), count,
                                 options);
  cupsFreeOptions(count, options);
  // CUPS has its own copy now (or nothing, when it refused).
  ::unlink(FSpoolFile.c_str());
  FSpoolFile.clear();
  if (job <= 0) {
    const char* reason = cupsLastErrorString();
    throw EPrinterError("\"" + FSettings.Queue + "\": " + (reason && *reason ? reason : "the job was refused"));
  }
  FLastJobId = job;
}

void TCupsPrinter::DoAbort() noexcept { dropSpool(); }

}  // namespace vistrel::print
