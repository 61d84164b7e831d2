#include "platform/sheets/Sav.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(spss){
    [](const TSheetJob& job, const std::string& bytes) { return ReadSav(bytes, job.Limits); }};
