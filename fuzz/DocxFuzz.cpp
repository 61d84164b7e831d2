// Word documents' first table: our zip reader and pugixml over word/document.xml.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/ZipArchive.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadDocxTable(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// The seed sheet as a document's table, written by our zip writer.
std::vector<std::string> seeds() {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:tbl>";
  for (const sheets::TSheetRow& row : fuzz::SeedSheet().Rows) {
    body += "<w:tr>";
    for (const std::string& cell : row)
      body += "<w:tc><w:tcPr><w:gridSpan w:val=\"1\"/></w:tcPr><w:p><w:r><w:t>" + sheets::XmlEscape(cell) +
              "</w:t><w:br/></w:r></w:p></w:tc>";
    body += "</w:tr>";
  }
  body += "</w:tbl></w:body></w:document>";
  sheets::TZipWriter zip;
  zip.Add("word/document.xml", body);
  return {zip.Finish()};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
