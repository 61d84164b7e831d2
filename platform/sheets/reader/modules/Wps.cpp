#include "platform/sheets/Wps.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(wps){
    [](const TSheetJob& job, const std::string& bytes) { return ReadWpsSheet(bytes, job.Limits); }};
