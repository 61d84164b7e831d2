// The template folders chosen before ("templates.ini"): read, updated by a choice, written and read
// again, which must give back exactly what was written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/files/RecentFolders.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/PaperFuzzing.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".ini");
  std::vector<std::string> lines = app::LoadRecentFolders(file, "/root");
  // Folders "exist" by their length, so that the update drops some.
  lines = app::UpdateRecentFolders(lines, lines.empty() ? "/chosen" : lines.back() + "x",
                                   [](const std::string& folder) { return folder.size() % 3 != 0; });
  app::SaveRecentFolders(file, lines);
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") == std::string::npos) kept.push_back(line);
  if (app::LoadRecentFolders(file, "/other") != kept) std::abort();
  std::remove(file.c_str());
}

std::vector<std::string> seeds() {
  const std::string file = fuzz::WriteScratchFile(nullptr, 0, ".ini");
  app::SaveRecentFolders(file, {"/home/anna/Vistrel templates", "/media/cards/Ünïcode", "/tmp/a"});
  std::vector<std::string> out{fuzz::FileBytes(file), "/a\r\n\r\n/b", std::string("/a\0/b", 5)};
  std::remove(file.c_str());
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
