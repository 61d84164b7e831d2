/*
 * Reads, updates and writes a short list of folder paths held as lines of text. The steps share no
 * state: the loaded lines pass with the chosen path through the update, and its result is saved. A
 * read that fails with EVistrelError gives a one-line list instead of an exception.
 */
#include "app/files/RecentFolders.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

constexpr int64_t kMaxRecentFileBytes = 1 << 20;
constexpr size_t kLastKeptIndex = 20;

}  // namespace

std::string RecentFoldersFile(const std::string& localFolder) {
  return rtl::IncludeTrailingPathDelimiter(localFolder) + "data/templates.ini";
}

std::vector<std::string> LoadRecentFolders(const std::string& fileName, const std::string& currentRoot) {
  struct stat st {};
  // The size is checked before the read, so an oversized file is turned away without loading it;
  // exactly 1048576 bytes still pass.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRecentFileBytes)
    return {currentRoot};
  rtl::TMemoryStream bytes;
  try {
    bytes.LoadFromFile(fileName);
  } catch (const EVistrelError&) {
    return {currentRoot};
  }
  // The explicit length keeps NUL bytes in the text, where the next check looks for them.
  const std::string text(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.GetSize()));
  if (text.find('\0') != std::string::npos) return {currentRoot};
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> UpdateRecentFolders(std::vector<std::string> lines, const std::string& path,
                                             const std::function<bool(const std::string&)>& folderExists) {
  bool present = false;
  for (size_t i = lines.size(); i-- > 0;) {
    if (lines[i] == path) present = true;
    if (i > kLastKeptIndex || !folderExists(lines[i])) lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
  }
  if (!present) lines.insert(lines.empty() ? lines.begin() : lines.begin() + 1, path);
  return lines;
}

void SaveRecentFolders(const std::string& fileName, const std::vector<std::string>& lines) {
  std::error_code ec;
  // An existing folder is no error, and the error_code form keeps a failure from throwing here.
  std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ec);
  std::string text;
  // A folder name holding a line break cannot be kept as one line: it is left out.
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") == std::string::npos) text += line + "\n";
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  writer.Commit();
}

}  // namespace vistrel::app
