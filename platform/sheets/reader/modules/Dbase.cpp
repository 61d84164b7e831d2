#include "platform/sheets/Dbf.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(dbase){
    [](const TSheetJob& job, const std::string&) { return ReadDbfFile(job.FileName, job.Limits); }};
