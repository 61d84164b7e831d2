/*
 * Keeps the list of printers, the selected index and one settings record, and turns them into
 * paper metrics and print jobs. The list is the queues in their given order, with the file
 * printer, if wanted, at the index just past the last queue. FIndex decides which queue the
 * defaults, the stored record and the job refer to, so it has to be set before FRecord is loaded
 * or saved. Records pass through the ini file by printer name, and stored values are checked
 * before use. LoadCurrentPrinter selects a printer but gives it default settings;
 * LoadPrinterSettings then brings in its stored record.
 */
#include "printing/print/PrinterSetup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "platform/print/PdfPrinter.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {
namespace {

constexpr const char* kCurrentSection = "CurrentPrinter";
constexpr const char* kRecordPrefix = "Printer";
constexpr const char* kOptionPrefix = "Option.";
// The bounds a stored record is read within.
constexpr size_t kMaxNameLength = 1024, kMaxPaperLength = 64;
// Also limits a format's own sheet size; at 5000 mm the tenths are 50000, well within int32_t.
constexpr double kMaxSheetMm = 5000;

constexpr TNamedPaper kNamedPapers[] = {
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"Letter", 215.9, 279.4},
    {"A5", 148, 210},
};

// The whole text has to be one finite number: "210" passes, while "210mm", an empty value, "inf"
// or more than 32 characters give nullopt. std::from_chars reads a decimal point whatever the
// locale.
std::optional<double> ParseNumber(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 32) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The match is exact, including case. An unknown word gives nullopt rather than a default, so
// readRecord can reject the record.
template <typename T, size_t N>
std::optional<T> ParseChoice(const std::optional<std::string>& text, const std::pair<const char*, T> (&choices)[N]) {
  if (!text) return std::nullopt;
  for (const auto& [name, value] : choices)
    if (*text == name) return value;
  return std::nullopt;
}

constexpr std::pair<const char*, bool> kOrientations[] = {{"Portrait", false}, {"Landscape", true}};
constexpr std::pair<const char*, print::TDuplexMode> kDuplexModes[] = {
    {"Simplex", print::dmSimplex}, {"LongEdge", print::dmLongEdge}, {"ShortEdge", print::dmShortEdge}};
constexpr std::pair<const char*, print::TColourMode> kColourModes[] = {
    {"Default", print::cmDefault}, {"Colour", print::cmColour}, {"Monochrome", print::cmMonochrome}};

// The reverse of ParseChoice over the same table, so what is written can be read back. A value not
// in the table is written as the first entry.
template <typename T, size_t N>
const char* ChoiceName(T value, const std::pair<const char*, T> (&choices)[N]) {
  for (const auto& [name, v] : choices)
    if (v == value) return name;
  return choices[0].first;
}

// std::to_chars gives the shortest text that reads back as the same double, with a decimal point
// in any locale: 215.9 becomes "215.9".
std::string NumberText(double v) {
  char text[32];
  const auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, ptr) : "0";
}

// One millimetre of tolerance on each side, so 215.9 x 279.4 matches a paper listed as 216 x 279.
bool SameSize(const print::TQueuePaper& p, double w, double h) {
  return std::fabs(p.WidthMm - w) <= 1.0 && std::fabs(p.HeightMm - h) <= 1.0;
}

}  // namespace

// The result points into the constant table and stays valid; nullptr means the name is not one of
// these sheets.
const TNamedPaper* NamedPaper(const std::string& name) {
  for (const TNamedPaper& p : kNamedPapers)
    if (name == p.Name) return &p;
  return nullptr;
}

// A named sheet goes by its name alone; the others are turned into tenths of a millimetre,
// upright, with the orientation kept apart. A Custom sheet 450 wide and 320 long gives 4500 and
// 3200, so Landscape is true and the swap leaves 3200 x 4500.
TPaperRequest PaperRequestOf(const TPaperFormat& format) {
  TPaperRequest r;
  r.Name = format.Paper;
  if (NamedPaper(format.Paper)) {
    r.Kind = TPaperRequest::prNamed;
    return r;
  }
  double width = 0, length = 0;
  if (format.Paper == "SRA3") {
    width = 320, length = 450;
  } else if (format.Paper == "SRA3+") {
    width = 330, length = 480;
  } else if (format.Paper == "Single" || format.Paper == "unknown" || format.Paper == "Custom") {
    width = format.Width4, length = format.Height3;
    // A sheet of its own without a usable size would ask for a 0 x 0 paper.
    if (!(width > 0 && length > 0 && width <= kMaxSheetMm && length <= kMaxSheetMm) ||
        std::lround(width * 10) <= 0 || std::lround(length * 10) <= 0) {
      // Kind is still prKeep here; the flag is what makes SetPrinterOptions leave a note for the
      // user.
      r.MissingSize = true;
      return r;
    }
  } else {
    // Any other name also keeps the printer's paper, but without a note.
    return r;
  }
  r.Kind = TPaperRequest::prUser;
  int32_t w = int32_t(std::lround(width * 10)), l = int32_t(std::lround(length * 10));
  // Taken before the swap, which would lose the aspect. A square sheet counts as landscape.
  r.Landscape = !(w < l);
  if (l < w) std::swap(w, l);
  r.WidthTenths = w;
  r.LengthTenths = l;
  return r;
}

TPrinterSetup::TPrinterSetup(std::vector<print::TPrinterQueue> queues, std::string iniFile, bool withFilePrinter)
    : FQueues(std::move(queues)), FIniFile(std::move(iniFile)), FWithFilePrinter(withFilePrinter) {
  // FIndex is still 0, so these are the defaults of the first queue, if there is one. The ini file
  // is not read until one of the load methods is called.
  FRecord = DefaultSettings();
}

TPrinterSetup::~TPrinterSetup() = default;

int32_t TPrinterSetup::PrinterCount() const { return int32_t(FQueues.size()) + (FWithFilePrinter ? 1 : 0); }

// An index outside the list gives an empty name, which the load and save of settings take as
// nothing to do.
std::string TPrinterSetup::PrinterName(int32_t index) const {
  if (index >= 0 && index < int32_t(FQueues.size())) return FQueues[size_t(index)].Name;
  return IsFilePrinter(index) ? PdfFilePrinterName : std::string();
}

// With two queues the file printer is index 2; with none it is index 0.
bool TPrinterSetup::IsFilePrinter(int32_t index) const {
  return FWithFilePrinter && index == int32_t(FQueues.size());
}

// The pointer leads into FQueues, so it must not outlive this object.
const print::TPrinterQueue* TPrinterSetup::CurrentQueue() const {
  return FIndex >= 0 && FIndex < int32_t(FQueues.size()) ? &FQueues[size_t(FIndex)] : nullptr;
}

bool TPrinterSetup::ChoosePrinter(int32_t index) {
  if (index == FIndex || index < 0 || index >= PrinterCount()) return false;
  // Set first, because both calls below work on FIndex. The settings of the printer being left are
  // not saved here.
  FIndex = index;
  SaveCurrentPrinter();
  LoadPrinterSettings();
  return true;
}

// Later sources override earlier ones: the system default, then the stored index, then the stored
// name. If the file says index 1 and name "B" but "B" now stands at 2, the result is 2.
void TPrinterSetup::LoadCurrentPrinter() {
  int32_t index = 0;
  // Until the user has chosen one, the system's default printer.
  for (const print::TPrinterQueue& q : FQueues)
    if (q.IsDefault)
      for (int32_t i = 0; i < PrinterCount(); ++i)
        if (PrinterName(i) == q.Name) index = i;
  if (!FIniFile.empty()) {
    const ini::TMemIniFile file(FIniFile);
    const std::optional<double> stored = ParseNumber(file.FindString(kCurrentSection, "Current"));
    // Compared as a double before the cast, so a fraction, a negative or a huge number is passed
    // over and the default printer stays.
    if (stored && *stored >= 0 && *stored < PrinterCount() && *stored == std::floor(*stored)) index = int32_t(*stored);
    // When the list has changed since, the printer's name finds it where it stands now.
    if (const std::optional<std::string> name = file.FindString(kCurrentSection, "Name");
        name && !name->empty() && PrinterName(index) != *name)
      for (int32_t i = 0; i < PrinterCount(); ++i)
        if (PrinterName(i) == *name) index = i;
  }
  // With no queue, the file printer is the only one to print on.
  if (FQueues.empty()) index = FWithFilePrinter ? 0 : -1;
  // Gives -1 only when the list is empty; otherwise the index is at least 0.
  FIndex = std::max(index, PrinterCount() > 0 ? 0 : -1);
  // Only defaults so far: the printer's stored record needs a call of LoadPrinterSettings.
  FRecord = DefaultSettings();
}

void TPrinterSetup::SaveCurrentPrinter() {
  if (FIniFile.empty()) return;
  ini::TMemIniFile file(FIniFile);
  file.WriteInteger(kCurrentSection, "Current", FIndex);
  file.WriteString(kCurrentSection, "Name", PrinterName(FIndex));
  file.UpdateFile();
}

// Finds the section whose Name value is the given printer. With create, a missing one gets a
// number above those seen: Printer1 and Printer3 lead to Printer4, so a gap is not filled. Without
// create, the result is empty. Nothing is written here.
std::string TPrinterSetup::sectionOf(const std::string& name, bool create) {
  const ini::TMemIniFile file(FIniFile);
  int32_t free = 1;
  for (const std::string& section : file.ReadSections()) {
    if (section.rfind(kRecordPrefix, 0) != 0) continue;
    const std::optional<double> n = ParseNumber(section.substr(std::string_view(kRecordPrefix).size()));
    if (!n) continue;
    if (file.FindString(section, "Name") == name) return section;
    // The upper bound keeps the cast and the + 1 within int32_t, whatever number a section name
    // carries.
    if (*n >= free && *n < 1e6) free = int32_t(*n) + 1;
  }
  return create ? kRecordPrefix + std::to_string(free) : std::string();
}

// All or nothing: one missing or unusable basic field rejects the whole record, so stored and
// default values are never mixed. Options are treated more gently; an unusable one is just left
// out.
std::optional<TPrinterRecord> TPrinterSetup::readRecord(const std::string& name) {
  const std::string section = sectionOf(name, false);
  if (section.empty()) return std::nullopt;
  const ini::TMemIniFile file(FIniFile);
  TPrinterRecord r;
  const std::optional<std::string> paper = file.FindString(section, "Paper");
  const std::optional<double> width = ParseNumber(file.FindString(section, "Width"));
  const std::optional<double> height = ParseNumber(file.FindString(section, "Height"));
  const std::optional<double> dpi = ParseNumber(file.FindString(section, "Resolution"));
  const std::optional<bool> landscape = ParseChoice(file.FindString(section, "Orientation"), kOrientations);
  const std::optional<print::TDuplexMode> duplex = ParseChoice(file.FindString(section, "Duplex"), kDuplexModes);
  const std::optional<print::TColourMode> colour = ParseChoice(file.FindString(section, "Colour"), kColourModes);
  // The size must be upright and the resolution a whole number, because later code relies on both.
  // A width of 297 with a height of 210 is rejected, not turned.
  const bool sound = paper && !paper->empty() && paper->size() <= kMaxPaperLength && width && height && dpi &&
                     *width >= 1 && *height >= *width && *height <= kMaxSheetMm && *dpi >= 1 &&
                     *dpi <= MaximumPrintDpi && *dpi == std::floor(*dpi) && landscape && duplex && colour;
  if (!sound) {
    FLoadNote = "The stored settings of \"" + name + "\" in " + FIniFile + " are damaged and were ignored";
    return std::nullopt;
  }
  r.Paper = *paper;
  r.WidthMm = *width;
  r.HeightMm = *height;
  r.Resolution = int32_t(*dpi);
  r.Landscape = *landscape;
  r.Duplex = *duplex;
  r.Colour = *colour;
  // Only options of the queue as it is now, with a choice it still offers.
  const print::TPrinterQueue* q = CurrentQueue();
  for (const std::string& key : file.ReadSection(section)) {
    if (key.rfind(kOptionPrefix, 0) != 0 || !q) continue;
    const std::string keyword = key.substr(std::string_view(kOptionPrefix).size());
    const print::TQueueOption* option = q->Option(keyword);
    const std::optional<std::string> choice = file.FindString(section, key);
    if (option && choice && option->Offers(*choice)) r.Options.emplace_back(keyword, *choice);
  }
  return r;
}

// The defaults go in first, so each way out before a good record is found leaves a usable FRecord.
void TPrinterSetup::LoadPrinterSettings() {
  FLoadNote.clear();
  FRecord = DefaultSettings();
  const std::string name = PrinterName(FIndex);
  if (FIniFile.empty() || name.empty() || name.size() > kMaxNameLength) return;
  {
    const ini::TMemIniFile file(FIniFile);
    // readRecord may replace this note with one about the printer's own record.
    FLoadNote = file.LoadNote();  // a file too damaged to read
  }
  // Goes through SetSettings so that a stored record is fitted to what the queue can do now, such
  // as two-sided printing it no longer has.
  if (std::optional<TPrinterRecord> stored = readRecord(name)) SetSettings(*stored);
}

// Writes FRecord under the current printer's name, reusing its section if there is one. The limit
// on the name is the one used in loading, so no record is stored that could not be loaded again.
void TPrinterSetup::SavePrinterSettings() {
  const std::string name = PrinterName(FIndex);
  if (FIniFile.empty() || name.empty() || name.size() > kMaxNameLength) return;
  const std::string section = sectionOf(name, true);
  ini::TMemIniFile file(FIniFile);
  file.WriteString(section, "Name", name);
  file.WriteString(section, "Paper", FRecord.Paper);
  file.WriteString(section, "Width", NumberText(FRecord.WidthMm));
  file.WriteString(section, "Height", NumberText(FRecord.HeightMm));
  file.WriteString(section, "Orientation", ChoiceName(FRecord.Landscape, kOrientations));
  file.WriteString(section, "Duplex", ChoiceName(FRecord.Duplex, kDuplexModes));
  file.WriteString(section, "Colour", ChoiceName(FRecord.Colour, kColourModes));
  file.WriteInteger(section, "Resolution", FRecord.Resolution);
  // Old option keys go first; otherwise an option the user set back to the queue's default would
  // return at the next load.
  for (const std::string& key : file.ReadSection(section))
    if (key.rfind(kOptionPrefix, 0) == 0) file.DeleteKey(section, key);
  for (const auto& [keyword, choice] : FRecord.Options) file.WriteString(section, kOptionPrefix + keyword, choice);
  file.UpdateFile();
}

// Brings any record into the form the rest of the class expects: upright size, resolution from 1
// to MaximumPrintDpi, and one-sided if the queue cannot print on both sides. The orientation is
// not changed by the swap.
void TPrinterSetup::SetSettings(const TPrinterRecord& record) {
  FRecord = record;
  if (FRecord.WidthMm > FRecord.HeightMm) std::swap(FRecord.WidthMm, FRecord.HeightMm);
  FRecord.Resolution = std::clamp(FRecord.Resolution, 1, MaximumPrintDpi);
  const print::TPrinterQueue* q = CurrentQueue();
  if (q && !q->Duplex) FRecord.Duplex = print::dmSimplex;
  // A keyword or choice the queue does not offer never reaches a job (nor the settings file).
  std::erase_if(FRecord.Options, [q](const auto& o) {
    const print::TQueueOption* option = q ? q->Option(o.first) : nullptr;
    return !option || !option->Offers(o.second);
  });
}

// Starts from the record's built-in values and replaces those the queue gives usable ones for. The
// paper is the queue's default or, if that name is not listed, its first paper.
TPrinterRecord TPrinterSetup::DefaultSettings() const {
  TPrinterRecord r;
  const print::TPrinterQueue* q = CurrentQueue();
  if (!q) return r;
  const print::TQueuePaper* paper = nullptr;
  for (const print::TQueuePaper& p : q->Papers)
    if (p.Name == q->DefaultPaper) paper = &p;
  if (!paper && !q->Papers.empty()) paper = &q->Papers.front();
  if (paper && paper->WidthMm > 0 && paper->HeightMm > 0) {
    r.Paper = paper->Name;
    r.WidthMm = std::min(paper->WidthMm, paper->HeightMm);
    r.HeightMm = std::max(paper->WidthMm, paper->HeightMm);
  }
  // A queue that defaults to 1200 dpi starts at 600; the user can still choose 1200 in the dialog.
  if (q->DefaultResolution > 0) r.Resolution = std::min(q->DefaultResolution, DefaultPrintDpiLimit);
  return r;
}

// Changes FRecord in memory only; the ini file keeps the earlier paper until SavePrinterSettings
// is called.
void TPrinterSetup::SetPrinterOptions(const TPaperFormat& format) {
  FPaperNote.clear();
  if (!PrinterInstalled()) return;
  const TPaperRequest request = PaperRequestOf(format);
  switch (request.Kind) {
    case TPaperRequest::prNamed: {
      // Not null here: PaperRequestOf gives prNamed only for a name this same lookup has found.
      const TNamedPaper* named = NamedPaper(request.Name);
      FRecord.Paper = named->Name;
      FRecord.WidthMm = named->Width;
      FRecord.HeightMm = named->Height;
      break;  // the printer's own orientation stays
    }
    case TPaperRequest::prUser:
      FRecord.Paper = request.Name;
      // Back from tenths to millimetres: 3200 becomes 320.0. The request is already upright, as
      // FRecord requires.
      FRecord.WidthMm = request.WidthTenths / 10.0;
      FRecord.HeightMm = request.LengthTenths / 10.0;
      FRecord.Landscape = request.Landscape;
      break;
    case TPaperRequest::prKeep:
      if (request.MissingSize) FPaperNote = lang::LangConstant("ppPaperKept");
      break;
  }
}

// The name and size come from FRecord and only the border from the queue. A size match goes before
// the default paper, and if several papers match, the last one counts.
print::TQueuePaper TPrinterSetup::CurrentPaper() const {
  print::TQueuePaper paper{FRecord.Paper, FRecord.WidthMm, FRecord.HeightMm};
  const print::TPrinterQueue* q = CurrentQueue();
  if (!q) return paper;
  const print::TQueuePaper* border = nullptr;
  for (const print::TQueuePaper& p : q->Papers)
    if (SameSize(p, FRecord.WidthMm, FRecord.HeightMm)) border = &p;
  // A size the queue does not list gets the border of its default paper.
  for (const print::TQueuePaper& p : q->Papers)
    if (!border && p.Name == q->DefaultPaper) border = &p;
  if (border) {
    paper.LeftMm = border->LeftMm;
    paper.TopMm = border->TopMm;
    paper.RightMm = border->RightMm;
    paper.BottomMm = border->BottomMm;
  }
  return paper;
}

// For display. PrinterName gives the stored name, which must stay the same in every language for
// the ini lookup to work.
std::string TPrinterSetup::Name() const {
  return IsFilePrinter(FIndex) ? lang::LangConstant("ppPdfFilePrinter") : PrinterName(FIndex);
}

print::TPrinterMetrics TPrinterSetup::Metrics() const {
  if (FIndex < 0 || FIndex >= PrinterCount()) throw print::EPrinterError("There is no default printer currently selected");
  const print::TQueuePaper p = CurrentPaper();
  // Worked out for the upright sheet, with the border on its upright sides, and turned as a whole
  // afterwards for landscape.
  const print::TPrinterMetrics m = print::PaperMetrics(p.WidthMm, p.HeightMm, FRecord.Resolution, FRecord.Resolution,
                                                       p.LeftMm, p.TopMm, p.RightMm, p.BottomMm);
  return FRecord.Landscape ? print::TurnMetrics(m) : m;
}

std::unique_ptr<print::TPrinter> TPrinterSetup::MakeJobPrinter() const {
  // Comes before the index check, so a factory can supply a printer even when the list is empty.
  if (JobPrinterFactory) return JobPrinterFactory(*this);
  if (FIndex < 0 || FIndex >= PrinterCount()) throw print::EPrinterError("There is no default printer currently selected");
  if (IsFilePrinter(FIndex)) {
    print::TPdfPrinterSettings settings;
    settings.PrinterName = PdfFilePrinterName;
    // The upright size is passed on; PrintSheets sets the orientation on the printer afterwards.
    settings.PaperWidthMm = FRecord.WidthMm;
    settings.PaperHeightMm = FRecord.HeightMm;
    settings.DpiX = settings.DpiY = FRecord.Resolution;
    return std::make_unique<print::TPdfPrinter>(FileName, settings);
  }
  print::TCupsJobSettings settings;
  settings.Queue = PrinterName(FIndex);
  // CurrentPaper rather than the bare record, so the job gets the same border that Metrics
  // reports.
  settings.Paper = CurrentPaper();
  settings.Dpi = FRecord.Resolution;
  settings.Duplex = FRecord.Duplex;
  settings.Colour = FRecord.Colour;
  settings.Options = FRecord.Options;
  return std::make_unique<print::TCupsPrinter>(settings);
}

void TPrinterSetup::PrintSheets(TdtpDocument& sheets, int32_t start, int32_t count) {
  std::unique_ptr<print::TPrinter> printer = MakeJobPrinter();
  // Title, copies and orientation are set before PrintSheetsOn, which takes over ownership of the
  // printer.
  printer->SetTitle(JobTitle);
  printer->SetCopies(Copies);
  printer->SetOrientation(FRecord.Landscape ? print::poLandscape : print::poPortrait);
  // Cleared before the job, so if PrintSheetsOn throws, an abort of the previous job is not
  // reported for this one.
  FLastAborted = false;
  FLastAborted = !PrintSheetsOn(std::move(printer), sheets, start, count);
}

}  // namespace vistrel::printing
