/*
 * Turns Excel workbooks into a TSheet of texts and a TSheet back into a workbook. ReadXlsx goes
 * from the workbook part through its relationships to the first sheet, loads the shared texts,
 * then walks rows and cells, checking row, column and cell bounds before the sheet grows. Writing
 * runs CheckXlsxCells, fills a libxlsxwriter workbook under a temporary name and commits it last;
 * WriteXlsx wraps that and reads the bytes back. XLS files take a separate path, in which
 * readXlsHere asks libfreexl for each cell and is run through ReadSheetInChild.
 */
#include "platform/sheets/Xlsx.h"

#include <freexl.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/TextTable.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::sheets {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes one UTF-16 unit, so cp must be at most 0xFFFF and no surrogate; decodeXString, with its
// four hex digits and its surrogate test, passes nothing else.
void appendUtf8(std::string& out, char32_t cp) {
  const std::u16string unit(1, static_cast<char16_t>(cp));
  out += rtl::Utf16ToUtf8(unit);
}

// Excel writes characters XML cannot hold as "_xHHHH_".
std::string decodeXString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        const int h = hexValue(s[i + k]);
        ok = ok && h >= 0;
        v = v * 16 + (h < 0 ? 0 : h);
      }
      // Half of a surrogate pair has no UTF-8 form, so "_xD800_" stays as literal text, as does a
      // sequence with a digit that is not hexadecimal.
      if (ok && (v < 0xD800 || v > 0xDFFF)) {
        appendUtf8(out, static_cast<char32_t>(v));
        i += 6;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A text whose own "_xHHHH_" would read as an escape keeps it by escaping its underscore.
std::string escapeXString(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Six characters go out before the underscore itself: "_x0041_" becomes "_x005F_x0041_", where
    // decodeXString reads "_x005F_" as an underscore and then finds plain "x0041_".
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' && hexValue(s[i + 2]) >= 0 &&
        hexValue(s[i + 3]) >= 0 && hexValue(s[i + 4]) >= 0 && hexValue(s[i + 5]) >= 0)
      out += "_x005F";
    out += s[i];
  }
  return out;
}

// The text of a string item: its <t>, or the <t> of each run.
std::string itemText(const pugi::xml_node& item) {
  std::string text;
  for (pugi::xml_node c : item.children()) {
    // Children other than these two, such as phonetic guides, add nothing. The runs are joined
    // first and decoded once at the end.
    if (c.type() != pugi::node_element) continue;
    if (LocalName(c) == "t") text += c.child_value();
    else if (LocalName(c) == "r") text += LocalChild(c, "t").child_value();
  }
  return decodeXString(text);
}

std::string resolveTarget(std::string_view target) {
  // Targets are taken as relative to xl/ unless they begin with a slash: "worksheets/sheet2.xml"
  // gives "xl/worksheets/sheet2.xml", and "/xl/a.xml" gives "xl/a.xml", as the names in the zip
  // have no leading slash.
  if (!target.empty() && target[0] == '/') return std::string(target.substr(1));
  std::string t(target);
  while (t.rfind("../", 0) == 0) t.erase(0, 3);
  return "xl/" + t;
}

std::string requirePart(const TZipReader& zip, const std::string& name) {
  std::optional<std::string> part = zip.Read(name);
  if (!part) throw ESheetError(rtl::Format("The workbook lacks its part \"%s\"", name.c_str()));
  return std::move(*part);
}

}  // namespace

bool ParseCellReference(std::string_view ref, size_t& row, size_t& column) {
  size_t i = 0, col = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
    // Letters are digits from 1 to 26, so "AB" is 1 * 26 + 2 = 28 and column index 27. Testing at
    // every letter keeps col small enough that a long run of letters cannot overflow; "XFD" gives
    // exactly 16384 and passes.
    col = col * 26 + static_cast<size_t>(ref[i] - 'A' + 1);
    if (col > 16384) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  const size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
    r = r * 10 + static_cast<size_t>(ref[i] - '0');
    if (r > (size_t{1} << 20)) return false;
    ++i;
  }
  // Refuses trailing characters, missing digits and row 0. row and column are set only after this,
  // so a false result leaves the caller's values as they were.
  if (i != ref.size() || i == digits || r == 0) return false;
  row = r - 1;
  column = col - 1;
  return true;
}

TSheet ReadXlsx(std::string_view bytes, const TSheetLimits& limits) {
  const TZipReader zip(bytes, limits);
  std::string sheetPart = "xl/worksheets/sheet1.xml";
  std::string sharedPart = "xl/sharedStrings.xml";
  {
    pugi::xml_document workbook, rels;
    ParseSheetXml(workbook, requirePart(zip, "xl/workbook.xml"), limits, "xl/workbook.xml");
    // The first sheet in the workbook's own order, which need not be sheet1.xml: its relationship
    // id leads to the part.
    const pugi::xml_node first = LocalChild(LocalChild(workbook.first_child(), "sheets"), "sheet");
    const std::string id = LocalAttribute(first, "id").value();
    if (const std::optional<std::string> text = zip.Read("xl/_rels/workbook.xml.rels")) {
      ParseSheetXml(rels, *text, limits, "xl/_rels/workbook.xml.rels");
      for (pugi::xml_node r : rels.first_child().children()) {
        const std::string_view type = r.attribute("Type").value();
        if (!id.empty() && id == r.attribute("Id").value()) sheetPart = resolveTarget(r.attribute("Target").value());
        // Only the ending is compared, 14 characters with the slash, because the address before it
        // differs between the transitional and strict forms of the format.
        if (type.size() >= 14 && type.substr(type.size() - 14) == "/sharedStrings")
          sharedPart = resolveTarget(r.attribute("Target").value());
      }
    }
  }
  std::vector<std::string> shared;
  // A workbook without shared texts may lack this part; the list then stays empty and any cell of
  // type "s" is refused below.
  if (const std::optional<std::string> text = zip.Read(sharedPart)) {
    pugi::xml_document doc;
    ParseSheetXml(doc, *text, limits, sharedPart);
    for (pugi::xml_node si : doc.first_child().children()) {
      if (si.type() != pugi::node_element || LocalName(si) != "si") continue;
      shared.push_back(itemText(si));
      if (shared.size() > limits.MaxRows * 4) throw ESheetError("The workbook holds too many shared texts");
    }
  }
  pugi::xml_document doc;
  ParseSheetXml(doc, requirePart(zip, sheetPart), limits, sheetPart);
  TSheet sheet;
  TSheetBudget budget(limits);
  const pugi::xml_node data = LocalChild(doc.first_child(), "sheetData");
  // The lowest row index still allowed, and the one a row without a number takes.
  size_t nextRow = 0;
  for (pugi::xml_node rowNode : data.children()) {
    if (rowNode.type() != pugi::node_element || LocalName(rowNode) != "row") continue;
    size_t rowIndex = nextRow;
    if (const pugi::xml_attribute r = rowNode.attribute("r")) {
      const std::optional<int64_t> n = rtl::TryStrToInt64(r.value());
      // n counts from 1 and nextRow from 0: after row 3 nextRow is 3, so 3 is refused and 4
      // accepted. The order matters because the resize below must not cut off rows already read.
      if (!n || *n < 1 || static_cast<size_t>(*n) <= nextRow) throw ESheetError("The worksheet's rows are out of order");
      rowIndex = static_cast<size_t>(*n - 1);
    }
    // Tested before the resize, since a single row may claim a huge number. Skipped numbers become
    // empty rows: rows 1 and 5 give five entries.
    CheckRowCount(rowIndex + 1, limits);
    sheet.Rows.resize(rowIndex + 1);
    TSheetRow& row = sheet.Rows[rowIndex];
    std::vector<bool> given;  // a reference met twice keeps its first value, noted
    size_t nextColumn = 0;
    for (pugi::xml_node c : rowNode.children()) {
      if (c.type() != pugi::node_element || LocalName(c) != "c") continue;
      // A cell without a reference follows the one before it; a reference must name the row it
      // stands in.
      size_t column = nextColumn, refRow = rowIndex;
      const std::string ref = c.attribute("r").value();
      if (!ref.empty() && (!ParseCellReference(ref, refRow, column) || refRow != rowIndex))
        throw ESheetError(rtl::Format("The cell reference \"%s\" is not valid here", ref.c_str()));
      if (column >= limits.MaxColumns)
        throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
      const std::string_view type = c.attribute("t").value();
      std::string value;
      if (type == "inlineStr") {
        value = itemText(LocalChild(c, "is"));
      } else {
        const std::string v = LocalChild(c, "v").child_value();
        if (type == "s") {
          const std::optional<int64_t> index = rtl::TryStrToInt64(rtl::Trim(v));
          if (!index || *index < 0 || static_cast<size_t>(*index) >= shared.size())
            throw ESheetError(rtl::Format("The cell %s refers to shared text %s, which the workbook lacks",
                                          ref.empty() ? "?" : ref.c_str(), v.c_str()));
          value = shared[static_cast<size_t>(*index)];
        } else if (type == "b") {
          value = rtl::Trim(v) == "1" ? "True" : "False";
        } else {
          value = type == "str" ? decodeXString(v) : v;
        }
      }
      // The flag, not an empty text, marks a cell as met, so a first value that was empty still
      // wins over a second.
      if (column < given.size() && given[column]) {
        AddNote(sheet, rowIndex + 1, column + 1,
                rtl::Format("The cell %s is given twice; its second value was left out", ref.c_str()), limits);
        nextColumn = column + 1;
        continue;
      }
      if (row.size() <= column) {
        // Pays for the cells the gap creates before they exist: from size 2 to column index 5 that
        // is 4 cells.
        budget.AddCells(0, column + 1 - row.size());
        row.resize(column + 1);
        given.resize(column + 1);
      }
      // Every copy of a shared text counts, so a few texts cannot fill every cell of the sheet.
      budget.AddCells(value.size());
      row[column] = std::move(value);
      given[column] = true;
      nextColumn = column + 1;
    }
    CheckRow(row, limits);
    nextRow = rowIndex + 1;
  }
  return sheet;
}

void CheckXlsxCells(const TSheet& sheet, const TSheetLimits& limits) {
  // The parts the library writes, measured from above: a cell's markup in the worksheet, and its
  // text, escaped, in the shared texts; each must stay within the bound our reader keeps.
  size_t sheetBytes = 0, sharedBytes = 0;
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    sheetBytes += 40;
    for (size_t c = 0; c < sheet.Rows[r].size(); ++c) {
      const std::string& cell = sheet.Rows[r][c];
      // A quote grows to six characters when escaped, so five are added to the one already in
      // size(): "a&b" counts 30 + 3 + 5 = 38.
      if (!cell.empty()) sheetBytes += 40, sharedBytes += 30 + cell.size() + 5 * static_cast<size_t>(std::count_if(
                                                          cell.begin(), cell.end(), [](char ch) {
                                                            return ch == '&' || ch == '<' || ch == '>' || ch == '"' ||
                                                                   (static_cast<unsigned char>(ch) < 0x20);
                                                          }));
      if (CharCount(cell) > MaxXlsxCellChars)
        throw ESheetError(rtl::Format("Row %zu, field %zu: the value is longer than the %zu characters a cell of this "
                                      "format holds", r + 1, c + 1, MaxXlsxCellChars));
      // WriteXlsxFile hands the text over as a C string, which would end at the NUL and lose the
      // rest.
      if (cell.find('\0') != std::string::npos)
        throw ESheetError(rtl::Format("Row %zu, field %zu: the value holds a NUL character", r + 1, c + 1));
    }
  }
  const auto tooLarge = [&](const char* part) {
    throw ESheetError(rtl::Format("The table is too large for this format: its part \"%s\" would pass %zu bytes", part,
                                  limits.MaxEntryBytes));
  };
  if (sheetBytes > limits.MaxEntryBytes) tooLarge("xl/worksheets/sheet1.xml");
  if (sharedBytes > limits.MaxEntryBytes) tooLarge("xl/sharedStrings.xml");
}

void WriteXlsxFile(const TSheet& sheet, const std::string& sheetName, const std::string& fileName,
                   const std::optional<TXlsxStyle>& style) {
  CheckXlsxCells(sheet, {});
  // The library writes by name: into our temporary file beside the target, which replaces the
  // target only once the workbook is whole. Its own scratch files go there too.
  rtl::TSafeFileWriter writer(fileName);
  writer.ReleaseStream();
  // A temporary name without a folder has an empty parent path; the dot then stands for the
  // current folder.
  std::string tmpdir = std::filesystem::path(writer.TempFileName()).parent_path().string();
  if (tmpdir.empty()) tmpdir = ".";
  lxw_workbook_options options = {LXW_FALSE, tmpdir.data(), LXW_FALSE};
  lxw_workbook* workbook = workbook_new_opt(writer.TempFileName().c_str(), &options);
  if (!workbook) throw ESheetError("The workbook cannot be written");
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheetName.c_str());
  // A missing worksheet does not throw here: the error skips the cell loop, and workbook_close
  // still gets to free the workbook.
  lxw_error error = worksheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  // Every cell of the table's width takes its row's colour, empty ones too.
  size_t width = 0;
  for (const TSheetRow& row : sheet.Rows) width = std::max(width, row.size());
  lxw_format* odd = nullptr;
  lxw_format* even = nullptr;
  lxw_format* header = nullptr;
  if (style && workbook) {
    // Swaps the outer bytes, as the library wants red highest: 0x00C08040 becomes 0x4080C0.
    const auto rgb = [](uint32_t bgr) -> lxw_color_t {
      return static_cast<lxw_color_t>((bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF));
    };
    odd = workbook_add_format(workbook);
    even = workbook_add_format(workbook);
    format_set_bg_color(odd, rgb(style->OddRows));
    format_set_bg_color(even, rgb(style->EvenRows));
    if (style->Header) {
      header = workbook_add_format(workbook);
      format_set_bg_color(header, rgb(style->EvenRows));
      format_set_bold(header);
    }
  }
  for (size_t r = 0; r < sheet.Rows.size() && error == LXW_NO_ERROR; ++r) {
    lxw_format* format = nullptr;
    if (style) {
      const bool isHeader = header && r == 0;
      // The first data row is 1 and so odd either way: r = 1 under a header, r = 0 without one.
      const size_t data = header ? r : r + 1;  // the table's row number, from 1
      format = isHeader ? header : (data % 2 ? odd : even);
    }
    const size_t cells = format ? width : sheet.Rows[r].size();
    for (size_t c = 0; c < cells && error == LXW_NO_ERROR; ++c) {
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      // An empty cell is written only for its colour; without a style it is left out of the file.
      if (c < sheet.Rows[r].size() && !sheet.Rows[r][c].empty())
        error = worksheet_write_string(worksheet, row, col, escapeXString(sheet.Rows[r][c]).c_str(), format);
      else if (format)
        error = worksheet_write_blank(worksheet, row, col, format);
    }
  }
  // Called even after an error, because it also frees the workbook. The earlier error is the one
  // reported.
  const lxw_error closed = workbook_close(workbook);
  if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR)
    throw ESheetError(rtl::Format("The workbook cannot be written: %s", lxw_strerror(error != LXW_NO_ERROR ? error : closed)));
  writer.Commit();
}

std::string WriteXlsx(const TSheet& sheet, const std::string& sheetName) {
  const std::string folder = rtl::CreateTempFile(rtl::GetTempFolder(), "vistrel-xlsx");
  if (folder.empty()) throw ESheetError("The workbook cannot be written: no temporary file");
  // The destructor removes the file on every way out, including a throw from WriteXlsxFile or
  // ReadFileBytes.
  struct TRemove {
    std::string Name;
    ~TRemove() { std::remove(Name.c_str()); }
  } removeTemp{folder};
  WriteXlsxFile(sheet, sheetName, folder);
  TSheetLimits unbounded;
  unbounded.MaxFileBytes = size_t{1} << 40;
  return ReadFileBytes(folder, unbounded);
}

namespace {

TSheet readXlsHere(const std::string& fileName, const TSheetLimits& limits) {
  const void* handle = nullptr;
  if (freexl_open(fileName.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    throw ESheetError("The file is not an Excel 97-2003 workbook or is damaged");
  }
  struct TClose {
    const void* H;
    ~TClose() { freexl_close(H); }
  } close{handle};
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
    throw ESheetError("The file is not an Excel 97-2003 workbook or is damaged");
  CheckRowCount(rows, limits);
  if (columns > limits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
  // rows is widened to size_t first, so the product is not computed in unsigned int. These counts
  // come from the file and must pass before Rows is sized.
  CheckCellCount(size_t{rows} * columns, limits);
  TSheetBudget budget(limits);
  TSheet sheet;
  sheet.Rows.resize(rows);
  for (unsigned int r = 0; r < rows; ++r) {
    TSheetRow& row = sheet.Rows[r];
    row.resize(columns);
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
        throw ESheetError("The file is not an Excel 97-2003 workbook or is damaged");
      switch (cell.type) {
        case FREEXL_CELL_INT: row[c] = std::to_string(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: {
          const double d = cell.value.double_value;
          // Whole numbers lose their decimal form: 3.0 gives "3". Below 1e15 the conversion to
          // int64_t is exact; other values get 15 significant digits, so the sum of 0.1 and 0.2
          // shows as "0.3". Infinity equals its own floor, so finiteness is tested before the
          // cast.
          row[c] = (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) ? std::to_string(static_cast<int64_t>(d))
                                                                                    : rtl::Format("%.15g", d);
          break;
        }
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) row[c] = cell.value.text_value;
          break;
        default: break;
      }
    }
    while (!row.empty() && row.back().empty()) row.pop_back();
    // Trailing empty cells are gone by now and do not count against the budget.
    for (const std::string& cell : row) budget.AddCells(cell.size());
    CheckRow(row, limits);
  }
  return sheet;
}

}  // namespace

TSheet ReadXlsFile(const std::string& fileName, const TSheetLimits& limits) {
  (void)ReadFileBytes(fileName, limits);  // the size bound, before the library reads it
  // libfreexl reads past its own stack buffers on some damaged workbooks (found by fuzzing).
  return ReadSheetInChild([&] { return readXlsHere(fileName, limits); }, limits,
                          "The file is not an Excel 97-2003 workbook or is damaged");
}

}  // namespace vistrel::sheets
