#include "platform/sheets/HtmlTable.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

struct TFreeDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TDocPtr = std::unique_ptr<xmlDoc, TFreeDoc>;

bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

TDocPtr parse(std::string_view bytes, const TSheetLimits& limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  // A page that says nothing of its letters is taken as UTF-8 when it is, else in Windows-1250.
  const char* encoding = nullptr;
  if (IsValidUtf8(bytes)) {
    encoding = "UTF-8";
  } else {
    const std::string head = rtl::LowerCase(std::string(bytes.substr(0, 4096)));
    if (head.find("charset") == std::string::npos && head.find("encoding") == std::string::npos)
      encoding = "windows-1250";
  }
  xmlDoc* doc = htmlReadMemory(
      bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)), nullptr, encoding,
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) throw ESheetError("The page holds no table");
  return TDocPtr(doc);
}

// Every element of a kind under root in document order, without recursion (pages nest deep).
template <typename F>
void walk(xmlNode* root, F&& visit) {
  xmlNode* n = root;
  while (n) {
    bool descend = visit(n);
    if (descend && n->children) {
      n = n->children;
      continue;
    }
    while (n && n != root && !n->next) n = n->parent;
    if (!n || n == root) break;
    n = n->next;
  }
}

std::vector<xmlNode*> tables(xmlDoc* doc) {
  std::vector<xmlNode*> found;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) return found;
  walk(root, [&](xmlNode* n) {
    if (isElement(n, "table")) found.push_back(n);
    return true;
  });
  return found;
}

// The text of a node with runs of white space as one blank, trimmed; line breaks kept.
std::string cellText(xmlNode* cell, size_t maxBytes) {
  std::string text;
  bool blank = false;
  walk(cell, [&](xmlNode* n) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      for (const xmlChar* c = n->content; c && *c; ++c) {
        const bool space = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r';
        if (space) {
          blank = !text.empty();
          continue;
        }
        if (blank && !text.empty() && text.back() != '\n') text += ' ';
        blank = false;
        text += static_cast<char>(*c);
        if (text.size() > maxBytes)
          throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", maxBytes));
      }
    } else if (isElement(n, "br")) {
      text += '\n';
      blank = false;
    }
    return !(n != cell && isElement(n, "table"));
  });
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string attribute(xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

}  // namespace

std::vector<std::string> HtmlTableNames(std::string_view bytes, const TSheetLimits& limits) {
  TDocPtr doc = parse(bytes, limits);
  std::vector<std::string> names;
  for (xmlNode* t : tables(doc.get())) {
    std::string name;
    for (xmlNode* c = t->children; c && name.empty(); c = c->next)
      if (isElement(c, "caption")) name = cellText(c, limits.MaxCellBytes);
    if (name.empty()) name = rtl::Trim(attribute(t, "id"));
    if (name.empty()) name = rtl::Format("Table %zu", names.size() + 1);
    names.push_back(name);
  }
  return names;
}

TSheet ReadHtmlTable(std::string_view bytes, size_t index, const TSheetLimits& limits) {
  TDocPtr doc = parse(bytes, limits);
  const std::vector<xmlNode*> all = tables(doc.get());
  if (index >= all.size()) throw ESheetError("The page holds no table");
  xmlNode* table = all[index];
  TSheetBuilder sheet(limits);
  walk(table, [&](xmlNode* n) {
    if (n != table && isElement(n, "table")) return false;  // its own rows belong to it
    if (!isElement(n, "tr")) return true;
    TSheetRow row;
    for (xmlNode* c = n->children; c; c = c->next) {
      if (!isElement(c, "td") && !isElement(c, "th")) continue;
      row.push_back(cellText(c, limits.MaxCellBytes));
      const long span = std::clamp<long>(std::atol(attribute(c, "colspan").c_str()), 1, 1000);
      for (long s = 1; s < span; ++s) {
        row.emplace_back();
        if (row.size() > limits.MaxColumns) break;
      }
      if (row.size() > limits.MaxColumns) break;
    }
    sheet.Add(std::move(row));
    return false;
  });
  return sheet.Take();
}

}  // namespace vistrel::sheets
