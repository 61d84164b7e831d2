#include "platform/sheets/XmlTable.h"

#include <map>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetXml.h"

namespace vistrel::sheets {

TSheet ReadXmlTable(std::string_view bytes, const TXmlTags& tags, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  const std::string text = DecodeText(bytes);
  pugi::xml_document doc;
  ParseSheetXml(doc, text, limits, "XML");
  pugi::xml_node root = doc.document_element();
  if (!rtl::SameText(LocalName(root), tags.Records)) root = root.child(tags.Records.c_str());
  if (!root) throw ESheetError(rtl::Format("The XML document has no element \"%s\"", tags.Records.c_str()));
  TSheet sheet;
  sheet.Rows.emplace_back();
  std::map<std::string, size_t> columnOf;
  size_t cells = 0;
  const auto column = [&](const std::string& name) {
    const auto [it, added] = columnOf.emplace(rtl::UpperCase(name), sheet.Rows[0].size());
    if (added) {
      sheet.Rows[0].push_back(name);
      CheckRow(sheet.Rows[0], limits);
    }
    return it->second;
  };
  for (pugi::xml_node record : root.children()) {
    if (record.type() != pugi::node_element || !rtl::SameText(LocalName(record), tags.Record)) continue;
    TSheetRow row;
    const auto put = [&](size_t c, std::string value) {
      if (row.size() <= c) row.resize(c + 1);
      row[c] = std::move(value);
    };
    for (pugi::xml_attribute a : record.attributes()) put(column(a.name()), a.value());
    size_t position = 0;
    for (pugi::xml_node field : record.children()) {
      if (field.type() != pugi::node_element) continue;
      ++position;
      std::string name(LocalName(field));
      if (rtl::SameText(name, tags.Row)) {
        pugi::xml_attribute a = field.attribute("name");
        if (!a) a = field.attribute("NAME");
        name = a ? a.value() : rtl::Format("Field%zu", position);
      }
      put(column(name), field.text().get());
    }
    CheckRow(row, limits);
    cells += row.size();
    CheckCellCount(cells, limits);
    sheet.Rows.push_back(std::move(row));
    CheckRowCount(sheet.Rows.size(), limits);
  }
  return sheet;
}

}  // namespace vistrel::sheets
