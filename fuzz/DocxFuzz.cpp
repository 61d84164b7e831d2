// Word documents' first table: our zip reader and pugixml over word/document.xml.
#include "fuzz/AnswerFeedback.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/SheetXml.h"
#include "platform/sheets/ZipArchive.h"

namespace {

using namespace vistrel;

const std::vector<std::string> kParts = {"word/document.xml"};

// A whole archive, or the document's part alone (SheetFuzzing.h), which keeps the fuzzer in the XML.
void read(const uint8_t* data, size_t size) {
  try {
    const std::string bytes = fuzz::IsZip(data, size) ? std::string(fuzz::AsText(data, size))
                                                      : fuzz::ZipOfParts(fuzz::AsText(data, size), kParts);
    fuzz::CountedRead([&] { return sheets::ReadDocxTable(bytes, fuzz::SheetFuzzLimits()); });
  } catch (const EVistrelError&) {
  }
}

// The seed sheet as a document's table, written by our zip writer, with a row and a cell in
// content controls, a symbol and a non-breaking hyphen; as an archive and as its part.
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
  body +=
      "<w:sdt><w:sdtContent><w:tr><w:customXml w:element=\"c\"><w:tc><w:p><w:r><w:t>a</w:t><w:noBreakHyphen/>"
      "<w:sym w:font=\"Symbol\" w:char=\"F0B7\"/></w:r></w:p></w:tc></w:customXml></w:tr></w:sdtContent></w:sdt>";
  body += "</w:tbl></w:body></w:document>";
  sheets::TZipWriter zip;
  zip.Add("word/document.xml", body);
  const std::string archive = zip.Finish();
  return {archive, fuzz::PartsOfZip(archive, kParts)};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
