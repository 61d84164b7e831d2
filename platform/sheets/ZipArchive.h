// Zip archives in memory over libzip: reading entries inflated within a bound whatever their
// headers claim, and writing an archive entry by entry.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace vistrel::sheets {

class TZipReader {
 public:
  // Borrows bytes for its life. ESheetError "The file is not a zip archive or is damaged", or
  // "The archive has more than %zu entries".
  TZipReader(std::string_view bytes, const TSheetLimits& limits);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  bool Has(const std::string& name) const;
  // The entry inflated; nullopt when there is none. ESheetError "The entry \"%s\" inflates past
  // %zu bytes", or "The entry \"%s\" is damaged" (a bad stream or checksum).
  std::optional<std::string> Read(const std::string& name) const;
  // The first stored name, in archive order.
  std::string FirstName() const;

 private:
  zip_t* FZip = nullptr;
  TSheetLimits FLimits;
};

class TZipWriter {
 public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Entries keep the order they are added in; stored ones are not compressed.
  void Add(const std::string& name, std::string bytes, bool stored = false);
  // The archive's bytes; the writer is done then.
  std::string Finish();

 private:
  zip_source_t* FSource = nullptr;
  zip_t* FZip = nullptr;
  std::deque<std::string> FData;  // each entry's bytes, alive until Finish
};

}  // namespace vistrel::sheets
