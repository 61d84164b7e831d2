#include "platform/sheets/Odbc.h"
#include "platform/sheets/reader/ReaderModule.h"

namespace vistrel::sheets {
namespace {

// No table chosen: the data source's first.
TSheet read(const TSheetJob& job, const std::string&) {
  std::string table = job.TableName;
  if (table.empty()) {
    const std::vector<std::string> tables = OdbcTableNames(job.FileName);
    if (!tables.empty()) table = tables.front();
  }
  return ReadOdbcTable(job.FileName, table, job.Limits);
}

std::vector<std::string> tableNames(const TSheetJob& job, const std::string&) { return OdbcTableNames(job.FileName); }

}  // namespace
}  // namespace vistrel::sheets

extern "C" const vistrel::sheets::TReaderModule VISTREL_READER_ENTRY(odbc){vistrel::sheets::read,
                                                                          vistrel::sheets::tableNames};
