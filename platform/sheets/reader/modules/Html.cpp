#include "platform/sheets/HtmlTable.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(html){
    [](const TSheetJob& job, const std::string& bytes) { return ReadNamedHtmlTable(bytes, job.TableName, job.Limits); },
    [](const TSheetJob& job, const std::string& bytes) { return HtmlTableNames(bytes, job.Limits); }};
