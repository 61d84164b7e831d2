#include "platform/sheets/reader/ReaderJobs.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/Dbf.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/HtmlTable.h"
#include "platform/sheets/Mdb.h"
#include "platform/sheets/Odbc.h"
#include "platform/sheets/Ods.h"
#include "platform/sheets/Paradox.h"
#include "platform/sheets/Pst.h"
#include "platform/sheets/Sav.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/WordDoc.h"
#include "platform/sheets/Wps.h"
#include "platform/sheets/Xlsx.h"

namespace vistrel::sheets {
namespace {

std::string fileBytes(const TSheetJob& job) {
  std::string bytes = ReadFileBytes(job.FileName, job.Limits);
  if (bytes.empty()) throw ESheetError("The file is empty");
  return bytes;
}

// A compound file (Word 97-2003, Excel 97-2003) begins so, whatever the name says.
bool isCompoundFile(const std::string& bytes) { return bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0; }

TSheet read(const TSheetJob& job) {
  const TSheetLimits& limits = job.Limits;
  if (job.Format == "odbc") {
    std::string table = job.TableName;
    if (table.empty()) {
      const std::vector<std::string> tables = OdbcTableNames(job.FileName);
      if (!tables.empty()) table = tables.front();
    }
    return ReadOdbcTable(job.FileName, table, limits);
  }
  const std::string bytes = fileBytes(job);
  if (job.Format == "paradox") return ReadParadoxFile(job.FileName, limits);
  if (job.Format == "dbase") return ReadDbfFile(job.FileName, limits);
  if (job.Format == "html") return ReadNamedHtmlTable(bytes, job.TableName, limits);
  if (job.Format == "wps") return ReadWpsSheet(bytes, limits);
  if (job.Format == "access") return ReadMdbTable(bytes, job.TableName, limits);
  if (job.Format == "word") return isCompoundFile(bytes) ? ReadWordDocTable(bytes, limits) : ReadDocxTable(bytes, limits);
  if (job.Format == "spss") return ReadSav(bytes, limits);
  if (job.Format == "outlook") return ReadPstContacts(job.FileName, limits);
  if (job.Format == "excel") return isCompoundFile(bytes) ? ReadXlsFile(job.FileName, limits) : ReadXlsx(bytes, limits);
  if (job.Format == "ods") return ReadOds(bytes, limits);
  throw ESheetError(rtl::Format("The format \"%s\" is not known", job.Format.c_str()));
}

std::vector<std::string> tableNames(const TSheetJob& job) {
  if (job.Format == "html") return HtmlTableNames(fileBytes(job), job.Limits);
  if (job.Format == "access") return MdbTableNames(fileBytes(job), job.Limits);
  if (job.Format == "odbc") return OdbcTableNames(job.FileName);
  return {};
}

void write(const TSheetJob& job) {
  if (job.Format == "xlsx") {
    CheckXlsxCells(job.Sheet, job.Limits);
    WriteXlsxFile(job.Sheet, job.TableName, job.FileName,
                  job.Styled ? std::optional<TXlsxStyle>(TXlsxStyle{job.OddRows, job.EvenRows, job.Header})
                             : std::nullopt);
    return;
  }
  if (job.Format == "ods") {
    const std::string bytes = WriteOds(job.Sheet, job.TableName, job.Limits);
    if (bytes.size() > job.Limits.MaxFileBytes)
      throw ESheetError(
          rtl::Format("The file would be larger than the %zu bytes the program reads", job.Limits.MaxFileBytes));
    WriteFileBytes(job.FileName, bytes);
    return;
  }
  throw ESheetError(rtl::Format("The format \"%s\" is not known", job.Format.c_str()));
}

}  // namespace

std::string AnswerSheetJob(std::string_view request) {
  try {
    const TSheetJob job = DecodeSheetJob(request);
    switch (job.Kind) {
      case TSheetJobKind::jkRead: return EncodeSheetAnswer(read(job));
      case TSheetJobKind::jkTables: return EncodeNamesAnswer(tableNames(job));
      case TSheetJobKind::jkWrite: write(job); return EncodeDoneAnswer();
    }
    throw ESheetError("The request is damaged");
  } catch (const rtl::EFCreateError& e) {
    return EncodeCreateErrorAnswer(e.what());
  } catch (const EVistrelError& e) {
    return EncodeErrorAnswer(e.what());
  }
}

}  // namespace vistrel::sheets
