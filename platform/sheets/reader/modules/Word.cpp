// Word 97-2003; a DOCX is the office family's.
#include "platform/sheets/WordDoc.h"
#include "platform/sheets/reader/ReaderModule.h"

using namespace vistrel::sheets;

extern "C" const TReaderModule VISTREL_READER_ENTRY(word){
    [](const TSheetJob& job, const std::string& bytes) { return ReadWordDocTable(bytes, job.Limits); }};
