// The paper information of a design: a "Document" element read into a fresh copy of a small
// paper database (which may gain the design's format), then written back.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/PaperFuzzing.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "printing/paper/PaperInfo.h"

namespace {

using namespace vistrel;

// Built once, on the first call, and then kept for the whole run. Callers write these bytes to a
// scratch file of their own, since reading a design may add a format and one input must not change
// what the next one starts from.
const std::string& paperBytes() {
  static const std::string bytes = [] {
    const std::string name = fuzz::ScratchPath("paperinfo-seed.ADB");
    fuzz::WritePaperDatabase(name);
    std::string b = fuzz::FileBytes(name);
    std::remove(name.c_str());
    return b;
  }();
  return bytes;
}

void read(const uint8_t* data, size_t size) {
  const std::string& paper = paperBytes();
  const std::string file =
      fuzz::WriteScratchFile(reinterpret_cast<const uint8_t*>(paper.data()), paper.size(), ".ADB");
  {
    // Lives in a block of its own, so that the database is let go before its file is removed.
    printing::Tdatamod base;
    try {
      base.Open(file);
      xml::TNativeXml design;
      design.LoadFromString(fuzz::AsText(data, size));
      (void)printing::LoadPaperInfo(*design.GetRoot(), base);
      // SavePaperInfo is handed the table itself, so the look-up comes first to put it on the
      // layout that is to be written, whatever row the design's reading left current.
      base.FindLayout("Standard", "Standard 90x50", "");
      xml::TNativeXml again("Document");
      printing::SavePaperInfo(*again.GetRoot(), {true, "Standard", "Standard 90x50"}, *base.dbf12);
      (void)again.SaveToString();
    } catch (const EVistrelError&) {
    }
  }
  std::remove(file.c_str());
}

std::vector<std::string> seeds() {
  const std::string& paper = paperBytes();
  const std::string file =
      fuzz::WriteScratchFile(reinterpret_cast<const uint8_t*>(paper.data()), paper.size(), ".ADB");
  std::vector<std::string> all;
  {
    printing::Tdatamod base;
    base.Open(file);
    printing::TPaperFormat f;
    // The apostrophe, the letters outside ASCII and the comma in the sheet name are characters
    // that quoting, encoding or splitting could get wrong on the way through the database and the
    // XML.
    f.Vendor = "O'Neil Karten";
    f.LocName = "Łódź 85x55";
    f.Name = "A4, 10";
    f.Paper = "A4";
    f.Units = "in";
    f.DocW = 85;
    f.DocH = 55;
    f.MLeft = 20 * printing::EmuPerMillimetre;
    f.NumAcross = 2;
    f.NumDown = 5;
    f.Cut = true;
    f.LayoutGroup = "Tent Cards";
    base.dbf12->Insert(f.Fields());
    // Finds the row just inserted, for SavePaperInfo to write from.
    base.FindLayout(f.Vendor, f.LocName, f.Name);
    xml::TNativeXml design("Document");
    printing::SavePaperInfo(*design.GetRoot(), {true, f.Vendor, f.LocName}, *base.dbf12);
    const std::string text = design.SaveToString();
    all.push_back(text);
    // An older design's Windows-1252 text.
    std::string old = text;
    // The name takes 7 bytes in UTF-8 (2 + 2 + 1 + 2) and is replaced by 4 single bytes. The
    // literal is split before the "d", which would otherwise be read as another hex digit of the
    // escape. The search ends because the replacement no longer matches.
    for (size_t at = old.find("Łódź"); at != std::string::npos; at = old.find("Łódź")) old.replace(at, 7, "\xA3\xF3" "d\x9F");
    all.push_back(old);
  }
  std::remove(file.c_str());
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
