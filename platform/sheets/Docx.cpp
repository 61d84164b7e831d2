/*
 * Reads the first table of a Word document into a sheet. ReadDocxTable unpacks and parses the main
 * part, firstTable finds the table, and ownChildren collects its rows and then the cells of each
 * row. cellText flattens each cell to one string, which goes to the sheet builder under the
 * caller's limits. The node handles passed between these steps point into the parsed document, so
 * it has to outlive them.
 */
#include "platform/sheets/Docx.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::sheets {
namespace {

// The text of a cell's runs without recursion, stopping at tables inside it.
std::string cellText(const pugi::xml_node& cell, size_t bound) {
  std::string out;
  // Set by the first paragraph, so breaks come only between paragraphs: "a", an empty one and "b"
  // give "a\n\nb".
  bool paragraph = false;
  pugi::xml_node node = cell.first_child();
  while (node && node != cell) {
    bool descend = true;
    if (node.type() == pugi::node_element) {
      const std::string_view name = LocalName(node);
      if (name == "tbl") {
        descend = false;
      } else if (name == "p") {
        if (paragraph) out += '\n';
        paragraph = true;
      } else if (name == "t") {
        out += node.child_value();
        descend = false;
      } else if (name == "tab") {
        out += '\t';
      } else if (name == "noBreakHyphen") {
        out += "\u2011";
      } else if (name == "sym") {
        // A character of a symbol font, by its code as Word gives it.
        const unsigned long code = std::strtoul(LocalAttribute(node, "char").value(), nullptr, 16);
        // Zero, which a missing or unreadable code also gives, and lone surrogates are dropped. A
        // code above 0xFFFF becomes a surrogate pair: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D and
        // 0xDC00 | 0x200 = 0xDE00.
        if (code > 0 && code < 0x110000 && (code < 0xD800 || code > 0xDFFF))
          out += rtl::Utf16ToUtf8(code > 0xFFFF ? std::u16string{static_cast<char16_t>(0xD7C0 + (code >> 10)),
                                                                  static_cast<char16_t>(0xDC00 | (code & 0x3FF))}
                                                : std::u16string(1, static_cast<char16_t>(code)));
      } else if (name == "br" || name == "cr") {
        out += '\n';
      } else if (name == "delText" || name == "instrText") {
        descend = false;
      }
    }
    // Checked after each node, so the text passes the bound by at most one node's share before the
    // error.
    if (out.size() > bound)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", bound));
    if (descend && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != cell && !node.next_sibling()) node = node.parent();
    // The climb stops at the cell itself, which ends the loop; going on to its sibling would pull
    // in the next cell's text.
    if (node != cell) node = node.next_sibling();
  }
  return out;
}

// The children of parent that a row or a table holds as its own, with those that content
// controls (w:sdt) and custom XML elements wrap taken from inside them, in order.
void ownChildren(const pugi::xml_node& parent, std::string_view name, std::vector<pugi::xml_node>& out, int depth = 0) {
  for (const pugi::xml_node& child : parent.children()) {
    const std::string_view local = LocalName(child);
    if (local == name) {
      out.push_back(child);
    } else if (depth < 32 && local == "sdt") {
      // Wrappers nested more than 32 deep are passed over with their content, which bounds the
      // recursion.
      ownChildren(LocalChild(child, "sdtContent"), name, out, depth + 1);
    } else if (depth < 32 && local == "customXml") {
      ownChildren(child, name, out, depth + 1);
    }
  }
}

// The first table of the body in document order.
pugi::xml_node firstTable(const pugi::xml_node& root) {
  pugi::xml_node node = root;
  while (node) {
    if (node.type() == pugi::node_element && LocalName(node) == "tbl") return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    // Back at the root, the whole tree has been seen; its siblings are not searched.
    if (node == root) break;
    node = node.next_sibling();
  }
  return {};
}

}  // namespace

TSheet ReadDocxTable(std::string_view bytes, const TSheetLimits& limits) {
  const TZipReader zip(bytes, limits);
  const std::optional<std::string> part = zip.Read("word/document.xml");
  if (!part) throw ESheetError(rtl::Format("The document lacks its part \"%s\"", "word/document.xml"));
  pugi::xml_document doc;
  ParseSheetXml(doc, *part, limits, "word/document.xml");
  const pugi::xml_node table = firstTable(doc.document_element());
  if (!table) throw ESheetError("The document holds no table");
  TSheetBuilder sheet(limits);
  std::vector<pugi::xml_node> rows, cells;
  ownChildren(table, "tr", rows);
  for (const pugi::xml_node& tr : rows) {
    TSheetRow row;
    // ownChildren appends, so the previous row's cells must go first.
    cells.clear();
    ownChildren(tr, "tc", cells);
    for (const pugi::xml_node& tc : cells) {
      sheet.Cell(row, cellText(tc, limits.MaxCellBytes));
      const pugi::xml_node span = LocalChild(LocalChild(tc, "tcPr"), "gridSpan");
      // A missing or non-numeric value reads as 0 and is raised to 1; a span of 3 adds two empty
      // cells, keeping later cells in their columns.
      const long n = span ? std::clamp<long>(std::atol(LocalAttribute(span, "val").value()), 1, 1000) : 1;
      for (long s = 1; s < n; ++s) sheet.Cell(row, std::string());
    }
    sheet.AddCounted(std::move(row));
  }
  return sheet.Take();
}

}  // namespace vistrel::sheets
