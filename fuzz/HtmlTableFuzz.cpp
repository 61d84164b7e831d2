// HTML pages of other programs: libxml2's HTML parser, the table names and the chosen table.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/HtmlTable.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    const std::string_view page = fuzz::AsText(data, size);
    const std::vector<std::string> names = sheets::HtmlTableNames(page, fuzz::SheetFuzzLimits());
    (void)sheets::ReadHtmlTable(page, names.size() > 1 ? 1 : 0, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// The seed sheet as a page, with a caption, a span, a nested table and a page in Windows-1250.
std::vector<std::string> seeds() {
  std::string page = "<html><body><table id=a><tr><td>x</td></tr></table><table><caption>Kontakty</caption>";
  for (const sheets::TSheetRow& row : fuzz::SeedSheet().Rows) {
    page += "<tr>";
    for (const std::string& cell : row) page += "<td colspan=1>" + cell + "<br></td>";
    page += "</tr>";
  }
  page += "<tr><td colspan=3><table><tr><th>in</th></tr></table></td></tr></table></body></html>";
  return {page, "<table><tr><td>\xA3\xF3\x64\x9F</td></tr></table>"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
