// vCard files of other programs, read into the contact fields.
#include "app/contacts/ContactsExchange.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/VCard.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadVCards(fuzz::AsText(data, size), app::ContactVCardFields(), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() {
  const auto& fields = app::ContactVCardFields();
  std::vector<sheets::TSheetRow> rows(2, sheets::TSheetRow(fields.size()));
  for (size_t f = 0; f < fields.size(); ++f) rows[0][f] = fields[f].Column + " Łódź; \"x\", " + std::string(60, 'y');
  rows[1][0] = "two\nlines";
  return {sheets::WriteVCards(rows, fields, sheets::TVCardVersion::vc30),
          sheets::WriteVCards(rows, fields, sheets::TVCardVersion::vc40),
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Nowak;Anna\r\nTEL;WORK;VOICE:1\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE:=C5=81=\r\n=C3=B3\r\nEND:VCARD\r\n"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
