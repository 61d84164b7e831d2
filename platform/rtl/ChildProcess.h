// What the readers of untrusted files share when a library that may crash or loop reads in a
// child process: the limits the child takes on, and the parent's wait for its answer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vistrel::rtl {

// Called first in the child. It says nothing on the parent's terminal (a library's warnings, a
// sanitizer's report of the library's fault), leaves no core file, and dies of its own faults, not
// through the handlers or hooks of the parent's tools (a fuzzer's would take them for the
// parent's). Its address space is capped at what it has now (a sanitizer's shadow memory included)
// and room bytes more, so that a damaged file's allocation of gigabytes fails in the child alone.
// Ends the process with status 3 when no cap can be set.
void EnterLimitedChild(uint64_t room);

// Reads what the child pid writes on fd (which is closed here) until it closes it, and reaps the
// child. True with the answer when the child ended of itself with status 0 before deadline and
// said at most most bytes; otherwise the child is killed and reaped, and the answer is false.
bool CollectChildAnswer(pid_t pid, int fd, size_t most, std::chrono::steady_clock::time_point deadline,
                        std::string& answer);

}  // namespace vistrel::rtl
