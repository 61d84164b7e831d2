// The paper information a design carries in its "Document" element: the current format's names,
// "Show Bleed" and a copy of the format's record, written when the design is saved and read when
// it is opened, where a format the database lacks is added to it (once, and only when it keeps
// the format rules).
#pragma once

#include <string>

#include "platform/xml/NativeXml.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {

// What the main window writes besides the current record.
struct TPaperSelection {
  bool ShowBleeds = false;
  std::string PaperVendor;
  std::string PaperModel;
};

// Appends the elements to node in their order; the record's null fields that may be left out
// are. Texts are written as UTF-8.
void SavePaperInfo(xml::TXmlNode& node, const TPaperSelection& selection, const db::TTable& data2);

struct TPaperInfoRead {
  std::string ShowBleeds;  // "TAK" or "NIE"
  std::string PaperVendor;
  std::string PaperModel;
  std::string Name;  // the layout name, for CurrentPaperPrint
  bool Inserted = false;
  // Why the design's format was not added (it breaks a format rule); empty otherwise.
  std::string Refused;
};

// Reads the elements (texts that are not UTF-8, from older files, are read as Windows-1252); when
// the design's layout is missing from "data2", adds it with its "datavend" and "dataname" rows
// as needed, in one transaction. Leaves "data2" unnarrowed.
TPaperInfoRead LoadPaperInfo(const xml::TXmlNode& node, Tdatamod& data);

// A text of a design: itself when it is UTF-8, else its bytes as Windows-1252.
std::string DesignText(const std::string& bytes);

}  // namespace vistrel::printing
