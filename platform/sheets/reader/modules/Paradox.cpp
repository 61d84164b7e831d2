#include "platform/sheets/Paradox.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(paradox){
    [](const TSheetJob& job, const std::string&) { return ReadParadoxFile(job.FileName, job.Limits); }};
