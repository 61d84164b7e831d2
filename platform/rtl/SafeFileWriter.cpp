/*
 * Writes a file by way of a temporary one in the same folder and renames it over the target on
 * Commit. The constructor picks an unused name, copies the target's mode and opens the stream; the
 * caller writes, then calls Commit, which syncs before it renames. FCommitted tells the destructor
 * whether the temporary file is still there to delete.
 */
#include "platform/rtl/SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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

// Falls back to the name as given when it is no link or cannot be resolved.
std::string ResolveLink(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::is_symlink(fileName, ec)) {
    const auto target = std::filesystem::weakly_canonical(fileName, ec);
    if (!ec) return target.string();
  }
  return fileName;
}

// The rename lives in the folder: without this a crash could bring the old file back.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot; the file itself is on the disk already
  ::close(fd);
}

bool IsTempNameOf(const std::string& name, const std::string& base) {
  // For base "a.txt" the stem ".a.txt." has 7 characters, so ".a.txt.0f3c9a" matches with its
  // length of 13 and six lowercase hex digits.
  const size_t stem = base.size() + 2;  // "." base "."
  if (name.size() != stem + 6 || name[0] != '.' || name.compare(1, base.size(), base) != 0 ||
      name[stem - 1] != '.')
    return false;
  for (size_t k = stem; k < name.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(name[k])) && (name[k] < 'a' || name[k] > 'f')) return false;
  }
  return true;
}

// Temporary files of earlier saves of the same file that never got to their rename.
void RemoveLeftovers(const std::string& folder, const std::string& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!IsTempNameOf(it->path().filename().string(), base)) continue;
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) ::unlink(it->path().c_str());
  }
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
    // A name already taken is worth another try; another error, such as a missing folder, would
    // only repeat.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    // errno is saved first, since later calls may change it.
    const int err = errno;
    FTempName.clear();
    FailCreate(fileName, err);
  }
  struct stat st {};
  // The rename puts a new inode in the target's place, so the mode has to be copied beforehand.
  if (::stat(FFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  // The destructor does not run when a constructor throws, so the temporary file is removed here.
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

void TSafeFileWriter::ReleaseStream() { FStream.reset(); }

void TSafeFileWriter::Commit() {
  FStream.reset();
  // The sync acts on the file, not the descriptor, so a fresh one also covers data written by name
  // after ReleaseStream.
  const int fd = ::open(FTempName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fdatasync(fd) != 0) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    FailCreate(FFileName, err);
  }
  ::close(fd);
  if (::rename(FTempName.c_str(), FFileName.c_str()) != 0) FailCreate(FFileName, errno);
  // From here the temporary name is gone, and the destructor must not unlink it.
  FCommitted = true;
  SyncFolder(ExtractFilePath(FFileName));
  RemoveLeftovers(ExtractFilePath(FFileName), ExtractFileName(FFileName));
}

}  // namespace vistrel::rtl
