// Settings and history files: the INI reader with its damage checks, every read of what it found,
// and the text written back.
#include <cstdio>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/ini/IniFiles.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".ini");
  ini::TMemIniFile ini(file);
  for (const std::string& section : ini.ReadSections()) {
    for (const std::string& key : ini.ReadSection(section)) {
      (void)ini.ReadInteger(section, key, 0);
      (void)ini.ReadFloat(section, key, 0);
      (void)ini.ReadBool(section, key, false);
    }
    (void)ini.ReadSectionValues(section);
  }
  ini.WriteString(" ", "1", "x");
  (void)ini.GetText();
  std::remove(file.c_str());
}

std::vector<std::string> seeds() {
  ini::TMemIniFile ini;
  ini.WriteString(" ", "1", "/home/a/card.vsl");
  ini.WriteString(" ", "2", "d:\\cards\\b.vsl");
  ini.WriteInteger("Options", "Unit", 2);
  ini.WriteFloat("Options", "Bleed", 2.5);
  ini.WriteBool("Folders", "Fresh", true);
  return {ini.GetText(), "\xEF\xBB\xBF[Language]\nName=Polski\nId=1045\n", "; only a comment\n[\n=\n"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
