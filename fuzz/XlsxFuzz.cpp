// Excel workbooks (XLSX) of other programs: the zip, the workbook, its relations, the shared
// texts and the first worksheet. The parts form (SheetFuzzing.h) mutates the XML itself.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Xlsx.h"

namespace {

using namespace vistrel;

const std::vector<std::string> kParts = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                         "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};

void read(const uint8_t* data, size_t size) {
  try {
    const std::string bytes = fuzz::IsZip(data, size) ? std::string(fuzz::AsText(data, size))
                                                      : fuzz::ZipOfParts(fuzz::AsText(data, size), kParts);
    (void)sheets::ReadXlsx(bytes, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() {
  const std::string ours = sheets::WriteXlsx(fuzz::SeedSheet(), "data");
  std::vector<std::string> all = {ours, fuzz::PartsOfZip(ours, kParts)};
  // LibreOffice's workbook, and one whose first sheet is the second part with inline, boolean,
  // number and escaped cells.
  if (const std::string office = fuzz::SourceFile("tests/data/contacts/libreoffice.xlsx"); !office.empty())
    all.push_back(fuzz::PartsOfZip(office, kParts));
  const std::string end(fuzz::kPartEnd);
  all.push_back(
      "<workbook><sheets><sheet name=\"b\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/>"
      "</sheets></workbook>" + end +
      "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
      "Target=\"/xl/worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"x/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>" + end +
      "<sst><si><t>COMPANY</t></si><si><r><t>Ł</t></r><r><t>_x0041_</t></r></si></sst>" + end + "<worksheet/>" + end +
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>x</t></is>"
      "</c></row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>1</v></c><c r=\"B3\"><v>2.5</v>"
      "</c><c t=\"str\"><v>_x000D_</v></c></row></sheetData></worksheet>");
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
