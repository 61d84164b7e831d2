// The zipped XML of Excel, OpenDocument and Word, and Excel 97-2003 (freexl): read and written.
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/Ods.h"
#include "platform/sheets/Xlsx.h"
#include "platform/sheets/reader/ReaderModule.h"

namespace vistrel::sheets {
namespace {

TSheet read(const TSheetJob& job, const std::string& bytes) {
  if (job.Format == "excel")
    return IsCompoundFile(bytes) ? ReadXlsFile(job.FileName, job.Limits) : ReadXlsx(bytes, job.Limits);
  if (job.Format == "word") return ReadDocxTable(bytes, job.Limits);
  return ReadOds(bytes, job.Limits);
}

void write(const TSheetJob& job) {
  if (job.Format == "xlsx") {
    CheckXlsxCells(job.Sheet, job.Limits);
    WriteXlsxFile(job.Sheet, job.TableName, job.FileName,
                  job.Styled ? std::optional<TXlsxStyle>(TXlsxStyle{job.OddRows, job.EvenRows, job.Header})
                             : std::nullopt);
    return;
  }
  const std::string bytes = WriteOds(job.Sheet, job.TableName, job.Limits);
  if (bytes.size() > job.Limits.MaxFileBytes)
    throw ESheetError(
        rtl::Format("The file would be larger than the %zu bytes the program reads", job.Limits.MaxFileBytes));
  WriteFileBytes(job.FileName, bytes);
}

}  // namespace
}  // namespace vistrel::sheets

extern "C" const vistrel::sheets::TReaderModule VISTREL_READER_ENTRY(office){vistrel::sheets::read, nullptr,
                                                                            vistrel::sheets::write};
