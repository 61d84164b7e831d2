/*
 * Turns an OpenDocument spreadsheet's first table into a sheet and writes a sheet as such a
 * document. Reading unzips and parses content.xml, gathers the rows in a flat list, then expands
 * repeated rows and cells, checking counts against the limits before copies are made. Empty cells
 * and rows are held back as pending counts and added only when a value follows. Writing is the
 * reverse: paragraphs marks line breaks, tabs and blanks so that paragraphText and cellText can
 * restore them, and the parts are zipped with the type first.
 */
#include "platform/sheets/Ods.h"

#include <algorithm>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::sheets {
namespace {

// Written both as the mimetype entry and in the manifest, which must name the same type.
constexpr const char* kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// A missing attribute means 1; zero, a negative number or anything that is no number is an error.
// There is no upper limit here, so callers must clamp or test the count before making anything of
// that size.
size_t repeatOf(const pugi::xml_node& node, const char* attribute) {
  const pugi::xml_attribute a = LocalAttribute(node, attribute);
  if (!a) return 1;
  const std::optional<int64_t> n = rtl::TryStrToInt64(a.value());
  if (!n || *n < 1) throw ESheetError("The spreadsheet has a repeat count that is not valid");
  return static_cast<size_t>(*n);
}

// The text of a paragraph and the spans, links and space marks inside it, without recursion.
void paragraphText(const pugi::xml_node& paragraph, std::string& out, size_t bound) {
  // Walks the tree in document order: down into an element with children, else on to the next
  // sibling, climbing until a parent has one. Reaching paragraph again ends the walk. Annotations
  // are not entered, so a note's words stay out of the text.
  pugi::xml_node node = paragraph.first_child();
  while (node && node != paragraph) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      out += node.value();
    } else if (node.type() == pugi::node_element) {
      const std::string_view name = LocalName(node);
      if (name == "s") {
        const size_t n = repeatOf(node, "c");
        // Tested before the blanks are appended, so a huge count costs no memory. out already
        // holds the cell's earlier paragraphs, which makes the bound one for the whole cell.
        if (n > bound || out.size() + n > bound) throw ESheetError("A field of the file is too long");
        out.append(n, ' ');
      } else if (name == "tab") {
        out += '\t';
      } else if (name == "line-break") {
        out += '\n';
      } else if (name != "annotation" && node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    if (out.size() > bound) throw ESheetError("A field of the file is too long");
    while (node != paragraph && !node.next_sibling()) node = node.parent();
    if (node != paragraph) node = node.next_sibling();
  }
}

std::string cellText(const pugi::xml_node& cell, size_t bound) {
  std::string text;
  // Tells a cell without paragraphs from one whose paragraphs are empty: an empty first paragraph
  // still gets its line break before the second, and keeps the attributes below from being used.
  bool any = false;
  for (pugi::xml_node p : cell.children()) {
    // Only direct children count, so the paragraphs inside a cell's annotation are passed over.
    if (p.type() != pugi::node_element || (LocalName(p) != "p" && LocalName(p) != "h")) continue;
    if (any) text += '\n';
    any = true;
    paragraphText(p, text, bound);
  }
  if (!any) {
    if (const pugi::xml_attribute v = LocalAttribute(cell, "string-value")) text = v.value();
    else if (const pugi::xml_attribute n = LocalAttribute(cell, "value")) text = n.value();
  }
  return text;
}

// A value as paragraphs: line breaks part them; tabs, and blanks that XML would fold (at the ends
// of a line, or more than one), as the format marks them.
std::string paragraphs(const std::string& value) {
  std::string out = "<text:p>";
  // Plain text waiting to be escaped. It is flushed before each mark, which keeps the order and
  // keeps the marks themselves from being escaped.
  std::string run;
  const auto flush = [&] {
    out += XmlEscape(run);
    run.clear();
  };
  bool lineStart = true;
  size_t i = 0;
  while (i < value.size()) {
    const char c = value[i];
    if (c == '\n') {
      flush();
      out += "</text:p><text:p>";
      ++i;
      lineStart = true;
      continue;
    }
    // Dropped, so a CR LF pair gives one paragraph break and not two.
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '\t') {
      flush();
      out += "<text:tab/>";
    } else if (c == ' ') {
      size_t n = 0;
      while (i < value.size() && value[i] == ' ') ++n, ++i;
      const bool lineEnd = i == value.size() || value[i] == '\n' || value[i] == '\r';
      // A single blank between other characters survives as it is. In "a  b" the run is 2 long and
      // becomes one text:s with the count 2; a single blank at the start or end of a line becomes
      // a text:s without a count.
      if (n == 1 && !lineStart && !lineEnd) {
        run += ' ';
      } else {
        flush();
        out += n == 1 ? std::string("<text:s/>") : "<text:s text:c=\"" + std::to_string(n) + "\"/>";
      }
      lineStart = false;
      // i already stands behind the run of blanks; the step at the loop's end would skip a
      // character.
      continue;
    } else {
      run += c;
    }
    ++i;
    lineStart = false;
  }
  flush();
  return out + "</text:p>";
}

}  // namespace

TSheet ReadOds(std::string_view bytes, const TSheetLimits& limits) {
  const TZipReader zip(bytes, limits);
  const std::optional<std::string> content = zip.Read("content.xml");
  if (!content) throw ESheetError("The spreadsheet lacks its part \"content.xml\"");
  pugi::xml_document doc;
  ParseSheetXml(doc, *content, limits, "content.xml");
  const pugi::xml_node body = LocalChild(LocalChild(doc.first_child(), "body"), "spreadsheet");
  const pugi::xml_node table = LocalChild(body, "table");
  TSheet sheet;
  TSheetBudget budget(limits);
  size_t pendingRows = 0;  // empty rows not yet added: they count only when a value follows
  // Rows may stand inside row groups and header rows; walk them flat.
  std::vector<pugi::xml_node> rows;
  // Only the row wrappers are entered, never a row, so a table nested in a cell adds no rows. A
  // null table has no first child, and the sheet then comes back empty.
  for (pugi::xml_node n = table.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      const std::string_view name = LocalName(n);
      if (name == "table-row") rows.push_back(n);
      else if ((name == "table-row-group" || name == "table-header-rows" || name == "table-rows") && n.first_child()) {
        n = n.first_child();
        continue;
      }
    }
    while (n && n != table && !n.next_sibling()) n = n.parent();
    if (!n || n == table) break;
    n = n.next_sibling();
  }
  for (const pugi::xml_node& rowNode : rows) {
    const size_t repeat = repeatOf(rowNode, "number-rows-repeated");
    TSheetRow row;
    size_t pendingCells = 0;
    for (pugi::xml_node cell : rowNode.children()) {
      if (cell.type() != pugi::node_element) continue;
      const std::string_view name = LocalName(cell);
      if (name != "table-cell" && name != "covered-table-cell") continue;
      const size_t cells = repeatOf(cell, "number-columns-repeated");
      std::string text = cellText(cell, limits.MaxCellBytes);
      if (text.empty()) {
        pendingCells += cells;
        // The clamp keeps the sum from growing without end, yet stays far enough above MaxColumns
        // that a value later in the row is still refused.
        if (pendingCells > limits.MaxColumns * 64) pendingCells = limits.MaxColumns * 64;
        continue;
      }
      if (row.size() + pendingCells + cells > limits.MaxColumns)
        throw ESheetError(rtl::Format("A row of the file has more than %zu fields", limits.MaxColumns));
      // Counted before the copies are made: a long text repeated across the row is refused here.
      budget.AddCells(0, pendingCells);
      budget.AddCells(text.size(), cells);
      // Empty cells before a value become real here, so that it lands in its own column: one
      // value, three empty cells and another value make a row of 5. Empty cells after the last
      // value are never added.
      row.resize(row.size() + pendingCells);
      pendingCells = 0;
      for (size_t k = 0; k < cells; ++k) row.push_back(text);
    }
    if (row.empty()) {
      pendingRows += repeat;
      // Clamped like the cells: the count stays above MaxRows for the check that a later row with
      // a value must pass.
      if (pendingRows > limits.MaxRows + 1) pendingRows = limits.MaxRows + 1;
      continue;
    }
    // Counts the result before it is built: with 1 row in the sheet, 2 pending and a row repeated
    // twice, 5 is checked.
    CheckRowCount(sheet.Rows.size() + pendingRows + repeat, limits);
    CheckRow(row, limits);
    // The row itself was counted once; its repeats count too, before they are made.
    if (repeat > 1)
      for (const std::string& cell : row) budget.AddCells(cell.size(), repeat - 1);
    sheet.Rows.resize(sheet.Rows.size() + pendingRows);
    pendingRows = 0;
    for (size_t k = 0; k < repeat; ++k) sheet.Rows.push_back(row);
  }
  return sheet;
}

std::string WriteOds(const TSheet& sheet, const std::string& tableName, const TSheetLimits& limits) {
  // What we write, we read back: the table's part must stay within the bound the reader keeps.
  const auto tooLarge = [&] {
    throw ESheetError(rtl::Format("The table is too large for this format: its part \"%s\" would pass %zu bytes",
                                  "content.xml", limits.MaxEntryBytes));
  };
  // The whole sheet is checked before any of it is written. XML 1.0 has no form for these
  // characters, not even as references; the cast keeps UTF-8 bytes from 0x80 up from looking
  // negative and so below 0x20.
  for (size_t r = 0; r < sheet.Rows.size(); ++r)
    for (size_t c = 0; c < sheet.Rows[r].size(); ++c)
      if (std::any_of(sheet.Rows[r][c].begin(), sheet.Rows[r][c].end(),
                      [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r'; }))
        throw ESheetError(rtl::Format("Row %zu, field %zu: the value holds control characters this format cannot hold",
                                      r + 1, c + 1));
  std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
      "<office:body><office:spreadsheet><table:table table:name=\"" +
      XmlEscape(tableName) + "\">";
  size_t columns = 0;
  for (const TSheetRow& row : sheet.Rows) columns = std::max(columns, row.size());
  if (columns) content += "<table:table-column table:number-columns-repeated=\"" + std::to_string(columns) + "\"/>";
  for (const TSheetRow& row : sheet.Rows) {
    content += "<table:table-row>";
    // Empty cells between values as one repeated cell; those after the last value are left out.
    size_t empty = 0;
    bool any = false;
    for (const std::string& cell : row) {
      if (cell.empty()) {
        ++empty;
        continue;
      }
      // For the row a, empty, empty, b this writes a, one cell repeated 2 times, then b.
      if (empty == 1) content += "<table:table-cell/>";
      else if (empty > 1) content += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(empty) + "\"/>";
      empty = 0;
      any = true;
      content += "<table:table-cell office:value-type=\"string\">" + paragraphs(cell) + "</table:table-cell>";
    }
    // The format wants at least one cell in a row, so an empty row gets an empty one and keeps its
    // place between the others.
    if (!any) content += "<table:table-cell/>";
    content += "</table:table-row>";
    // Checked after each row, so the text passes the bound by no more than one row before the
    // writing stops; the check after the loop takes in the closing tags.
    if (content.size() > limits.MaxEntryBytes) tooLarge();
  }
  content += "</table:table></office:spreadsheet></office:body></office:document-content>";
  if (content.size() > limits.MaxEntryBytes) tooLarge();
  const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
      std::string(kMimeType) +
      "\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";
  TZipWriter zip;
  // Readers find the type in the first bytes of the file, so it comes first and uncompressed.
  zip.Add("mimetype", kMimeType, true);
  zip.Add("content.xml", std::move(content));
  zip.Add("META-INF/manifest.xml", manifest);
  return zip.Finish();
}

}  // namespace vistrel::sheets
