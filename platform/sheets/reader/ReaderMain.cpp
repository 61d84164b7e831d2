// vistrel-reader: reads and writes, for the program, the files of other programs whose libraries
// load only here, and here only the library of the job's family (its module). One job a run: the
// job on standard input, the answer on standard output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ProgramModules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/reader/ReaderJobs.h"

namespace {

using namespace vistrel;

// The family's module, beside this program. The family is a name of our own table, never the
// job's text.
const sheets::TReaderModule& loadModule(std::string_view family, size_t requestBytes) {
  std::string path;
  const void* entry = rtl::LoadProgramModule("reader-modules", family, "vistrel_reader_", path);
  if (!entry) throw sheets::ESheetError(rtl::Format("The reader module \"%s\" cannot be loaded", path.c_str()));
  // The cap comes after the library is mapped: its room is the reading's alone. A damaged
  // file's allocation of gigabytes fails here, not in the machine.
  if (!rtl::CapAddressSpace(sheets::ReaderRoom({}) + 2 * requestBytes)) std::_Exit(3);
  return *static_cast<const sheets::TReaderModule*>(entry);
}

}  // namespace

int main() {
  // The answer has a descriptor of its own: what a library prints goes nowhere, never into it.
  const int answer = ::dup(STDOUT_FILENO);
  if (answer < 0 || !std::freopen("/dev/null", "w", stdout)) return 3;
  std::string request;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) request.append(buffer, n);
  // One job, one family: a module is loaded once.
  sheets::WriteAnswer(answer, sheets::AnswerSheetJob(request, [&](std::string_view family) -> const auto& {
                        return loadModule(family, request.size());
                      }));
  return 0;
}
