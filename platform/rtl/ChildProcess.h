// Programs and forked children that run a library we cannot trust with outside input: each ends
// with the process that started it, has a CPU limit of its own and is killed past its time, so
// that what goes wrong in it never outlives or stops the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::rtl {

struct TChildLimits {
  // Wall time from the start to the end of the output; the child is then killed.
  std::chrono::milliseconds WallTime = std::chrono::minutes(1);
  // CPU time the child may use (RLIMIT_CPU; it is killed by SIGXCPU then SIGKILL).
  std::chrono::seconds CpuTime = std::chrono::seconds(60);
  // Output past this is not taken: the child is killed.
  size_t MaxOutputBytes = size_t{256} << 20;
};

struct TChildRun {
  enum class TEnd { Exited, Signalled, TimedOut, OutputTooLong, NotStarted };
  TEnd End = TEnd::NotStarted;
  int ExitCode = 0;  // Exited: the status it gave (127: the program could not be run)
  int Signal = 0;    // Signalled: the signal that ended it
  std::string Output;
};

// Runs program (a path, not searched in PATH) with args, input on its standard input, its
// standard output collected and its errors dropped; waits for its end. The child ends with the
// calling thread (PR_SET_PDEATHSIG), so call it from a thread that lives as long as the program
// (the main thread).
TChildRun RunChildProgram(const std::string& program, const std::vector<std::string>& args,
                          std::string_view input, const TChildLimits& limits);

// Starts program (a path) with args, without copying this process (posix_spawn): its standard
// input is io, its output and errors go nowhere, no signal blocked or handled. The child's pid, or
// -1 when it cannot be started. For a program that lives beside this one and waits on io; it is
// not limited here, nor killed with this process: it ends itself (at io's end, say).
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args, int io);

// Runs child in a forked copy of this process, with the write end of a pipe whose bytes are the
// run's output; the copy ends when child returns (_exit(0), running nothing of the parent's), or
// as child ends it. child runs in the copy's one thread: a lock another thread held at the fork
// stays held there (glibc's malloc excepted).
TChildRun RunForkedChild(const std::function<void(int answer)>& child, const TChildLimits& limits);

// For a forked child, first thing: it ends when parent (the forking process's pid, taken before
// the fork) ends, even if that happened before this call; and it may use cpu of processor time.
// Only async-signal-safe calls: fit for the child of a threaded process.
void EnterLimitedChild(pid_t parent, std::chrono::seconds cpu);

// For a child, before it reads: it says nothing on the parent's terminal (a library's warnings, a
// sanitizer's report of the library's fault) and dies of its own faults, not through the handlers
// or hooks of the parent's tools (a fuzzer's would take them for the parent's).
void SilenceChild();

// The size of this process's address space (0 when it cannot be read).
size_t AddressSpaceBytes();

// Caps this process's address space at what it has now plus room bytes, so that a damaged file's
// huge allocation fails here alone. False when its size cannot be read or the cap not set.
bool CapAddressSpace(size_t room);

// Waits for the child pid to end and reaps it. True when it ended of itself with status 0 before
// deadline; otherwise it is killed and reaped, and the answer is false.
bool AwaitChild(pid_t pid, std::chrono::steady_clock::time_point deadline);

// The whole seconds of CPU a wall time allows, at least one and rounded up.
std::chrono::seconds CpuSecondsFor(std::chrono::milliseconds wall);

}  // namespace vistrel::rtl
