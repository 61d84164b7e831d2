// vistrel-reader: reads and writes, for the program, the files of other programs whose libraries
// load only here, and here only the library of the job's family (its module). Without arguments,
// one job a run: the job on standard input, the answer on standard output. With "--session
// <program's pid>", the reader of the program's session: jobs come one after another on the
// socket that is its standard input, each within its own limits, and it ends with the program
// (the socket's end, or the program's death) or after a job that failed.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ProgramModules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/reader/ReaderJobs.h"

namespace {

using namespace vistrel;

// The family's module, beside this program, mapped once. The family is a name of our own table,
// never the job's text. Null when it cannot be loaded; path: its file, for the message.
const sheets::TReaderModule* mapModule(std::string_view family, std::string& path) {
  static std::map<std::string, std::pair<const sheets::TReaderModule*, std::string>, std::less<>> mapped;
  if (const auto found = mapped.find(family); found != mapped.end()) {
    path = found->second.second;
    return found->second.first;
  }
  const auto* loaded =
      static_cast<const sheets::TReaderModule*>(rtl::LoadProgramModule("reader-modules", family, "vistrel_reader_", path));
  if (loaded) mapped.emplace(std::string(family), std::pair{loaded, path});
  return loaded;
}

// The module a job reads with; cap() then bounds the reading's memory. The cap comes after the
// library is mapped: its room is the reading's alone. A damaged file's allocation of gigabytes
// fails here, not in the machine.
template <class Cap>
std::string answer(const std::string& request, const Cap& cap) {
  return sheets::AnswerSheetJob(request, [&](std::string_view family) -> const auto& {
    std::string path;
    const sheets::TReaderModule* module = mapModule(family, path);
    if (!module) throw sheets::ESheetError(rtl::Format("The reader module \"%s\" cannot be loaded", path.c_str()));
    cap(sheets::ReaderRoom({}) + 2 * request.size());
    return *module;
  });
}

int oneJob() {
  // The answer has a descriptor of its own: what a library prints goes nowhere, never into it.
  const int out = ::dup(STDOUT_FILENO);
  if (out < 0 || !std::freopen("/dev/null", "w", stdout)) return 3;
  std::string request;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) request.append(buffer, n);
  sheets::WriteAnswer(out, answer(request, [](size_t room) {
                        if (!rtl::CapAddressSpace(room)) std::_Exit(3);
                      }));
  return 0;
}

bool readAll(int fd, char* to, size_t bytes) {
  while (bytes) {
    const ssize_t n = ::read(fd, to, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t cpuMicros() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto micros = [](const timeval& t) { return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_usec); };
  return micros(self.ru_utime) + micros(self.ru_stime) + micros(children.ru_utime) + micros(children.ru_stime);
}

// The most a request may hold: a write's sheet within the largest limits, and the job's texts.
constexpr uint64_t kMaxRequest = uint64_t{4} << 30;
// Past this growth of its address space since its start, a reader ends after its job: what a
// library keeps or leaks from job to job is bounded.
constexpr size_t kMaxGrowth = size_t{512} << 20;

// The job's own bounds, as soft limits below those the reader was given (which the next job
// has again): processor time from now (SIGXCPU ends the reader), and address space for the
// reading's room beyond what the reader has now (set when the job's module is loaded).
struct TGiven {
  rlimit Cpu{}, Space{};
};

TGiven& given() {
  static TGiven limits = [] {
    TGiven g;
    ::getrlimit(RLIMIT_CPU, &g.Cpu);
    ::getrlimit(RLIMIT_AS, &g.Space);
    return g;
  }();
  return limits;
}

void lower(int resource, const rlimit& start, rlim_t wanted) {
  rlimit limit = start;
  if (start.rlim_cur == RLIM_INFINITY || wanted < start.rlim_cur) limit.rlim_cur = wanted;
  ::setrlimit(resource, &limit);
}

void limitCpu(std::chrono::seconds cpu) {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  lower(RLIMIT_CPU, given().Cpu, static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 + cpu.count()));
}

void limitSpace(size_t room) { lower(RLIMIT_AS, given().Space, static_cast<rlim_t>(rtl::AddressSpaceBytes() + room)); }

void restoreLimits() {
  ::setrlimit(RLIMIT_CPU, &given().Cpu);
  ::setrlimit(RLIMIT_AS, &given().Space);
}

// Jobs read here, one after another: a fork for each would cost more than most readings (on a
// virtual machine, every page a new process touches is a fault of tens of microseconds). What
// goes wrong on a file ends this reader, never the program, which starts another for its next
// job; the libraries known to crash or loop (libwv, libpst, libxls) read in a child of their own.
int session(pid_t program) {
  // The program's death ends this reader.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != program) return 0;
  // The socket has a descriptor of its own: a library that reads its standard input reads nothing.
  const int io = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  if (io < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0) return 3;
  ::close(null);
  // Memory a job has freed stays for the next: given back and taken again, each of its pages
  // would be a fault again (kMaxGrowth bounds what stays).
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMaxGrowth / 2));
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const size_t started = rtl::AddressSpaceBytes();
  given();
  while (true) {
    uint64_t head[3];
    if (!readAll(io, reinterpret_cast<char*>(head), sizeof head)) return 0;  // the program has closed
    const auto [wallMs, maxAnswer, length] = std::tuple(head[0], head[1], head[2]);
    if (length > kMaxRequest) return 3;
    std::string request(length, '\0');
    if (!readAll(io, request.data(), request.size())) return 0;
    limitCpu(rtl::CpuSecondsFor(std::chrono::milliseconds(wallMs)));
    std::string out;
    try {
      out = answer(request, limitSpace);
    } catch (...) {
      return 2;  // a huge allocation refused, or a library's own exception: the job's end
    }
    restoreLimits();
    sheets::TReaderReply reply;
    reply.End = static_cast<uint64_t>(out.size() <= maxAnswer ? rtl::TChildRun::TEnd::Exited
                                                              : rtl::TChildRun::TEnd::OutputTooLong);
    reply.CpuMicros = cpuMicros();
    reply.Length = out.size() <= maxAnswer ? out.size() : 0;
    sheets::WriteAnswer(io, sheets::EncodeReaderReplyHead(reply));
    sheets::WriteAnswer(io, std::string_view(out).substr(0, reply.Length));
    // A file the reader failed on may have left its library's state damaged: the next job gets a
    // new reader, as does one after a reader that has grown.
    if (sheets::IsFailureAnswer(out) || rtl::AddressSpaceBytes() > started + kMaxGrowth)
      return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--session") == 0) return session(static_cast<pid_t>(std::atoll(argv[2])));
  return oneJob();
}
