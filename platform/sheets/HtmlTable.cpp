#include "platform/sheets/HtmlTable.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

const char* const kNoTable = "The page holds no table";

bool named(const xmlChar* name, const char* what) {
  return name && xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(what)) == 0;
}

std::string attribute(const xmlChar** attrs, const char* name) {
  for (const xmlChar** a = attrs; a && a[0]; a += 2)
    if (named(a[0], name)) return a[1] ? reinterpret_cast<const char*>(a[1]) : "";
  return {};
}

long span(const xmlChar** attrs, const char* name) {
  return std::clamp<long>(std::atol(attribute(attrs, name).c_str()), 1, 1000);
}

// The charset a page declares in its first bytes, lower case; empty when it declares none.
std::string declaredCharset(std::string_view bytes) {
  const std::string head = rtl::LowerCase(std::string(bytes.substr(0, 4096)));
  for (const char* key : {"charset", "encoding"}) {
    size_t at = head.find(key);
    while (at != std::string::npos) {
      size_t i = at + std::strlen(key);
      while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
      if (i < head.size() && head[i] == '=') {
        ++i;
        while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\'')) ++i;
        size_t end = i;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                     head[end] == '_' || head[end] == ':' || head[end] == '.'))
          ++end;
        if (end > i) return head.substr(i, end - i);
      }
      at = head.find(key, at + 1);
    }
  }
  return {};
}

// The page as UTF-8, as its byte-order mark or its own declaration says, else as DecodeText
// guesses; what was guessed goes to notes.
std::string pageText(std::string_view bytes, std::vector<TSheetNote>& notes) {
  const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                           (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (!utf16) {
    std::string_view body = bytes;
    if (body.substr(0, Utf8Bom.size()) == Utf8Bom) body.remove_prefix(Utf8Bom.size());
    if (IsValidUtf8(body)) return std::string(body);
    const std::string charset = declaredCharset(bytes);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
      const std::string text = CodePageText(bytes, rtl::UpperCase(charset));
      if (IsValidUtf8(text)) return text;
    }
    const std::string text = DecodeText(bytes, &notes);
    if (text.find("\xEF\xBF\xBD") == std::string::npos && (charset == "utf-8" || charset == "utf8"))
      notes.push_back({0, 0, "The page says it is in UTF-8 but is not; it was read as Windows-1250"});
    return text;
  }
  try {
    return DecodeText(bytes, &notes);
  } catch (const ESheetError&) {
    throw ESheetError(kNoTable);  // NUL characters: no page
  }
}

// One table open on the page. Its name is settled at its first row or at the end of its
// caption, whichever comes first, so that a caption after the rows does not rename it.
struct TOpenTable {
  size_t Index = 0;
  std::string Id;
  std::optional<std::string> Caption;  // while it is read
  bool Named = false;
  bool Kept = false;  // the table whose rows are read
};

// What the parse gives: the names of every table, and the rows of the one asked for.
class TPageReader {
 public:
  TPageReader(const TSheetLimits& limits, std::optional<size_t> index, std::optional<std::string> name)
      : FLimits(limits), FIndex(index), FName(std::move(name)), FSheet(limits) {}

  void Parse(const std::string& page);
  std::vector<std::string> Names;
  bool Found() const { return FFound; }
  TSheet Take(std::vector<TSheetNote> notes) {
    TSheet sheet = FSheet.Take();
    for (TSheetNote& n : notes) AddNote(sheet, n.Row, n.Column, std::move(n.Text), FLimits);
    return sheet;
  }

 private:
  static void onStart(void* self, const xmlChar* name, const xmlChar** attrs) {
    static_cast<TPageReader*>(self)->guard([&](TPageReader& r) { r.start(name, attrs); });
  }
  static void onEnd(void* self, const xmlChar* name) {
    static_cast<TPageReader*>(self)->guard([&](TPageReader& r) { r.end(name); });
  }
  static void onText(void* self, const xmlChar* text, int length) {
    static_cast<TPageReader*>(self)->guard([&](TPageReader& r) {
      r.text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(std::max(length, 0))));
    });
  }
  static void onScript(void*, const xmlChar*, int) {}  // a script's or a style's body is no text of the page

  // libxml2 is C: an error stops the parser and is thrown once it has returned.
  template <typename F>
  void guard(F&& f) {
    if (FError || FDone) return;
    try {
      f(*this);
    } catch (const ESheetError& e) {
      FError = e.what();
      xmlStopParser(FContext);
    }
  }

  TOpenTable* kept() {
    for (TOpenTable& t : FTables)
      if (t.Kept) return &t;
    return nullptr;
  }
  bool innermostKept() const { return !FTables.empty() && FTables.back().Kept; }
  void settleName(TOpenTable& t);
  void start(const xmlChar* name, const xmlChar** attrs);
  void end(const xmlChar* name);
  void text(std::string_view s);
  void endCell();
  void endRow();
  void separate(char by);

  TSheetLimits FLimits;
  std::optional<size_t> FIndex;
  std::optional<std::string> FName;
  TSheetBuilder FSheet;
  htmlParserCtxtPtr FContext = nullptr;
  std::optional<std::string> FError;
  bool FDone = false, FFound = false;
  size_t FElements = 0;
  std::vector<TOpenTable> FTables;
  size_t FDeeper = 0;  // tables nested past the depth bound, read as text of their cell
  // The kept table's rows, cell and spans.
  bool FInRow = false, FInFoot = false, FInCell = false, FBlank = false;
  TSheetRow FRow;
  std::string FCell;
  size_t FCellColumns = 1, FCellRows = 1;
  std::vector<size_t> FBelow;  // per column: rows still covered by a cell above
  std::vector<TSheetRow> FFoot;
};

void TPageReader::settleName(TOpenTable& t) {
  if (t.Named) return;
  t.Named = true;
  std::string n = t.Caption ? rtl::Trim(*t.Caption) : std::string();
  if (n.empty()) n = rtl::Trim(t.Id);
  if (n.empty()) n = rtl::Format("Table %zu", t.Index + 1);
  t.Caption.reset();
  if (!FFound && ((FIndex && *FIndex == t.Index) || (FName && (FName->empty() ? t.Index == 0 : *FName == n)))) {
    t.Kept = true;
    FFound = true;
  }
  Names.push_back(std::move(n));
}

void TPageReader::separate(char by) {
  if (FCell.empty()) return;
  if (by == '\n') {
    if (FCell.back() != '\n') FCell += '\n';
    FBlank = false;
  } else {
    FBlank = true;
  }
}

void TPageReader::start(const xmlChar* name, const xmlChar** attrs) {
  if (++FElements > 2 * FLimits.MaxCells)
    throw ESheetError(rtl::Format("The page holds more than %zu elements", 2 * FLimits.MaxCells));
  if (named(name, "table")) {
    if (FDeeper || FTables.size() >= static_cast<size_t>(std::max(FLimits.MaxXmlDepth, 1))) {
      ++FDeeper;
      if (FInCell) separate('\n');
      return;
    }
    if (kept() && FInCell) separate('\n');
    TOpenTable t;
    // Every table open before this one that is still unnamed takes its number first.
    for (TOpenTable& open : FTables) settleName(open);
    t.Index = Names.size();
    t.Id = attribute(attrs, "id");
    FTables.push_back(std::move(t));
    return;
  }
  if (FTables.empty()) return;
  TOpenTable& top = FTables.back();
  if (FDeeper) {
    if (kept() && FInCell && (named(name, "tr") || named(name, "td") || named(name, "th")))
      separate(named(name, "tr") ? '\n' : ' ');
    if (kept() && FInCell && named(name, "br")) {
      FCell += '\n';
      FBlank = false;
    }
    return;
  }
  if (named(name, "caption") && !top.Named) {
    top.Caption = std::string();
    return;
  }
  if (named(name, "tr") || named(name, "td") || named(name, "th")) settleName(top);
  if (!innermostKept()) {
    // Inside a cell of the kept table: a nested table's rows and cells keep their words apart.
    if (kept() && FInCell) {
      if (named(name, "tr")) separate('\n');
      if (named(name, "td") || named(name, "th")) separate(' ');
      if (named(name, "br")) {
        FCell += '\n';
        FBlank = false;
      }
    }
    return;
  }
  if (named(name, "tfoot")) {
    FInFoot = true;
  } else if (named(name, "tr")) {
    endRow();
    FInRow = true;
  } else if (named(name, "td") || named(name, "th")) {
    endCell();
    if (!FInRow) FInRow = true;  // a cell outside any row starts one
    // Columns covered by cells of the rows above come first, empty.
    while (FRow.size() < FBelow.size() && FBelow[FRow.size()] > 0) FSheet.Cell(FRow, std::string());
    FInCell = true;
    FBlank = false;
    FCell.clear();
    FCellColumns = static_cast<size_t>(span(attrs, "colspan"));
    FCellRows = static_cast<size_t>(span(attrs, "rowspan"));
  } else if (named(name, "br") && FInCell) {
    FCell += '\n';
    FBlank = false;
  } else if (FInCell && (named(name, "p") || named(name, "div") || named(name, "li"))) {
    separate('\n');
  }
}

void TPageReader::end(const xmlChar* name) {
  if (named(name, "table")) {
    if (FDeeper) {
      --FDeeper;
      if (FInCell) separate('\n');
      return;
    }
    if (FTables.empty()) return;
    settleName(FTables.back());
    const bool wasKept = FTables.back().Kept;
    FTables.pop_back();
    if (wasKept) {
      endRow();
      for (TSheetRow& row : FFoot) FSheet.AddCounted(std::move(row));
      FFoot.clear();
      FDone = true;  // nothing more is needed of the page
      xmlStopParser(FContext);
    } else if (kept() && FInCell) {
      separate('\n');
    }
    return;
  }
  if (FTables.empty() || FDeeper) return;
  TOpenTable& top = FTables.back();
  if (named(name, "caption") && top.Caption) {
    settleName(top);
    return;
  }
  if (!innermostKept()) return;
  if (named(name, "td") || named(name, "th")) {
    endCell();
  } else if (named(name, "tr")) {
    endRow();
  } else if (named(name, "tfoot")) {
    endRow();
    FInFoot = false;
  } else if (FInCell && (named(name, "p") || named(name, "div") || named(name, "li"))) {
    separate('\n');
  }
}

void TPageReader::text(std::string_view s) {
  if (FTables.empty()) return;
  if (!FDeeper && FTables.back().Caption) {
    std::string& c = *FTables.back().Caption;
    if (c.size() < FLimits.MaxCellBytes) c.append(s.substr(0, FLimits.MaxCellBytes - c.size()));
    return;
  }
  if (!FInCell || !kept()) return;
  for (const char ch : s) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      FBlank = !FCell.empty();
      continue;
    }
    if (FBlank && !FCell.empty() && FCell.back() != '\n') FCell += ' ';
    FBlank = false;
    FCell += ch;
    if (FCell.size() > FLimits.MaxCellBytes)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", FLimits.MaxCellBytes));
  }
}

void TPageReader::endCell() {
  if (!FInCell) return;
  FInCell = false;
  while (!FCell.empty() && FCell.back() == '\n') FCell.pop_back();
  const size_t at = FRow.size();
  FSheet.Cell(FRow, std::move(FCell));
  FCell.clear();
  // A cell spanning columns is followed by empty ones; one spanning rows covers its columns below.
  for (size_t c = 1; c < FCellColumns; ++c) FSheet.Cell(FRow, std::string());
  if (FCellRows > 1) {
    if (FBelow.size() < at + FCellColumns) FBelow.resize(at + FCellColumns, 0);
    for (size_t c = at; c < at + FCellColumns; ++c) FBelow[c] = std::max(FBelow[c], FCellRows);
  }
}

void TPageReader::endRow() {
  endCell();
  if (!FInRow) return;
  FInRow = false;
  // Covered columns past the row's last cell keep the cells after them in place in the rows to come.
  while (FRow.size() < FBelow.size() && FBelow[FRow.size()] > 0) FSheet.Cell(FRow, std::string());
  for (size_t c = 0; c < FBelow.size(); ++c) {
    // The row that holds the spanning cell counts as its first.
    if (FBelow[c] > 0) --FBelow[c];
  }
  while (!FBelow.empty() && FBelow.back() == 0) FBelow.pop_back();
  if (FInFoot) {
    CheckRowCount(FFoot.size() + 1, FLimits);
    FFoot.push_back(std::move(FRow));
  } else {
    FSheet.AddCounted(std::move(FRow));
  }
  FRow.clear();
}

void TPageReader::Parse(const std::string& page) {
  htmlSAXHandler sax{};
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onText;
  sax.ignorableWhitespace = onText;
  sax.cdataBlock = onScript;
  FContext = htmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (!FContext) throw ESheetError(kNoTable);
  htmlCtxtUseOptions(FContext, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                   HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
  constexpr size_t kChunk = size_t{1} << 20;
  for (size_t at = 0; at < page.size() && !FError && !FDone; at += kChunk) {
    const size_t n = std::min(kChunk, page.size() - at);
    htmlParseChunk(FContext, page.data() + at, static_cast<int>(n), 0);
  }
  if (!FError && !FDone) htmlParseChunk(FContext, nullptr, 0, 1);
  htmlFreeParserCtxt(FContext);
  FContext = nullptr;
  if (FError) throw ESheetError(*FError);
  // A page cut inside its kept table: the rows read stand.
  if (kept()) {
    endRow();
    for (TSheetRow& row : FFoot) FSheet.AddCounted(std::move(row));
  }
}

// The page of bytes through reader; the notes of its reading.
std::vector<TSheetNote> readPage(std::string_view bytes, const TSheetLimits& limits, TPageReader& reader) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  std::vector<TSheetNote> notes;
  reader.Parse(pageText(bytes, notes));
  return notes;
}

}  // namespace

std::vector<std::string> HtmlTableNames(std::string_view bytes, const TSheetLimits& limits) {
  TPageReader reader(limits, std::nullopt, std::nullopt);
  readPage(bytes, limits, reader);
  return std::move(reader.Names);
}

TSheet ReadHtmlTable(std::string_view bytes, size_t index, const TSheetLimits& limits) {
  TPageReader reader(limits, index, std::nullopt);
  std::vector<TSheetNote> notes = readPage(bytes, limits, reader);
  if (!reader.Found()) throw ESheetError(kNoTable);
  return reader.Take(std::move(notes));
}

TSheet ReadNamedHtmlTable(std::string_view bytes, const std::string& name, const TSheetLimits& limits) {
  TPageReader reader(limits, std::nullopt, name);
  std::vector<TSheetNote> notes = readPage(bytes, limits, reader);
  if (!reader.Found()) throw ESheetError(kNoTable);
  return reader.Take(std::move(notes));
}

}  // namespace vistrel::sheets
