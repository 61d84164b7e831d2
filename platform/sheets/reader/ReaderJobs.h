// What the reader program does with a job: the readers and writers of the files whose libraries
// load only in it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/sheets/reader/ReaderModule.h"

namespace vistrel::sheets {

// The module of a family ("paradox", "office", ...: VISTREL_READER_FAMILIES), loaded when a job
// first needs it; ESheetError when it cannot be.
using TReaderModules = std::function<const TReaderModule&(std::string_view family)>;

// The answer to the job request holds (platform/sheets/SheetJob.h): the sheet, the names of the
// tables, a write done, or the reason the job failed.
std::string AnswerSheetJob(std::string_view request, const TReaderModules& modules);
// The same with the families linked into this program (vistrel_readers).
std::string AnswerSheetJob(std::string_view request);

}  // namespace vistrel::sheets
