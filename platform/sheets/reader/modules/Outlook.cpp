#include "platform/sheets/Pst.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(outlook){
    [](const TSheetJob& job, const std::string&) { return ReadPstContacts(job.FileName, job.Limits); }};
