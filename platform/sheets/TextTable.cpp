/*
 * Reads and writes tables as plain text, either split by a separator with an optional qualifier or
 * cut at fixed character positions. Bytes are decoded to UTF-8 first, then split into cells, and
 * each finished row passes the limits before the next begins. Writing separated text puts an
 * apostrophe before cells a spreadsheet would run as formulas, and reading takes it off again, so
 * the two rules must change together. Fixed-width text has no such guard.
 */
#include "platform/sheets/TextTable.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of character index in a line (its size when the line is shorter).
size_t byteOfChar(std::string_view line, size_t index) {
  // Columns are counted in characters: in "żab", index 1 is byte 2, because ż takes two bytes.
  size_t chars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (isContinuation(line[i])) continue;
    if (chars == index) return i;
    ++chars;
  }
  return line.size();
}

// The row is checked while it still holds its cells, before the move. Clearing it afterwards gives
// the caller a known empty row to reuse.
void finishRow(TSheet& sheet, TSheetRow& row, TSheetBudget& budget, const TSheetLimits& limits) {
  CheckRow(row, limits);
  budget.AddRow(row);
  sheet.Rows.push_back(std::move(row));
  CheckRowCount(sheet.Rows.size(), limits);
  row.clear();
}

TSheet readFixed(std::string_view text, const TTextOptions& options, const TSheetLimits& limits) {
  TSheet sheet;
  TSheetBudget budget(limits);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    TSheetRow row;
    if (options.FieldStarts.empty()) {
      row.emplace_back(line);
    } else {
      for (size_t f = 0; f < options.FieldStarts.size(); ++f) {
        const size_t from = byteOfChar(line, options.FieldStarts[f]);
        // A field ends where the next one starts, and the last runs to the end of the line. A line
        // too short for a field gives an empty cell, since both offsets are then the line's size.
        const size_t to = f + 1 < options.FieldStarts.size() ? byteOfChar(line, options.FieldStarts[f + 1]) : line.size();
        row.emplace_back(line.substr(from, to > from ? to - from : 0));
      }
    }
    finishRow(sheet, row, budget, limits);
    pos = end;
    // CR LF, CR and LF each count as one break. A break at the very end adds no row, but an empty
    // line between others does.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return sheet;
}

bool isFormulaStart(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// Apostrophes or none, then a character a spreadsheet starts a formula with.
bool formulaAfterApostrophes(std::string_view cell) {
  const size_t at = cell.find_first_not_of('\'');
  return at != std::string_view::npos && isFormulaStart(cell[at]);
}
// Matches what the writer guards, including text that already began with apostrophes: "'=1" is
// written as "''=1" and loses one apostrophe on reading, while "'abc" is left alone both ways.
bool looksGuarded(std::string_view cell) { return !cell.empty() && cell[0] == '\'' && formulaAfterApostrophes(cell); }

// "+48 (22) 123-45.67": a phone number names no function, cell, file or program, so no spreadsheet
// can run anything from it; it is written as the user typed it.
bool isPhoneNumber(std::string_view cell) {
  // The sign must be followed by a digit or an opening bracket, and a digit is required somewhere,
  // so "+" and "+(" are not numbers.
  if (cell.size() < 2 || cell[0] != '+') return false;
  bool digit = false;
  for (char c : cell.substr(1)) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.') return false;
  }
  return digit && (cell[1] == '(' || (cell[1] >= '0' && cell[1] <= '9'));
}

}  // namespace

size_t CharCount(std::string_view text) {
  size_t chars = 0;
  // A byte that begins no valid character counts as one, which also keeps the loop moving.
  for (size_t i = 0; i < text.size(); ++chars) i += std::max<size_t>(1, Utf8CharBytes(text, i));
  return chars;
}

std::string CutToChars(std::string_view text, size_t chars) {
  size_t i = 0;
  for (size_t n = 0; n < chars && i < text.size(); ++n) i += std::max<size_t>(1, Utf8CharBytes(text, i));
  return std::string(text.substr(0, i));
}

TSheet ReadTextTable(std::string_view text, const TTextOptions& options, const TSheetLimits& limits) {
  if (options.FixedWidth) return readFixed(text, options, limits);
  const auto unguard = [](std::string cell) {
    if (looksGuarded(cell)) cell.erase(0, 1);
    return cell;
  };
  // An empty separator would match at every position without moving i on, so a comma stands in.
  const std::string_view sep = options.Separator.empty() ? std::string_view(",") : std::string_view(options.Separator);
  const char q = options.Qualifier;
  TSheet sheet;
  TSheetBudget budget(limits);
  TSheetRow row;
  std::string cell;
  bool quoted = false;      // inside a qualified part
  bool rowStarted = false;  // the record has a character, so its end adds a row
  size_t quoteRow = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == q) {
        // A doubled qualifier inside a quoted part is one literal character, so this test must
        // come before the closing one.
        if (i + 1 < text.size() && text[i + 1] == q) {
          cell += q;
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        continue;
      }
      cell += c;
      if (cell.size() > limits.MaxCellBytes) CheckRow({cell}, limits);
      ++i;
      continue;
    }
    // A qualifier may open in the middle of a cell: ab"c,d"e reads as the single cell abc,de.
    if (q != '\0' && c == q) {
      quoted = true;
      rowStarted = true;
      // Counts table rows, not lines of text, because a quoted cell may span several lines.
      quoteRow = sheet.Rows.size() + 1;
      ++i;
      continue;
    }
    if (text.compare(i, sep.size(), sep) == 0) {
      row.push_back(unguard(std::move(cell)));
      cell.clear();
      // Checked at each separator, so a line of nothing but separators stops at cell 1025 under
      // the default limit instead of growing to its end.
      if (row.size() > limits.MaxColumns) CheckRow(row, limits);
      rowStarted = true;
      i += sep.size();
      continue;
    }
    if (c == '\r' || c == '\n') {
      row.push_back(unguard(std::move(cell)));
      cell.clear();
      finishRow(sheet, row, budget, limits);
      rowStarted = false;
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    cell += c;
    if (cell.size() > limits.MaxCellBytes) CheckRow({cell}, limits);
    rowStarted = true;
    ++i;
  }
  if (quoted) throw ESheetError(rtl::Format("Row %zu: a quoted field is not closed", quoteRow));
  // Adds a last row that has no line break. "a," gives two cells, the second empty, while text
  // ending in a break adds nothing.
  if (rowStarted || !cell.empty() || !row.empty()) {
    row.push_back(unguard(std::move(cell)));
    finishRow(sheet, row, budget, limits);
  }
  return sheet;
}

TSheet ReadTextTableBytes(std::string_view bytes, const TTextOptions& options, const TSheetLimits& limits) {
  // Checked before decoding, which makes a second copy that can be longer than the bytes.
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  std::vector<TSheetNote> notes;
  const std::string text = DecodeText(bytes, &notes);
  TSheet sheet = ReadTextTable(text, options, limits);
  sheet.Notes.insert(sheet.Notes.begin(), notes.begin(), notes.end());
  return sheet;
}

std::string WriteTextTable(const TSheet& sheet, const TTextOptions& options) {
  const auto cannotHold = [](size_t r, size_t c) {
    throw ESheetError(rtl::Format("Row %zu, field %zu: the value holds a separator or a line break, which text "
                                  "without a qualifier cannot hold", r + 1, c + 1));
  };
  std::string out;
  if (options.FixedWidth) {
    std::vector<size_t> starts = options.FieldStarts;
    if (starts.empty()) {
      size_t columns = 0;
      for (const TSheetRow& row : sheet.Rows) columns = std::max(columns, row.size());
      std::vector<size_t> widths(columns, 0);
      for (const TSheetRow& row : sheet.Rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], CharCount(row[c]));
      size_t at = 0;
      // Without given starts, each column is as wide as its longest cell plus one blank: widths 4
      // and 2 give starts 0 and 5.
      for (size_t w : widths) {
        starts.push_back(at);
        at += w + 1;
      }
    }
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
      for (size_t c = 0; c < sheet.Rows[r].size(); ++c)
        if (sheet.Rows[r][c].find_first_of("\r\n") != std::string::npos) cannotHold(r, c);
    for (const TSheetRow& row : sheet.Rows) {
      std::string line;
      for (size_t c = 0; c < row.size() && c < starts.size(); ++c) {
        // An empty cell adds no blanks: the next cell pads to its own start.
        if (row[c].empty()) continue;
        // Padding is measured in characters, as readFixed measures its starts, so accented letters
        // do not shift the columns.
        const size_t have = CharCount(line);
        if (have < starts[c]) line.append(starts[c] - have, ' ');
        line += row[c];
      }
      out += line + "\r\n";
    }
    return out;
  }
  const std::string sep = options.Separator.empty() ? std::string(",") : options.Separator;
  const char q = options.Qualifier;
  // Without a qualifier nothing can mark a separator or a break as part of a value, so the whole
  // sheet is checked before any row is built.
  if (q == '\0')
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
      for (size_t c = 0; c < sheet.Rows[r].size(); ++c)
        if (sheet.Rows[r][c].find(sep) != std::string::npos || sheet.Rows[r][c].find_first_of("\r\n") != std::string::npos)
          cannotHold(r, c);
  for (const TSheetRow& row : sheet.Rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) out += sep;
      // Guarding comes before the quoting decision, which must look at the text as it will be
      // written. "=1" becomes "'=1", while a phone number such as "+48 22" stays as it is.
      const std::string guarded = formulaAfterApostrophes(row[c]) && !isPhoneNumber(row[c]) ? "'" + row[c] : row[c];
      const std::string& cell = guarded;
      const bool quote = q != '\0' && (cell.find(sep) != std::string::npos || cell.find(q) != std::string::npos ||
                                       cell.find_first_of("\r\n") != std::string::npos);
      if (!quote) {
        out += cell;
        continue;
      }
      out += q;
      for (char ch : cell) {
        if (ch == q) out += q;
        out += ch;
      }
      out += q;
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace vistrel::sheets
