// vCard files of other programs, read into the contact fields.
#include "app/contacts/ContactsExchange.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/VCard.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace vistrel;

// What a card reads, our export writes, and what that writes reads back the same.
void read(const uint8_t* data, size_t size) {
  // The same field list serves reading and writing, so that the columns of both sheets line up.
  const auto& fields = app::ContactVCardFields();
  sheets::TSheet sheet;
  try {
    sheet = sheets::ReadVCards(fuzz::AsText(data, size), fields, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
    return;
  }
  // Cleaning comes before the cards are copied, so the comparison is with the cleaned values.
  sheets::CleanSheet(sheet, fuzz::SheetFuzzLimits());
  // Row 0 is the heading, which the writer is not given; the + 1 relies on the reader returning
  // that row even without cards.
  std::vector<sheets::TSheetRow> cards(sheet.Rows.begin() + 1, sheet.Rows.end());
  for (sheets::TVCardVersion version : {sheets::TVCardVersion::vc30, sheets::TVCardVersion::vc40}) {
    const std::string written = sheets::WriteVCards(cards, fields, version);
    sheets::TSheet again;
    try {
      again = sheets::ReadVCards(written, fields, fuzz::SheetFuzzLimits());
    } catch (const EVistrelError& e) {
      // The second reading has the same limits as the first. Any other message aborts.
      if (std::string_view(e.what()).find("longer than") != std::string_view::npos) continue;  // folding adds bytes
      std::fprintf(stderr, "our vCards do not read back: %s\n", e.what());
      std::abort();
    }
    const std::vector<sheets::TSheetRow> back(again.Rows.begin() + 1, again.Rows.end());
    // Whole rows are compared, so a lost or added card counts as a change too.
    if (back != cards) {
      std::fprintf(stderr, "our vCards read back changed\n");
      std::abort();
    }
  }
}

std::vector<std::string> seeds() {
  const auto& fields = app::ContactVCardFields();
  std::vector<sheets::TSheetRow> rows(2, sheets::TSheetRow(fields.size()));
  // The text after the column name is 15 + 60 = 75 bytes in UTF-8, so with the name the line
  // passes the 75 at which vCard lines fold.
  for (size_t f = 0; f < fields.size(); ++f) rows[0][f] = fields[f].Column + " Łódź; \"x\", " + std::string(60, 'y');
  rows[1][0] = "two\nlines";
  // The last seed breaks its quoted-printable note with a soft line end between the bytes of Ł and
  // ó.
  return {sheets::WriteVCards(rows, fields, sheets::TVCardVersion::vc30),
          sheets::WriteVCards(rows, fields, sheets::TVCardVersion::vc40),
          "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Nowak;Anna\r\nTEL;WORK;VOICE:1\r\n"
          "NOTE;ENCODING=QUOTED-PRINTABLE:=C5=81=\r\n=C3=B3\r\nEND:VCARD\r\n"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
