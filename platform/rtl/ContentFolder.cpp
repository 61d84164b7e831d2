/*
 * Finds the content folder from an environment setting or, failing that, by probing fixed places
 * around the running executable.
 */
#include "platform/rtl/ContentFolder.h"

#include <cstdlib>
#include <filesystem>

#include "platform/rtl/SysUtils.h"

namespace vistrel::rtl {

namespace fs = std::filesystem;

std::string ContentFolderFor(const std::string& dataDir, const std::string& executableFolder) {
  if (!dataDir.empty()) return IncludeTrailingPathDelimiter(dataDir);
  // Without the stripping, parent_path() of "/usr/bin/" would be "/usr/bin" rather than "/usr",
  // and the candidates would sit one level too low.
  const fs::path exe(ExcludeTrailingPathDelimiters(executableFolder));
  std::error_code ec;
  // The first existing directory wins; with ec, one that cannot be examined counts as absent
  // instead of throwing.
  for (const fs::path& candidate :
       {exe.parent_path() / "share" / "vistrel", exe / "resources", exe.parent_path() / "resources"})
    if (fs::is_directory(candidate, ec))
      return IncludeTrailingPathDelimiter(candidate.lexically_normal().string());
  return IncludeTrailingPathDelimiter(executableFolder);
}

std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string ProgramContentFolder() {
  const char* data = std::getenv("VISTREL_DATA_DIR");
  return ContentFolderFor(data ? std::string(data) : std::string(), ExecutableFolder());
}

}  // namespace vistrel::rtl
