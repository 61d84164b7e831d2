// Every family linked in, for a process that reads without the reader program.
#include "platform/sheets/reader/ReaderJobs.h"

#define VISTREL_DECLARE_ENTRY(family) extern "C" const vistrel::sheets::TReaderModule VISTREL_READER_ENTRY(family);
VISTREL_READER_FAMILIES(VISTREL_DECLARE_ENTRY)
#undef VISTREL_DECLARE_ENTRY

namespace vistrel::sheets {

std::string AnswerSheetJob(std::string_view request) {
  return AnswerSheetJob(request, [](std::string_view family) -> const TReaderModule& {
#define VISTREL_LINKED_ENTRY(name) \
  if (family == #name) return VISTREL_READER_ENTRY(name);
    VISTREL_READER_FAMILIES(VISTREL_LINKED_ENTRY)
#undef VISTREL_LINKED_ENTRY
    throw ESheetError("The request is damaged");
  });
}

}  // namespace vistrel::sheets
