// The user's settings file: every entry read, the clamps, and the settings given to a document,
// which must stay within the ranges the document can render with.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings/UserSettings.h"
#include "docengine/document/dtpDocument.h"
#include "fuzz/FuzzTarget.h"
#include "platform/ini/IniFiles.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;

// One profile folder for the process, inside its scratch folder (the name stays reachable until exit).
const std::string& profileFolder() {
  static const std::string* folder = [] {
    const std::string path = fuzz::ScratchPath("settings");
    std::filesystem::create_directories(path);
    return new std::string(path + "/");
  }();
  return *folder;
}

void read(const uint8_t* data, size_t size) {
  {
    rtl::TFileStream file(profileFolder() + app::kSettingsFileName, rtl::fmCreate);
    file.WriteBuffer(data, static_cast<int64_t>(size));
  }
  static TdtpDocument document;
  app::TAppState state;
  state.LocalFolder = profileFolder();
  app::TUserSettings settings(state);
  settings.LoadSettings({}, &document);
  const float dpi = document.GetRenderDPI();
  const float grid = document.GetDefaultGridSize();
  if (!(dpi >= 69.9f && dpi <= 300.1f) || !(grid >= 1.0f && grid <= 15.0f)) std::abort();
}

std::vector<std::string> seeds() {
  ini::TMemIniFile ini;
  ini.WriteInteger("Render", "PrintQuality", 2);
  ini.WriteFloat("Render", "RenderDPI", 600);
  ini.WriteInteger("Selection", "MultiSelectMethod", 7);
  ini.WriteString("View", "Themes", "Office 2007");
  ini.WriteInteger("View", "Saturation", -120);
  ini.WriteBool("View", "ShowGrid", true);
  ini.WriteFloat("View", "GridSize", 1e-30);
  ini.WriteString("Paper", "Vendor", "Avery \"x\"");
  ini.WriteString("Folders", "KatalogExport", "/home/a/Documents");
  return {ini.GetText(), "[Render]\nRenderDPI=nan\nPerformance=-2147483648\n[View]\nGridSize=inf\n"};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
