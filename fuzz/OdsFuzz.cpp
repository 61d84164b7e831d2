// OpenDocument spreadsheets of other programs: the zip and the first table of content.xml. An
// input that is no zip is content.xml itself (SheetFuzzing.h), so the fuzzer mutates the XML.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Ods.h"

namespace {

using namespace vistrel;

const std::vector<std::string> kParts = {"content.xml"};

void read(const uint8_t* data, size_t size) {
  try {
    const std::string bytes = fuzz::IsZip(data, size) ? std::string(fuzz::AsText(data, size))
                                                      : fuzz::ZipOfParts(fuzz::AsText(data, size), kParts);
    (void)sheets::ReadOds(bytes, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() {
  const std::string ours = sheets::WriteOds(fuzz::SeedSheet(), "data");
  std::vector<std::string> all = {ours, fuzz::PartsOfZip(ours, kParts)};
  if (const std::string office = fuzz::SourceFile("tests/data/contacts/libreoffice.ods"); !office.empty())
    all.push_back(fuzz::PartsOfZip(office, kParts));
  // Repeats, groups, header rows, covered cells and the marks inside a paragraph.
  all.push_back(
      "<office:document-content><office:body><office:spreadsheet><table:table><table:table-header-rows>"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"3\"><text:p>a<text:s text:c=\"2\"/>b"
      "<text:tab/><text:line-break/><text:span>c</text:span></text:p><text:p>d</text:p></table:table-cell>"
      "</table:table-row></table:table-header-rows><table:table-row-group><table:table-row "
      "table:number-rows-repeated=\"4\"><table:covered-table-cell/><table:table-cell office:value=\"12\"/>"
      "</table:table-row></table:table-row-group><table:table-row table:number-rows-repeated=\"1048000\">"
      "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row></table:table>"
      "</office:spreadsheet></office:body></office:document-content>");
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
