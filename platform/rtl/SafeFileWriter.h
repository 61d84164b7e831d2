// Saving a file so that a failure leaves the old one as it was: the bytes go into a new file beside
// the target, which replaces the target only when everything has been written.
#pragma once

#include <memory>
#include <string>

namespace vistrel::rtl {

class TStream;
class TFileStream;

class TSafeFileWriter {
 public:
  // Creates the temporary file in the target's folder; EFCreateError "Cannot create file \"%s\".
  // <reason>" with the target's name when that fails. A symbolic link is followed, so the file it
  // points to is replaced, not the link.
  explicit TSafeFileWriter(const std::string& fileName);
  // Removes the temporary file unless Commit succeeded.
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  // The temporary file, positioned at 0; valid until Commit or ReleaseStream.
  TStream& Stream();
  // Closes the temporary file, left empty, for a writer that opens it by its name (TempFileName);
  // Commit then renames it as it stands.
  void ReleaseStream();
  const std::string& TempFileName() const { return FTempName; }
  // Flushes the data to disk and renames the temporary file over the target (an existing target
  // keeps its permission bits), then syncs the folder and removes what earlier saves of the target
  // that were cut off left beside it. EFCreateError on failure; the target is then untouched.
  void Commit();

 private:
  std::string FFileName;
  std::string FTempName;
  std::unique_ptr<TFileStream> FStream;
  bool FCommitted = false;
};

}  // namespace vistrel::rtl
