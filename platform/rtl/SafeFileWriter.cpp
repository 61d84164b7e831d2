#include "platform/rtl/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::rtl {
namespace {

[[noreturn]] void FailCreate(const std::string& fileName, int err) {
  throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(err));
}

std::string ResolveLink(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::is_symlink(fileName, ec)) {
    const auto target = std::filesystem::weakly_canonical(fileName, ec);
    if (!ec) return target.string();
  }
  return fileName;
}

}  // namespace

TSafeFileWriter::TSafeFileWriter(const std::string& fileName) : FFileName(ResolveLink(fileName)) {
  std::string folder = ExtractFilePath(FFileName);
  const std::string base = ExtractFileName(FFileName);
  std::random_device seed;
  std::mt19937 random(seed());
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    FTempName = folder + "." + base + "." + Format("%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    // 0666 lets the umask decide, as for any new file of the user's.
    fd = ::open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    FTempName.clear();
    FailCreate(fileName, err);
  }
  struct stat st {};
  if (::stat(FFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  try {
    FStream = std::make_unique<TFileStream>(FTempName, fmOpenReadWrite);
  } catch (...) {
    ::unlink(FTempName.c_str());
    throw;
  }
}

TSafeFileWriter::~TSafeFileWriter() {
  FStream.reset();
  if (!FCommitted && !FTempName.empty()) ::unlink(FTempName.c_str());
}

TStream& TSafeFileWriter::Stream() { return *FStream; }

void TSafeFileWriter::Commit() {
  FStream.reset();
  const int fd = ::open(FTempName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fdatasync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    FailCreate(FFileName, err);
  }
  ::close(fd);
  if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) FailCreate(FFileName, errno);
  FCommitted = true;
}

}  // namespace vistrel::rtl
