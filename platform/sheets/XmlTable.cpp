/*
 * Turns XML records into a table whose first row is the header. Each record's attributes and child
 * elements pass through put, at the position that column finds for their name; a new name extends
 * the header, so columns appear as records bring them. Rows end at their last given field and are
 * not padded to the header's width.
 */
#include "platform/sheets/XmlTable.h"

#include <map>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetXml.h"

namespace vistrel::sheets {

TSheet ReadXmlTable(std::string_view bytes, const TXmlTags& tags, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  std::vector<TSheetNote> notes;
  const std::string text = DecodeText(bytes, &notes);
  pugi::xml_document doc;
  ParseSheetXml(doc, text, limits, "XML");
  pugi::xml_node root = doc.document_element();
  if (!rtl::SameText(LocalName(root), tags.Records)) root = root.child(tags.Records.c_str());
  if (!root) throw ESheetError(rtl::Format("The XML document has no element \"%s\"", tags.Records.c_str()));
  TSheet sheet;
  sheet.Notes = std::move(notes);
  sheet.Rows.emplace_back();
  std::map<std::string, size_t> columnOf;
  TSheetBudget budget(limits);
  const auto column = [&](const std::string& name) {
    // The header's size before the insertion is the new column's index. The key is upper-cased, so
    // "Name" and "NAME" share a column, and the header keeps the spelling met first.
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
    std::vector<bool> given;
    // A field named twice in one record keeps its first value, noted.
    const auto put = [&](size_t c, std::string value) {
      if (row.size() <= c) row.resize(c + 1), given.resize(c + 1);
      if (given[c]) {
        // The record is not yet in Rows, so its number is the size plus one; with the header as
        // row 1, the first record is row 2.
        AddNote(sheet, sheet.Rows.size() + 1, c + 1,
                rtl::Format("The field %s is given twice; its second value was left out", sheet.Rows[0][c].c_str()), limits);
        return;
      }
      row[c] = std::move(value);
      given[c] = true;
    };
    // Attributes go first and therefore win over an element of the same name.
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
    budget.AddRow(row);
    sheet.Rows.push_back(std::move(row));
    CheckRowCount(sheet.Rows.size(), limits);
  }
  return sheet;
}

}  // namespace vistrel::sheets
