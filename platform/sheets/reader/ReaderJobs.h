// What the reader program does with a job: the readers and writers of the files whose libraries
// load only in it.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::sheets {

// The answer to the job request holds (platform/sheets/SheetJob.h): the sheet, the names of the
// tables, a write done, or the reason the job failed.
std::string AnswerSheetJob(std::string_view request);

}  // namespace vistrel::sheets
