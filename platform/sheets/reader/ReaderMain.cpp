// vistrel-reader: reads and writes, for the program, the files of other programs whose libraries
// load only here. One job a run: the job on standard input, the answer on standard output.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/rtl/ChildProcess.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/reader/ReaderJobs.h"

int main() {
  using namespace vistrel;
  // The answer has a descriptor of its own: what a library prints goes nowhere, never into it.
  const int answer = ::dup(STDOUT_FILENO);
  if (answer < 0 || !std::freopen("/dev/null", "w", stdout)) return 3;
  std::string request;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) request.append(buffer, n);
  // A damaged file's allocation of gigabytes fails here, not in the machine.
  if (!rtl::CapAddressSpace(sheets::ReaderRoom({}) + 2 * request.size())) return 3;
  sheets::WriteAnswer(answer, sheets::AnswerSheetJob(request));
  return 0;
}
