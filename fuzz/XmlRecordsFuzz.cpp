// Records in XML of other programs, with the wizard's tags.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/XmlTable.h"

namespace {

using namespace vistrel;

// Input the reader refuses with an EVistrelError is an ordinary end here; an exception of another
// kind gets out.
void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadXmlTable(fuzz::AsText(data, size), {}, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// One record with an attribute and a named and an unnamed ROW, then an empty record.
std::vector<std::string> seeds() {
  return {"<?xml version=\"1.0\"?><RECORDS><RECORD CITY=\"Łódź\"><COMPANY>A &amp; B</COMPANY>"
          "<ROW name=\"NAME\">Zoë</ROW><ROW>x</ROW></RECORD><RECORD/></RECORDS>"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
