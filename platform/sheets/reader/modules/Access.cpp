#include "platform/sheets/Mdb.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(access){
    [](const TSheetJob& job, const std::string& bytes) { return ReadMdbTable(bytes, job.TableName, job.Limits); },
    [](const TSheetJob& job, const std::string& bytes) { return MdbTableNames(bytes, job.Limits); }};
