#include "printing/cmyk/CmykExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "printing/export/ExportImage.h"

namespace vistrel::printing {

std::string CmykToolProgram(bool tiff) { return tiff ? "tificc" : "jpgicc"; }

std::vector<std::string> CmykToolArguments(const TCmykToolOptions& o, const std::string& input,
                                           const std::string& output) {
  std::vector<std::string> args;
  if (o.BlackPoint) args.push_back("-b");
  if (o.EmbedProfile) args.push_back("-e");
  if (!o.Tiff) {
    args.push_back("-q");
    args.push_back(std::to_string(o.Quality));
  }
  args.insert(args.end(), {"-c", "0", "-t", std::to_string(o.Intent), "-i", o.RgbProfile, "-o", o.CmykProfile, input,
                           output});
  return args;
}

namespace {

// Each work folder holds this file: only folders that hold it, and are the user's own, are ours to
// remove; another program's cmyk-XXXXXX folder beside them is left alone.
constexpr const char* kWorkMarker = ".vistrel-cmyk-work";

std::string workParent(const std::string& parent) {
  std::string base = parent.empty() ? std::string("/tmp") : parent;
  if (base.back() != '/') base += '/';
  return base;
}

bool isOwnWorkFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  const std::string marker = folder + "/" + kWorkMarker;
  return ::lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

}  // namespace

std::string MakeCmykWorkFolder(const std::string& parent) {
  const std::string base = workParent(parent);
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::string pattern = base + "cmyk-XXXXXX";
  if (!mkdtemp(pattern.data())) throw rtl::EFCreateError("Cannot create folder \"" + base + "\"");
  const int marker = ::open((pattern + "/" + kWorkMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (marker < 0) {
    RemoveCmykWorkFolder(pattern);
    throw rtl::EFCreateError("Cannot create folder \"" + base + "\"");
  }
  ::close(marker);
  return pattern + "/";
}

void RemoveCmykWorkFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void RemoveStaleCmykWorkFolders(const std::string& parent) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(workParent(parent), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == 11 && name.rfind("cmyk-", 0) == 0 && isOwnWorkFolder(it->path().string()))
      RemoveCmykWorkFolder(it->path().string());
  }
}

void RenderCmykInputs(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& folder,
                      const std::vector<int32_t>& steps, const std::function<void(int32_t)>& progress) {
  size_t next = 0;
  auto advance = [&] {
    if (progress && next < steps.size()) progress(steps[next]);
    ++next;
  };
  advance();
  // Each picture is made band by band from the page, so neither is ever held whole.
  ExportPageToFile(renderDoc, page, dpi, folder + CmykTempJpeg);
  advance();
  ExportPageToFile(renderDoc, page, dpi, folder + CmykTempTiff);
  while (next < steps.size()) advance();
}

std::string CmykToolOutcome(const std::string& program, int32_t exitCode, bool crashed, const std::string& errorOutput,
                            bool targetWritten) {
  if (!crashed && exitCode == 0 && targetWritten) return {};
  std::string text = crashed ? program + " stopped unexpectedly." : rtl::Format("%s ended with exit code %d.",
                                                                                  program.c_str(), int(exitCode));
  if (!crashed && exitCode == 0) text = program + " wrote no file.";
  std::string detail = errorOutput;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  if (detail.size() > 2000) detail = detail.substr(0, 2000) + "...";
  if (!detail.empty()) text += "\n" + detail;
  return text;
}

}  // namespace vistrel::printing
