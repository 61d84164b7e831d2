#include "fuzz/ChildCoverage.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetJob.h"

// The linker's bounds of the inline 8-bit counters that -fsanitize=fuzzer gives every edge of this
// program: one array for all the program's instrumented code.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace vistrel::fuzz {
namespace {

// A child lives for this many readings: what a library leaks or leaves in its globals stays
// within them.
constexpr size_t kReadingsPerChild = 500;

// A new child's first reading also pays for the pages it shares with this process until it writes
// them; on a loaded machine that alone can pass a reading's limit, and a child that dies at each
// first reading never reads.
constexpr std::chrono::seconds kFirstReadingRoom{1};

size_t counterBytes() {
  if (!__start___sancov_cntrs || !__stop___sancov_cntrs) return 0;
  return static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
}

// One shared area past the fork: a flag that the child's counts of the last reading are there, and
// the counts.
uint8_t* sharedCounts() {
  static uint8_t* const area = [] {
    const size_t n = counterBytes();
    if (!n) return static_cast<uint8_t*>(nullptr);
    void* p = ::mmap(nullptr, n + 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }();
  return area;
}

void takeChildCounts() {
  uint8_t* area = sharedCounts();
  if (!area || !area[0]) return;
  const size_t n = counterBytes();
  for (size_t i = 0; i < n; ++i)
    if (const uint8_t c = area[1 + i])
      __start___sancov_cntrs[i] = static_cast<uint8_t>(std::min(255, __start___sancov_cntrs[i] + c));
  area[0] = 0;
}

bool sendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// size bytes into data before deadline; false at the peer's end, an error or the deadline.
bool receiveAll(int fd, void* data, size_t size, std::chrono::steady_clock::time_point deadline) {
  auto* p = static_cast<char*>(data);
  while (size) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TReadingChild::TReadingChild(TRead read, const sheets::TSheetLimits& limits, std::string damaged,
                             std::chrono::milliseconds timeout)
    : FRead(std::move(read)), FLimits(limits), FDamaged(std::move(damaged)), FTimeout(timeout) {}

TReadingChild::~TReadingChild() { stop(); }

void TReadingChild::start() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  (void)sharedCounts();  // mapped before the fork, so that both sides share it
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    rtl::EnterLimitedChild(parent, std::chrono::minutes(1));
    rtl::SilenceChild();
    if (!rtl::CapAddressSpace(sheets::ReaderRoom(FLimits))) ::_exit(3);
    serve(fds[1]);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  FPid = pid;
  FFd = fds[0];
  FReadings = 0;
}

void TReadingChild::stop() {
  if (FPid <= 0) return;
  ::close(FFd);
  ::kill(FPid, SIGKILL);
  while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  FPid = -1;
  FFd = -1;
}

// The child's loop: a size and the input, then the answer's size and the answer, until this
// process closes its end. Nothing of the parent's runs here at the end: no destructors, no leak
// check.
void TReadingChild::serve(int fd) {
  const size_t counts = counterBytes();
  uint8_t* area = sharedCounts();
  const auto never = std::chrono::steady_clock::time_point::max();
  std::string input, answer;
  while (true) {
    uint64_t size = 0;
    if (!receiveAll(fd, &size, sizeof size, never) || size > FLimits.MaxFileBytes) ::_exit(0);
    input.resize(size);
    if (!receiveAll(fd, input.data(), input.size(), never)) ::_exit(0);
    if (area) std::memset(__start___sancov_cntrs, 0, counts);
    try {
      answer = sheets::EncodeSheetAnswer(FRead(input));
    } catch (const sheets::ESheetError& e) {
      answer = sheets::EncodeErrorAnswer(e.what());
    } catch (...) {
      ::_exit(2);
    }
    if (area) {
      std::memcpy(area + 1, __start___sancov_cntrs, counts);
      area[0] = 1;
    }
    const uint64_t length = answer.size();
    if (!sendAll(fd, &length, sizeof length) || !sendAll(fd, answer.data(), answer.size())) ::_exit(0);
  }
}

sheets::TSheet TReadingChild::Read(std::string_view input) {
  const auto damaged = [&] { throw sheets::ESheetError(FDamaged); };
  if (input.size() > FLimits.MaxFileBytes)
    throw sheets::ESheetError(rtl::Format("The file is larger than %zu bytes", FLimits.MaxFileBytes));
  if (FPid <= 0) start();
  if (FPid <= 0) damaged();
  if (uint8_t* area = sharedCounts()) area[0] = 0;
  const uint64_t size = input.size();
  const auto deadline =
      std::chrono::steady_clock::now() + FTimeout + (FReadings == 0 ? kFirstReadingRoom : std::chrono::seconds(0));
  uint64_t length = 0;
  std::string answer;
  bool whole = sendAll(FFd, &size, sizeof size) && sendAll(FFd, input.data(), input.size()) &&
               receiveAll(FFd, &length, sizeof length, deadline) && length <= sheets::MaxSheetAnswerBytes(FLimits);
  if (whole) {
    answer.resize(length);
    whole = receiveAll(FFd, answer.data(), answer.size(), deadline);
  }
  takeChildCounts();
  if (!whole || ++FReadings >= kReadingsPerChild) stop();
  if (!whole) damaged();
  return sheets::DecodeSheetAnswer(answer, FLimits, damaged);
}

}  // namespace vistrel::fuzz
