#include "platform/sheets/Docx.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::sheets {
namespace {

// The text of a cell's runs without recursion, stopping at tables inside it.
std::string cellText(const pugi::xml_node& cell, size_t bound) {
  std::string out;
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
      } else if (name == "br" || name == "cr") {
        out += '\n';
      } else if (name == "delText" || name == "instrText") {
        descend = false;
      }
    }
    if (out.size() > bound)
      throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", bound));
    if (descend && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != cell && !node.next_sibling()) node = node.parent();
    if (node != cell) node = node.next_sibling();
  }
  return out;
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
  for (const pugi::xml_node& tr : table.children()) {
    if (LocalName(tr) != "tr") continue;
    TSheetRow row;
    for (const pugi::xml_node& tc : tr.children()) {
      if (LocalName(tc) != "tc") continue;
      row.push_back(cellText(tc, limits.MaxCellBytes));
      const pugi::xml_node span = LocalChild(LocalChild(tc, "tcPr"), "gridSpan");
      const long n = span ? std::clamp<long>(std::atol(LocalAttribute(span, "val").value()), 1, 1000) : 1;
      for (long s = 1; s < n && row.size() <= limits.MaxColumns; ++s) row.emplace_back();
      if (row.size() > limits.MaxColumns) break;
    }
    sheet.Add(std::move(row));
  }
  return sheet.Take();
}

}  // namespace vistrel::sheets
