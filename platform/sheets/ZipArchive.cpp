/*
 * Wraps libzip for archives held in memory. A reader opens the caller's bytes in place and
 * inflates an entry in blocks, stopping once it would pass the bound. A writer collects entries
 * through Add and produces nothing until Finish, which closes the archive into FSource and copies
 * the result out; Finish comes last, since it gives up FZip. libzip takes over a source only when
 * the call that receives it succeeds, which decides who frees it after a failure.
 */
#include "platform/sheets/ZipArchive.h"

#include <zip.h>

#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {
namespace {

[[noreturn]] void damaged() { throw ESheetError("The file is not a zip archive or is damaged"); }
[[noreturn]] void writeFailed(zip_t* z) {
  throw ESheetError(rtl::Format("The archive cannot be written: %s", z ? zip_strerror(z) : "out of memory"));
}

}  // namespace

TZipReader::TZipReader(std::string_view bytes, const TSheetLimits& limits) : FLimits(limits) {
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  // libzip reads no bytes at all as an empty archive; an empty file is none.
  if (bytes.size() < 22) damaged();
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes, which stay the caller's and are read in place.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    damaged();
  }
  // ZIP_CHECKCONS: a central directory that disagrees with the entries is damage, not a guess.
  FZip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!FZip) {
    zip_source_free(source);
    damaged();
  }
  const zip_int64_t count = zip_get_num_entries(FZip, 0);
  // A constructor that throws gets no destructor call, so the archive is discarded here by hand.
  if (count < 0 || static_cast<size_t>(count) > limits.MaxEntries) {
    zip_discard(FZip);
    FZip = nullptr;
    if (count < 0) damaged();
    throw ESheetError(rtl::Format("The archive has more than %zu entries", limits.MaxEntries));
  }
}

TZipReader::~TZipReader() {
  if (FZip) zip_discard(FZip);
}

bool TZipReader::Has(const std::string& name) const { return zip_name_locate(FZip, name.c_str(), 0) >= 0; }

std::string TZipReader::FirstName() const {
  if (zip_get_num_entries(FZip, 0) <= 0) return {};
  const char* name = zip_get_name(FZip, 0, 0);
  return name ? name : "";
}

std::optional<std::string> TZipReader::Read(const std::string& name) const {
  const zip_int64_t index = zip_name_locate(FZip, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw ESheetError(rtl::Format("The entry \"%s\" is damaged", name.c_str()));
  std::string out;
  char buffer[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      zip_fclose(file);
      throw ESheetError(rtl::Format("The entry \"%s\" is damaged", name.c_str()));
    }
    if (got == 0) break;
    // The bound holds for what inflates, not for what the header says it will.
    if (out.size() + static_cast<size_t>(got) > FLimits.MaxEntryBytes) {
      zip_fclose(file);
      throw ESheetError(rtl::Format("The entry \"%s\" inflates past %zu bytes", name.c_str(), FLimits.MaxEntryBytes));
    }
    out.append(buffer, static_cast<size_t>(got));
  }
  if (zip_fclose(file) != 0) throw ESheetError(rtl::Format("The entry \"%s\" is damaged", name.c_str()));
  return out;
}

TZipWriter::TZipWriter() {
  zip_error_t error;
  zip_error_init(&error);
  FSource = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (FSource) {
    // The extra reference keeps the buffer alive when zip_close releases the archive's own, so
    // Finish can read it.
    zip_source_keep(FSource);
    FZip = zip_open_from_source(FSource, ZIP_TRUNCATE, &error);
  }
  zip_error_fini(&error);
  if (!FZip) {
    if (FSource) zip_source_free(FSource);
    FSource = nullptr;
    writeFailed(nullptr);
  }
}

TZipWriter::~TZipWriter() {
  if (FZip) zip_discard(FZip);
  if (FSource) zip_source_free(FSource);
}

void TZipWriter::Add(const std::string& name, std::string bytes, bool stored) {
  // libzip keeps only a pointer and reads the data at zip_close. A deque does not move its
  // elements on push_back, which a vector could.
  FData.push_back(std::move(bytes));
  const std::string& data = FData.back();
  zip_source_t* entry = zip_source_buffer(FZip, data.data(), data.size(), 0);
  if (!entry) writeFailed(FZip);
  // With ZIP_FL_OVERWRITE a name added twice replaces the earlier entry.
  const zip_int64_t index = zip_file_add(FZip, name.c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(entry);
    writeFailed(FZip);
  }
  if (zip_set_file_compression(FZip, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
    writeFailed(FZip);
}

std::string TZipWriter::Finish() {
  // On failure the archive stays open and FZip stays set, so the destructor discards it. On
  // success it is freed, and FZip must be cleared to prevent a second release.
  if (zip_close(FZip) != 0) writeFailed(FZip);
  FZip = nullptr;
  // Only now may the entries' bytes go: zip_close has just read them.
  FData.clear();
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(FSource, &st) != 0 || zip_source_open(FSource) != 0) writeFailed(nullptr);
  out.resize(static_cast<size_t>(st.size));
  const zip_int64_t got = zip_source_read(FSource, out.data(), out.size());
  zip_source_close(FSource);
  // A short read counts as failure, so a cut-off archive is not returned.
  if (got < 0 || static_cast<size_t>(got) != out.size()) writeFailed(nullptr);
  return out;
}

}  // namespace vistrel::sheets
